#pragma once
// What the confinement helper (vestrel-confine) tells the program that started
// it once the command has ended, on a pipe of their own that the command never
// holds: how many UNIX-domain sockets it refused (those shaped as the C
// library's name-service cache probe apart) and how many processes the
// command left behind that it ended. One "name value" line each.
//
//   write(fd, format_boundary_report(report)) ... parse_boundary_report(text)

#include <charconv>
#include <string>
#include <string_view>

namespace core {

struct BoundaryReport {
    int unix_sockets_refused = 0;
    int lookup_probes_refused = 0;
    int survivors_ended = 0;
};

inline std::string format_boundary_report(const BoundaryReport& report) {
    return "unix-sockets-refused " + std::to_string(report.unix_sockets_refused) + "\nlookup-probes-refused " +
           std::to_string(report.lookup_probes_refused) + "\nsurvivors-ended " +
           std::to_string(report.survivors_ended) + "\n";
}

// Unknown lines and values that are not numbers are skipped.
inline BoundaryReport parse_boundary_report(std::string_view text) {
    BoundaryReport report;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const auto name = line.substr(0, space);
        const auto value = line.substr(space + 1);
        int number = 0;
        if (std::from_chars(value.data(), value.data() + value.size(), number).ec != std::errc{}) continue;
        if (name == "unix-sockets-refused") report.unix_sockets_refused = number;
        if (name == "lookup-probes-refused") report.lookup_probes_refused = number;
        if (name == "survivors-ended") report.survivors_ended = number;
    }
    return report;
}

}  // namespace core
