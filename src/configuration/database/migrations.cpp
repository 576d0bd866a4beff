/*
 * Holds the schema's migrations as constant SQL text, together with the rule that turns a
 * migration's name into the version the runner records. Each entry pairs a name with up and down
 * scripts. It may also name a table and column whose presence makes the runner skip the up script.
 * `migrations()` exposes the fixed array; the runner derives each version with
 * `migration_version`, sorts them, and applies those not yet recorded.
 */
#include "configuration/database/migrations.hpp"

#include <array>

namespace configuration::database {
namespace {

// Every table and index uses IF NOT EXISTS, so the script also runs over a file whose tables
// already exist and leaves them and their rows as they are. An older table that lacks newer
// columns is therefore not altered here, which is why columns.cpp adds some columns at run time.
// Settings use INSERT OR IGNORE, which adds only the keys not yet present, so values a user
// already changed survive. task_extracted_data refers to automation_execution_runs before that
// table is created; SQLite checks a foreign key only when rows are written, so this order is
// accepted.
constexpr std::string_view add_tables_up = R"SQL(
CREATE TABLE IF NOT EXISTS activity_logs (
    timestamp TEXT NOT NULL DEFAULT '',
    detected_actions TEXT NOT NULL DEFAULT '',
    element_tree_dump TEXT NOT NULL DEFAULT '',
    editing_mode TEXT,
    ocr_text TEXT NOT NULL DEFAULT '',
    full_activity_text TEXT,
    original_ocr_text TEXT,
    os_details TEXT NOT NULL DEFAULT '',
    user_id TEXT NOT NULL DEFAULT '',
    window_title TEXT NOT NULL DEFAULT '',
    window_app_name TEXT NOT NULL DEFAULT '',
    similarity_percentage_to_previous_ocr_text TEXT NOT NULL DEFAULT '',
    interval_length INTEGER,
    keypress_count INTEGER,
    action_insights TEXT,
    automation_id INTEGER
);
CREATE INDEX IF NOT EXISTS idx_activity_logs_automation_id ON activity_logs (automation_id);

CREATE TABLE IF NOT EXISTS settings (
    setting_key TEXT NOT NULL PRIMARY KEY DEFAULT '',
    setting_value TEXT NOT NULL DEFAULT ''
);
INSERT OR IGNORE INTO settings (setting_key, setting_value) VALUES
    ('api_choice', 'proxy'),
    ('interval', '10'),
    ('is_dev_mode', 'false'),
    ('auto_start', 'false'),
    ('api_key_claude', ''),
    ('api_key_open_ai', ''),
    ('api_key_grok', ''),
    ('api_key_gemini', ''),
    ('model_claude', 'claude-sonnet-4-5-20250929'),
    ('model_openai', 'gpt-5'),
    ('model_grok', 'grok-3'),
    ('model_gemini', 'gemini-2.5-flash');

CREATE TABLE IF NOT EXISTS keypress_logs (
    timestamp TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS activity_full_text (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    dateofentry TEXT NOT NULL DEFAULT '',
    window_title TEXT NOT NULL DEFAULT '',
    window_app_name TEXT NOT NULL DEFAULT '',
    original_full_text TEXT NOT NULL DEFAULT '',
    edited_full_text TEXT NOT NULL DEFAULT '',
    save_count INTEGER DEFAULT 1
);

CREATE TABLE IF NOT EXISTS chats (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL DEFAULT '',
    created_at TEXT,
    updated_at TEXT
);

CREATE TABLE IF NOT EXISTS messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    chat_id INTEGER NOT NULL DEFAULT '',
    role TEXT NOT NULL DEFAULT '',
    content TEXT NOT NULL DEFAULT '',
    created_at TEXT,
    FOREIGN KEY (chat_id) REFERENCES chats (id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS permissions (
    app_path TEXT NOT NULL PRIMARY KEY DEFAULT '',
    app_name TEXT NOT NULL DEFAULT '',
    icon_path TEXT NOT NULL DEFAULT '',
    allow BOOLEAN NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS automations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    objective TEXT NOT NULL,
    raw_script TEXT NOT NULL,
    generalized_script TEXT NOT NULL,
    nl_description TEXT,
    additional_instructions TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS projects (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL DEFAULT '',
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS projects_activities (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL,
    activity_id INTEGER,
    full_document_text TEXT NOT NULL DEFAULT '',
    document_name TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS task_extracted_data (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    execution_run_id INTEGER NOT NULL,
    automation_id INTEGER NOT NULL,
    record_name TEXT NOT NULL,
    record_type TEXT NOT NULL,
    source_context TEXT,
    data TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (execution_run_id) REFERENCES automation_execution_runs (id) ON DELETE CASCADE,
    FOREIGN KEY (automation_id) REFERENCES automations (id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_task_extracted_data_type ON task_extracted_data (record_type);
CREATE INDEX IF NOT EXISTS idx_task_extracted_data_automation ON task_extracted_data (automation_id);
CREATE INDEX IF NOT EXISTS idx_task_extracted_data_created ON task_extracted_data (created_at DESC);

CREATE TABLE IF NOT EXISTS user_skills (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    skill_type TEXT NOT NULL DEFAULT 'site',
    domains TEXT,
    triggers TEXT,
    description TEXT NOT NULL DEFAULT '',
    content TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    is_default INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_user_skills_type ON user_skills (skill_type);
CREATE INDEX IF NOT EXISTS idx_user_skills_active ON user_skills (is_active);

CREATE TABLE IF NOT EXISTS automation_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    automation_id INTEGER NOT NULL,
    timestamp TEXT NOT NULL,
    action_type TEXT NOT NULL,
    element_role TEXT,
    element_value TEXT,
    element_description TEXT,
    window_title TEXT,
    window_app_name TEXT,
    importance_score INTEGER NOT NULL DEFAULT 5,
    raw_event_data TEXT,
    sequence_number INTEGER NOT NULL,
    FOREIGN KEY (automation_id) REFERENCES automations (id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_automation_logs_automation_id ON automation_logs (automation_id);
CREATE INDEX IF NOT EXISTS idx_automation_logs_sequence ON automation_logs (automation_id, sequence_number);

CREATE TABLE IF NOT EXISTS user_auth (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id TEXT NOT NULL UNIQUE,
    email TEXT,
    auth_token TEXT NOT NULL,
    token_expires_at TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS usage_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id TEXT NOT NULL,
    automation_id INTEGER NOT NULL,
    started_at TEXT NOT NULL,
    ended_at TEXT,
    total_seconds INTEGER DEFAULT 0,
    billed_minutes INTEGER DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'active',
    created_at TEXT NOT NULL,
    FOREIGN KEY (automation_id) REFERENCES automations (id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_usage_sessions_status ON usage_sessions (status);
CREATE INDEX IF NOT EXISTS idx_usage_sessions_user_id ON usage_sessions (user_id);
CREATE INDEX IF NOT EXISTS idx_usage_sessions_started_at ON usage_sessions (started_at);

CREATE TABLE IF NOT EXISTS automation_execution_runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    automation_id INTEGER NOT NULL,
    started_at TEXT NOT NULL,
    completed_at TEXT,
    status TEXT NOT NULL DEFAULT 'running',
    additional_instructions TEXT,
    error_message TEXT,
    clipboard TEXT,
    completion_message TEXT,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (automation_id) REFERENCES automations (id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS automation_execution_steps (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    execution_run_id INTEGER NOT NULL,
    step_number INTEGER NOT NULL,
    timestamp TEXT NOT NULL,
    explanation TEXT,
    next_step TEXT,
    status TEXT NOT NULL DEFAULT 'executing',
    error_message TEXT,
    step_type TEXT NOT NULL DEFAULT 'action',
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (execution_run_id) REFERENCES automation_execution_runs (id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS automation_schedules (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    automation_id INTEGER NOT NULL,
    recurrence_type TEXT NOT NULL DEFAULT 'daily',
    recurrence_days TEXT,
    execution_hour INTEGER NOT NULL DEFAULT 9,
    execution_minute INTEGER NOT NULL DEFAULT 0,
    timezone TEXT NOT NULL DEFAULT 'UTC',
    is_active INTEGER NOT NULL DEFAULT 1,
    next_run_at TEXT,
    last_run_at TEXT,
    persistent_run_id INTEGER DEFAULT NULL,
    continuation_prompt TEXT DEFAULT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (automation_id) REFERENCES automations (id) ON DELETE CASCADE
);
)SQL";

// This script holds only an SQL comment, so executing it changes nothing.
constexpr std::string_view add_tables_down = "-- This file should undo anything in `up.sql`\n";

// A user_skills table created by the first migration already has this column, and adding it again
// would fail. The entry below names user_skills/description, so on such files the runner skips
// this statement and only records the version.
constexpr std::string_view add_skill_description_up =
    "ALTER TABLE user_skills ADD COLUMN description TEXT NOT NULL DEFAULT '';\n";
// The script is only a comment, so undoing leaves the column and its text in place.
constexpr std::string_view add_skill_description_down =
    "-- The description column of user_skills is kept.\n";

// SQLite refuses ADD COLUMN NOT NULL without a non-null default. The defaults also give rows
// written before this migration zero counts and an empty provider.
constexpr std::string_view add_usage_session_tokens_up = R"SQL(
ALTER TABLE usage_sessions ADD COLUMN total_input_tokens INTEGER NOT NULL DEFAULT 0;
ALTER TABLE usage_sessions ADD COLUMN total_output_tokens INTEGER NOT NULL DEFAULT 0;
ALTER TABLE usage_sessions ADD COLUMN cache_read_tokens INTEGER NOT NULL DEFAULT 0;
ALTER TABLE usage_sessions ADD COLUMN cache_creation_tokens INTEGER NOT NULL DEFAULT 0;
ALTER TABLE usage_sessions ADD COLUMN api_calls INTEGER NOT NULL DEFAULT 0;
ALTER TABLE usage_sessions ADD COLUMN provider TEXT NOT NULL DEFAULT '';
)SQL";
// Undoing uses SQLite's DROP COLUMN, which removes each column together with its values, so the
// recorded counts are lost.
constexpr std::string_view add_usage_session_tokens_down = R"SQL(
ALTER TABLE usage_sessions DROP COLUMN total_input_tokens;
ALTER TABLE usage_sessions DROP COLUMN total_output_tokens;
ALTER TABLE usage_sessions DROP COLUMN cache_read_tokens;
ALTER TABLE usage_sessions DROP COLUMN cache_creation_tokens;
ALTER TABLE usage_sessions DROP COLUMN api_calls;
ALTER TABLE usage_sessions DROP COLUMN provider;
)SQL";

// Each log entry belongs to one run and is deleted with it through the cascade. The two-column
// index serves reading one run's entries in created_at order. created_at defaults to the write
// time in UTC, as datetime('now') gives it.
constexpr std::string_view add_run_memory_log_up = R"SQL(
CREATE TABLE IF NOT EXISTS automation_run_memory_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    execution_run_id INTEGER NOT NULL,
    content TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (execution_run_id) REFERENCES automation_execution_runs (id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_run_memory_log_run ON automation_run_memory_log (execution_run_id);
CREATE INDEX IF NOT EXISTS idx_run_memory_log_run_created ON automation_run_memory_log (execution_run_id, created_at);
)SQL";
// The indexes are dropped first, by the names they were created with. IF EXISTS lets each step
// pass when its object is already gone.
constexpr std::string_view add_run_memory_log_down = R"SQL(
DROP INDEX IF EXISTS idx_run_memory_log_run_created;
DROP INDEX IF EXISTS idx_run_memory_log_run;
DROP TABLE IF EXISTS automation_run_memory_log;
)SQL";

// Existing automations take the defaults: target 'local', profile saving on (1) and no cloud id.
// Cloud runs are deleted with their automation through the cascade, which needs foreign keys to be
// turned on for the connection.
constexpr std::string_view add_cloud_execution_up = R"SQL(
ALTER TABLE automations ADD COLUMN execution_target TEXT NOT NULL DEFAULT 'local';
ALTER TABLE automations ADD COLUMN cloud_automation_id INTEGER;
ALTER TABLE automations ADD COLUMN save_browser_profile INTEGER NOT NULL DEFAULT 1;
CREATE TABLE IF NOT EXISTS cloud_execution_runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    automation_id INTEGER NOT NULL,
    proxy_execution_run_id TEXT NOT NULL,
    vm_ip TEXT,
    hostname TEXT,
    status TEXT NOT NULL,
    started_at TEXT NOT NULL,
    completed_at TEXT,
    completion_message TEXT,
    extracted_data TEXT,
    parent_local_run_id INTEGER,
    last_seen_step_index INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (automation_id) REFERENCES automations (id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_cloud_runs_automation ON cloud_execution_runs (automation_id);
CREATE INDEX IF NOT EXISTS idx_cloud_runs_proxy_id ON cloud_execution_runs (proxy_execution_run_id);
CREATE INDEX IF NOT EXISTS idx_cloud_runs_parent ON cloud_execution_runs (parent_local_run_id);
)SQL";
// Dropping the table removes every recorded cloud run.
constexpr std::string_view add_cloud_execution_down = R"SQL(
DROP INDEX IF EXISTS idx_cloud_runs_parent;
DROP INDEX IF EXISTS idx_cloud_runs_proxy_id;
DROP INDEX IF EXISTS idx_cloud_runs_automation;
DROP TABLE IF EXISTS cloud_execution_runs;
)SQL";

// This runs before the next entry by version order. A row holding 'cloud' becomes 'force_cloud'
// here and then 'local' there, so after both runs no row holds either value.
constexpr std::string_view remap_cloud_up =
    "UPDATE automations SET execution_target = 'force_cloud' WHERE execution_target = 'cloud';";
// This reverses the remap only for rows still holding 'force_cloud'; once the drop migration has
// run, there are none.
constexpr std::string_view remap_cloud_down =
    "UPDATE automations SET execution_target = 'cloud' WHERE execution_target = 'force_cloud';";

// On a file where the previous entry has already run, this step turns the 'force_cloud' rows into
// 'local'. Its down script cannot tell which rows it changed, so it restores nothing.
constexpr std::string_view drop_force_cloud_up =
    "UPDATE automations SET execution_target = 'local' WHERE execution_target = 'force_cloud';";
constexpr std::string_view drop_force_cloud_down = "-- Nothing to restore.\n";

// Deleting an automation cascades to its runs' steps; without this index every
// run deleted scans the whole steps table.
constexpr std::string_view index_steps_by_run_up =
    "CREATE INDEX IF NOT EXISTS idx_execution_steps_run ON automation_execution_steps (execution_run_id);";
// Dropping the index loses only speed, not data.
constexpr std::string_view index_steps_by_run_down = "DROP INDEX IF EXISTS idx_execution_steps_run;";

// The runner keys each entry by the version derived from its name, so renaming an entry makes it
// look unapplied and runs it again. Only the second entry sets the skip table and column; the
// others pass empty views, so their up scripts are never skipped.
constexpr std::array<Migration, 8> all_migrations{{
    {"2024-10-10-232810_add_tables", add_tables_up, add_tables_down, {}, {}},
    {"2026-03-10-000000_add_skill_description", add_skill_description_up, add_skill_description_down,
     "user_skills", "description"},
    {"2026-04-21-000000_add_usage_session_tokens", add_usage_session_tokens_up,
     add_usage_session_tokens_down, {}, {}},
    {"2026-05-04-000000_add_run_memory_log", add_run_memory_log_up, add_run_memory_log_down, {}, {}},
    {"2026-05-05-000000_add_cloud_execution", add_cloud_execution_up, add_cloud_execution_down, {}, {}},
    {"2026-05-06-000000_remap_cloud_to_force_cloud", remap_cloud_up, remap_cloud_down, {}, {}},
    {"2026-05-06-100000_drop_force_cloud", drop_force_cloud_up, drop_force_cloud_down, {}, {}},
    {"2026-12-14-000000_index_steps_by_run", index_steps_by_run_up, index_steps_by_run_down, {}, {}},
}};

}  // namespace

// The array has static storage, so the span and the pointers the runner keeps into it stay valid
// for the whole run.
std::span<const Migration> migrations() { return all_migrations; }

// Keeps the text before the first underscore and drops its hyphens, so "12-34-5_x" gives "12345".
// A name without an underscore keeps all its characters, because find returns npos and substr then
// runs to the end.
std::string migration_version(std::string_view name) {
    std::string version;
    // Characters are appended one at a time; every character of the prefix except a hyphen is
    // kept.
    for (char c : name.substr(0, name.find('_')))
        if (c != '-') version += c;
    // An empty name, or one that starts with an underscore, yields the empty version.
    return version;
}

}  // namespace configuration::database
