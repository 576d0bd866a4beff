/*
 * Simulates a desktop's applications, accessibility element tree, clipboard and keyboard in
 * memory, built from a JSON fixture. All state sits in State behind one mutex; each public method
 * takes it, and methods that change elements gather Pending notifications under the lock and pass
 * them to observers through deliver after releasing it, so handlers may call back in. The fixture
 * gives App records and a Node per element under a running id, with fixture ids indexed so tests
 * can reach elements by name. Actions run the Effects scripted in an element's "on" lists, and
 * calls leave text lines a test reads with log.
 */
#include "platform/desktop/simulated/simulated_desktop.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/utf8.hpp"
#include "platform/desktop/modifier_keys.hpp"
#include "platform/desktop/simulated/fixture_reading.hpp"

namespace platform::desktop {

using json = nlohmann::json;
namespace fixture = fixture_reading;

namespace {

// Matches substrings, not whole names, so a role list entry such as "AXButton" also matches any
// role that contains it.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](auto p) { return text.find(p) != std::string_view::npos; });
}

// A scripted response to an action.
struct Effect {
    enum class Kind { set, focus, open_window, close_window, activate } kind;
    std::string target;     // fixture id (set, focus) or application name (activate)
    std::string attribute;  // set
    Value value;            // set
    json window;            // open_window
};

// One accessibility element. Its id is unique among nodes and pid ties it to its application;
// children holds ids in the order AXChildren reports.
struct Node {
    std::uint64_t id = 0;
    std::int32_t pid = 0;
    std::uint64_t parent = 0;  // 0: none (application nodes)
    std::vector<std::uint64_t> children;
    std::string fixture_id;
    // Shared with the snapshots taken since the last change. A change to a
    // shared list makes a new one; a list this node alone holds is changed in
    // place, so typing into a field costs each key its own character only.
    std::shared_ptr<Attributes> attributes = std::make_shared<Attributes>();
    // The action names this element accepts; perform_action refuses any other.
    std::vector<std::string> actions;
    // Scripted effects per action name, run in list order after the built-in behaviour of that
    // action.
    std::map<std::string, std::vector<Effect>, std::less<>> effects;
    // Gates set_attribute of AXValue only; other attributes can always be written.
    bool value_settable = false;
    // Gates typed text and delete; paste goes in regardless of this flag.
    bool accepts_typing = false;

    // A linear search in which the first entry of the name wins; nullptr when the name is absent.
    const Value* find(std::string_view name) const {
        for (const auto& [attribute, value] : *attributes)
            if (attribute == name) return &value;
        return nullptr;
    }
    // Copies go out only under the desktop's lock, which the caller holds: a
    // list held once stays held once while it changes.
    Value& writable(std::string_view name) {
        // Copy-on-write: while a snapshot still holds the list, the node takes its own copy before
        // changing anything, so the snapshot keeps the values it was taken with.
        if (attributes.use_count() > 1) attributes = std::make_shared<Attributes>(*attributes);
        for (auto& [attribute, value] : *attributes)
            if (attribute == name) return value;
        // A missing name is appended with an empty Value for the caller to fill.
        return attributes->emplace_back(std::string(name), Value{}).second;
    }
    void put(std::string_view name, Value value) { writable(name) = std::move(value); }
    // Changes a text attribute where it is; one that is missing or not text
    // starts as the empty text.
    void edit_text(std::string_view name, const std::function<void(std::string&)>& edit) {
        Value& value = writable(name);
        // For example, an AXValue holding a Number is replaced by "" before the edit appends to
        // it.
        if (!std::holds_alternative<std::string>(value)) value = std::string();
        edit(std::get<std::string>(value));
    }
    // Empty when the attribute is missing or not text; the view points into the attribute list and
    // lasts only until that list next changes.
    std::string_view text(std::string_view name) const {
        const Value* v = find(name);
        const auto* s = v ? std::get_if<std::string>(v) : nullptr;
        return s ? std::string_view(*s) : std::string_view();
    }
    // Either the role or the subrole can mark a field as secure.
    bool secure() const { return text("AXRole") == "AXSecureTextField" || text("AXSubrole") == "AXSecureTextField"; }
    // Decided by role alone; secure fields always count as editable.
    bool editable() const {
        return secure() ||
               contains_any(text("AXRole"), {"AXTextField", "AXTextArea", "AXSearchField", "AXComboBox"});
    }
    // The name used in log lines: the fixture id, or "#" and the numeric id for elements without
    // one, such as "#7".
    std::string label() const { return fixture_id.empty() ? fmt::format("#{}", id) : fixture_id; }
};

// One application. A stopped one keeps its elements, but reads and snapshots of them fail with
// invalid_element. focused holds the focused element's node id (0 for none); focused_window is the
// preferred window, honoured only while it is still among the windows.
struct App {
    std::string name;
    std::string process;
    std::int32_t pid = 0;
    bool running = true;
    bool activates = true;  // false: stays behind when asked to come forward
    std::optional<std::string> bundle_path, executable, icon;
    std::uint64_t node = 0;  // the application element
    std::uint64_t focused = 0;
    std::uint64_t focused_window = 0;
};

// A notification gathered under the lock; deliver sends it to observers of pid that asked for this
// name.
struct Pending {
    std::int32_t pid;
    Element element;
    std::string notification;
};

// An observer receives only the listed notification names, and only for elements of its pid.
struct Observer {
    std::int32_t pid;
    std::vector<std::string> notifications;
    NotificationHandler handler;
};

// Short fixture keys and the attribute each stands for. add_element applies these before the
// "attributes" object, so an explicit attribute of the same name replaces the short form.
const std::map<std::string, std::string, std::less<>>& fixture_attribute_names() {
    static const std::map<std::string, std::string, std::less<>> names{
        {"role", "AXRole"},
        {"subrole", "AXSubrole"},
        {"title", "AXTitle"},
        {"description", "AXDescription"},
        {"value", "AXValue"},
        {"identifier", "AXIdentifier"},
        {"help", "AXHelp"},
        {"enabled", "AXEnabled"},
        {"placeholder", "AXPlaceholderValue"},
        {"min", "AXMinValue"},
        {"max", "AXMaxValue"},
        {"value_description", "AXValueDescription"},
    };
    return names;
}

// Only strings, booleans and numbers become values; null, arrays and objects give none and callers
// skip them. Every number, whole ones included, is stored as a double.
std::optional<Value> value_from_json(const json& j) {
    if (j.is_string()) return Value(j.get<std::string>());
    if (j.is_boolean()) return Value(j.get<bool>());
    if (j.is_number()) return Value(Number{j.get<double>()});
    return std::nullopt;
}

// An absent or non-text member gives none rather than a failure.
std::optional<std::string> optional_text(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string json_text(const json& j, const char* key, std::string fallback = {}) {
    return optional_text(j, key).value_or(std::move(fallback));
}

// Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte. For "aé", bytes 61 C3 A9:
// cut starts at 2 (A9), moves to 1 (C3), and erasing from there leaves "a".
void remove_last_character(std::string& text) {
    if (text.empty()) return;
    std::size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.erase(cut);
}

}  // namespace

// Finds texts by a view of them without building a string.
struct TextHash {
    using is_transparent = void;
    // A string_view hashes the same as a std::string of the same characters, so lookups by view
    // find keys stored as strings.
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// All desktop state. Its methods expect the caller to hold mutex.
struct SimulatedDesktop::State {
    mutable std::mutex mutex;
    // Node-based map: a Node reference stays valid while other nodes are added, which apply relies
    // on when an effect opens a window, and ends only when that node is erased.
    std::unordered_map<std::uint64_t, Node> nodes;
    // Fixture id -> the earliest node that carries it.
    std::unordered_map<std::string, std::uint64_t, TextHash, std::equal_to<>> fixture_ids;
    // App pointers stay valid only until the next push_back here (add_application, launch).
    std::vector<App> apps;
    std::vector<InstalledApplication> installed;
    // 0 when nothing is in front; front_app also requires the app to be running.
    std::int32_t front_pid = 0;
    std::optional<std::string> clipboard;
    bool trusted = true;
    std::vector<std::string> log;
    std::map<ObserverId, Observer> observers;
    std::map<KeyHookId, KeyHookHandler> hooks;
    // The modifier keys the scripted user holds down.
    std::map<std::uint16_t, Modifier> held_modifiers;
    // A single counter serves node ids, observer ids and key hook ids, so no two of them share a
    // number.
    std::uint64_t next_id = 1;
    // Each application takes the next number, whether or not the fixture gives its own pid.
    std::int32_t next_pid = 5000;
    // Where the fixture is being read, for its failures.
    fixture::FixturePlace place;

