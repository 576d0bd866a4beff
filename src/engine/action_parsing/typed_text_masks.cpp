#include "engine/action_parsing/typed_text_masks.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "core/ascii_case.hpp"
#include "core/typed_secrets.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"

namespace engine::action_parsing {
namespace {

enum class Carried : std::uint8_t {
    ElementTexts,  // "5:hello:::6:x": the text after each element number
    Data,          // everything after the keyword
    CellValues,    // "A1:v|||B2:w": the value after each cell, up to the next command
    JsonString,    // `"text": "hello"`: the string after the key
};

struct MaskedCommand {
    std::string_view keyword;
    Carried carried;
    bool whole_reply = false;  // starting the text, its argument runs to the last " || "
    bool any_case = false;     // "type:" is no command, but its text is still typed text
};

// clang-format off
constexpr MaskedCommand kLoggedTexts[] = {
    {"EXCEL_TYPE:", Carried::Data, true},
    {"TYPE:", Carried::ElementTexts, true, true},
    {"TYPE_MULTI:", Carried::ElementTexts, false, true},
    {"EXCEL_SET_CELL:", Carried::CellValues, false, true},
    {"EXCEL_SET_FORMULA:", Carried::CellValues, false, true},
    {R"("text")", Carried::JsonString},
    {R"("cell_data")", Carried::JsonString},
    {R"("value")", Carried::JsonString},
    {R"("raw_input")", Carried::JsonString},
};
// clang-format on

std::string length_mask(std::size_t bytes) { return fmt::format("[{} chars]", bytes); }

// A text masked before ("[5 chars]", "[secure text, 5 chars]") stays as it is:
// an error that quotes a masked reply may be masked again on its way to a log.
bool is_mask(std::string_view text) {
    constexpr std::string_view closing = " chars]";
    for (std::string_view opening : {"[secure text, ", "["}) {
        if (text.size() <= opening.size() + closing.size() || !text.starts_with(opening) ||
            !text.ends_with(closing))
            continue;
        const auto digits = text.substr(opening.size(), text.size() - opening.size() - closing.size());
        if (digits.find_first_not_of("0123456789") == std::string_view::npos) return true;
    }
    return false;
}

// What is shown in place of the text, up to a limit: appends stop once the
// limit is passed, so a long text costs no more than the part that is shown.
class Shown {
public:
    explicit Shown(std::size_t limit) : limit_(limit) {}

    void append(std::string_view text) {
        if (full()) return;
        out_.append(text.substr(0, limit_ - out_.size()));
    }
    bool full() const { return out_.size() >= limit_; }
    std::string& text() { return out_; }

    // `text` as its length, unless it is a mask already.
    void append_as_length(std::string_view text) { append(is_mask(text) ? text : length_mask(text.size())); }

private:
    std::size_t limit_;
    std::string out_;
};

// "A1:text" as "A1:[4 chars]"; a piece without a colon is all text, or, as a bare
// cell reference, no text at all.
void lengths_after_first_colon(std::string_view piece, Shown& shown, bool bare_is_text = true) {
    const auto colon = piece.find(':');
    if (colon == std::string_view::npos) {
        if (bare_is_text)
            shown.append_as_length(piece);
        else
            shown.append(piece);
        return;
    }
    shown.append(piece.substr(0, colon + 1));
    shown.append_as_length(piece.substr(colon + 1));
}

// "5:hello:::6:x" as "5:[5 chars]:::6:[1 chars]"; a pair without a colon is all text.
void element_texts_as_lengths(std::string_view pairs, Shown& shown) {
    bool first = true;
    for (auto pair : split_all(pairs, ":::")) {
        if (!first) shown.append(":::");
        lengths_after_first_colon(pair, shown);
        first = false;
    }
}

bool starts_with_any_case(std::string_view text, std::string_view prefix) {
    return core::ascii_case::to_upper(text.substr(0, prefix.size())) == prefix;
}

bool sets_cell_values(std::string_view piece) {
    return starts_with_any_case(piece, "EXCEL_SET_CELL:") ||
           starts_with_any_case(piece, "EXCEL_SET_FORMULA:");
}

// The pieces of a cell chain as lengths, up to the first piece that names a
// command setting no values (a chain runs a bare piece with the last named
// command). Returns how much of `chain` that covers; pieces after it are not
// looked at.
std::size_t cell_values_as_lengths(std::string_view chain, Shown& shown) {
    std::size_t begin = 0;
    while (true) {
        const auto joiner = chain.find(kListJoiner, begin);
        const auto end = joiner == std::string_view::npos ? chain.size() : joiner;
        std::string_view values = chain.substr(begin, end - begin);
        if (begin != 0) {
            const auto piece = core::utf8::trim_start(values);
            const bool named = starts_with_any_case(piece, "EXCEL_");
            if (named && !sets_cell_values(piece)) return begin - kListJoiner.size();
            shown.append(kListJoiner);
            if (named) {
                const auto keyword_end = values.find(':') + 1;
                shown.append(values.substr(0, keyword_end));
                values.remove_prefix(keyword_end);
            }
        }
        lengths_after_first_colon(values, shown, false);
        if (joiner == std::string_view::npos) return chain.size();
        begin = joiner + kListJoiner.size();
    }
}

// The length of the JSON string that `text` opens after a key (`: "..."`), up to
// its closing quote or the end of the text; none when no string follows the key.
struct JsonString {
    std::size_t content_begin;
    std::size_t content_end;
};
std::optional<JsonString> json_string_after_key(std::string_view text, std::size_t from) {
    const auto colon = text.find_first_not_of(" \t\r\n", from);
    if (colon == std::string_view::npos || text[colon] != ':') return std::nullopt;
    const auto quote = text.find_first_not_of(" \t\r\n", colon + 1);
    if (quote == std::string_view::npos || text[quote] != '"') return std::nullopt;
    std::size_t at = quote + 1;
    while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
    return JsonString{quote + 1, std::min(at, text.size())};
}

// The next place where one of the commands stands. Each keyword's place is
// searched for again only once the masking has passed it, so finding them all
// takes one pass over the text per keyword.
class CommandFinder {
public:
    CommandFinder(std::string_view text, std::span<const MaskedCommand> commands)
        : text_(text),
          upper_(core::ascii_case::to_upper(text)),
          commands_(commands),
          places_(commands.size(), 0) {
        for (std::size_t i = 0; i < commands_.size(); ++i) places_[i] = search(i, 0);
    }

