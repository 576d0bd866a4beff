/*
 * Tests initialize_database from start to finish in temporary folders: the permissions it gives
 * the data folder and file; the tables, recorded migrations and seeded settings of a fresh store;
 * that a second start changes nothing; and that legacy or partly migrated files are carried
 * forward. It also covers how failures are worded and rolled back and how symbolic links on the
 * path are treated. Small helpers read one column of any query as strings, or one integer, so
 * results compare as plain vectors. The last tests take an already-made store from TestDatabase to
 * check foreign keys, runtime columns and migration names.
 */
#include "configuration/database.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "configuration/database/columns.hpp"
#include "configuration/database/migrations.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"
#include "support/test_paths.hpp"

namespace {

using configuration::database::initialize_database;

// Only the bits 0777 are kept, so a sticky bit is dropped here; where it matters the test reads
// st_mode & 07777 itself. A failed stat leaves the struct zeroed and gives 0.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Steps the query to its end, reading column 0 of every row as a string, so any result can be
// compared with an expected vector.
std::vector<std::string> column_of(SQLite::Database& db, const std::string& sql) {
    std::vector<std::string> values;
    SQLite::Statement query(db, sql);
    while (query.executeStep()) values.push_back(query.getColumn(0).getString());
    return values;
}

// execAndGet reads the first column of the first row, which for a COUNT(*) query is the count.
std::int64_t count(SQLite::Database& db, const std::string& sql) {
    return db.execAndGet(sql).getInt64();
}

// Everything a start could change: the schema, the recorded migrations and the settings.
std::vector<std::string> snapshot(SQLite::Database& db) {
    // Each schema object as type, name and its SQL; COALESCE is needed because SQLite stores NULL
    // as the SQL of automatic indexes, and concatenating NULL would make the whole row NULL. Every
    // query is ordered so two snapshots compare element by element.
    auto rows = column_of(db, "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master ORDER BY name");
    // run_on is included, so a migration run again on a later start would change the snapshot.
    for (auto& row : column_of(db, "SELECT version || ' ' || run_on FROM schema_migrations ORDER BY version"))
        rows.push_back(row);
    for (auto& row : column_of(db, "SELECT setting_key || '=' || setting_value FROM settings ORDER BY setting_key"))
        rows.push_back(row);
    return rows;
}

// The migration versions in the order they run; the same list is expected from a fresh store, from
// a migrated legacy file and from migration_version over the migration names.
const std::vector<std::string> expected_versions{"20241010232810", "20260310000000", "20260421000000",
                                                 "20260504000000", "20260505000000", "20260506000000",
                                                 "20260506100000", "20261214000000"};

TEST(Database, FreshFolderGetsPrivateFileAllTablesMigrationsAndSeededSettings) {
    test_support::TempDir dir;
    // Two levels under a missing path, so the start has to create the parent folders too.
    const auto data_dir = dir / "deep" / "data";
    auto db = initialize_database(data_dir);
    ASSERT_TRUE(db) << db.error();

    EXPECT_EQ(mode_of(data_dir), 0700u);
    EXPECT_EQ(mode_of(data_dir / "vestrelworkflows.sqlite"), 0600u);

    const std::set<std::string> expected_tables{
        "activity_logs", "settings", "keypress_logs", "activity_full_text", "chats", "messages", "permissions",
        "automations", "projects", "projects_activities", "task_extracted_data", "user_skills",
        "automation_logs", "user_auth", "usage_sessions", "automation_execution_runs",
        "automation_execution_steps", "automation_schedules", "automation_run_memory_log",
        "cloud_execution_runs"};
    // sqlite_sequence is SQLite's own table for AUTOINCREMENT, and schema_migrations is checked on
    // its own below, so neither belongs to the expected set.
    auto tables = column_of(**db,
                            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                            "('sqlite_sequence', 'schema_migrations')");
    EXPECT_EQ(std::set<std::string>(tables.begin(), tables.end()), expected_tables);

    // Ordered by rowid, so the order of recording is checked, not only which versions are there.
    EXPECT_EQ(column_of(**db, "SELECT version FROM schema_migrations ORDER BY rowid"), expected_versions);
    // Settings in the order seeded; every credential starts as an empty value.
    EXPECT_EQ(column_of(**db, "SELECT setting_key || '=' || setting_value FROM settings ORDER BY rowid"),
              (std::vector<std::string>{"api_choice=proxy", "interval=10", "is_dev_mode=false", "auto_start=false",
                                        "api_key_claude=", "api_key_open_ai=", "api_key_grok=", "api_key_gemini=",
                                        "model_claude=claude-sonnet-4-5-20250929", "model_openai=gpt-5",
                                        "model_grok=grok-3", "model_gemini=gemini-2.5-flash"}));
    EXPECT_EQ(count(**db, "SELECT COUNT(*) FROM pragma_table_info('user_skills') WHERE name = 'description'"), 1);
    // dflt_value holds the default as SQL text, hence the quotes around local.
    EXPECT_EQ(column_of(**db, "SELECT dflt_value FROM pragma_table_info('automations') WHERE name = 'execution_target'"),
              std::vector<std::string>{"'local'"});
    // A run's steps (read for the history, deleted with their automation) are found by index.
    SQLite::Statement plan(**db, "EXPLAIN QUERY PLAN SELECT id FROM automation_execution_steps WHERE execution_run_id = 1");
    // Column 3 of EXPLAIN QUERY PLAN is the detail text; finding the index name there shows the
    // lookup by run uses the index rather than a scan.
    ASSERT_TRUE(plan.executeStep());
    EXPECT_NE(plan.getColumn(3).getString().find("INDEX idx_execution_steps_run"), std::string::npos)
        << plan.getColumn(3).getString();
}

// Opening the store keeps its own folder private and leaves a shared folder
// named by mistake as it was.
TEST(Database, TightensOnlyAFolderOfItsOwn) {
    // before is the mode to create the folder with; another_owner hands it to a different user id,
    // which chown allows only to a privileged process, so that case stops at the ASSERT otherwise.
    struct Case {
        const char* what;
        unsigned before;  // 0: missing
        bool another_owner;
        unsigned after;
    };
    // Read together the cases give the rule: a folder of this user's that is neither sticky nor
    // writable by everyone is tightened to 0700, while a shared or foreign folder keeps its mode.
    // The file inside gets 0600 in every case.
    const Case cases[] = {
        {"missing", 0, false, 0700},
        {"ours, open to the group", 0750, false, 0700},
        {"ours, already private", 0700, false, 0700},
        {"shared and sticky", 01777, false, 01777},
        {"writable by everyone", 0777, false, 0777},
        {"another user's", 0755, true, 0755},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        const auto data_dir = dir / "data";
        if (c.before != 0) {
            std::filesystem::create_directory(data_dir);
            ::chmod(data_dir.c_str(), c.before);
            if (c.another_owner) {
                ASSERT_EQ(::chown(data_dir.c_str(), ::getuid() + 1, ::getgid()), 0) << "needs root";
            }
        }
        auto db = initialize_database(data_dir);
        ASSERT_TRUE(db) << c.what << ": " << db.error();
        struct stat st {};
        ::stat(data_dir.c_str(), &st);
        // 07777 keeps the sticky bit, so 01777 is compared whole.
        EXPECT_EQ(st.st_mode & 07777, c.after) << c.what;
        EXPECT_EQ(mode_of(data_dir / "vestrelworkflows.sqlite"), 0600u) << c.what;
    }
}

// The first connection closes at the end of its block before the second start opens the same file;
// with run_on and setting values in the snapshot, any migration run again or setting seeded again
// would show.
TEST(Database, SecondStartChangesNothing) {
    test_support::TempDir dir;
    std::vector<std::string> first;
    {
        auto db = initialize_database(dir / "data");
        ASSERT_TRUE(db) << db.error();
        first = snapshot(**db);
    }
    auto db = initialize_database(dir / "data");
    ASSERT_TRUE(db) << db.error();
    EXPECT_EQ(snapshot(**db), first);
}

// The fixture builds a file as it stood after only the first migration. The start runs the rest
// and keeps the rows: the first migration keeps its original run_on, and old rows get the new
// columns' defaults. Settings already there keep their values, so api_choice stays openai instead
// of taking the seeded proxy.
TEST(Database, LegacyFileIsMigratedForwardKeepingItsRows) {
    test_support::TempDir dir;
    const auto data_dir = dir / "data";
    std::filesystem::create_directories(data_dir);
    {
        SQLite::Database legacy((data_dir / "vestrelworkflows.sqlite").string(),
                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        legacy.exec(test_support::read_file(test_support::suite_dir("configuration") / "fixtures" /
                                            "legacy_first_migration.sql"));
    }
    auto db = initialize_database(data_dir);
    ASSERT_TRUE(db) << db.error();

    EXPECT_EQ(column_of(**db, "SELECT version FROM schema_migrations ORDER BY version"), expected_versions);
    EXPECT_EQ(column_of(**db, "SELECT run_on FROM schema_migrations WHERE version = '20241010232810'"),
              std::vector<std::string>{"2024-10-11 08:00:00"});
    EXPECT_EQ(column_of(**db, "SELECT name || '|' || description FROM user_skills"),
              std::vector<std::string>{"Spreadsheet helper|"});
    EXPECT_EQ(column_of(**db, "SELECT name || '|' || execution_target || '|' || save_browser_profile FROM automations"),
              std::vector<std::string>{"Weekly report|local|1"});
    EXPECT_EQ(count(**db, "SELECT COUNT(*) FROM automation_execution_runs"), 1);
    // Concatenating with a NULL column would give a NULL row; an empty vector here means the table
    // has no rows at all.
    EXPECT_EQ(column_of(**db, "SELECT total_input_tokens || provider FROM usage_sessions"), std::vector<std::string>{});
    EXPECT_EQ(column_of(**db, "SELECT setting_value FROM settings WHERE setting_key = 'api_choice'"),
              std::vector<std::string>{"openai"});
    EXPECT_EQ(column_of(**db, "SELECT setting_value FROM settings WHERE setting_key = 'telegram_bot_token'"),
              std::vector<std::string>{"123:abc"});
}

// Forgetting the records of the two remap migrations makes the next start run them again over rows
// inserted with four targets: cloud and force_cloud end local, while local and hybrid stay as they
// were.
TEST(Database, AutomationsMarkedCloudBeforeTheRemapEndLocal) {
    test_support::TempDir dir;
    {
        auto db = initialize_database(dir / "data");
        ASSERT_TRUE(db) << db.error();
        (*db)->exec(
            "DELETE FROM schema_migrations WHERE version IN ('20260506000000', '20260506100000');"
            "INSERT INTO automations (name, objective, raw_script, generalized_script, created_at, updated_at,"
            " execution_target) VALUES ('a', '', '', '', '', '', 'cloud'), ('b', '', '', '', '', '', 'local'),"
            " ('c', '', '', '', '', '', 'force_cloud'), ('d', '', '', '', '', '', 'hybrid');");
    }
    auto db = initialize_database(dir / "data");
    ASSERT_TRUE(db) << db.error();
    EXPECT_EQ(column_of(**db, "SELECT execution_target FROM automations ORDER BY id"),
              (std::vector<std::string>{"local", "local", "local", "hybrid"}));
}

// Three ways to fail: no folder given at all, a folder path that runs through a regular file so it
// cannot be created, and a text file where the store should be. Only parts of each message are
// checked.
TEST(Database, StartFailsWithTheStartUpMessages) {
    test_support::TempDir dir;
    dir.write("text/vestrelworkflows.sqlite", "These are my notes, not a database.\n");
    dir.write("blocker", "a file where a folder should be");

    struct Case {
        std::optional<std::filesystem::path> data_dir;
        std::vector<std::string> message_parts;
    };
    const std::vector<Case> cases{
        {std::nullopt, {"The app data directory should exist."}},
        {dir / "blocker" / "data", {"The app data directory should be created."}},
        {dir / "text", {"Database initialization failed!", "file is not a database"}},
    };
    for (const auto& c : cases) {
        auto db = initialize_database(c.data_dir);
        ASSERT_FALSE(db);
        for (const auto& part : c.message_parts) EXPECT_NE(db.error().find(part), std::string::npos) << db.error();
    }
}

TEST(Database, AFailingMigrationRollsBackAloneAndTheNextStartResumes) {
    test_support::TempDir dir;
    const auto data_dir = dir / "data";
    // Drops five of the six token columns and leaves provider, so adding provider again is what
    // fails.
    const auto drop_tokens_but_provider =
        "ALTER TABLE usage_sessions DROP COLUMN total_input_tokens;"
        "ALTER TABLE usage_sessions DROP COLUMN total_output_tokens;"
        "ALTER TABLE usage_sessions DROP COLUMN cache_read_tokens;"
        "ALTER TABLE usage_sessions DROP COLUMN cache_creation_tokens;"
        "ALTER TABLE usage_sessions DROP COLUMN api_calls;";
    {
        // A file where the description and token migrations are not recorded, and the
        // token migration's last column is already there: it fails on its sixth statement,
        // after the description migration ran in the same start.
        auto db = initialize_database(data_dir);
        ASSERT_TRUE(db) << db.error();
        (*db)->exec(std::string("DELETE FROM schema_migrations WHERE version IN ('20260310000000', "
                                "'20260421000000');") +
                    drop_tokens_but_provider);
    }
    // Counts which of the six token columns exist: 1 means only provider, 6 means all.
    const auto token_columns =
        "SELECT COUNT(*) FROM pragma_table_info('usage_sessions') WHERE name IN"
        " ('total_input_tokens', 'total_output_tokens', 'cache_read_tokens',"
        " 'cache_creation_tokens', 'api_calls', 'provider')";

    // This start runs the description migration and then the token migration, which adds five
    // columns and fails on the sixth.
    auto failed = initialize_database(data_dir);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Database migration failed: duplicate column name: provider");
    {
        SQLite::Database db((data_dir / "vestrelworkflows.sqlite").string(), SQLite::OPEN_READWRITE);
        // Only provider is left, so the token migration's five added columns were undone with it.
        EXPECT_EQ(count(db, token_columns), 1) << "the five columns it added are rolled back";
        auto without_tokens = expected_versions;
        std::erase(without_tokens, "20260421000000");
        // The description migration ran in the same failing start yet stays recorded, so each
        // migration commits or rolls back on its own.
        EXPECT_EQ(column_of(db, "SELECT version FROM schema_migrations ORDER BY version"), without_tokens)
            << "the migration before it stays recorded";
        db.exec("ALTER TABLE usage_sessions DROP COLUMN provider");  // the user repairs the file
    }

    auto resumed = initialize_database(data_dir);
    ASSERT_TRUE(resumed) << resumed.error();
    EXPECT_EQ(column_of(**resumed, "SELECT version FROM schema_migrations ORDER BY version"),
              expected_versions);
    // After the repair the next start runs only the unrecorded token migration, and all six
    // columns exist.
    EXPECT_EQ(count(**resumed, token_columns), 6);
}

// Links on the way to the folder are the user's layout (a home folder reached
// through one is common) and are followed; a link at the file, or at the journal
// of a store that has one, is refused and its target left alone.
TEST(Database, LinksAreFollowedToTheFolderButNotAtTheFileOrItsJournal) {
    namespace fs = std::filesystem;
    // Cases without linked_name must start normally; the rest put a link in place of one name in
    // the data folder and must fail.
    struct Case {
        const char* what;
        // Lays out the folders under `root` and returns the data folder to name.
        fs::path (*layout)(const fs::path& root);
        // A link to a file elsewhere, put in place of this name inside the data folder.
        const char* linked_name;
        bool after_a_first_start;
    };
    const auto plain = [](const fs::path& root) { return root / "data"; };
    const Case cases[] = {
        {"folder reached directly", plain, nullptr, false},
        {"folder under a linked parent",
         [](const fs::path& root) {
             fs::create_directories(root / "real-home");
             fs::create_directory_symlink(root / "real-home", root / "home");
             return root / "home" / "data";
         },
         nullptr, false},
        {"folder itself a link, by a relative target",
         [](const fs::path& root) {
             fs::create_directories(root / "real-data");
             // A relative link target is resolved against the folder holding the link, here root,
             // so it points at root/real-data.
             fs::create_directory_symlink("real-data", root / "data");
             return root / "data";
         },
         nullptr, false},
        {"the file itself a link", plain, "vestrelworkflows.sqlite", false},
        {"the journal of a made store a link", plain, "vestrelworkflows.sqlite-journal", true},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        const auto data_dir = c.layout(dir.path());
        if (!c.linked_name) {
            auto db = initialize_database(data_dir);
            ASSERT_TRUE(db) << c.what << ": " << db.error();
            (*db)->exec("CREATE TABLE probe (x); INSERT INTO probe VALUES (1)");
            // Drops the connection before the same file is opened read-only.
            db->reset();
            SQLite::Database reopened((fs::canonical(data_dir) / "vestrelworkflows.sqlite").string(),
                                      SQLite::OPEN_READONLY);
            EXPECT_EQ(count(reopened, "SELECT COUNT(*) FROM probe"), 1) << c.what;
            EXPECT_EQ(mode_of(data_dir / "vestrelworkflows.sqlite"), 0600u) << c.what;
            continue;
        }

        const auto elsewhere = dir.write("elsewhere/notes.txt", "not for the database");
        const auto elsewhere_mode = mode_of(elsewhere);
        fs::create_directories(data_dir);
        if (c.after_a_first_start) {
            // A first start makes the store, so the journal link sits beside a real database file.
            ASSERT_TRUE(initialize_database(data_dir)) << c.what;
        }
        fs::create_symlink(elsewhere, data_dir / c.linked_name);

        auto db = initialize_database(data_dir);
        ASSERT_FALSE(db) << c.what;
        EXPECT_TRUE(db.error().starts_with("Database initialization failed!")) << c.what << ": " << db.error();
        EXPECT_TRUE(fs::is_symlink(data_dir / c.linked_name)) << c.what;
        EXPECT_EQ(test_support::read_file(elsewhere), "not for the database") << c.what;
        // An unchanged mode shows that no chmod to 0600 went through the link.
        EXPECT_EQ(mode_of(elsewhere), elsewhere_mode) << c.what << ": the target is neither opened nor made private";
    }
}

TEST(Database, ForeignKeysAreEnforcedAndDeletesCascade) {
    test_support::TestDatabase store;
    auto& db = store.db();

    // Rows pointing at a missing automation or run are refused, so foreign keys are enforced on
    // this connection.
    EXPECT_THROW(db.exec("INSERT INTO automation_execution_runs (automation_id, started_at) VALUES (42, 'x')"),
                 SQLite::Exception);
    EXPECT_THROW(db.exec("INSERT INTO automation_execution_steps (execution_run_id, step_number, timestamp)"
                         " VALUES (42, 1, 'x')"),
                 SQLite::Exception);

    db.exec(
        "INSERT INTO automations (id, name, objective, raw_script, generalized_script, created_at, updated_at)"
        " VALUES (1, 'a', '', '', '', '', ''), (2, 'keep', '', '', '', '', '');"
        "INSERT INTO automation_execution_runs (id, automation_id, started_at) VALUES (10, 1, 'x'), (20, 2, 'x');"
        "INSERT INTO automation_execution_steps (execution_run_id, step_number, timestamp) VALUES (10, 1, 'x'),"
        " (20, 1, 'x');"
        "INSERT INTO automation_schedules (automation_id) VALUES (1);"
        "INSERT INTO automation_logs (automation_id, timestamp, action_type, sequence_number) VALUES (1, '', '', 1);"
        "INSERT INTO usage_sessions (user_id, automation_id, started_at, created_at) VALUES ('u', 1, '', '');"
        "INSERT INTO task_extracted_data (execution_run_id, automation_id, record_name, record_type, data)"
        " VALUES (10, 1, 'n', 't', '{}');"
        "INSERT INTO automation_run_memory_log (execution_run_id, content) VALUES (10, 'note');"
        "INSERT INTO cloud_execution_runs (automation_id, proxy_execution_run_id, status, started_at)"
        " VALUES (1, 'p', 's', '');"
        "INSERT INTO activity_logs (automation_id) VALUES (1);");
    // Deleting automation 1 removes its rows in every dependent table listed below, through its
    // run 10 to that run's steps and run-keyed rows; automation 2's run and step stay.
    db.exec("DELETE FROM automations WHERE id = 1");

    for (const char* table : {"automation_schedules", "automation_logs", "usage_sessions", "task_extracted_data",
                              "automation_run_memory_log", "cloud_execution_runs"})
        EXPECT_EQ(count(db, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    EXPECT_EQ(column_of(db, "SELECT id FROM automation_execution_runs"), std::vector<std::string>{"20"});
    EXPECT_EQ(column_of(db, "SELECT execution_run_id FROM automation_execution_steps"),
              std::vector<std::string>{"20"});
    // The activity log row pointing at the deleted automation survives the delete.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM activity_logs"), 1);
}

TEST(Database, RuntimeColumnsAreAddedOnceWhenMissing) {
    using configuration::database::RuntimeColumn;
    test_support::TestDatabase store;
    auto& db = store.db();
    // Two of the three runtime columns are dropped; the third is still there, so its case shows
    // ensure_runtime_column leaves an existing column alone.
    db.exec(
        "ALTER TABLE automations DROP COLUMN nl_description;"
        "ALTER TABLE automation_schedules DROP COLUMN continuation_prompt;");

    struct Case {
        RuntimeColumn column;
        const char* table;
        const char* name;
    };
    for (const Case& c : {Case{RuntimeColumn::automations_nl_description, "automations", "nl_description"},
                          Case{RuntimeColumn::automations_additional_instructions, "automations",
                               "additional_instructions"},
                          Case{RuntimeColumn::schedules_continuation_prompt, "automation_schedules",
                               "continuation_prompt"}}) {
        configuration::database::ensure_runtime_column(db, c.column);
        // A second call, with the column now present, must neither fail nor add it twice.
        configuration::database::ensure_runtime_column(db, c.column);
        EXPECT_TRUE(configuration::database::column_exists(db, c.table, c.name)) << c.name;
    }
    EXPECT_FALSE(configuration::database::column_exists(db, "automations", "no_such_column"));
}

// Versions come only from the migrations' names, and must equal, in the same order, the versions a
// fresh start records.
TEST(Database, MigrationVersionsComeFromTheirNames) {
    std::vector<std::string> versions;
    for (const auto& m : configuration::database::migrations())
        versions.push_back(configuration::database::migration_version(m.name));
    EXPECT_EQ(versions, expected_versions);
}

}  // namespace
