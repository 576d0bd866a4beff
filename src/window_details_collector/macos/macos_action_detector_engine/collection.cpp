/*
 * Collects the actionable elements of an application's windows by walking each window's
 * accessibility tree depth-first with an explicit stack. The walk reads from a batched snapshot
 * where one is available. Each visited node may add an ElementPair (the live element and its
 * record) and text to screen_text. Headings and standalone texts become marker records and set the
 * heading handed down in an ElementContext. Actionable elements take their group label and context
 * text from that context. Web areas are held back until everything else in the window is walked,
 * and a shared time budget and pair cap end the walk early. get_actionable_elements_by_pid turns
 * the pairs into records, appends a synthetic document element for the word processor, and moves
 * browser chrome first. get_quick_element_count counts nodes down to four levels.
 */
#include "window_details_collector/macos/macos_action_detector_engine/collection.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/clock.hpp"
#include "core/utf8.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/attribute_text.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/module_log.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/element_builder.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/role_tests.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/word_processor.hpp"
#include "window_details_collector/macos/pid_text.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

namespace pd = platform::desktop;

namespace {

std::chrono::nanoseconds since(Instant start) { return core::clock().steady_now() - start; }

// Either limit is tested with a strict ">", so a walk can end holding collection_pair_cap + 1
// pairs.
bool budget_spent(Instant start, std::size_t pairs) {
    return since(start) > collection_time_budget || pairs > collection_pair_cap;
}

// Nodes inside a priority container or a web area may go deeper. The test in visit is "depth >
// limit", so depth 40 is still visited and depth 41 is not.
constexpr std::size_t normal_depth_limit = 40;
constexpr std::size_t priority_depth_limit = 70;

// The attributes the walk reads, fetched with the window in one batch; one
// level beyond the deepest walked element, whose children the walk looks at.
const std::array<std::string, 9>& walk_attributes() {
    static const std::array<std::string, 9> names{"AXRole",        "AXSubrole",  "AXTitle",
                                                  "AXDescription", "AXValue",    "AXPlaceholderValue",
                                                  "AXMinValue",    "AXMaxValue", "AXValueDescription"};
    return names;
}

// An element that is already a snapshot is used as it is. If the snapshot cannot be made, the walk
// reads the live window attribute by attribute.
pd::Element batched(pd::Desktop& desktop, const pd::Element& window, std::size_t depth) {
    if (window.snapshot()) return window;
    auto snapshot = desktop.snapshot(window, walk_attributes(), depth);
    return snapshot ? *snapshot : window;
}

// The value, else the title, else the description of a record.
const std::string& record_text(const ActionableElement& record) {
    if (!record.value.empty()) return record.value;
    if (!record.title.empty()) return record.title;
    return record.description;
}

// Example: {"Name", "Email"} gives "Name | Email".
std::string join(const std::vector<std::string>& texts) { return fmt::format("{}", fmt::join(texts, " | ")); }

// The siblings of one parent share the context it hands down.
using SharedContext = std::shared_ptr<const ElementContext>;

// `role` is read when the parent lists its children, so visit does not read it again.
struct StackEntry {
    pd::Element element;
    std::uint64_t depth;
    bool in_priority_container;
    SharedContext context;
    std::string role;  // read when the entry was made
};

// What the walk asks of a role. A window repeats a few roles many times, so
// each distinct role is tested once per walk.
struct RoleFacts {
    bool actionable;
    bool heading;
    bool static_text;
    bool table_part;
    bool priority;
    bool plain_text;
    bool sibling_context_text;
    bool web_area;
};

// plain_text excludes the actionable, heading, static-text and table roles, so a role gets at most
// one of the text branches in visit.
RoleFacts facts_of(std::string_view role) {
    const bool actionable = is_truly_actionable_element(role);
    const bool heading = role.contains("AXHeading");
    const bool static_text = role.contains("AXStaticText");
    const bool table_part = role.contains("AXCell") || role.contains("AXColumnHeader") ||
                            role.contains("AXRowHeader") || role.contains("AXGridCell") || role.contains("AXTable") ||
                            role.contains("AXRow");
    return {.actionable = actionable,
            .heading = heading,
            .static_text = static_text,
            .table_part = table_part,
            .priority = is_priority_container(role),
            .plain_text = is_text_bearing_element(role) && !actionable && !heading && !static_text && !table_part,
            .sibling_context_text = is_child_text_for_sibling_context(role),
            .web_area = role.contains("AXWebArea")};
}

// A node's children with what the walk reads of each, read once per visit.
struct ChildView {
    pd::Element element;
    std::string role;
    const RoleFacts* facts;
    std::optional<std::string> text;  // the sibling-context text of a text-bearing child
};

// Holds references to the caller's window title, pair list, screen text and predicate, so it must
// not outlive the call that builds it. counters_ persists for the whole walk of one window, and
// make_role_qualified_identifier draws every path from it.
class Walk {
public:
    Walk(pd::Desktop& desktop, const std::string& window_title, std::vector<ElementPair>& pairs,
         std::string& screen_text, const PairSought& sought)
        : desktop_(desktop), window_title_(window_title), pairs_(pairs), screen_text_(screen_text), sought_(sought) {}

