/*
 * Feeds a whole Brotli stream to the streaming decoder and gathers its output piece by piece, so
 * the decoded size need not be known beforehand.
 */
#include "shell/web_files/brotli_block.hpp"

#include <memory>

#include <brotli/decode.h>

namespace lexin::webfiles {

std::expected<std::string, std::string> brotli_decode(const unsigned char* data, std::size_t size) {
    // The deleter frees the decoder on every way out of the function.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::unexpected(std::string("brotli: out of memory"));
    std::string out;
    std::size_t available_in = size;
    const uint8_t* next_in = data;
    char chunk[16384];
    for (;;) {
        std::size_t available_out = sizeof chunk;
        uint8_t* next_out = reinterpret_cast<uint8_t*>(chunk);
        BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                   &available_out, &next_out, nullptr);
        // The decoder lowers available_out by what it wrote: with 6384 left of 16384, 10000 bytes
        // are appended. This comes before the result is checked, so the last piece is kept too.
        out.append(chunk, sizeof chunk - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
        // The decoder has moved next_in and available_in forward itself, so the next round goes on
        // where it stopped with an empty chunk.
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        // All the input was offered from the first call, so a wish for more means the stream is
        // cut short.
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
            return std::unexpected(std::string("brotli: stream ends early"));
        return std::unexpected(std::string("brotli: ") +
                               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
}

}  // namespace lexin::webfiles
