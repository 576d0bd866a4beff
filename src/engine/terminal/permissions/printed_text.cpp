/*
 * Works out what an echo or printf command would print for the given arguments, without running
 * it. Output is built in a PaidText, which charges the ReadingBudget as the text grows. Running
 * out of budget, meeting an escape or directive that is not modelled, or meeting a printf option
 * that is not handled gives no result (nullopt). write_escape and write_escaped handle backslash
 * escapes for echo -e, for printf's format and for its %b arguments, and they report \c as a stop
 * that ends all output.
 */
#include "engine/terminal/permissions/printed_text.hpp"

#include <algorithm>

namespace engine::terminal::permissions {
namespace {

// Text that grows only as far as the budget pays for it.
class PaidText {
public:
    explicit PaidText(ReadingBudget& budget) : budget_(budget) {}
    // A long text is paid for a stretch at a time, as it is added.
    bool add(std::string_view text) {
        while (!text.empty()) {
            // Charging in stretches of at most PaidPass::kStretch stops a long text at the first
            // stretch the budget cannot pay for; stretches already paid for stay in the text.
            const auto piece = text.substr(0, PaidPass::kStretch);
            if (!budget_.charge(piece.size())) return false;
            text_ += piece;
            text.remove_prefix(piece.size());
        }
        return true;
    }
    bool add(char c) { return add(std::string_view(&c, 1)); }
    std::string take() { return std::move(text_); }

private:
    ReadingBudget& budget_;
    std::string text_;
};

int digit_value(char c, int base) {
    // Starting at base makes any character that is not a digit of the base fail the check below:
    // 'g' in base 16 fails, and so does '9' in base 8.
    int value = base;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

// Reads at most `most` digits of `base` from text[i]; the value, and `i` past them.
int number_at(std::string_view text, std::size_t& i, int base, int most) {
    int value = 0;
    // Example: "1019" in base 8 with most 3 reads 1, 0 and 1 into 65, leaving i on the 9.
    for (int read = 0; read < most && i < text.size() && digit_value(text[i], base) >= 0; ++read)
        value = value * base + digit_value(text[i++], base);
    return value;
}

enum class Escaped { Written, Stop, Unknown };

// Writes the escape at text[i] (just past the backslash) as echo -e, printf's
// format (`format`: octal without a leading 0) or its %b argument write it;
// moves `i` past it.
Escaped write_escape(std::string_view text, std::size_t& i, bool format, PaidText& out) {
    // A backslash at the very end of the text is written as itself.
    if (i == text.size()) return out.add('\\') ? Escaped::Written : Escaped::Unknown;
    // kFrom and kTo are matched by index: the escape letter's position in kFrom picks the
    // character written from kTo.
    constexpr std::string_view kFrom = "abefnrtv\\", kTo = "\a\b\x1b\f\n\r\t\v\\";
    const char c = text[i++];
    bool written = true;
    if (const auto at = kFrom.find(c); at != std::string_view::npos) {
        written = out.add(kTo[at]);
    } else if (c == 'c' && !format) {
        return Escaped::Stop;
    } else if (c == 'x' && i < text.size() && digit_value(text[i], 16) >= 0) {
        written = out.add(static_cast<char>(number_at(text, i, 16, 2)));
    } else if (c == '0' && !format) {
        written = out.add(static_cast<char>(number_at(text, i, 8, 3)));
    } else if (format && digit_value(c, 8) >= 0) {
        // In a format the first digit is part of the number, so i steps back onto it: \101 writes
        // 'A'.
        --i;
        written = out.add(static_cast<char>(number_at(text, i, 8, 3)));
    } else if (format && (c == '"' || c == '\'' || c == '?')) {
        written = out.add(c);
    } else if (c == 'u' || c == 'U' || c == 'c') {
        return Escaped::Unknown;
    } else {
        written = out.add('\\') && out.add(c);
    }
    // A failed payment is also reported as Unknown, so callers give up exactly as they do for an
    // escape that is not modelled.
    return written ? Escaped::Written : Escaped::Unknown;
}

// Writes `text` with its escapes; false once \c stops all output.
std::optional<bool> write_escaped(std::string_view text, bool format, PaidText& out) {
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            // A run of plain text is paid for at once.
            const auto plain = text.substr(i, text.find('\\', i) - i);
            if (!out.add(plain)) return std::nullopt;
            i += plain.size();
            continue;
        }
        ++i;
        const auto escaped = write_escape(text, i, format, out);
        if (escaped == Escaped::Unknown) return std::nullopt;
        if (escaped == Escaped::Stop) return false;
    }
    return true;
}

std::optional<std::string> echoed(std::span<const std::string> arguments, ReadingBudget& budget) {
    bool newline = true, escapes = false;
    std::size_t first = 0;
    for (; first < arguments.size(); ++first) {
        const std::string& word = arguments[first];
        // An option word is '-' followed only by the letters n, e and E; '-', '--' and '-x' begin
        // the text instead. For example, -ne turns off the final newline and turns on escapes. In
        // -eE the last of e and E wins, so escapes stay off.
        if (word.size() < 2 || !word.starts_with('-') ||
            word.find_first_not_of("neE", 1) != std::string::npos)
            break;
        for (char c : std::string_view(word).substr(1)) {
            if (c == 'n')
                newline = false;
            else
                escapes = c == 'e';
        }
    }
    PaidText out(budget);
    for (std::size_t i = first; i < arguments.size(); ++i) {
        if (i > first && !out.add(' ')) return std::nullopt;
        if (!escapes) {
            if (!out.add(arguments[i])) return std::nullopt;
            continue;
        }
        const auto went_on = write_escaped(arguments[i], false, out);
        if (!went_on) return std::nullopt;
        // \c ends the output at that point: later arguments and the final newline are left out.
        if (!*went_on) return out.take();
    }
    if (newline && !out.add('\n')) return std::nullopt;
    return out.take();
}

std::optional<std::string> printf_text(std::span<const std::string> arguments, ReadingBudget& budget) {
    if (!arguments.empty() && arguments.front() == "--") arguments = arguments.subspan(1);
    // A missing format, or a leading option other than --, is not modelled.
    if (arguments.empty() || arguments.front().starts_with('-')) return std::nullopt;
    const std::string_view format = arguments.front();
    arguments = arguments.subspan(1);
    PaidText out(budget);
    std::size_t next = 0;
    // The format is used again while arguments remain, and at least once.
    do {
        const std::size_t taken_before = next;
        for (std::size_t i = 0; i < format.size();) {
            if (format[i] == '\\') {
                ++i;
                if (write_escape(format, i, true, out) != Escaped::Written) return std::nullopt;
                continue;
            }
            if (format[i] != '%') {
                const auto plain = format.substr(i, format.find_first_of("\\%", i) - i);
                if (!out.add(plain)) return std::nullopt;
                i += plain.size();
                continue;
            }
            const char directive = i + 1 < format.size() ? format[i + 1] : '\0';
            i += 2;
            if (directive == '%') {
                if (!out.add('%')) return std::nullopt;
                continue;
            }
            // Only %s, %b and %% are modelled. Any other directive gives up, and so does a % at
            // the end of the format, which is read as '\0'.
            if (directive != 's' && directive != 'b') return std::nullopt;
            const std::string_view argument =
                next < arguments.size() ? std::string_view(arguments[next]) : "";
            // next is capped at one past the last argument, so once the arguments run out it stays
            // above arguments.size() and the do-while below ends.
            next = std::min(next + 1, arguments.size() + 1);
            if (directive == 's') {
                if (!out.add(argument)) return std::nullopt;
                continue;
            }
            const auto went_on = write_escaped(argument, false, out);
            if (!went_on) return std::nullopt;
            if (!*went_on) return out.take();
        }
        // A format without %s or %b consumes nothing, so it is written once. Example: '%s-%s\n'
        // with a b c gives "a-b\nc-\n", because the second pass takes c and then an empty string.
        if (next == taken_before) break;
    } while (next < arguments.size());
    return out.take();
}

}  // namespace

std::optional<std::string> printed_text(std::string_view program, std::span<const std::string> arguments,
                                        ReadingBudget& budget) {
    // Program names are matched exactly, and any other program gives no result.
    if (program == "echo") return echoed(arguments, budget);
    if (program == "printf") return printf_text(arguments, budget);
    return std::nullopt;
}

}  // namespace engine::terminal::permissions