    // True when a pair `sought` accepts ended the walk.
    bool run(const pd::Element& window, Instant start) {
        // The root starts at depth 0, outside any priority container, with an empty context.
        stack_.push_back({window, 0, false, std::make_shared<const ElementContext>(), read_role(desktop_, window)});
        while (!stack_.empty()) {
            StackEntry entry = std::move(stack_.back());
            stack_.pop_back();
            // Checked before each visit. Running out of budget ends the walk with false even if
            // some pairs were collected.
            if (budget_spent(start, pairs_.size())) return false;
            const std::size_t held = pairs_.size();
            visit(entry);
            // Only the pairs this visit added are tested, so each pair is offered to `sought`
            // once.
            if (sought_ && std::any_of(pairs_.begin() + static_cast<std::ptrdiff_t>(held), pairs_.end(), sought_))
                return true;
            // Visiting deferred web areas can defer more of them. Those are taken up the next time
            // the stack empties.
            if (stack_.empty() && !deferred_.empty()) take_up_deferred();
        }
        return false;
    }

private:
    // Without `texts`, only the roles (a node without a role hands its children on).
    std::vector<ChildView> read_child_views(const pd::Element& element, bool texts) {
        auto children = read_children(desktop_, element);
        std::vector<ChildView> views;
        views.reserve(children.size());
        for (auto& child : children) {
            std::string role = read_role(desktop_, child);
            const RoleFacts& facts = facts_of_role(role);
            std::optional<std::string> text;
            // Sibling-context texts are read only for children of a node with a role. For a
            // roleless node only the roles are needed.
            if (texts && facts.sibling_context_text)
                text = extract_accessibility_text_from_element(desktop_, child, role);
            views.push_back({std::move(child), std::move(role), &facts, std::move(text)});
        }
        return views;
    }

    const RoleFacts& facts_of_role(const std::string& role) {
        auto known = role_facts_.find(role);
        if (known == role_facts_.end()) known = role_facts_.emplace(role, facts_of(role)).first;
        return known->second;
    }