    // --- lookup --------------------------------------------------------------
    Node* node(std::uint64_t id) {
        auto it = nodes.find(id);
        return it == nodes.end() ? nullptr : &it->second;
    }
    App* app_by_pid(std::int32_t pid) {
        for (auto& app : apps)
            if (app.pid == pid) return &app;
        return nullptr;
    }
    App* app_by_name(std::string_view name) {
        for (auto& app : apps)
            if (app.name == name) return &app;
        return nullptr;
    }
    App* front_app() {
        App* app = app_by_pid(front_pid);
        return app && app->running ? app : nullptr;
    }
    Node* by_fixture_id(std::string_view id) {
        auto it = fixture_ids.find(id);
        return it == fixture_ids.end() ? nullptr : node(it->second);
    }
    void add_node(Node n) {
        // emplace leaves an existing entry in place, so the first node added with a fixture id is
        // the one found by it.
        if (!n.fixture_id.empty()) fixture_ids.emplace(n.fixture_id, n.id);  // an earlier holder stays
        const std::uint64_t id = n.id;
        nodes.emplace(id, std::move(n));
    }
    // When the indexed node goes, the lowest remaining id with that fixture id takes over, which
    // is the earliest added since ids only grow. For example, a window "w" opened as 10 and again
    // as 20: erasing 10 makes "w" find 20.
    void erase_node(std::uint64_t id) {
        auto it = nodes.find(id);
        if (it == nodes.end()) return;
        const std::string fixture_id = std::move(it->second.fixture_id);
        nodes.erase(it);
        auto indexed = fixture_ids.find(fixture_id);
        if (indexed == fixture_ids.end() || indexed->second != id) return;
        // Another node of the same fixture id (a window opened twice) takes over.
        std::uint64_t next = 0;
        for (const auto& [other, n] : nodes)
            if (n.fixture_id == fixture_id && (next == 0 || other < next)) next = other;
        if (next == 0) fixture_ids.erase(indexed);
        else indexed->second = next;
    }
    // A plain handle with no snapshot attached.
    Element handle(const Node& n) const { return Element(n.pid, n.id); }