    struct Found {
        std::size_t at;
        const MaskedCommand* command;
    };

    std::optional<Found> next(std::size_t from) {
        std::optional<Found> first;
        for (std::size_t i = 0; i < commands_.size(); ++i) {
            if (places_[i] < from) places_[i] = search(i, from);
            if (places_[i] != std::string_view::npos && (!first || places_[i] < first->at))
                first = Found{places_[i], &commands_[i]};
        }
        return first;
    }

private:
    std::size_t search(std::size_t i, std::size_t from) const {
        const auto& command = commands_[i];
        return (command.any_case ? std::string_view(upper_) : text_).find(command.keyword, from);
    }

    std::string_view text_;
    std::string upper_;
    std::span<const MaskedCommand> commands_;
    std::vector<std::size_t> places_;
};

// Where a one-line command's argument ends: at the first " || " after it on its
// line, else at the line's end. The places found are kept and searched for again
// only once a later argument starts past them, so a text of many commands costs
// one pass, not one pass per command.
class ArgumentEnds {
public:
    explicit ArgumentEnds(std::string_view text) : text_(text) {}

    std::size_t one_line(std::size_t start) {
        if (line_end_ < start) line_end_ = find_or_end('\n', start);
        if (separator_ < start) separator_ = find_or_end(kReasoningSeparator, start);
        return std::min(line_end_, separator_);
    }

private:
    template <class Needle>
    std::size_t find_or_end(Needle needle, std::size_t from) const {
        return std::min(text_.find(needle, from), text_.size());
    }

    std::string_view text_;
    std::size_t line_end_ = 0;
    std::size_t separator_ = 0;
};

// `text` masked as far as `shown` takes it.
void mask(std::string_view text, Shown& shown) {
    CommandFinder finder(text, kLoggedTexts);
    ArgumentEnds ends(text);
    const auto first_content = text.find_first_not_of(" \t\r\n");
    std::size_t done = 0;
    for (auto found = finder.next(0); found && !shown.full(); found = finder.next(done)) {
        const auto& command = *found->command;
        const std::size_t start = found->at + command.keyword.size();
        shown.append(text.substr(done, start - done));
        done = start;
        if (command.carried == Carried::JsonString) {
            if (const auto string = json_string_after_key(text, start)) {
                shown.append(text.substr(start, string->content_begin - start));
                shown.append_as_length(text.substr(string->content_begin, string->content_end - string->content_begin));
                done = string->content_end;
            }
            continue;
        }
        std::size_t end = ends.one_line(start);
        if (command.whole_reply && found->at == first_content) {
            const auto separator = text.rfind(kReasoningSeparator);
            end = separator != std::string_view::npos && separator >= start ? separator : text.size();
        }
        const auto argument = text.substr(start, end - start);
        switch (command.carried) {
            case Carried::ElementTexts:
                element_texts_as_lengths(argument, shown);
                break;
            case Carried::Data:
                shown.append_as_length(argument);
                break;
            case Carried::CellValues:
                end = start + cell_values_as_lengths(argument, shown);
                break;
            case Carried::JsonString:
                break;
        }
        done = end;
    }
    shown.append(text.substr(done));
}

}  // namespace

std::string loggable_text(std::string_view text) {
    Shown shown(std::numeric_limits<std::size_t>::max());
    mask(text, shown);
    return std::move(shown.text());
}

std::string loggable_echo(std::string_view text, std::size_t max_bytes) {
    return loggable_echo_of(text, text.size(), max_bytes);
}

std::string loggable_echo_of(std::string_view text, std::size_t whole_bytes, std::size_t max_bytes) {
    // The run's typed secrets are masked before the cut, which could otherwise
    // keep the first part of one.
    std::string without_secrets;
    std::string_view shown = text;
    if (core::typed_secrets::any()) shown = without_secrets = core::typed_secrets::masked(text);
    if (shown.size() <= max_bytes) return loggable_text(shown);
    // A few bytes past the cut tell where the last whole character ends.
    Shown masked(max_bytes + 4);
    mask(shown, masked);
    return core::text_cut::echo_of(masked.text(), whole_bytes, max_bytes);
}

std::string text_as_length(std::string_view text) { return length_mask(text.size()); }

std::string quoted_in_error(std::string_view text) { return loggable_echo(text, kQuotedBytes); }

}  // namespace engine::action_parsing
