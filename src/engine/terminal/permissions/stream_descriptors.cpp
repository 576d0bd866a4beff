#include "engine/terminal/permissions/stream_descriptors.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

namespace engine::terminal::permissions {
namespace {

using Kind = DescriptorTarget::Kind;

constexpr std::string_view kFdFolder = "/dev/fd/";

std::optional<int> number(std::string_view text) {
    int value = 0;
    if (text.empty() || text.size() > 7 ||
        !std::ranges::all_of(text, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The descriptor a stream target opens again, if it is one.
std::optional<int> stream_number(std::string_view target) {
    if (target == "/dev/stdout") return 1;
    if (target == "/dev/stderr") return 2;
    if (target == "/dev/stdin") return 0;
    if (target.starts_with(kFdFolder)) return number(target.substr(kFdFolder.size()));
    return std::nullopt;
}

// The descriptors a redirection sets when it names none.
std::vector<int> descriptors_of(const Redirection& redirection, bool copies) {
    if (redirection.descriptor) return {*redirection.descriptor};
    const auto& op = redirection.op;
    if (op == "&>" || op == "&>>" || (op == ">&" && !copies)) return {1, 2};
    if (op == "<" || op == "<>" || op == "<&") return {0};
    return {1};
}

}  // namespace

StreamDescriptors::StreamDescriptors() {
    table_[1] = {.kind = Kind::NoFile};
    table_[2] = {.kind = Kind::NoFile};
}

DescriptorTarget StreamDescriptors::at(int descriptor) const {
    const auto found = table_.find(descriptor);
    return found == table_.end() ? DescriptorTarget{} : found->second;
}

DescriptorTarget StreamDescriptors::reached_by(const WordValue& target) const {
    if (!target.globs) {
        if (target.text == "/dev/null") return {.kind = Kind::NoFile};
        if (auto descriptor = stream_number(target.text)) return at(*descriptor);
    }
    return {.kind = Kind::File, .file = target};
}

void StreamDescriptors::apply(const Redirection& redirection, const std::optional<WordValue>& value) {
    // ">&2", "<&0", ">&-": a copy or a close of another descriptor.
    const bool copies = (redirection.op == ">&" || redirection.op == "<&") && value && !value->globs &&
                        (value->text == "-" || number(value->text));
    DescriptorTarget target;
    if (copies) {
        if (value->text == "-") {
            for (int descriptor : descriptors_of(redirection, true)) table_.erase(descriptor);
            return;
        }
        target = at(*number(value->text));
    } else if (value) {
        target = reached_by(*value);
    }
    for (int descriptor : descriptors_of(redirection, copies)) table_[descriptor] = target;
}

}  // namespace engine::terminal::permissions