    // --- building from the fixture ---------------------------------------------
    // Recursion follows the element tree, which the parse keeps within the
    // common depth limit.
    core::Result<std::uint64_t> add_element(const json& j, std::int32_t pid, std::uint64_t parent) {
        // Takes the id before building the children, so a parent's id is lower than any of its
        // descendants'.
        if (!j.is_object()) return place.fail("an element must be an object");
        Node n;
        n.id = next_id++;
        n.pid = pid;
        n.parent = parent;
        n.fixture_id = TRY(fixture::text_member(place, j, "id"));
        for (const auto& [key, attribute] : fixture_attribute_names()) {
            auto it = j.find(key);
            if (it == j.end()) continue;
            if (auto v = value_from_json(*it)) n.put(attribute, std::move(*v));
        }
        if (auto it = j.find("attributes"); it != j.end() && it->is_object()) {
            for (const auto& [name, v] : it->items())
                if (auto value = value_from_json(v)) n.put(name, std::move(*value));
        }
        // Copied because the view from text points into the attribute list.
        const std::string role(n.text("AXRole"));
        // An explicit "actions" list wins; otherwise pressable roles get AXPress, editable ones
        // AXFocus, and everything else no action.
        if (auto it = j.find("actions"); it != j.end()) {
            if (!it->is_array() || !std::ranges::all_of(*it, [](const json& a) { return a.is_string(); }))
                return place.fail("\"actions\" must be a list of texts");
            n.actions = it->get<std::vector<std::string>>();
        } else if (contains_any(role, {"AXButton", "AXMenuItem", "AXCheckBox", "AXRadioButton", "AXLink",
                                       "AXPopUpButton"})) {
            n.actions = {"AXPress"};
        } else if (n.editable()) {
            n.actions = {"AXFocus"};
        }
        // Both default to editable, so text fields can be set and typed into unless the fixture
        // says false.
        n.value_settable = TRY(fixture::flag_member(place, j, "value_settable", n.editable()));
        n.accepts_typing = TRY(fixture::flag_member(place, j, "accepts_typing", n.editable()));
        // "on" maps action names to lists of effects; an "on" that is not an object is ignored.
        if (auto it = j.find("on"); it != j.end() && it->is_object()) {
            for (const auto& [action, list] : it->items()) {
                const auto& effects = *TRY(fixture::list_member(place, *it, action.c_str()));
                for (std::size_t i = 0; i < effects.size(); ++i) {
                    // Names the effect in failures, for example "on.AXPress[0]".
                    auto step = place.enter("on." + action, i);
                    n.effects[action].push_back(TRY(parse_effect(effects[i])));
                }
            }
        }
        std::uint64_t id = n.id;
        // Stored before its children are built, so nodes[id] already exists when each child id is
        // appended.
        add_node(std::move(n));
        const auto& children = *TRY(fixture::list_member(place, j, "children"));
        for (std::size_t i = 0; i < children.size(); ++i) {
            auto step = place.enter("children", i);
            auto child_id = TRY(add_element(children[i], pid, id));
            // Goes through the map, since n itself was moved into it.
            nodes[id].children.push_back(child_id);
        }
        return id;
    }

    // The first key found in the order set, focus, open_window, close_window, activate decides the
    // kind, and other keys are ignored. For example, {"set":{"value":"Hi"}} gives a set with an
    // empty target (the acting element) and the attribute AXValue.
    core::Result<Effect> parse_effect(const json& e) {
        if (!e.is_object()) return place.fail("an effect must be an object");
        if (auto it = e.find("set"); it != e.end()) {
            if (!it->is_object()) return place.fail("\"set\" must be an object");
            auto value = value_from_json(it->value("value", json()));
            if (!value) return place.fail("a set effect needs a value");
            return Effect{Effect::Kind::set, TRY(fixture::text_member(place, *it, "target")),
                          TRY(fixture::text_member(place, *it, "attribute", "AXValue")), std::move(*value), {}};
        }
        if (e.contains("focus"))
            return Effect{Effect::Kind::focus, TRY(fixture::text_member(place, e, "focus")), {}, {}, {}};
        // The window's JSON is kept unbuilt and turned into elements each time the effect runs, so
        // every run makes fresh nodes.
        if (auto it = e.find("open_window"); it != e.end()) return Effect{Effect::Kind::open_window, {}, {}, {}, *it};
        if (e.contains("close_window")) return Effect{Effect::Kind::close_window, {}, {}, {}, {}};
        if (e.contains("activate"))
            return Effect{Effect::Kind::activate, TRY(fixture::text_member(place, e, "activate")), {}, {}, {}};
        return place.fail("unknown effect (known: set, focus, open_window, close_window, activate)");
    }

    // The application element, parent of the application's windows.
    void add_application_element(App& app) {
        Node root;
        root.id = next_id++;
        root.pid = app.pid;
        root.put("AXRole", std::string("AXApplication"));
        root.put("AXTitle", app.name);
        app.node = root.id;
        add_node(std::move(root));
    }

    core::Result<void> add_application(const json& j) {
        if (!j.is_object()) return place.fail("an application must be an object");
        App app;
        if (!j.contains("name")) return place.fail("an application needs a \"name\"");
        app.name = TRY(fixture::text_member(place, j, "name"));
        app.process = TRY(fixture::text_member(place, j, "process", app.name));
        // A given pid still uses up a number, so later launches keep theirs.
        app.pid = next_pid++;
        if (auto it = j.find("pid"); it != j.end()) {
            if (!it->is_number_integer()) return place.fail("\"pid\" must be a whole number");
            app.pid = it->get<std::int32_t>();
        }
        app.running = TRY(fixture::flag_member(place, j, "running", true));
        app.activates = TRY(fixture::flag_member(place, j, "activates", true));
        app.bundle_path = optional_text(j, "bundle_path");
        app.executable = optional_text(j, "executable");
        app.icon = optional_text(j, "icon");
        add_application_element(app);
        // Windows become children of the application element, which is how AXWindows reports them.
        const auto& windows = *TRY(fixture::list_member(place, j, "windows"));
        for (std::size_t i = 0; i < windows.size(); ++i) {
            auto step = place.enter("windows", i);
            auto id = TRY(add_element(windows[i], app.pid, app.node));
            nodes[app.node].children.push_back(id);
        }
        // Looked up after the windows are built, among all elements added so far.
        if (auto focused = optional_text(j, "focused")) {
            Node* n = by_fixture_id(*focused);
            if (!n) return place.fail("focused element not found: " + *focused);
            app.focused = n->id;
        }
        apps.push_back(std::move(app));
        return {};
    }

