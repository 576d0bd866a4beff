#pragma once
// Accessibility elements and their typed attribute values, in the macOS-style
// vocabulary the engine's role rules are written against (AXButton, AXTitle, ...).
//
// An Element is a handle: the process id and the backend's identity of the node,
// plus, when it came out of a snapshot, the snapshot it answers reads from.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform::desktop {

struct Snapshot;

// Accessibility error numbers, numbered as macOS numbers them so that log lines
// read the same on every backend.
enum class ErrorCode : int {
    failure = -25200,
    illegal_argument = -25201,
    invalid_element = -25202,
    cannot_complete = -25204,  // also: the call ran past its time limit
    attribute_unsupported = -25205,
    action_unsupported = -25206,
    api_disabled = -25211,
    no_value = -25212,
};

inline int code_number(ErrorCode code) { return static_cast<int>(code); }

class Element {
public:
    Element() = default;
    Element(std::int32_t pid, std::uint64_t id) : pid_(pid), id_(id) {}
    Element(std::int32_t pid, std::uint64_t id, std::shared_ptr<const Snapshot> snapshot, std::uint32_t index)
        : pid_(pid), id_(id), snapshot_(std::move(snapshot)), index_(index) {}

    std::int32_t pid() const { return pid_; }
    std::uint64_t id() const { return id_; }
    bool valid() const { return id_ != 0; }

    // Null for live handles.
    const Snapshot* snapshot() const { return snapshot_.get(); }
    const std::shared_ptr<const Snapshot>& shared_snapshot() const { return snapshot_; }
    std::uint32_t index() const { return index_; }

    // The same element with reads going to the application (after an action).
    Element live() const { return Element(pid_, id_); }

    friend bool operator==(const Element& a, const Element& b) { return a.pid_ == b.pid_ && a.id_ == b.id_; }

private:
    std::int32_t pid_ = 0;
    std::uint64_t id_ = 0;
    std::shared_ptr<const Snapshot> snapshot_;
    std::uint32_t index_ = 0;
};

// A numeric attribute value (integers are held exactly up to 2^53).
struct Number {
    double value = 0;
    friend bool operator==(const Number&, const Number&) = default;
};

// Text, number, flag, element or element list. An absent attribute is an error
// (ErrorCode::no_value or attribute_unsupported), never a value.
using Value = std::variant<std::string, Number, bool, Element, std::vector<Element>>;

using Read = std::expected<Value, ErrorCode>;
using Status = std::expected<void, ErrorCode>;

// Typed views of a read; null when the read failed or holds another type. A
// view points into the read, so a temporary read is refused: keep the read in a
// variable for as long as the view is used.
inline const std::string* as_text(const Read& r) { return r ? std::get_if<std::string>(&*r) : nullptr; }
inline const Number* as_number(const Read& r) { return r ? std::get_if<Number>(&*r) : nullptr; }
inline const bool* as_flag(const Read& r) { return r ? std::get_if<bool>(&*r) : nullptr; }
inline const Element* as_element(const Read& r) { return r ? std::get_if<Element>(&*r) : nullptr; }
inline const std::vector<Element>* as_elements(const Read& r) {
    return r ? std::get_if<std::vector<Element>>(&*r) : nullptr;
}
const std::string* as_text(Read&&) = delete;
const Number* as_number(Read&&) = delete;
const bool* as_flag(Read&&) = delete;
const Element* as_element(Read&&) = delete;
const std::vector<Element>* as_elements(Read&&) = delete;

// An element's attributes by name.
using Attributes = std::vector<std::pair<std::string, Value>>;

// A window's subtree with the attributes one batch fetched. Node 0 is the root.
struct Snapshot {
    static constexpr std::uint32_t no_parent = UINT32_MAX;
    struct Node {
        std::uint64_t id = 0;
        std::uint32_t parent = no_parent;
        std::vector<std::uint32_t> children;
        // False below the batch's depth limit: the children are read live.
        bool children_fetched = true;
        // The node's attributes as the batch found them, of which reads see
        // only the fetched ones (element-valued ones other than the tree links
        // are held as live handles). Never changed once made, so a backend may
        // hand the same list to every snapshot until the element changes.
        std::shared_ptr<const Attributes> attributes;
    };
    std::int32_t pid = 0;
    // Names the batch asked for: a name outside this list is read live.
    std::vector<std::string> fetched;
    std::vector<Node> nodes;
};

}  // namespace platform::desktop
