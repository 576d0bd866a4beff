#include "engine/action_parsing/typed_text_masks.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/ascii_case.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"

namespace engine::action_parsing {
namespace {

enum class Carried : std::uint8_t {
    ElementTexts,  // "5:hello:::6:x": the text after each element number
    Data,          // everything after the keyword
    CellValues,    // "A1:v|||B2:w": the value after each cell, up to the next command
};

struct MaskedCommand {
    std::string_view keyword;
    Carried carried;
    bool whole_reply = false;  // starting the text, its argument runs to the last " || "
    bool any_case = false;     // a chain runs "excel_set_cell:" too
};

constexpr MaskedCommand kTypedTexts[] = {{"TYPE:", Carried::ElementTexts, true}};
// clang-format off
constexpr MaskedCommand kLoggedTexts[] = {
    {"EXCEL_TYPE:", Carried::Data, true},
    {"TYPE:", Carried::ElementTexts, true},
    {"TYPE_MULTI:", Carried::ElementTexts},
    {"EXCEL_SET_CELL:", Carried::CellValues, false, true},
    {"EXCEL_SET_FORMULA:", Carried::CellValues, false, true},
};
// clang-format on

// "A1:text" as "A1:[4 chars]"; a piece without a colon is all text, or, as a bare
// cell reference, no text at all.
std::string lengths_after_first_colon(std::string_view piece, bool bare_is_text = true) {
    const auto colon = piece.find(':');
    if (colon == std::string_view::npos)
        return bare_is_text ? fmt::format("[{} chars]", piece.size()) : std::string(piece);
    return fmt::format("{}:[{} chars]", piece.substr(0, colon), piece.size() - colon - 1);
}

// "5:hello:::6:x" as "5:[5 chars]:::6:[1 chars]"; a pair without a colon is all text.
std::string element_texts_as_lengths(std::string_view pairs) {
    std::vector<std::string> shown;
    for (auto pair : split_all(pairs, ":::")) shown.push_back(lengths_after_first_colon(pair));
    return fmt::format("{}", fmt::join(shown, ":::"));
}

bool starts_with_any_case(std::string_view text, std::string_view prefix) {
    return core::ascii_case::to_upper(text.substr(0, prefix.size())) == prefix;
}

bool sets_cell_values(std::string_view piece) {
    return starts_with_any_case(piece, "EXCEL_SET_CELL:") ||
           starts_with_any_case(piece, "EXCEL_SET_FORMULA:");
}

// The pieces of a cell chain as lengths, up to the first piece that names a
// command setting no values (a chain runs a bare piece with the last named command).
// Returns the masked text and how much of `chain` it covers.
std::pair<std::string, std::size_t> cell_values_as_lengths(std::string_view chain) {
    std::string out;
    std::size_t covered = 0;
    bool first = true;
    for (auto piece : split_all(chain, kListJoiner)) {
        std::string_view values = piece;
        if (!first) {
            const bool named = starts_with_any_case(core::utf8::trim_start(piece), "EXCEL_");
            if (named && !sets_cell_values(core::utf8::trim_start(piece))) break;
            out += kListJoiner;
            covered += kListJoiner.size();
            if (named) {
                const auto keyword_end = piece.find(':') + 1;
                out += piece.substr(0, keyword_end);
                values = piece.substr(keyword_end);
            }
        }
        out += lengths_after_first_colon(values, false);
        covered += piece.size();
        first = false;
    }
    return {std::move(out), covered};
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

std::string masked(std::string_view text, std::span<const MaskedCommand> commands) {
    CommandFinder finder(text, commands);
    std::string out;
    std::size_t done = 0;
    for (auto found = finder.next(0); found; found = finder.next(done)) {
        const auto& command = *found->command;
        const std::size_t start = found->at + command.keyword.size();
        const bool whole = command.whole_reply &&
                           text.substr(0, found->at).find_first_not_of(" \t\r\n") == std::string_view::npos;
        std::size_t end = whole ? text.size() : text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto separator =
            whole ? text.rfind(kReasoningSeparator) : text.find(kReasoningSeparator, start);
        if (separator != std::string_view::npos && separator >= start && separator < end) end = separator;
        out.append(text.substr(done, start - done));
        const auto argument = text.substr(start, end - start);
        switch (command.carried) {
            case Carried::ElementTexts:
                out += element_texts_as_lengths(argument);
                break;
            case Carried::Data:
                out += fmt::format("[{} chars]", argument.size());
                break;
            case Carried::CellValues: {
                auto [shown, covered] = cell_values_as_lengths(argument);
                out += shown;
                end = start + covered;
                break;
            }
        }
        done = end;
    }
    out.append(text.substr(done));
    return out;
}

}  // namespace

std::string without_typed_texts(std::string_view text) { return masked(text, kTypedTexts); }

std::string loggable_text(std::string_view text) { return masked(text, kLoggedTexts); }

}  // namespace engine::action_parsing