    // Applications are built first so "front" can name one. Any failure ends the load at once, and
    // from_json_text then drops the partly built desktop.
    core::Result<void> load(const json& j) {
        if (!j.is_object()) return place.fail("the fixture must be an object");
        const auto& applications = *TRY(fixture::list_member(place, j, "applications"));
        for (std::size_t i = 0; i < applications.size(); ++i) {
            auto step = place.enter("applications", i);
            TRY_VOID(add_application(applications[i]));
        }
        const auto& installed_list = *TRY(fixture::list_member(place, j, "installed"));
        for (std::size_t i = 0; i < installed_list.size(); ++i) {
            auto step = place.enter("installed", i);
            const auto& entry = installed_list[i];
            if (!entry.is_object()) return place.fail("an installed application must be an object");
            if (!entry.contains("name")) return place.fail("an installed application needs a \"name\"");
            auto name = TRY(fixture::text_member(place, entry, "name"));
            // An installed entry's bundle_path defaults to the empty text; executable and icon
            // stay none when absent or not text.
            installed.push_back({std::move(name), json_text(entry, "bundle_path"), optional_text(entry, "executable"),
                                 optional_text(entry, "icon")});
        }
        if (auto front = optional_text(j, "front")) {
            App* app = app_by_name(*front);
            if (!app) return place.fail("front application not found: " + *front);
            front_pid = app->pid;
        }
        // A clipboard that is absent or not text leaves it empty (none).
        if (auto it = j.find("clipboard"); it != j.end() && it->is_string()) clipboard = it->get<std::string>();
        trusted = TRY(fixture::flag_member(place, j, "trusted", true));
        return {};
    }

    // --- reads -----------------------------------------------------------------
    std::uint64_t focused_window_of(const App& app) {
        // The preferred window counts only while it is still a child; otherwise the first window,
        // or 0 when there are none. open_window inserts at the front, so the newest window comes
        // first.
        const auto& windows = nodes[app.node].children;
        if (std::find(windows.begin(), windows.end(), app.focused_window) != windows.end()) return app.focused_window;
        return windows.empty() ? 0 : windows.front();
    }

    // Tree attributes are computed before stored ones are consulted: AXChildren and AXParent from
    // the links, and AXWindows, AXFocusedWindow and AXFocusedUIElement only on the application
    // element.
    Read read(const Element& element, std::string_view name) {
        Node* n = node(element.id());
        if (!n) return std::unexpected(ErrorCode::invalid_element);
        App* app = app_by_pid(n->pid);
        if (!app || !app->running) return std::unexpected(ErrorCode::invalid_element);
        auto elements = [&](const std::vector<std::uint64_t>& ids) {
            std::vector<Element> list;
            for (auto id : ids) list.push_back(Element(n->pid, id));
            return list;
        };
        if (name == "AXChildren" || (n->id == app->node && name == "AXWindows")) return elements(n->children);
        if (name == "AXParent") {
            if (!n->parent) return std::unexpected(ErrorCode::no_value);
            return Element(n->pid, n->parent);
        }
        if (n->id == app->node && name == "AXFocusedWindow") {
            auto id = focused_window_of(*app);
            if (!id) return std::unexpected(ErrorCode::no_value);
            return Element(n->pid, id);
        }
        if (n->id == app->node && name == "AXFocusedUIElement") {
            if (!app->focused || !node(app->focused)) return std::unexpected(ErrorCode::no_value);
            return Element(n->pid, app->focused);
        }
        // A secure field's stored value is never handed out.
        if (name == "AXValue" && n->secure()) return std::unexpected(ErrorCode::no_value);
        if (const Value* v = n->find(name)) return *v;
        return std::unexpected(ErrorCode::no_value);
    }

    // Walks the subtree depth-first with an explicit stack, pushing children in reverse so they
    // come off in order. A root A with children B and C gives nodes A, B, B's subtree, then C,
    // matching AXChildren.
    std::expected<Element, ErrorCode> snapshot(const Element& root, std::span<const std::string> attributes,
                                               std::size_t max_depth) {
        Node* root_node = node(root.id());
        App* app = root_node ? app_by_pid(root_node->pid) : nullptr;
        if (!app || !app->running) return std::unexpected(ErrorCode::invalid_element);
        auto snap = std::make_shared<Snapshot>();
        snap->pid = root.pid();
        snap->fetched.assign(attributes.begin(), attributes.end());
        struct Entry {
            std::uint64_t id;
            std::uint32_t parent;
            std::size_t depth;
        };
        std::vector<Entry> stack{{root.id(), Snapshot::no_parent, 0}};
        while (!stack.empty()) {
            Entry entry = stack.back();
            stack.pop_back();
            const Node* found = node(entry.id);
            // A child id with no node is skipped.
            if (!found) continue;
            const Node& n = *found;
            auto index = static_cast<std::uint32_t>(snap->nodes.size());
            Snapshot::Node out;
            out.id = n.id;
            out.parent = entry.parent;
            // A plain element hands over its own list (reads see only the asked
            // names); the application's computed attributes and a secure field's
            // hidden value go through the reader.
            if (n.id != app->node && !n.secure()) {
                // Shares the node's list; the next change to the node copies it (see
                // Node::writable).
                out.attributes = n.attributes;
            } else {
                auto read_ones = std::make_shared<Attributes>();
                for (const auto& name : attributes) {
                    // Tree links are left to the snapshot's own parent and child indices.
                    if (name == "AXChildren" || name == "AXParent") continue;
                    if (auto value = read(Element(n.pid, n.id), name)) read_ones->emplace_back(name, std::move(*value));
                }
                out.attributes = std::move(read_ones);
            }
            // At max_depth children are not listed, and children_fetched reports the list complete
            // only when there were none; max_depth 0 gives the root alone.
            if (entry.depth < max_depth) {
                for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
                    stack.push_back({*it, index, entry.depth + 1});
            } else {
                out.children_fetched = n.children.empty();
            }
            snap->nodes.push_back(std::move(out));
            // A parent always comes off the stack before its children, so its index is lower and
            // already in nodes.
            if (entry.parent != Snapshot::no_parent) snap->nodes[entry.parent].children.push_back(index);
        }
        // Index 0 is the root, the first entry pushed.
        return Element(root.pid(), root.id(), std::move(snap), 0);
    }

