#include "png/png_text.hpp"

#include <algorithm>
#include <charconv>
#include <span>

#include "ordavine/text.hpp"
#include "ordavine/utf8.hpp"
#include "jpeg/photoshop_iptc.hpp"
#include "png/zlib_inflate.hpp"
#include "tags/xmp_tags.hpp"

namespace ordavine {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::string_view kRawProfilePrefix = "Raw profile type ";

bool is_keyword_list_name(std::string_view keyword) {
  return keyword == "Subject" || keyword == "Keywords" || keyword == "dc:subject";
}

bool is_raw_profile_keyword(std::string_view keyword) {
  return is_exif_profile_keyword(keyword) || keyword == "Raw profile type xmp";
}

// Profiles holding an IPTC record: the record itself, or Photoshop's resources around it.
constexpr std::string_view kIptcProfile = "Raw profile type iptc", kPhotoshopProfile = "Raw profile type 8bim";

bool is_iptc_profile_keyword(std::string_view keyword) {
  return keyword == kIptcProfile || keyword == kPhotoshopProfile;
}

std::string as_string(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

std::optional<std::string> inflated_text(Bytes stream, InflateBudget& budget) {
  auto inflated = budget.inflate(stream);
  if (!inflated) return std::nullopt;
  return as_string(*inflated);
}

// Flag, method, language tag and its zero byte, translated keyword and its zero byte, text.
std::string international_text(Bytes rest, InflateBudget& budget) {
  if (rest.size() < 5) return {};
  const std::uint8_t flag = rest[0], method = rest[1];
  auto language_end = std::find(rest.begin() + 2, rest.end(), 0);
  if (language_end == rest.end()) return {};
  auto translated_end = std::find(language_end + 1, rest.end(), 0);
  if (translated_end == rest.end()) return {};
  const Bytes text(translated_end + 1, rest.end());
  if (flag == 0) return as_string(text);
  if (flag == 1 && method == 0) return inflated_text(text, budget).value_or(std::string{});
  return {};
}

}  // namespace

bool is_xmp_keyword(std::string_view keyword) { return keyword == "XML:com.adobe.xmp"; }

bool is_replaced_itxt_keyword(std::string_view keyword) {
  return is_xmp_keyword(keyword) || is_keyword_list_name(keyword);
}

bool is_exif_profile_keyword(std::string_view keyword) {
  return keyword == "Raw profile type exif" || keyword == "Raw profile type APP1";
}

bool is_read_keyword(std::string_view keyword) {
  return is_replaced_itxt_keyword(keyword) || is_raw_profile_keyword(keyword) || is_iptc_profile_keyword(keyword);
}

bool is_updated_keyword(std::string_view keyword) {
  return keyword == "Title" || keyword == "Description" || is_iptc_profile_keyword(keyword);
}

std::optional<PngTextEntry> read_png_text(const PngChunk& chunk, InflateBudget& budget) {
  const Bytes data(chunk.data);
  const auto zero = std::find(data.begin(), data.end(), 0);
  if (zero == data.end()) return std::nullopt;
  PngTextEntry entry{decode_utf8_lossy(Bytes(data.begin(), zero)), {}};
  // A picture may carry any number of texts nobody reads here; inflating them
  // would only cost time.
  if (!is_read_keyword(entry.keyword)) return entry;
  const Bytes rest(zero + 1, data.end());
  if (chunk.is("tEXt")) {
    entry.text = as_string(rest);
  } else if (chunk.is("zTXt")) {
    if (rest.empty() || rest[0] != 0) return std::nullopt;
    auto text = inflated_text(rest.subspan(1), budget);
    if (!text) return std::nullopt;
    entry.text = std::move(*text);
  } else {
    entry.text = international_text(rest, budget);
  }
  // The XMP packet keeps its bytes: a save reads one that is not UTF-8 as its writer meant it.
  if (!is_xmp_keyword(entry.keyword)) entry.text = decode_utf8_lossy(entry.text);
  return entry;
}

namespace {

std::optional<std::string> latin1_of(std::string_view text) {
  std::string out;
  for (const char32_t c : code_points(text)) {
    if (c > 0xFF) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

namespace {

struct TextChunkHead {
  std::string_view keyword;
  bool tagged = false;  // an "iTXt" with a language tag
};

std::optional<TextChunkHead> text_chunk_head(const PngChunk& chunk) {
  if (!chunk.is("tEXt") && !chunk.is("zTXt") && !chunk.is("iTXt")) return std::nullopt;
  const Bytes data(chunk.data);
  const auto zero = std::find(data.begin(), data.end(), 0);
  if (zero == data.end()) return std::nullopt;
  TextChunkHead head{{reinterpret_cast<const char*>(data.data()), static_cast<std::size_t>(zero - data.begin())}};
  // Flag, method, then the language tag up to its zero byte.
  head.tagged = chunk.is("iTXt") && data.end() - zero > 3 && zero[3] != 0;
  return head;
}

// The chunk with `text` in place of its own, compressed when it was; a
// "tEXt" or "zTXt" becomes an "iTXt" when the text is not Latin-1. An "iTXt"
// is written without language tag or translated keyword.
PngChunk with_text(const PngChunk& chunk, std::string_view keyword, std::string_view text) {
  const Bytes rest = Bytes(chunk.data).subspan(keyword.size() + 1);
  std::vector<std::uint8_t> out(chunk.data.begin(), chunk.data.begin() + static_cast<std::ptrdiff_t>(keyword.size() + 1));
  const bool compressed = chunk.is("zTXt") || (chunk.is("iTXt") && !rest.empty() && rest[0] == 1);
  const auto body = [&](std::string_view bytes) {
    const auto plain = bytes_of(bytes);
    const auto stored = compressed ? deflate_zlib(plain) : plain;
    out.insert(out.end(), stored.begin(), stored.end());
  };
  if (!chunk.is("iTXt")) {
    if (const auto latin1 = latin1_of(text)) {
      if (compressed) out.push_back(0);  // the compression method
      body(*latin1);
      return make_chunk(compressed ? "zTXt" : "tEXt", std::move(out));
    }
  }
  out.insert(out.end(), {static_cast<std::uint8_t>(compressed ? 1 : 0), 0, 0, 0});
  body(decode_utf8_lossy(text));
  return make_chunk("iTXt", std::move(out));
}

// "\n", the profile's name, "\n", its length in decimal after blanks, "\n",
// then the bytes as hexadecimal digits in lines; the bytes, or nothing when
// the text is not such a profile.
std::optional<std::vector<std::uint8_t>> raw_profile_bytes(std::string_view text) {
  const auto skip_blank = [&] { text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t\r\n"))); };
  skip_blank();
  text.remove_prefix(std::min(text.size(), text.find('\n')));  // the profile's name
  skip_blank();
  std::size_t length = 0;
  const auto [digits_end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc() || length > text.size() / 2) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(digits_end - text.data()));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(length);
  int high = -1;
  for (const char c : text) {
    if (bytes.size() == length) break;
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) {
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
      return std::nullopt;
    }
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (bytes.size() != length) return std::nullopt;
  return bytes;
}

// A profile's text as the programs that write them lay it out: lines of 72 digits.
std::string raw_profile_text(std::string_view name, std::span<const std::uint8_t> bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "\n" + std::string(name) + "\n";
  const std::string length = std::to_string(bytes.size());
  text += std::string(length.size() < 8 ? 8 - length.size() : 0, ' ') + length;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 36 == 0) text += '\n';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text + "\n";
}

// Whether a profile holds Photoshop's resources rather than the IPTC record
// alone: ImageMagick's "iptc" profile is the record, but exiftool's and
// exiv2's hold the resources around it, so the bytes decide.
bool holds_photoshop_resources(std::string_view keyword, Bytes bytes) {
  constexpr std::string_view kResourceSignature = "8BIM";
  return keyword == kPhotoshopProfile ||
         (bytes.size() >= kResourceSignature.size() &&
          std::equal(kResourceSignature.begin(), kResourceSignature.end(), bytes.begin()));
}

// The IPTC profiles' copies of the title, description and keywords brought up to date.
Result<void> update_iptc_profiles(const std::vector<PngChunk>& chunks, const TextCopies& copies,
                                  std::vector<std::optional<PngChunk>>& updated) {
  InflateBudget budget;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const auto head = text_chunk_head(chunks[i]);
    if (!head || !is_iptc_profile_keyword(head->keyword)) continue;
    const auto entry = read_png_text(chunks[i], budget);
    const auto bytes = entry ? raw_profile_bytes(entry->text) : std::nullopt;
    if (!bytes) continue;
    const auto record = holds_photoshop_resources(head->keyword, *bytes) ? updated_photoshop_resources(*bytes, copies)
                                                                          : updated_iptc_record(*bytes, copies);
    if (!record) return std::unexpected(record.error());
    if (!*record) continue;
    const std::string_view name = head->keyword.substr(kRawProfilePrefix.size());
    updated[i] = with_text(chunks[i], head->keyword, raw_profile_text(name, **record));
  }
  return {};
}

}  // namespace

Result<std::vector<std::optional<PngChunk>>> updated_text_chunks(const std::vector<PngChunk>& chunks,
                                                                 const TextCopies& copies) {
  std::vector<std::optional<PngChunk>> updated(chunks.size());
  if (auto iptc = update_iptc_profiles(chunks, copies, updated); !iptc) return std::unexpected(iptc.error());
  for (const auto& [keyword, text] : {std::pair{std::string_view("Title"), &copies.title},
                                      std::pair{std::string_view("Description"), &copies.description}}) {
    if (!*text) continue;
    std::vector<std::size_t> untagged, tagged;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      const auto head = text_chunk_head(chunks[i]);
      if (head && head->keyword == keyword) (head->tagged ? tagged : untagged).push_back(i);
    }
    if (untagged.empty() && !tagged.empty()) untagged.push_back(tagged.front());
    for (const std::size_t i : untagged) updated[i] = with_text(chunks[i], keyword, **text);
  }
  return updated;
}

std::optional<RawProfile> read_raw_profile(const PngTextEntry& entry) {
  if (!is_raw_profile_keyword(entry.keyword)) return std::nullopt;
  auto decoded = raw_profile_bytes(entry.text);
  if (!decoded) return std::nullopt;
  std::vector<std::uint8_t>& bytes = *decoded;

  constexpr std::string_view kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string_view kind = std::string_view(entry.keyword).substr(kRawProfilePrefix.size());
  if (view.starts_with(kJpegExifIdentifier)) {
    return RawProfile{RawProfile::Kind::Exif, {bytes.begin() + kJpegExifIdentifier.size(), bytes.end()}};
  }
  if (view.starts_with(kXmpHeader)) return RawProfile{RawProfile::Kind::Xmp, {bytes.begin() + 29, bytes.end()}};
  if (kind == "exif" && (view.starts_with(std::string_view{"II*\0", 4}) || view.starts_with(std::string_view{"MM\0*", 4}))) {
    return RawProfile{RawProfile::Kind::Exif, std::move(bytes)};
  }
  if (kind == "xmp") return RawProfile{RawProfile::Kind::Xmp, std::move(bytes)};
  return std::nullopt;
}

void read_png_itxt(std::string_view keyword, std::string_view text, TagSet& tags) {
  if (is_xmp_keyword(keyword)) {
    apply_xmp_packet(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), tags);
  } else if (is_keyword_list_name(keyword) && tags.keyword_list.empty()) {
    tags.keyword_list = split_keywords_dropping_empty(text);
  }
}

}  // namespace ordavine
