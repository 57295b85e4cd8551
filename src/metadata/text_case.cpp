/*
 * Changes the case of UTF-8 text by decoding each sequence to a code point, mapping it and
 * encoding it again; both public functions share one loop and differ only in the C library mapping
 * they pass.
 */
#include "metadata/text_case.hpp"

#include <locale.h>
#include <wctype.h>

#include "json/utf8.hpp"

namespace lexin {

namespace {

using CaseMap = wint_t (*)(wint_t, locale_t);

// C.UTF-8 ships with every Debian system; ASCII mapping stands in should it be missing.
locale_t utf8_locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}


// The direction is told by comparing the function pointer, so a mapping other than these two
// leaves the code point as it is.
char32_t ascii_map(char32_t cp, CaseMap map) {
    if (map == towupper_l && cp >= 'a' && cp <= 'z') return cp - 'a' + 'A';
    if (map == towlower_l && cp >= 'A' && cp <= 'Z') return cp - 'A' + 'a';
    return cp;
}

std::string map_code_points(std::string_view text, CaseMap map) {
    const locale_t locale = utf8_locale();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length > text.size()) {  // not well-formed: keep the rest as it is
            out.append(text.substr(i));
            break;
        }
        // The mask keeps the lead byte's payload bits: for C3 A9, 0xC3 & 0x1F gives 3, and the
        // loop below makes (3 << 6) | 0x29 = 0xE9.
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        append_utf8(out, locale ? static_cast<char32_t>(map(static_cast<wint_t>(cp), locale)) : ascii_map(cp, map));
        i += length;
    }
    return out;
}

}  // namespace

std::string to_upper_text(std::string_view text) { return map_code_points(text, towupper_l); }

std::string to_lower_text(std::string_view text) { return map_code_points(text, towlower_l); }

}  // namespace lexin
