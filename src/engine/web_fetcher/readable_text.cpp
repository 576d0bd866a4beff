#include "engine/web_fetcher/readable_text.hpp"

#include <array>
#include <cstring>
#include <optional>

#include "core/utf8.hpp"

namespace engine::web_fetcher {
namespace {

constexpr std::size_t npos = std::string::npos;

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `needle` (lower case) at `at` of `text`, ASCII letters in any case.
bool matches_at(std::string_view text, std::size_t at, std::string_view needle) {
    if (at + needle.size() > text.size()) return false;
    for (std::size_t i = 0; i < needle.size(); ++i)
        if (fold(text[at + i]) != needle[i]) return false;
    return true;
}

// The first `needle` (lower case, starting with a byte that is no letter) at or after `from`.
std::size_t find_folded(std::string_view text, std::string_view needle, std::size_t from) {
    for (std::size_t at = text.find(needle.front(), from); at != npos; at = text.find(needle.front(), at + 1))
        if (matches_at(text, at, needle)) return at;
    return npos;
}

// A text with a gap that removals widen instead of moving the tail each time:
// the text is buffer[0, kept) followed by buffer[tail, end). Positions below
// are positions in that text. The tail is never written, so what a search
// found in it stays true until the gap moves past it.
class GappedText {
public:
    explicit GappedText(std::string text) : buffer_(std::move(text)), tail_(0) {}

    std::size_t size() const { return kept_ + (buffer_.size() - tail_); }
    char at(std::size_t pos) const { return pos < kept_ ? buffer_[pos] : buffer_[tail_ + (pos - kept_)]; }

    // The first `needle` at or after `from`. Matches across the gap are found by
    // looking at most needle.size() - 1 positions before it one by one.
    std::size_t find(std::string_view needle, std::size_t from) const {
        if (const std::size_t before = find_before_tail(needle, from); before != npos) return before;
        return in_text(find_folded(tail(), needle, tail_offset(from)));
    }

    // As find, for a needle that is sought again and again from positions that
    // never move back in the tail: the tail is searched once per occurrence
    // instead of once per call (a page of unclosed tags would be quadratic).
    class Finder {
    public:
        explicit Finder(std::string_view needle) : needle_(needle) {}

        std::size_t find(const GappedText& text, std::size_t from) {
            if (const std::size_t before = text.find_before_tail(needle_, from); before != npos) return before;
            const std::size_t start = text.tail_ + text.tail_offset(from);
            if (!searched_ || start < searched_from_ || (found_ != npos && start > found_)) {
                const std::size_t in_tail = find_folded(text.tail(), needle_, start - text.tail_);
                found_ = in_tail == npos ? npos : text.tail_ + in_tail;
                searched_from_ = start;
                searched_ = true;
            }
            return found_ == npos ? npos : text.kept_ + (found_ - text.tail_);
        }

    private:
        std::string_view needle_;
        bool searched_ = false;
        std::size_t searched_from_ = 0;  // buffer positions
        std::size_t found_ = npos;
    };

    // Removes [from, to); `to` lies at or after the gap or after `from` in the tail.
    void remove(std::size_t from, std::size_t to) {
        if (from > kept_) {
            const std::size_t n = from - kept_;
            std::memmove(buffer_.data() + kept_, buffer_.data() + tail_, n);
            kept_ += n;
            tail_ += n;
        }
        tail_ += to - kept_;
        kept_ = from;
    }

    std::string take() && {
        buffer_.erase(kept_, tail_ - kept_);
        return std::move(buffer_);
    }

private:
    std::string_view tail() const { return std::string_view(buffer_).substr(tail_); }
    std::size_t tail_offset(std::size_t from) const { return from > kept_ ? from - kept_ : 0; }
    std::size_t in_text(std::size_t tail_pos) const { return tail_pos == npos ? npos : kept_ + tail_pos; }

    // A match that starts before the gap (so it may cross it), at or after `from`.
    std::size_t find_before_tail(std::string_view needle, std::size_t from) const {
        for (std::size_t pos = from; pos < kept_; ++pos) {
            bool match = pos + needle.size() <= size();
            for (std::size_t i = 0; match && i < needle.size(); ++i) match = fold(at(pos + i)) == needle[i];
            if (match) return pos;
        }
        return npos;
    }

