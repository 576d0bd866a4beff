/*
 * Tracks, for one command, what each descriptor number refers to as its redirections apply in
 * order. apply() works out a target in one of three ways: it copies another descriptor's entry,
 * resolves a path through reached_by(), or leaves it Unknown when the target expands. It then
 * writes that target into table_ for each descriptor descriptors_set() names, while a close erases
 * those entries instead. A path naming a descriptor resolves to that descriptor's current entry,
 * so earlier redirections change what later ones reach.
 */
#include "engine/terminal/permissions/stream_descriptors.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::terminal::permissions {
namespace {

using TargetKind = DescriptorTarget::Kind;

constexpr std::array<std::pair<std::string_view, int>, 3> kStreams = {
    {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}}};
constexpr std::array<std::string_view, 2> kDescriptorFolders = {"/dev/fd/", "/proc/self/fd/"};

}  // namespace

std::optional<int> descriptor_number(std::string_view text) {
    int value = 0;
    // At most seven digits keep the value below INT_MAX, so from_chars cannot overflow; "" or "3a"
    // give none.
    if (text.empty() || text.size() > 7 ||
        !std::ranges::all_of(text, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<int> descriptor_of_path(std::string_view path) {
    for (const auto& [stream, descriptor] : kStreams)
        if (path == stream) return descriptor;
    for (const auto folder : kDescriptorFolders)
        if (path.starts_with(folder)) return descriptor_number(path.substr(folder.size()));
    return std::nullopt;
}

bool copies_descriptor(const Redirection& redirection, std::string_view target) {
    return (redirection.op == ">&" || redirection.op == "<&") && (target == "-" || descriptor_number(target));
}

std::vector<int> descriptors_set(const Redirection& redirection, bool copies) {
    if (redirection.descriptor) return {*redirection.descriptor};
    const auto& op = redirection.op;
    // "&>file" and ">&file" send both output streams there.
    if (op == "&>" || op == "&>>" || (op == ">&" && !copies)) return {1, 2};
    return {op.starts_with('<') ? 0 : 1};
}

StreamDescriptors::StreamDescriptors() {
    // Descriptor 0 is left out, so at(0) reads Unknown until a redirection sets it.
    table_[1] = {.kind = TargetKind::NoFile};
    table_[2] = {.kind = TargetKind::NoFile};
}

DescriptorTarget StreamDescriptors::at(int descriptor) const {
    const auto found = table_.find(descriptor);
    return found == table_.end() ? DescriptorTarget{} : found->second;
}

DescriptorTarget StreamDescriptors::reached_by(const WordValue& target) const {
    if (!target.globs) {
        if (target.text == "/dev/null") return {.kind = TargetKind::NoFile};
        if (auto descriptor = descriptor_of_path(target.text)) return at(*descriptor);
    }
    return {.kind = TargetKind::File, .file = target};
}

void StreamDescriptors::apply(const Redirection& redirection, const std::optional<WordValue>& value) {
    // ">&2", "<&0", ">&-": a copy or a close of another descriptor.
    const bool copies = value && !value->globs && copies_descriptor(redirection, value->text);
    DescriptorTarget target;
    if (copies) {
        if (value->text == "-") {
            // Erasing the entries makes later reads of these descriptors give Unknown.
            for (int descriptor : descriptors_set(redirection, true)) table_.erase(descriptor);
            return;
        }
        // copies_descriptor has already checked the text is digits. Example "2>&1" with 1 still
        // NoFile makes 2 NoFile.
        target = at(*descriptor_number(value->text));
    } else if (value) {
        target = reached_by(*value);
    }
    // With no value the target stays the default Unknown. It is computed before any assignment, so
    // "2>&1" reads 1 as it was.
    for (int descriptor : descriptors_set(redirection, copies)) table_[descriptor] = target;
}

}  // namespace engine::terminal::permissions
