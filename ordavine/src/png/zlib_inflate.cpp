/*
 * Inflates and deflates whole zlib streams in memory, with a ceiling on what inflating may
 * produce. Both inflating entry points share one loop, which works in 16 KiB pieces and reports
 * how much came out even when the stream fails. InflateBudget relies on that count to charge
 * failed streams too, so a run of damaged or oversized texts still uses up the total.
 */
#include "png/zlib_inflate.hpp"

#include <algorithm>
#include <string>
#include <zlib.h>

namespace ordavine {

namespace {

MetadataError decompression_error(const std::string& reason) {
  return MetadataError::Parse("Decompression error: " + reason);
}

// `produced` counts the bytes inflated, also when the stream then fails.
Result<std::vector<std::uint8_t>> inflate_counted(std::span<const std::uint8_t> stream, std::size_t limit,
                                                  std::size_t& produced_total) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::unexpected(decompression_error("cannot start inflating"));
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[16 * 1024];
  z.next_in = const_cast<Bytef*>(stream.data());
  std::size_t input_left = stream.size();
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // Refilled only once zlib has used up its input. next_in is not set again, since inflate
    // advances it and the pieces lie end to end.
    if (z.avail_in == 0) {
      // avail_in is 32 bits wide; feed very long inputs piecewise.
      z.avail_in = static_cast<uInt>(std::min<std::size_t>(input_left, 1u << 30));
      input_left -= z.avail_in;
    }
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      const std::string reason = z.msg ? z.msg : (status == Z_BUF_ERROR ? "unexpected end of stream" : "corrupt stream");
      inflateEnd(&z);
      return std::unexpected(decompression_error(reason));
    }
    const std::size_t produced = sizeof chunk - z.avail_out;
    produced_total += produced;
    // Checked before the append, so `out` never grows past the limit; a stream of exactly `limit`
    // bytes passes.
    if (out.size() + produced > limit) {
      inflateEnd(&z);
      return std::unexpected(decompression_error("inflated text larger than " + std::to_string(limit) + " bytes"));
    }
    out.insert(out.end(), chunk, chunk + produced);
    // Only Z_STREAM_END marks a complete stream, so running out of both input and output before it
    // means the stream was cut short.
    if (status == Z_OK && produced == 0 && z.avail_in == 0 && input_left == 0) {
      inflateEnd(&z);
      return std::unexpected(decompression_error("unexpected end of stream"));
    }
  }
  inflateEnd(&z);
  return out;
}

}  // namespace

std::vector<std::uint8_t> deflate_zlib(std::span<const std::uint8_t> bytes) {
  // compressBound gives the worst case, so one call has room enough. compress2 then sets `size` to
  // the real length, to which the buffer is trimmed.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> out(size);
  compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

Result<std::vector<std::uint8_t>> inflate_zlib(std::span<const std::uint8_t> stream, std::size_t limit) {
  std::size_t produced = 0;
  return inflate_counted(stream, limit, produced);
}

}  // namespace ordavine

namespace ordavine {

Result<std::vector<std::uint8_t>> InflateBudget::inflate(std::span<const std::uint8_t> stream) {
  std::size_t produced = 0;
  auto inflated = inflate_counted(stream, std::min(kInflateLimit, left_), produced);
  // With 10000 bytes left and a first piece of 16384, the charge is cut to 10000 and left_ ends at
  // 0; unsigned subtraction would otherwise wrap to a huge allowance.
  produced = std::min(produced, left_);  // the last piece may pass the limit before it is refused
  left_ -= produced;
  inflated_ += produced;
  return inflated;
}

}  // namespace ordavine