    // --- changes ---------------------------------------------------------------
    void set_value(Node& n, Value value, std::vector<Pending>& out) {
        // Notifies even when the value did not change.
        n.put("AXValue", std::move(value));
        out.push_back({n.pid, handle(n), "AXValueChanged"});
    }

    void focus(Node& n, std::vector<Pending>& out) {
        App* app = app_by_pid(n.pid);
        // Focusing the already focused element sends nothing.
        if (!app || app->focused == n.id) return;
        app->focused = n.id;
        out.push_back({n.pid, handle(n), "AXFocusedUIElementChanged"});
    }

    // Climbs to the ancestor directly under the application element. For example, button, group,
    // window, application gives the window; the application element itself gives 0.
    std::uint64_t window_of(const Node& n) {
        const Node* cur = &n;
        while (cur->parent) {
            const Node* parent = node(cur->parent);
            if (!parent || parent->text("AXRole") == "AXApplication") return cur->id;
            cur = parent;
        }
        return 0;
    }

    void remove_subtree(std::uint64_t id) {
        Node* n = node(id);
        if (!n) return;
        // Children go before their parent, so the whole subtree leaves the map and the fixture-id
        // index.
        for (auto child : std::vector<std::uint64_t>(n->children)) remove_subtree(child);
        erase_node(id);
    }

    core::Result<void> apply(const Effect& effect, Node& source, std::vector<Pending>& out) {
        App* app = app_by_pid(source.pid);
        switch (effect.kind) {
            case Effect::Kind::set: {
                // An empty target means the element that acted.
                Node* target = effect.target.empty() ? &source : by_fixture_id(effect.target);
                if (!target) return core::fail("no element " + effect.target);
                if (effect.attribute == "AXValue") {
                    set_value(*target, effect.value, out);
                } else {
                    // Any attribute other than AXValue is stored as given and reported as
                    // AXTitleChanged.
                    target->put(effect.attribute, effect.value);
                    out.push_back({target->pid, handle(*target), "AXTitleChanged"});
                }
                return {};
            }
            case Effect::Kind::focus: {
                Node* target = by_fixture_id(effect.target);
                if (!target) return core::fail("no element " + effect.target);
                focus(*target, out);
                return {};
            }
            case Effect::Kind::open_window: {
                // An element with no application opens nothing.
                if (!app) return {};
                auto id = TRY(add_element(effect.window, app->pid, app->node));
                // The new window goes first and becomes the preferred window, so focused_window_of
                // returns it.
                nodes[app->node].children.insert(nodes[app->node].children.begin(), id);
                app->focused_window = id;
                out.push_back({app->pid, Element(app->pid, id), "AXCreated"});
                out.push_back({app->pid, Element(app->pid, app->node), "AXFocusedWindowChanged"});
                return {};
            }
            case Effect::Kind::close_window: {
                auto window = window_of(source);
                if (!app || !window) return {};
                auto& windows = nodes[app->node].children;
                windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
                // Queued before the nodes go; once delivered, reads of this handle give
                // invalid_element.
                out.push_back({app->pid, Element(app->pid, window), "AXUIElementDestroyed"});
                remove_subtree(window);
                // Focus is dropped when the focused element was inside the closed window.
                if (!node(app->focused)) app->focused = 0;
                return {};
            }
            case Effect::Kind::activate: {
                App* target = app_by_name(effect.target);
                // A missing or stopped application is ignored; the activates flag is not consulted
                // here.
                if (target && target->running) front_pid = target->pid;
                return {};
            }
        }
        return {};
    }

    // Order: check the action and log it, toggle a checkbox, focus an editable element, then run
    // the scripted effects.
    Status perform_action(const Element& element, std::string_view action, std::vector<Pending>& out) {
        Node* n = node(element.id());
        if (!n) return std::unexpected(ErrorCode::invalid_element);
        bool accepted = std::find(n->actions.begin(), n->actions.end(), action) != n->actions.end();
        log.push_back(fmt::format("action {} {} {}", action, n->label(), accepted ? "ok" : "unsupported"));
        if (!accepted) return std::unexpected(ErrorCode::action_unsupported);
        // A nonzero number becomes 0; zero, missing or non-number becomes 1.
        if (action == "AXPress" && n->text("AXRole").find("AXCheckBox") != std::string::npos) {
            const Value* v = n->find("AXValue");
            const Number* number = v ? std::get_if<Number>(v) : nullptr;
            set_value(*n, Number{number && number->value != 0 ? 0.0 : 1.0}, out);
        }
        if ((action == "AXFocus" || action == "AXPress") && n->editable()) focus(*n, out);
        auto it = n->effects.find(action);
        if (it != n->effects.end()) {
            std::uint64_t id = n->id;
            // The effects are copied and the source found again before each one, because an effect
            // may add or remove nodes, the acting element included.
            for (const auto& effect : std::vector<Effect>(it->second)) {
                Node* source = node(id);
                if (!source) break;  // a closed window took the element with it
                // A failing effect is logged and the rest still run; the action still reports
                // success.
                if (auto applied = apply(effect, *source, out); !applied) {
                    log.push_back("script error " + applied.error());
                }
            }
        }
        return {};
    }

