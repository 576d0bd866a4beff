#pragma once
// The built program on the test display, driven through its own window's page;
// screenshots land in the build tree's "window-screenshots" folder.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "configuration/database.hpp"
#include "support/running_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "window/page_driver.hpp"
#include "window/window_fixture.hpp"

namespace window_test {

// Script helpers the steps below share; each page call starts with them.
inline constexpr const char* kPageHelpers = R"js(
const byText = (root, selector, text) => [...root.querySelectorAll(selector)].find(e => e.textContent.trim() === text);
const button = (root, name) => [...root.querySelectorAll('button')].find(b => (b.getAttribute('aria-label') || b.textContent.trim()) === name);
const field = (root, label) => { const l = byText(root, 'label', label); return l && document.getElementById(l.htmlFor); };
// Sets a control's value the way typing or picking does, so React sees the change.
const enter = (control, value) => {
  const prototype = Object.getPrototypeOf(control);
  Object.getOwnPropertyDescriptor(prototype, 'value').set.call(control, value);
  control.dispatchEvent(new Event(control instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
};
const input = (label) => document.querySelector(`input[aria-label="${label}"]`);
const dialog = () => document.querySelector('[role="dialog"]');
const pause = (ms) => new Promise(r => setTimeout(r, ms));
)js";

// A command of the page's own, as the page sends it; its answer ({ok, value} or {ok, error}).
inline std::string page_command(const std::string& name,
                                const nlohmann::json& args = nlohmann::json::object()) {
    return "return JSON.parse(await window.webkit.messageHandlers.vestrel.postMessage({cmd: " +
           nlohmann::json(name).dump() + ", args: " + args.dump() + ", key: window.__vestrelPageKey}));";
}

// What a Settings save stores to choose Claude with a stand-in key; the
// model's address comes from the program's environment.
inline nlohmann::json claude_settings() {
    return {{"settings",
             {{"api_choice", "claude"}, {"api_key_claude", "sk-test-key"}, {"api_key_open_ai", ""},
              {"api_key_grok", ""}, {"api_key_gemini", ""}, {"model_claude", ""}, {"model_openai", ""},
              {"model_grok", ""}, {"model_gemini", ""}, {"interval", "30"}, {"is_dev_mode", false}}}};
}

class ProgramTest : public ::testing::Test, public PageDriver {
protected:
    void SetUp() override { ASSERT_TRUE(display().ok()) << display().error(); }

    // Starts (or restarts) the program on this test's folders.
    void start(const std::map<std::string, std::string>& environment = {}, const std::vector<std::string>& args = {}) {
        auto started = test_support::RunningProgram::start(folders.path(), environment, args);
        ASSERT_TRUE(started.has_value()) << started.error();
        program = std::move(*started);
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }, 30s)) << program->output();
    }

    // Quits the program; it must exit cleanly.
    void stop() {
        auto code = program->stop();
        ASSERT_TRUE(code.has_value()) << code.error();
        EXPECT_EQ(*code, 0) << program->output();
        program.reset();
    }

    core::Result<nlohmann::json> page(std::string body) override {
        return program->page(std::string(kPageHelpers) + body);
    }

    // The program's database file.
    std::string store_file() const {
        return (program->data_folder() / configuration::database::database_file_name).string();
    }

    // Stores a run of plan 1 that completed, with `message` as its closing
    // message (none: null), and opens it in the chat from the history, which
    // loads each time it is shown.
    void open_completed_run(const std::optional<std::string>& message) {
        std::int64_t run_id = 0;
        {
            SQLite::Database db(store_file(), SQLite::OPEN_READWRITE, 5000);
            SQLite::Statement insert(db,
                                     "INSERT INTO automation_execution_runs (automation_id, started_at, completed_at, "
                                     "status, completion_message) VALUES (1, '2026-06-01T08:00:00Z', "
                                     "'2026-06-01T08:05:00Z', 'completed', ?1)");
            if (message) insert.bind(1, *message);
            insert.exec();
            run_id = db.getLastInsertRowid();
        }
        ASSERT_EQ(page("button(document, 'Task Plans').click(); await pause(100);"
                       " button(document, 'Tasks').click(); return true;"),
                  nlohmann::json(true));
        const std::string open_row = "const row = document.querySelector(\"[data-run='" + std::to_string(run_id) +
                                     "'] .sidebar__row-main\"); if (row) row.click(); return !!row;";
        ASSERT_TRUE(eventually([&] { return page(open_row) == nlohmann::json(true); }))
            << page("return document.body.innerText;").value_or(nlohmann::json()).dump();
    }

    // Saves the window as build/window-screenshots/<name>.png, once the page's
    // last change has reached the screen (the window paints a moment later).
    void screenshot(const std::string& name) {
        (void)page("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));");
        std::this_thread::sleep_for(250ms);
        auto saved = program->screenshot(test_support::build_dir() / "window-screenshots" / (name + ".png"));
        EXPECT_TRUE(saved.has_value()) << saved.error();
    }

    test_support::TempDir folders;
    std::unique_ptr<test_support::RunningProgram> program;
};

}  // namespace window_test
