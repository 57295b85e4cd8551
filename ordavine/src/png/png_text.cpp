#include "png/png_text.hpp"

#include <algorithm>
#include <span>

#include "common/text.hpp"
#include "png/zlib_inflate.hpp"
#include "tags/xmp_tags.hpp"

namespace ordavine {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool is_keyword_list_name(std::string_view keyword) {
  return keyword == "Subject" || keyword == "Keywords" || keyword == "dc:subject";
}

std::optional<std::string> inflated_text(Bytes stream) {
  auto inflated = inflate_zlib(stream);
  if (!inflated) return std::nullopt;
  return decode_utf8_lossy(Bytes(*inflated));
}

// Flag, method, language tag and its zero byte, translated keyword and its zero byte, text.
std::string international_text(Bytes rest) {
  if (rest.size() < 5) return {};
  const std::uint8_t flag = rest[0], method = rest[1];
  auto language_end = std::find(rest.begin() + 2, rest.end(), 0);
  if (language_end == rest.end()) return {};
  auto translated_end = std::find(language_end + 1, rest.end(), 0);
  if (translated_end == rest.end()) return {};
  const Bytes text(translated_end + 1, rest.end());
  if (flag == 0) return decode_utf8_lossy(text);
  if (flag == 1 && method == 0) return inflated_text(text).value_or(std::string{});
  return {};
}

}  // namespace

bool is_xmp_keyword(std::string_view keyword) { return keyword == "XML:com.adobe.xmp"; }

bool is_replaced_itxt_keyword(std::string_view keyword) {
  return is_xmp_keyword(keyword) || is_keyword_list_name(keyword);
}

std::optional<PngTextEntry> read_png_text(const PngChunk& chunk) {
  const Bytes data(chunk.data);
  const auto zero = std::find(data.begin(), data.end(), 0);
  if (zero == data.end()) return std::nullopt;
  PngTextEntry entry{decode_utf8_lossy(Bytes(data.begin(), zero)), {}};
  const Bytes rest(zero + 1, data.end());
  if (chunk.is("tEXt")) {
    entry.text = decode_utf8_lossy(rest);
  } else if (chunk.is("zTXt")) {
    if (rest.empty() || rest[0] != 0) return std::nullopt;
    auto text = inflated_text(rest.subspan(1));
    if (!text) return std::nullopt;
    entry.text = std::move(*text);
  } else {
    entry.text = international_text(rest);
  }
  return entry;
}

void read_png_itxt(std::string_view keyword, std::string_view text, TagSet& tags) {
  if (is_xmp_keyword(keyword)) {
    apply_xmp_packet(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), tags);
  } else if (is_keyword_list_name(keyword) && tags.keyword_list.empty()) {
    tags.keyword_list = split_keywords(text);
  }
}

}  // namespace ordavine