    Status set_attribute(const Element& element, std::string_view name, const Value& value,
                         std::vector<Pending>& out) {
        Node* n = node(element.id());
        if (!n) return std::unexpected(ErrorCode::invalid_element);
        // Writes other than AXValue always succeed and send no notification; AXFocused true
        // focuses, anything else does nothing.
        if (name != "AXValue") {
            if (name == "AXFocused") {
                if (const bool* flag = std::get_if<bool>(&value); flag && *flag) focus(*n, out);
            } else {
                n->put(name, value);
            }
            return {};
        }
        // Logged whether accepted or refused, so tests can see refusals.
        bool ok = n->value_settable;
        log.push_back(fmt::format("set AXValue {} {}", n->label(), ok ? "ok" : "refused"));
        if (!ok) return std::unexpected(ErrorCode::attribute_unsupported);
        set_value(*n, value, out);
        return {};
    }

    // Only the front application's focused element receives keys.
    Node* focused_node() {
        App* app = front_app();
        return app ? node(app->focused) : nullptr;
    }

    void edit_value(Node& n, const std::function<void(std::string&)>& edit, std::vector<Pending>& out) {
        n.edit_text("AXValue", edit);
        out.push_back({n.pid, handle(n), "AXValueChanged"});
    }

    // Primary modifier plus V pastes the clipboard, even into fields that refuse typing. Otherwise
    // keys with Command or Control are dropped, text is appended and delete removes one character.
    // For example, a field holding "ab" becomes "abc" on "c", then "ab" again on delete.
    void type_into_focused(const KeyEvent& event, std::vector<Pending>& out) {
        Node* n = focused_node();
        if (!n || !n->editable()) return;
        bool command = event.modifiers.has(Modifier::command) || event.modifiers.has(Modifier::control);
        if (event.modifiers.has(primary_modifier) && event.key_code == key_code::v) {
            if (clipboard) edit_value(*n, [&](std::string& value) { value += *clipboard; }, out);
            return;
        }
        if (command || !n->accepts_typing) return;
        if (!event.text.empty()) {
            edit_value(*n, [&](std::string& value) { value += event.text; }, out);
        } else if (event.key_code == key_code::delete_key) {
            edit_value(*n, remove_last_character, out);
        }
    }

