/*
 * Checks md5_hex against known digests, each written as 32 upper-case hexadecimal digits, so the
 * case of the result is fixed too.
 */
#include "common/md5.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace ordavine {
namespace {

std::string hex_of(std::string_view text) {
  return md5_hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The test suite of RFC 1321, and lengths around the 56-byte padding edge.
TEST(Md5Test, KnownDigests) {
  EXPECT_EQ(hex_of(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(hex_of("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(hex_of("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
  EXPECT_EQ(hex_of("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57EDF4A22BE3C955AC49DA2E2107B67A");
  // 55 bytes, the 0x80 marker and the eight length bytes fill one 64-byte block exactly; from 56
  // bytes on, the padding needs a second block.
  EXPECT_EQ(hex_of(std::string(55, 'a')), "EF1772B6DFF9A122358552954AD0DF65");
  EXPECT_EQ(hex_of(std::string(56, 'a')), "3B0C8AC703F828B04C6C197006D17218");
  EXPECT_EQ(hex_of(std::string(64, 'a')), "014842D480B571495A4A0363793F7367");
}

}  // namespace
}  // namespace ordavine
