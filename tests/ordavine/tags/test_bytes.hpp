/*
 * Turns text into owned byte vectors and joins such vectors in the order given, so that a test can
 * spell out content piece by piece.
 */
#pragma once
// Byte strings for the container tests.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace ordavine::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace ordavine::test