    // Typed text is shown as a bullet when the focused element is a secure field, so logs never
    // carry its characters.
    std::string describe_key(const KeyEvent& event) {
        std::string text = fmt::format("key {} {}", event.down ? "down" : "up", event.key_code);
        if (!event.text.empty()) {
            Node* n = focused_node();
            text += fmt::format(" \"{}\"", n && n->secure() ? "•" : event.text);
        }
        if (!event.modifiers.empty()) text += " " + to_text(event.modifiers);
        return text;
    }
};

SimulatedDesktop::SimulatedDesktop() : state_(std::make_unique<State>()) {}
SimulatedDesktop::~SimulatedDesktop() = default;

// Reads the whole file into memory before parsing.
core::Result<std::unique_ptr<SimulatedDesktop>> SimulatedDesktop::from_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return core::fail("cannot read " + path.string());
    std::stringstream buffer;
    buffer << in.rdbuf();
    return from_json_text(buffer.str());
}

core::Result<std::unique_ptr<SimulatedDesktop>> SimulatedDesktop::from_json_text(std::string_view text) {
    auto desktop = std::make_unique<SimulatedDesktop>();
    // The inner TRY returns a parse failure before any loading happens.
    TRY_VOID(desktop->state_->load(TRY(fixture::parse_fixture(text))));
    return desktop;
}

namespace {

// Calls the handlers of the collected notifications outside the desktop's lock.
void deliver(std::mutex& mutex, const std::map<ObserverId, Observer>& observers, const std::vector<Pending>& pending) {
    // Handlers are gathered under the lock and called after it is released, so a handler may call
    // back into the desktop without deadlock. Calls go in pending order, and by observer id within
    // each.
    if (pending.empty()) return;
    std::vector<std::pair<NotificationHandler, const Pending*>> calls;
    {
        std::lock_guard lock(mutex);
        for (const auto& p : pending) {
            for (const auto& [_, o] : observers) {
                if (o.pid != p.pid) continue;
                if (std::find(o.notifications.begin(), o.notifications.end(), p.notification) == o.notifications.end())
                    continue;
                // The pointer stays valid because pending outlives the calls.
                calls.emplace_back(o.handler, &p);
            }
        }
    }
    for (const auto& [handler, p] : calls) handler(p->element, p->notification);
}

}  // namespace

Element SimulatedDesktop::application(std::int32_t pid) {
    std::lock_guard lock(state_->mutex);
    App* app = state_->app_by_pid(pid);
    // An unknown pid gets an element whose id matches no node, so reads of it fail with
    // invalid_element.
    return app ? Element(pid, app->node) : Element(pid, UINT64_MAX);
}

Read SimulatedDesktop::read_live(const Element& element, std::string_view name) {
    std::lock_guard lock(state_->mutex);
    return state_->read(element, name);
}

std::expected<Element, ErrorCode> SimulatedDesktop::snapshot(const Element& root, std::span<const std::string> attributes,
                                                             std::size_t max_depth) {
    std::lock_guard lock(state_->mutex);
    return state_->snapshot(root, attributes, max_depth);
}

// The lock covers only the change; deliver takes it again to pick handlers.
Status SimulatedDesktop::perform_action(const Element& element, std::string_view action) {
    std::vector<Pending> pending;
    Status result;
    {
        std::lock_guard lock(state_->mutex);
        result = state_->perform_action(element, action, pending);
    }
    deliver(state_->mutex, state_->observers, pending);
    return result;
}

Status SimulatedDesktop::set_attribute(const Element& element, std::string_view name, const Value& value) {
    std::vector<Pending> pending;
    Status result;
    {
        std::lock_guard lock(state_->mutex);
        result = state_->set_attribute(element, name, value, pending);
    }
    deliver(state_->mutex, state_->observers, pending);
    return result;
}

// Only logs; nothing about the selection is stored.
Status SimulatedDesktop::set_selected_range(const Element& element, std::size_t location, std::size_t length) {
    std::lock_guard lock(state_->mutex);
    Node* n = state_->node(element.id());
    if (!n) return std::unexpected(ErrorCode::invalid_element);
    bool ok = n->editable();
    state_->log.push_back(fmt::format("select {} {},{} {}", n->label(), location, length, ok ? "ok" : "refused"));
    if (!ok) return std::unexpected(ErrorCode::attribute_unsupported);
    return {};
}

std::expected<ObserverId, ErrorCode> SimulatedDesktop::add_observer(std::int32_t pid,
                                                                    std::vector<std::string> notifications,
                                                                    NotificationHandler handler) {
    std::lock_guard lock(state_->mutex);
    // An observer needs a known pid, running or not.
    if (!state_->app_by_pid(pid)) return std::unexpected(ErrorCode::invalid_element);
    ObserverId id = state_->next_id++;
    state_->observers.emplace(id, Observer{pid, std::move(notifications), std::move(handler)});
    return id;
}

void SimulatedDesktop::remove_observer(ObserverId id) {
    std::lock_guard lock(state_->mutex);
    state_->observers.erase(id);
}

std::optional<FrontApplication> SimulatedDesktop::front_application() {
    std::lock_guard lock(state_->mutex);
    App* app = state_->front_app();
    if (!app) return std::nullopt;
    return FrontApplication{app->pid, app->name};
}

core::Result<FrontWindow> SimulatedDesktop::front_window() {
    std::lock_guard lock(state_->mutex);
    App* app = state_->front_app();
    if (!app) return core::fail("No application is in front");
    FrontWindow window;
    window.app_name = app->name;
    window.process_id = static_cast<std::uint64_t>(app->pid);
    // Empty when the fixture gives no executable.
    window.process_path = app->executable.value_or("");
    if (Node* w = state_->node(state_->focused_window_of(*app))) window.title = w->text("AXTitle");
    return window;
}

// Applications with a bundle path come first, then the installed list; a name in both appears
// twice.
core::Result<std::vector<InstalledApplication>> SimulatedDesktop::installed_applications() {
    std::lock_guard lock(state_->mutex);
    std::vector<InstalledApplication> list;
    for (const auto& app : state_->apps) {
        if (app.bundle_path) list.push_back({app.name, *app.bundle_path, app.executable, app.icon});
    }
    list.insert(list.end(), state_->installed.begin(), state_->installed.end());
    return list;
}

// A known application is marked running and brought to front. A name found only among installed
// ones becomes a new application with the next pid and no windows.
std::expected<void, LaunchFailure> SimulatedDesktop::launch(std::string_view name) {
    std::lock_guard lock(state_->mutex);
    App* app = state_->app_by_name(name);
    if (!app) {
        auto it = std::find_if(state_->installed.begin(), state_->installed.end(),
                               [&](const auto& i) { return i.name == name; });
        if (it != state_->installed.end()) {
            App started;
            started.name = it->name;
            started.process = it->name;
            started.pid = state_->next_pid++;
            state_->add_application_element(started);
            state_->apps.push_back(std::move(started));
            // Taken after push_back, which may have moved the vector.
            app = &state_->apps.back();
        }
    }
    if (!app) {
        state_->log.push_back(fmt::format("launch {} failed", name));
        return std::unexpected(LaunchFailure{false, fmt::format("Unable to find application named '{}'\n", name)});
    }
    app->running = true;
    state_->front_pid = app->pid;
    state_->log.push_back(fmt::format("launch {} ok", name));
    return {};
}

// Only the simulated applications: a process of this machine is nothing the
// simulated desktop could act on.
std::optional<std::int32_t> SimulatedDesktop::pid_of_process(std::string_view process_name) {
    std::lock_guard lock(state_->mutex);
    for (const auto& app : state_->apps)
        if (app.running && app.process == process_name) return app.pid;
    return std::nullopt;
}

Status SimulatedDesktop::activate(std::int32_t pid) {
    std::lock_guard lock(state_->mutex);
    App* app = state_->app_by_pid(pid);
    if (!app || !app->running) return std::unexpected(ErrorCode::invalid_element);
    state_->log.push_back(fmt::format("activate {} {}", app->name, app->activates ? "ok" : "refused"));
    if (app->activates) state_->front_pid = pid;
    return {};
}

// Logs, types on key down only, delivers notifications, then calls the key hooks outside the lock
// with the direction and key code.
core::Result<void> SimulatedDesktop::post_key(const KeyEvent& event) {
    std::vector<Pending> pending;
    std::vector<KeyHookHandler> hooks;
    {
        std::lock_guard lock(state_->mutex);
        state_->log.push_back(state_->describe_key(event));
        if (event.down) state_->type_into_focused(event, pending);
        // Hooks are copied so they run without the lock and a hook may add or remove hooks.
        for (const auto& [_, hook] : state_->hooks) hooks.push_back(hook);
    }
    deliver(state_->mutex, state_->observers, pending);
    for (const auto& hook : hooks) hook(KeyHookEvent{event.down, event.key_code});
    return {};
}

core::Result<KeyHookId> SimulatedDesktop::add_key_hook(KeyHookHandler handler) {
    std::lock_guard lock(state_->mutex);
    KeyHookId id = state_->next_id++;
    state_->hooks.emplace(id, std::move(handler));
    return id;
}

void SimulatedDesktop::remove_key_hook(KeyHookId id) {
    std::lock_guard lock(state_->mutex);
    state_->hooks.erase(id);
}

core::Result<std::optional<std::string>> SimulatedDesktop::clipboard_text() {
    std::lock_guard lock(state_->mutex);
    state_->log.push_back("clipboard read");
    return state_->clipboard;
}

core::Result<void> SimulatedDesktop::set_clipboard_text(std::string_view text) {
    std::lock_guard lock(state_->mutex);
    state_->log.push_back("clipboard write");
    state_->clipboard = std::string(text);
    return {};
}

std::vector<std::string> SimulatedDesktop::log() const {
    std::lock_guard lock(state_->mutex);
    return state_->log;
}

void SimulatedDesktop::clear_log() {
    std::lock_guard lock(state_->mutex);
    state_->log.clear();
}

std::optional<Element> SimulatedDesktop::find(std::string_view id) const {
    std::lock_guard lock(state_->mutex);
    Node* n = state_->by_fixture_id(id);
    if (!n) return std::nullopt;
    return Element(n->pid, n->id);
}

std::optional<Value> SimulatedDesktop::stored(std::string_view id, std::string_view attribute) const {
    std::lock_guard lock(state_->mutex);
    Node* n = state_->by_fixture_id(id);
    const Value* v = n ? n->find(attribute) : nullptr;
    if (!v) return std::nullopt;
    return *v;
}

// Focuses even an element of a background application, without bringing it forward.
Status SimulatedDesktop::user_focus(std::string_view id) {
    std::vector<Pending> pending;
    {
        std::lock_guard lock(state_->mutex);
        Node* n = state_->by_fixture_id(id);
        if (!n) return std::unexpected(ErrorCode::invalid_element);
        state_->log.push_back(fmt::format("user focus {}", n->label()));
        state_->focus(*n, pending);
    }
    deliver(state_->mutex, state_->observers, pending);
    return {};
}

// Focus and press take the lock separately, so the element is looked up again; if it is gone the
// click gives invalid_element.
Status SimulatedDesktop::user_click(std::string_view id) {
    if (auto focused = user_focus(id); !focused) return focused;
    const auto element = find(id);
    if (!element) return std::unexpected(ErrorCode::invalid_element);
    return perform_action(*element, "AXPress");
}

// Held modifiers are tracked per key code, left and right apart, and each event carries all of
// them. For example, shift down then "a" down gives an "a" event with shift.
void SimulatedDesktop::user_key(std::uint16_t code, bool down) {
    Modifiers modifiers;
    {
        std::lock_guard lock(state_->mutex);
        if (const auto modifier = modifier_of_key(code)) {
            if (down) state_->held_modifiers[code] = *modifier;
            else state_->held_modifiers.erase(code);
        }
        for (const auto& [_, modifier] : state_->held_modifiers) modifiers.add(modifier);
    }
    (void)post_key(KeyEvent{.down = down, .key_code = code, .modifiers = modifiers});
}

// Splits the text into UTF-8 characters and sends each as a down and an up event carrying that
// character; only the down event types. Key code 0 stands in when no key maps the character.
void SimulatedDesktop::user_type(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 1;
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
            ++length;
        const std::string character(text.substr(at, length));
        at += length;
        // Only ASCII A to Z are wrapped in shift and looked up by their lowercase key; "Hé" gives
        // shift down, H down and up, shift up, then é down and up.
        const bool capital = character.size() == 1 && character[0] >= 'A' && character[0] <= 'Z';
        const auto code = key_code_for_character(
            capital ? std::string(1, static_cast<char>(character[0] - 'A' + 'a')) : character);
        if (capital) user_key(key_code::shift, true);
        (void)post_key(KeyEvent{.down = true, .key_code = code.value_or(0), .text = character});
        (void)post_key(KeyEvent{.down = false, .key_code = code.value_or(0), .text = character});
        if (capital) user_key(key_code::shift, false);
    }
}

// Brings forward and logs under two separate lock sessions.
void SimulatedDesktop::user_switch_to(std::string_view app_name) {
    bring_to_front(app_name);
    std::lock_guard lock(state_->mutex);
    state_->log.push_back(fmt::format("user switch {}", app_name));
}

// An unknown or stopped application leaves nothing in front, where activate would leave the front
// as it was.
void SimulatedDesktop::bring_to_front(std::string_view app_name) {
    std::lock_guard lock(state_->mutex);
    App* app = state_->app_by_name(app_name);
    state_->front_pid = app && app->running ? app->pid : 0;
}

// Returns the fixture's trusted flag; prompting only adds a log line.
bool SimulatedDesktop::accessibility_trusted(bool prompt) {
    std::lock_guard lock(state_->mutex);
    if (prompt) state_->log.push_back("trust prompt");
    return state_->trusted;
}

void SimulatedDesktop::clear_clipboard() {
    std::lock_guard lock(state_->mutex);
    state_->clipboard.reset();
}

// An application added here can then be launched by name.
void SimulatedDesktop::add_installed(InstalledApplication app) {
    std::lock_guard lock(state_->mutex);
    state_->installed.push_back(std::move(app));
}

}  // namespace platform::desktop
