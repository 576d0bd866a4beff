#include "platform/shell/asset_table.hpp"

#include <brotli/decode.h>

namespace platform::shell {
namespace {

// The whole stream is decoded in one call into one buffer of the recorded size:
// one allocation per lookup, no growing and copying.
std::optional<std::string> decompress(const EmbeddedFile& file) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    // One spare byte makes a stream that decodes to more than the recorded size fail.
    std::string out(file.size + 1, '\0');
    std::size_t available_in = file.stream.size();
    const uint8_t* next_in = file.stream.data();
    std::size_t available_out = out.size();
    auto* next_out = reinterpret_cast<uint8_t*>(out.data());
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    BrotliDecoderDestroyInstance(state);
    // Bytes after the end of the stream also mean it is not what was stored.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || available_out != 1) return std::nullopt;
    out.resize(file.size);
    return out;
}

}  // namespace

std::optional<std::string> AssetTable::lookup(std::string_view path) const {
    for (const EmbeddedFile& file : data_.files) {
        if (file.path == path) return decompress(file);
    }
    return std::nullopt;
}

std::vector<std::string> AssetTable::script_hashes_for(std::string_view page) const {
    std::vector<std::string> hashes(data_.script_hashes.begin(), data_.script_hashes.end());
    for (const PageHashes& entry : data_.page_hashes) {
        if (entry.page == page) hashes.insert(hashes.end(), entry.hashes.begin(), entry.hashes.end());
    }
    return hashes;
}

}  // namespace platform::shell
