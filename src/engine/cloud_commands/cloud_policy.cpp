/*
 * Decides whether cloud delegation is on and rewrites executor prompts to match. When it is on,
 * apply_cloud_policy_to_prompt appends a fixed policy block. When it is off,
 * without_cloud_delegation walks the prompt line by line with a small state machine: it drops bold
 * DELEGATE_TO_CLOUD entries up to the next boundary, and lone grammar lines, while keeping lines
 * that lie inside the user's own texts. The user-text spans are found once, as offsets into the
 * prompt. Every line view points into that same prompt, so the offsets compare directly.
 */
#include "engine/cloud_commands/cloud_policy.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/utf8.hpp"
#include "net/service_url.hpp"
#include "repository/settings_repository.hpp"

namespace engine::cloud_commands {
namespace {

constexpr std::string_view kPolicyBlock =
    "\n\n"
    "────────────────────────────\n"
    "# CLOUD POLICY (USER PREFERENCE)\n"
    "────────────────────────────\n"
    "☁ The user has cloud delegation ENABLED. For any browser-shaped sub-task — web research, page "
    "interaction, "
    "scraping, social posting, multi-site lookup — prefer DELEGATE_TO_CLOUD over local browser actions "
    "(LAUNCH:Chrome, URL, CLICK on web elements, GOOGLE_SEARCH). Use cloud delegation even for short browser "
    "tasks; "
    "the user explicitly does NOT want their local Chrome touched for browsing.\n"
    "\n"
    "⭐ EXCEPTION — FETCH_PAGES still wins for fetchable pages. FETCH_PAGES is a headless HTTP call, NOT a "
    "browser "
    "action — it doesn't open or touch the user's Chrome. It's also much faster than spinning up a cloud "
    "session "
    "(~3s for up to 8 URLs vs. cloud delegation overhead). Use FETCH_PAGES locally whenever the FETCH_PAGES "
    "rules "
    "apply (known-stable URLs, public docs, no login/JS/paywall). Only delegate to cloud when the task "
    "actually "
    "needs a real browser (auth, JS rendering, clicks, downloads).\n"
    "\n"
    "Continue using local actions for non-browser work (Office apps, terminal, files) — those can't run on "
    "the "
    "cloud.";

// A multi-byte UTF-8 character, so stripping advances by its byte size, not by one.
constexpr std::string_view kRuleChar = "─";
// The bold form opens an entry that swallows the lines after it; the bare grammar form below drops
// only its own line.
constexpr std::string_view kEntryStart = "**DELEGATE_TO_CLOUD:";
constexpr std::string_view kGrammarStart = "DELEGATE_TO_CLOUD:";

// Splits on '\n' and drops a '\r' only when a '\n' follows it. A final line feed adds no empty
// line. For example, "a\r\nb\n" gives "a","b", and "a\n\nb" gives "a","","b". The views point into
// the input, which UsersTextSpans::holds relies on.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Returns a view into the same line, starting at its first non-space character and keeping any
// trailing spaces; an all-space line gives an empty view.
std::string_view without_leading_space(std::string_view line) {
    const auto trimmed = core::utf8::trim(line);
    if (trimmed.empty()) return trimmed;
    return line.substr(static_cast<std::size_t>(trimmed.data() - line.data()));
}

// Where the user's own texts lie in the prompt: every occurrence of each.
class UsersTextSpans {
public:
    UsersTextSpans(std::string_view prompt, UsersTexts texts) : prompt_(prompt) {
        for (const std::string_view text : texts) {
            // An empty text would match at offset 0 without ever advancing the search, so it is
            // skipped.
            if (text.empty()) continue;
            // The search resumes after each match, so occurrences never overlap: "ab" in "ababab"
            // gives [0,2), [2,4) and [4,6).
            for (auto at = prompt.find(text); at != std::string_view::npos; at = prompt.find(text, at + text.size()))
                spans_.emplace_back(at, at + text.size());
        }
    }
    // The whole line lies within one of them.
    bool holds(std::string_view line) const {
        // The offset comes from pointer difference, which is only meaningful for views into
        // prompt_. A line spanning two adjacent occurrences, such as 0 to 4 above, lies in neither
        // and is not held.
        const auto from = static_cast<std::size_t>(line.data() - prompt_.data());
        const auto to = from + line.size();
        return std::ranges::any_of(spans_, [&](const auto& span) { return from >= span.first && to <= span.second; });
    }

private:
    std::string_view prompt_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

// An empty or blank line is not a rule, so blank lines inside an entry do not end its removal;
// "──x" is not a rule either.
bool is_rule_line(std::string_view line) {
    std::string_view text = core::utf8::trim(line);
    if (text.empty()) return false;
    while (text.starts_with(kRuleChar)) text.remove_prefix(kRuleChar.size());
    return text.empty();
}

// Where a removed entry ends: the next rule line, heading or other bold entry.
bool ends_removed_entry(std::string_view line) {
    // is_rule_line gets the raw line because it trims on its own. A "## " heading does not start
    // with "# ", so it does not end an entry.
    const std::string_view stripped = without_leading_space(line);
    if (is_rule_line(line) || stripped.starts_with("# ")) return true;
    // A following bold DELEGATE_TO_CLOUD entry continues the same removal.
    return stripped.starts_with("**") && !stripped.starts_with("**DELEGATE_TO_CLOUD:");
}

}  // namespace

bool read_cloud_enabled(const configuration::state::ServiceAccess& app) {
    // Without a service address there is nothing to delegate to.
    if (!net::service_base_url("VESTREL_CLOUD_URL")) return false;
    static constexpr std::array<std::string_view, 4> kOff{"0", "no", "off", "false"};
    const auto value = app.db(
        [](SQLite::Database& db) { return repository::settings_repository::find_setting_value(db, "cloud_enabled"); });
    // A read that failed must not grant what the user may have switched off.
    if (!value) return false;
    // A missing row becomes "", which is not in the off list, so it reads as enabled. The match is
    // case-sensitive: "FALSE" enables, "false" disables.
    return std::ranges::find(kOff, value->value_or("")) == kOff.end();
}

std::string_view cloud_policy_block() { return kPolicyBlock; }

std::string without_cloud_delegation(std::string_view prompt, UsersTexts users_texts) {
    const UsersTextSpans users(prompt, users_texts);
    std::string out;
    bool removing = false;
    bool first = true;
    // For example, "## Actions\n**DELEGATE_TO_CLOUD:** x\n  detail\n**CLICK:** y" comes out as "##
    // Actions\n**CLICK:** y".
    for (const std::string_view line : lines_of(prompt)) {
        const std::string_view stripped = without_leading_space(line);
        // A held line leaves `removing` unchanged, so removal goes on with the next line that is
        // not the user's.
        if (users.holds(line)) {
            // The user's words stay, also inside a removed entry.
        } else if (removing) {
            if (!ends_removed_entry(line)) continue;
            // The line that ends an entry is not dropped: it falls through to the output.
            removing = false;
        } else if (stripped.starts_with(kEntryStart)) {
            removing = true;
            continue;
        } else if (stripped.starts_with(kGrammarStart)) {
            continue;
        }
        // Joining with a leading '\n' leaves no final line feed, and a prompt with every line
        // removed gives "".
        if (!first) out += '\n';
        first = false;
        out += line;
    }
    return out;
}

std::string apply_cloud_policy_to_prompt(const configuration::state::ServiceAccess& app, std::string_view prompt,
                                         UsersTexts users_texts) {
    // Enabled only appends; no existing delegation text is taken out, and users_texts is unused on
    // this path.
    if (read_cloud_enabled(app)) return std::string(prompt) + std::string(kPolicyBlock);
    return without_cloud_delegation(prompt, users_texts);
}

}  // namespace engine::cloud_commands