    std::string buffer_;
    std::size_t kept_ = 0;
    std::size_t tail_;
};

constexpr std::array<std::string_view, 6> kDroppedElements{"script", "style", "nav", "header", "footer", "noscript"};

// Every element of `name` dropped with its content, or its opening tag alone
// when it is never closed; none when `stop` was requested meanwhile. Each search
// goes on from where the last removal was: text before it holds no opening tag,
// and a removal can join text into a new one only where the gap closed.
std::optional<std::string> drop_elements(std::string text, const std::stop_token& stop) {
    for (std::string_view name : kDroppedElements) {
        const std::string open = "<" + std::string(name);
        const std::string close = "</" + std::string(name) + ">";
        GappedText gapped(std::move(text));
        GappedText::Finder closing(close);
        GappedText::Finder tag_end(">");
        std::size_t from = 0;
        while (true) {
            if (stop.stop_requested()) return std::nullopt;
            const std::size_t start = gapped.find(open, from);
            if (start == npos) break;
            std::size_t end = closing.find(gapped, start);
            if (end != npos) {
                end += close.size();
            } else {
                end = tag_end.find(gapped, start);
                if (end == npos) break;
                ++end;
            }
            gapped.remove(start, end);
            from = start >= open.size() - 1 ? start - (open.size() - 1) : 0;
        }
        text = std::move(gapped).take();
    }
    return text;
}

std::string strip_tags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_tag = false;
    for (char c : text) {
        if (c == '<') {
            in_tag = true;
        } else if (c == '>') {
            out.push_back(' ');
            in_tag = false;
        } else if (!in_tag) {
            out.push_back(c);
        }
    }
    return out;
}

std::string replace_every(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != npos; start = at + from.size()) {
        out.append(text.substr(start, at - start));
        out.append(to);
    }
    out.append(text.substr(start));
    return out;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kNamedReferences{{
    {"&nbsp;", " "},
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&#39;", "'"},
    {"&apos;", "'"},
}};

bool is_hex(char c) { return (c >= '0' && c <= '9') || (fold(c) >= 'a' && fold(c) <= 'f'); }

// The code point of a numeric reference body ("65", "x41", "X+41"), or none.
std::optional<char32_t> reference_value(std::string_view body) {
    const bool hex = body.front() == 'x' || body.front() == 'X';
    std::string_view digits = body;
    if (hex) {
        digits.remove_prefix(1);
        if (digits.starts_with('+')) digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (hex ? !is_hex(c) : !(c >= '0' && c <= '9')) return std::nullopt;
        const int digit = c <= '9' ? c - '0' : fold(c) - 'a' + 10;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

std::string decode_numeric_references(std::string_view text) {
    constexpr std::size_t kLongestBody = 8;
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("&#", start)) != npos;) {
        out.append(text.substr(start, at - start));
        const std::size_t body_start = at + 2;
        const std::size_t semicolon = text.substr(body_start, kLongestBody + 1).find(';');
        std::optional<char32_t> value;
        if (semicolon != npos && semicolon > 0) value = reference_value(text.substr(body_start, semicolon));
        if (value) {
            out.append(core::utf8::from_u32(std::u32string(1, *value)));
            start = body_start + semicolon + 1;
        } else {
            out.append("&#");
            start = body_start;
        }
    }
    out.append(text.substr(start));
    return out;
}

std::string fold_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    int line_breaks = 0;
    bool after_blank = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (++line_breaks <= 2) out.push_back('\n');
            after_blank = false;
        } else if (c == ' ' || c == '\t') {
            if (line_breaks > 0 || after_blank) continue;
            out.push_back(' ');
            after_blank = true;
        } else {
            out.push_back(c);
            line_breaks = 0;
            after_blank = false;
        }
    }
    return out;
}

}  // namespace

std::string extract_html_title(std::string_view page) {
    const std::size_t open = find_folded(page, "<title", 0);
    if (open == npos) return {};
    const std::size_t content = page.find('>', open);
    if (content == npos) return {};
    const std::size_t close = find_folded(page, "</title>", content + 1);
    if (close == npos) return {};
    return std::string(core::utf8::trim(page.substr(content + 1, close - content - 1)));
}

std::optional<std::string> html_to_readable_text(std::string_view page, std::stop_token stop) {
    auto kept = drop_elements(std::string(page), stop);
    if (!kept) return std::nullopt;
    std::string text = strip_tags(*kept);
    for (const auto& [reference, replacement] : kNamedReferences) text = replace_every(text, reference, replacement);
    text = replace_every(decode_numeric_references(text), "\xC2\xA0", " ");
    return std::string(core::utf8::trim(fold_white_space(text)));
}

std::string html_to_readable_text(std::string_view page) { return *html_to_readable_text(page, {}); }

}  // namespace engine::web_fetcher
