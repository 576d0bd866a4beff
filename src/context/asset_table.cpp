/*
 * Serves the embedded front end. Files are found by exact path in the generated table and
 * Brotli-decompressed on every lookup, and script hashes are gathered per page. One table is built
 * on first use and shared.
 */
#include "context/asset_table.hpp"

#include <array>

#include <brotli/decode.h>

#include "context/embedded_asset_data.hpp"

namespace context {
namespace {

constexpr std::size_t kChunk = 4096;

std::optional<std::string> decompress(std::span<const unsigned char> stream) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;

    std::string out;
    out.reserve(stream.size());
    std::array<uint8_t, kChunk> buffer{};
    const uint8_t* next_in = stream.data();
    // Input is fed in chunks of at most kChunk bytes; next_in is advanced by the decoder itself,
    // so only the count is set here when it asks for more.
    std::size_t available_in = 0;
    std::size_t remaining = stream.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    while (true) {
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            if (remaining == 0) break;  // truncated stream
            available_in = std::min(remaining, kChunk);
            remaining -= available_in;
        }
        uint8_t* next_out = buffer.data();
        std::size_t available_out = buffer.size();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out,
                                               nullptr);
        // Appends only what this round wrote: the buffer size minus the space still free.
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS || result == BROTLI_DECODER_RESULT_ERROR) break;
    }
    // Input after the end of the stream also means the stream is not what was stored.
    const bool whole = result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0 && remaining == 0;
    BrotliDecoderDestroyInstance(state);
    if (!whole) return std::nullopt;
    return out;
}

}  // namespace

// Linear scan where the first match wins; a missing path and a stream that fails to decompress
// both give nullopt.
std::optional<std::string> AssetTable::lookup(std::string_view path) const {
    for (const EmbeddedFile& file : data_.files) {
        if (file.path == path) return decompress(file.stream);
    }
    return std::nullopt;
}

// The hashes shared by every page come first, then those of each entry naming this page, in table
// order; nothing is deduplicated.
std::vector<std::string> AssetTable::script_hashes_for(std::string_view page) const {
    std::vector<std::string> hashes(data_.script_hashes.begin(), data_.script_hashes.end());
    for (const PageHashes& entry : data_.page_hashes) {
        if (entry.page == page) hashes.insert(hashes.end(), entry.hashes.begin(), entry.hashes.end());
    }
    return hashes;
}

const AssetTable& embedded_assets() {
    static const AssetTable table(embedded_asset_data());
    return table;
}

}  // namespace context