    void visit(StackEntry& entry) {
        std::size_t limit = entry.in_priority_container ? priority_depth_limit : normal_depth_limit;
        if (entry.depth > limit) return;
        const std::string& role = entry.role;
        auto children = read_child_views(entry.element, !role.empty());
        // A roleless node makes no record. Its children inherit its context and priority flag at
        // depth + 1, pushed in reverse so that the first child is visited first.
        if (role.empty()) {
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                stack_.push_back(
                    {std::move(it->element), entry.depth + 1, entry.in_priority_container, entry.context, std::move(it->role)});
            return;
        }
        const RoleFacts& facts = facts_of_role(role);
        const bool actionable = facts.actionable;
        const bool heading = facts.heading;
        const bool table_part = facts.table_part;

        // First look at the children.
        bool has_actionable_child = false;
        std::vector<std::string> child_texts;
        for (const auto& child : children) {
            // Actionable children only set the flag. Texts of at least 3 bytes from the other
            // text-bearing children become child_texts, the context used when the parent context
            // has no sibling texts.
            if (child.facts->actionable) {
                has_actionable_child = true;
            } else if (child.text && child.text->size() >= 3) {
                child_texts.push_back(*child.text);
            }
        }

        std::string child_heading = entry.context->heading;
        if (heading) {
            auto record = create_actionable_element_fast(desktop_, entry.element, role, window_title_, {}, entry.depth);
            std::string text = record_text(record);
            // More than 3 bytes is needed. Such a heading goes into the screen text, becomes the
            // heading for this node's children, and is kept as a HEADING_MARKER record without
            // group label or context.
            if (text.size() > 3) {
                screen_text_ += text + " | ";
                child_heading = text;
                record.role = heading_marker;
                record.group_label.clear();
                record.context_text.clear();
                if (record.title.empty() && record.description.empty()) record.title = text;
                record.path = make_role_qualified_identifier(record, counters_);
                pairs_.push_back({entry.element, std::move(record)});
            }
        } else if (facts.static_text || facts.plain_text) {
            standalone_text(entry, role, has_actionable_child, child_heading);
        } else if (table_part && !actionable) {
            // Non-actionable table parts add text of at least 2 bytes to the screen text followed
            // by a tab, and make no record. A column header also becomes the heading for its
            // children.
            auto record = create_actionable_element_fast(desktop_, entry.element, role, window_title_, {}, entry.depth);
            const std::string& text = record_text(record);
            if (text.size() >= 2) {
                screen_text_ += text + "\t";
                if (role.contains("AXColumnHeader")) child_heading = text;
            }
        }

        if (actionable) {
            auto record = create_actionable_element_fast(desktop_, entry.element, role, window_title_, {}, entry.depth);
            bool textless = record.title.empty() && record.description.empty() && record.value.empty();
            // Dropped: a record with no title, description or value unless its role is high value;
            // a record whose role contains AXGroup with neither title nor description; and a row
            // that has actionable children, which are recorded instead.
            bool keep = !(textless && !is_high_value_actionable(role)) &&
                        !(record.role.contains("AXGroup") && record.title.empty() && record.description.empty()) &&
                        !(role.contains("AXRow") && has_actionable_child);
            if (keep) {
                record.group_label = entry.context->heading;
                // The parent's sibling texts, which include this node's own text, take precedence.
                // Only without them does the node's own child_texts supply the context.
                record.context_text = !entry.context->sibling_texts.empty() ? join(entry.context->sibling_texts)
                                                                            : join(child_texts);
                if (role.contains("AXCheckBox")) {
                    if (!record.context_text.empty()) record.context_text += " | ";
                    // A value of "1" reads as checked. Any other value, including an empty one,
                    // reads as unchecked.
                    record.context_text += record.value == "1" ? "checked" : "unchecked";
                }
                record.path = make_role_qualified_identifier(record, counters_);
                pairs_.push_back({entry.element, std::move(record)});
            }
        }

        // Second look: the context handed to the children.
        std::optional<std::string> new_heading;
        std::vector<std::string> sibling_texts;
        for (auto& child : children) {
            // Only the first heading child with more than 3 bytes of text counts. Otherwise the
            // heading this node set, or the one it inherited, is handed down.
            if (!new_heading && child.facts->heading) {
                auto record = create_actionable_element_fast(desktop_, child.element, child.role, window_title_, {},
                                                             entry.depth + 1);
                if (record_text(record).size() > 3) new_heading = record_text(record);
            }
            // The child's text is moved out here. Its element and role are moved out below, and
            // the views are not read again after that.
            if (child.text && child.text->size() >= 3) sibling_texts.push_back(std::move(*child.text));
        }
        // One context object is shared by all of this node's children.
        auto child_context = std::make_shared<const ElementContext>(
            ElementContext{new_heading.value_or(child_heading), std::move(sibling_texts)});
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (it->facts->web_area) {
                // Web areas carry the priority flag, so their subtree gets the deeper depth limit
                // once taken up.
                deferred_.push_back({std::move(it->element), entry.depth + 1, true, child_context, std::move(it->role)});
            } else {
                // The priority flag is inherited, and it is set for the children of a priority
                // container.
                stack_.push_back({std::move(it->element), entry.depth + 1,
                                  entry.in_priority_container || facts.priority, child_context, std::move(it->role)});
            }
        }
    }

    // Text under 4 bytes is ignored. Text over an actionable child only adds to the screen text
    // and becomes the heading for this node's children, with no record. Otherwise it becomes a
    // STATIC_TEXT_MARKER record.
    void standalone_text(const StackEntry& entry, const std::string& role, bool has_actionable_child,
                         std::string& child_heading) {
        auto record = create_actionable_element_fast(desktop_, entry.element, role, window_title_, {}, entry.depth);
        std::string text = record_text(record);
        if (text.size() < 4) return;
        screen_text_ += text + " | ";
        if (has_actionable_child) {
            child_heading = text;
            return;
        }
        record.role = static_text_marker;
        record.group_label = entry.context->heading;
        record.context_text.clear();
        if (record.title.empty() && record.description.empty()) record.title = text;
        record.path = make_role_qualified_identifier(record, counters_);
        pairs_.push_back({entry.element, std::move(record)});
    }

    // Web content comes after the window's own controls (the browser chrome).
    void take_up_deferred() {
        logger()->info("Processing {} deferred AXWebArea elements after chrome collection ({} elements so far)",
                       deferred_.size(), pairs_.size());
        // Pushed in deferral order, so the last one deferred is visited first. Within one parent,
        // whose children were deferred in reverse, this restores their order.
        for (auto& entry : deferred_) stack_.push_back(std::move(entry));
        deferred_.clear();
    }

