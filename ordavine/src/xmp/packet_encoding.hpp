#pragma once
// The encoding an XMP packet is in, as packets show it: a byte-order mark, or
// the zero bytes around the packet's first character, "<". A packet may be in
// UTF-8, UTF-16 or UTF-32, the last two in either byte order.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ordavine {

// The text of a packet in UTF-16 or UTF-32, in UTF-8 and without its
// byte-order mark: a code unit that is no character becomes U+FFFD, and
// zero bytes that do not make up a whole unit at the end (padding) are
// dropped. Nothing for a packet of 8-bit units, whose bytes are its text.
std::optional<std::string> wide_packet_as_utf8(std::span<const std::uint8_t> packet);

}  // namespace ordavine
