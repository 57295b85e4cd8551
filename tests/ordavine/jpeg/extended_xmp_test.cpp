/*
 * Checks that an extended XMP packet cut into segment payloads comes back byte for byte from them,
 * and that payloads which do not add up to it give nothing.
 */
#include "jpeg/extended_xmp.hpp"

#include <gtest/gtest.h>

#include "tags/test_bytes.hpp"

namespace ordavine::test {
namespace {

constexpr std::string_view kId = "0123456789ABCDEF0123456789ABCDEF";

// The payloads (segments without marker and length) that carry a packet.
std::vector<Bytes> payloads_of(const Bytes& packet) {
  const auto segments = extended_xmp_segments(kId, packet);
  std::vector<Bytes> payloads;
  for (const auto& segment : segments.value()) payloads.emplace_back(segment.begin() + 4, segment.end());
  return payloads;
}

std::vector<std::span<const std::uint8_t>> spans(const std::vector<Bytes>& payloads) {
  return {payloads.begin(), payloads.end()};
}

TEST(ExtendedXmp, CutIntoSegmentsAndPutTogetherInAnyOrder) {
  Bytes packet(150000);
  for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<Bytes> payloads = payloads_of(packet);
  ASSERT_EQ(payloads.size(), 3u);
  // A segment's 16-bit length counts its own two bytes, hence the 2 added to the payload.
  for (const Bytes& payload : payloads) EXPECT_LE(payload.size() + 2, 65535u);
  std::swap(payloads[0], payloads[2]);
  EXPECT_EQ(assemble_extended_xmp(spans(payloads)), packet);
}

TEST(ExtendedXmp, PiecesThatDoNotCoverThePacketAreRefused) {
  const Bytes packet(100000, 'x');
  const std::vector<Bytes> whole = payloads_of(packet);
  std::vector<Bytes> missing = {whole[0]};
  std::vector<Bytes> twice = {whole[0], whole[0], whole[1]};
  std::vector<Bytes> other_length = whole;
  // After the 35-byte identifier and the 32-digit id comes the packet's length in four big-endian
  // bytes; this flips the lowest bit of the last, so one piece says 100001 and the other 100000.
  other_length[1][35 + 32 + 3] ^= 1;
  for (const auto& pieces : {missing, twice, other_length, std::vector<Bytes>{}, std::vector<Bytes>{text_bytes("short")}}) {
    EXPECT_FALSE(assemble_extended_xmp(spans(pieces)));
  }
}

}  // namespace
}  // namespace ordavine::test