    pd::Desktop& desktop_;
    const std::string& window_title_;
    std::vector<ElementPair>& pairs_;
    std::string& screen_text_;
    const PairSought& sought_;
    std::vector<StackEntry> stack_;
    std::vector<StackEntry> deferred_;
    RoleCounters counters_;
    // Node-based: the facts stay where they are while the table grows.
    std::unordered_map<std::string, RoleFacts> role_facts_;
};

bool walk_window(pd::Desktop& desktop, const pd::Element& window, const std::string& window_title,
                 std::vector<ElementPair>& pairs, std::string& screen_text, Instant start, const PairSought& sought) {
    // The snapshot goes one level past the deeper depth limit, since the deepest visited nodes
    // still have their children read.
    const pd::Element root = batched(desktop, window, priority_depth_limit + 1);
    // Room for a pair per node (up to the cap): the list never moves its records while it grows.
    if (const auto* snapshot = root.snapshot(); snapshot && !sought)
        pairs.reserve(std::min(pairs.size() + snapshot->nodes.size(), collection_pair_cap + 1));
    return Walk(desktop, window_title, pairs, screen_text, sought).run(root, start);
}

// A record of a browser's address field or navigation buttons.
bool is_browser_chrome(const ActionableElement& record) {
    // Matched case-insensitively, on record.role exactly (not a substring), and only for text
    // fields and buttons.
    auto lower = [](const std::string& s) { return core::utf8::to_lower(s); };
    if (record.role == "AXTextField") {
        std::string description = lower(record.description);
        if (description.contains("address") || description.contains("search")) return true;
        std::string title = lower(record.title);
        return title.contains("address") || title.contains("search");
    }
    if (record.role == "AXButton") {
        std::string description = lower(record.description);
        for (std::string_view word : {"back", "forward", "reload", "refresh", "new tab"})
            if (description.contains(word)) return true;
    }
    return false;
}

void move_browser_chrome_first(std::vector<ActionableElement>& elements) {
    std::set<std::uint64_t> depths;
    for (const auto& record : elements)
        if (is_browser_chrome(record)) depths.insert(record.depth);
    if (depths.empty()) return;
    // Every record at a depth where chrome was found moves to the front, not only the chrome
    // itself. stable_partition keeps the order on both sides.
    auto middle = std::stable_partition(elements.begin(), elements.end(),
                                        [&](const auto& record) { return depths.count(record.depth) > 0; });
    logger()->info("Found browser chrome at depths {{{}}}. Moving {} elements from those levels to top",
                   fmt::join(depths, ", "), middle - elements.begin());
}

// A fixed record whose path is "word_document_content", taking its window title from the first
// collected record when there is one. Depth 999 puts it below any walked depth.
ActionableElement word_document_element(const std::vector<ActionableElement>& elements) {
    ActionableElement record;
    record.role = "AXTextArea";
    record.title = "Document";
    record.description = "Word document content area";
    record.identifier = "word_document_content";
    record.help = "Type text into the Word document";
    record.window_title = elements.empty() ? "Microsoft Word" : elements.front().window_title;
    record.path = "word_document_content";
    record.depth = 999;
    record.enabled = true;
    return record;
}

}  // namespace

std::string extract_accessibility_text_from_element(pd::Desktop& desktop, const pd::Element& element,
                                                    std::string_view role) {
    // The value comes first, through read_value, so a secure field gives no value text and falls
    // through to its title, then its description.
    if (auto text = value_text(read_value(desktop, element, role)); !text.empty()) return text;
    if (auto text = attribute_text(desktop.attribute(element, "AXTitle")); !text.empty()) return text;
    return attribute_text(desktop.attribute(element, "AXDescription"));
}

bool is_child_text_for_sibling_context(std::string_view role) {
    return is_text_bearing_element(role) && !role.contains("AXHeading");
}

// No predicate is given, so the walk runs until it finishes or the budget is spent. Its result is
// dropped.
void collect_actionable_elements_with_context(pd::Desktop& desktop, const pd::Element& window,
                                              const std::string& window_title, std::vector<ElementPair>& pairs,
                                              std::string& screen_text, Instant start) {
    (void)walk_window(desktop, window, window_title, pairs, screen_text, start, {});
}

