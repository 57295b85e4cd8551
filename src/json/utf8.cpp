/*
 * Checks, writes and decodes UTF-8 byte by byte, with three independent functions that share no
 * state. The validator walks a whole text and rules out overlong forms by narrowing the range of
 * the second byte. The decoder handles one sequence and finds them afterwards, by comparing the
 * decoded value with the smallest one its length may carry.
 */
#include "json/utf8.hpp"

namespace lexin {

bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        // The narrowed bounds sit at the edges of the code space: E0 A0 begins at U+0800, ED 9F
        // ends at U+D7FF just below the surrogates, F0 90 begins at U+10000 and F4 8F ends at
        // U+10FFFF. Leads C0 and C1 could only start overlong forms and fall through to the
        // refusal.
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead == 0xE0) length = 3, low = 0xA0;
        else if (lead == 0xED) length = 3, high = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
        else if (lead == 0xF0) length = 4, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
        else if (lead == 0xF4) length = 4, high = 0x8F;
        else return false;
        // Must precede the reads of p[1] and beyond, since a sequence may be cut off by the end of
        // the text.
        if (end - p < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (int i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        p += length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+00E9 gives C3 (C0 with the top bits, 3) and then A9 (80 with the low six bits, 29
        // hex).
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::optional<Utf8CodePoint> utf8_code_point_at(std::string_view text, std::size_t from) {
    const auto lead = static_cast<unsigned char>(text[from]);
    const std::size_t length = lead < 0x80 ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || from + length > text.size()) return std::nullopt;
    // The shift leaves the lead's payload bits: mask 1F for two bytes, 0F for three, 07 for four.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = from + 1; i < from + length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    // Indexed by length, with entry 0 unused because length 0 has already returned. C0 80 decodes
    // to 0, below 0x80, and is refused.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length]) return std::nullopt;  // an overlong form
    return Utf8CodePoint{value, length};
}

}  // namespace lexin
