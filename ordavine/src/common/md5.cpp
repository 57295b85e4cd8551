/*
 * Computes the MD5 digest of a byte range held in memory, as 16 raw bytes or as hexadecimal text.
 * The input is copied and padded to whole 64-byte blocks, and each block is mixed into a four-word
 * state that becomes the digest.
 */
#include "common/md5.hpp"

#include <bit>
#include <cmath>
#include <vector>

namespace ordavine {
namespace {

// Left-rotation for each of the 64 steps, one row per round of 16.
constexpr std::uint32_t kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(2^32 * |sin(i + 1)|), as the RFC tabulates them.
const std::array<std::uint32_t, 64>& constants() {
  // Filled on the first call and shared afterwards; initialization of a local static is
  // thread-safe.
  static const std::array<std::uint32_t, 64> table = [] {
    std::array<std::uint32_t, 64> t{};
    for (std::size_t i = 0; i < 64; ++i) {
      t[i] = static_cast<std::uint32_t>(std::floor(std::fabs(std::sin(static_cast<double>(i + 1))) * 4294967296.0));
    }
    return t;
  }();
  return table;
}

// Assembling the word from single bytes works for any alignment and any host byte order.
std::uint32_t little_endian_word(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> message(data.begin(), data.end());
  const std::uint64_t bit_length = static_cast<std::uint64_t>(data.size()) * 8;
  // The 0x80 byte is always added, then zeros leave exactly eight bytes for the bit length, low
  // byte first. Three input bytes take 52 zeros and fill one block; 56 input bytes no longer fit
  // and take two.
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  for (int i = 0; i < 8; ++i) message.push_back(static_cast<std::uint8_t>(bit_length >> (8 * i)));

  std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const auto& k = constants();
  for (std::size_t block = 0; block < message.size(); block += 64) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = little_endian_word(&message[block + 4 * i]);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (std::uint32_t i = 0; i < 64; ++i) {
      std::uint32_t f = 0, g = 0;
      // Each round has its own mixing function and its own order of reading the words: steps 16,
      // 17 and 18 take words 1, 6 and 11.
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      // The sums are meant to wrap modulo 2^32, which unsigned arithmetic guarantees.
      const std::uint32_t rotated = std::rotl(a + f + k[i] + m[g], static_cast<int>(kShifts[i]));
      a = d;
      d = c;
      c = b;
      b = b + rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
  }
  std::array<std::uint8_t, 16> digest{};
  // Each state word is written low byte first, whatever the host's order.
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
  return digest;
}

std::string md5_hex(std::span<const std::uint8_t> data) {
  // The digits are upper case, so a comparison with lower-case text must allow for that.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const std::uint8_t byte : md5(data)) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

}  // namespace ordavine