std::expected<std::vector<pd::Element>, pd::ErrorCode> read_windows(pd::Desktop& desktop,
                                                                     const pd::Element& application) {
    auto read = desktop.attribute(application, "AXWindows");
    if (!read) return std::unexpected(read.error());
    if (auto* list = std::get_if<std::vector<pd::Element>>(&*read)) return std::move(*list);
    // A read that is not an element list is reported as illegal_argument.
    return std::unexpected(pd::ErrorCode::illegal_argument);
}

std::vector<ElementPair> collect_window_pairs(pd::Desktop& desktop, const std::vector<pd::Element>& windows,
                                              std::chrono::nanoseconds window_time_limit, std::string& screen_text,
                                              const PairSought& sought) {
    std::vector<ElementPair> pairs;
    // One start time for all windows, so later windows get only what the earlier ones left of the
    // budget.
    Instant start = core::clock().steady_now();
    for (const auto& window : windows) {
        auto title = desktop.attribute(window, "AXTitle");
        // "Untitled Window" is used only when the title is not text. A text title that cleans to
        // empty stays empty.
        std::string window_title = pd::as_text(title) ? clean_attribute_value(quoted_text(title)) : "Untitled Window";
        const bool found = walk_window(desktop, window, window_title, pairs, screen_text, start, sought);
        // Stops after a sought pair is found, once the pairs exceed the cap, or once
        // window_time_limit has passed since the start.
        if (found || pairs.size() > collection_pair_cap || since(start) > window_time_limit) break;
    }
    return pairs;
}

CollectedElements get_actionable_elements_by_pid(std::string_view pid_text) {
    logger()->info("Getting actionable elements from application with PID: {}", pid_text);
    auto pid = parse_pid(pid_text);
    if (!pid) {
        logger()->info("❌ Failed to parse PID: {} - Error: {}", pid_text, pid.error());
        // An unparsable pid, or windows that cannot be read, gives an empty CollectedElements.
        return {};
    }
    auto& desktop = pd::current();
    auto application = desktop.application(*pid);
    auto windows = read_windows(desktop, application);
    if (!windows) return {};

    std::string app_title = quoted_text(desktop.attribute(application, "AXTitle"));
    logger()->info("🔍 WORD DETECTION CHECK: App title = '{}'", app_title);
    bool is_word = is_word_processor(clean_attribute_value(app_title));
    logger()->info("🔍 WORD DETECTION RESULT: is_word = {}", is_word);

    CollectedElements result;
    // No predicate is passed, and each window's walk is limited by the same collection_time_budget
    // that bounds the whole call.
    auto pairs = collect_window_pairs(desktop, *windows, collection_time_budget, result.screen_text);
    result.elements.reserve(pairs.size() + 1);
    for (auto& pair : pairs) result.elements.push_back(std::move(pair.record));

    if (is_word) {
        logger()->info("📝 WORD SYNTHETIC ELEMENT: Detected Microsoft Word - adding synthetic Document element");
        result.elements.push_back(word_document_element(result.elements));
        logger()->info(
            "✅ WORD SYNTHETIC ELEMENT: Successfully added synthetic Document element at end of list with path "
            "'word_document_content'");
    } else {
        logger()->info("❌ WORD SYNTHETIC ELEMENT: Not Word, skipping synthetic element creation");
    }
    move_browser_chrome_first(result.elements);
    return result;
}

// Counts the nodes at depths 0 to 4 below `element`. Nodes at depth 4 count 1 without having their
// children read. Example: a window with three childless children counts 1 + 3 = 4.
std::uint64_t count_elements_fast(pd::Desktop& desktop, const pd::Element& element, std::uint64_t depth) {
    constexpr std::uint64_t deepest = 4;
    if (depth > deepest) return 0;
    if (depth == deepest) return 1;  // its children would all count 0
    std::uint64_t count = 1;
    for (const auto& child : read_children(desktop, element)) count += count_elements_fast(desktop, child, depth + 1);
    return count;
}

std::uint64_t get_quick_element_count(std::string_view pid_text) {
    auto pid = parse_pid(pid_text);
    if (!pid) {
        logger()->debug("Failed to parse PID for quick count: {} - Error: {}", pid_text, pid.error());
        return 0;
    }
    auto& desktop = pd::current();
    std::uint64_t count = 0;
    auto windows = read_windows(desktop, desktop.application(*pid));
    if (!windows) return 0;
    for (const auto& window : *windows) {
        // A snapshot of no attributes, four levels deep, serves only the child reads. Without one,
        // the live window is counted.
        auto shallow = desktop.snapshot(window, {}, 4);
        count += count_elements_fast(desktop, shallow ? *shallow : window, 0);
    }
    return count;
}

}  // namespace window_details_collector::macos::macos_action_detector_engine
