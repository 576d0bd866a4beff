#pragma once
// The front end's built files, compiled into the program as one brotli stream
// each, with the script hashes the page's content-security policy admits.
// Nothing is cached: every lookup decompresses its stream into a fresh buffer of
// the file's recorded size.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

struct EmbeddedFile {
    std::string_view path;  // begins with "/"
    std::span<const unsigned char> stream;
    std::size_t size = 0;  // of the decompressed file; a stream that decodes to another size is corrupt
};

// Further hash sources for one page (its inline scripts).
struct PageHashes {
    std::string_view page;
    std::span<const std::string_view> hashes;
};

struct AssetTableData {
    std::span<const EmbeddedFile> files;
    std::span<const std::string_view> script_hashes;
    std::span<const PageHashes> page_hashes;
};

class AssetTable {
public:
    explicit AssetTable(AssetTableData data) : data_(data) {}

    // The decompressed file, or nothing when the path (matched exactly) is not
    // in the table or its stream does not decode.
    std::optional<std::string> lookup(std::string_view path) const;
    // Every entry in table order, still compressed.
    std::span<const EmbeddedFile> list() const { return data_.files; }
    // The script-hash list followed by the page's own entries.
    std::vector<std::string> script_hashes_for(std::string_view page) const;

private:
    AssetTableData data_;
};

}  // namespace platform::shell
