#include "jpeg/photoshop_iptc.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>

#include "common/md5.hpp"
#include "ordavine/utf8.hpp"

namespace ordavine {
namespace {

constexpr std::string_view kPhotoshopIdentifier{"Photoshop 3.0\0", 14};
constexpr std::uint16_t kResolutionResource = 0x03ED, kIptcResource = 0x0404, kIptcDigestResource = 0x0425;
constexpr std::string_view kUtf8Escape = "\x1B%G";
constexpr std::string_view kOtherSignatures[] = {"MeSa", "PHUT", "AgHg", "DCSR"};
// The IIM's longest values for the three fields.
constexpr std::size_t kObjectNameLimit = 64, kHeadlineLimit = 256, kCaptionLimit = 2000, kKeywordLimit = 64;

using Bytes = std::vector<std::uint8_t>;

std::uint32_t big_endian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (const std::uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

void append_big_endian(Bytes& out, std::uint32_t value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One image resource: signature, id, Pascal name (padded to even), data (padded to even).
struct Resource {
  std::span<const std::uint8_t> signature_id_name;
  std::span<const std::uint8_t> data;
  std::uint16_t id = 0;
  bool photoshop = false;  // signed "8BIM": the ids this file writes are Photoshop's
};

bool has_signature(std::span<const std::uint8_t> bytes, std::string_view signature) {
  return std::equal(signature.begin(), signature.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Photoshop signs its resources "8BIM"; ImageReady ("MeSa") and other
// programs add resources of their own signatures among them.
bool is_resource_signature(std::span<const std::uint8_t> bytes) {
  if (bytes[0] == '8' && bytes[1] == 'B') return true;
  return std::any_of(std::begin(kOtherSignatures), std::end(kOtherSignatures),
                     [&](std::string_view signature) { return has_signature(bytes, signature); });
}

struct ResourceBlock {
  std::vector<Resource> resources;
  std::span<const std::uint8_t> rest;  // bytes after the last resource, kept as they are
};

std::optional<ResourceBlock> read_resources(std::span<const std::uint8_t> bytes) {
  ResourceBlock block;
  std::size_t at = 0;
  while (at + 12 <= bytes.size() && is_resource_signature(bytes.subspan(at, 4))) {
    const std::size_t name_length = bytes[at + 6];
    const std::size_t name_end = at + 6 + ((1 + name_length + 1) & ~std::size_t{1});
    if (name_end + 4 > bytes.size()) return std::nullopt;
    const std::size_t size = big_endian(bytes.subspan(name_end, 4));
    const std::size_t data_at = name_end + 4;
    if (size > bytes.size() - data_at) return std::nullopt;
    block.resources.push_back({bytes.subspan(at, name_end - at), bytes.subspan(data_at, size),
                               static_cast<std::uint16_t>(big_endian(bytes.subspan(at + 4, 2))),
                               has_signature(bytes.subspan(at, 4), "8BIM")});
    at = std::min(bytes.size(), data_at + size + (size & 1));
  }
  block.rest = bytes.subspan(at);
  return block;
}

struct Dataset {
  std::uint8_t record = 0, number = 0;
  std::string value;
  bool is(std::uint8_t r, std::uint8_t n) const { return record == r && number == n; }
};

// A record's datasets, and the bytes after the last one that are no dataset
// (zero padding, or what another writer left), kept as they are. A byte
// 0x1C among those might start a dataset a reader finds, so it is refused.
struct Record {
  std::vector<Dataset> datasets;
  std::span<const std::uint8_t> rest;
};

std::optional<Record> read_datasets(std::span<const std::uint8_t> data) {
  Record record;
  std::size_t at = 0;
  while (at < data.size()) {
    if (data[at] != 0x1C) {
      record.rest = data.subspan(at);
      if (std::find(record.rest.begin(), record.rest.end(), 0x1C) != record.rest.end()) return std::nullopt;
      break;
    }
    if (at + 5 > data.size()) return std::nullopt;
    Dataset dataset{data[at + 1], data[at + 2], {}};
    std::size_t length = big_endian(data.subspan(at + 3, 2));
    at += 5;
    if (length & 0x8000) {
      const std::size_t width = length & 0x7FFF;
      if (width == 0 || width > 4 || at + width > data.size()) return std::nullopt;
      length = big_endian(data.subspan(at, width));
      at += width;
    }
    if (length > data.size() - at) return std::nullopt;
    const auto value = data.subspan(at, length);
    dataset.value.assign(value.begin(), value.end());
    record.datasets.push_back(std::move(dataset));
    at += length;
  }
  return record;
}

Bytes write_datasets(const std::vector<Dataset>& datasets) {
  Bytes out;
  for (const Dataset& dataset : datasets) {
    out.insert(out.end(), {0x1C, dataset.record, dataset.number});
    if (dataset.value.size() < 0x8000) {
      append_big_endian(out, static_cast<std::uint32_t>(dataset.value.size()), 2);
    } else {
      append_big_endian(out, 0x8004, 2);
      append_big_endian(out, static_cast<std::uint32_t>(dataset.value.size()), 4);
    }
    out.insert(out.end(), dataset.value.begin(), dataset.value.end());
  }
  return out;
}

// The longest start of the text that fits the limit without splitting a character.
std::string within(std::string_view text, std::size_t limit) {
  const std::string valid = decode_utf8_lossy(text);
  std::string out;
  for (const char32_t c : code_points(valid)) {
    std::string next;
    append_utf8(next, c);
    if (out.size() + next.size() > limit) break;
    out += next;
  }
  return out;
}

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  for (const char c : text) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Record 2's texts: every dataset but the binary record version and the object preview ones.
bool is_text(const Dataset& dataset) { return dataset.record == 2 && dataset.number != 0 && dataset.number < 200; }

class DatasetEditor {
 public:
  explicit DatasetEditor(std::vector<Dataset> datasets) : datasets_(std::move(datasets)) {}

  // Replaces the dataset's values, where it has any, by `values`, in the place of the first.
  void replace(std::uint8_t number, const std::vector<std::string>& values) {
    const auto first = std::find_if(datasets_.begin(), datasets_.end(), [&](const Dataset& d) { return d.is(2, number); });
    if (first == datasets_.end()) return;
    const auto at = first - datasets_.begin();
    std::erase_if(datasets_, [&](const Dataset& d) { return d.is(2, number); });
    std::vector<Dataset> fresh;
    for (const std::string& value : values) fresh.push_back({2, number, value});
    datasets_.insert(datasets_.begin() + at, fresh.begin(), fresh.end());
    written_.insert(written_.end(), values.begin(), values.end());
    replaced_.insert(number);
  }

  // The record says UTF-8 when a written text needs it; texts already there
  // in the single-byte set of a record that did not say so are converted.
  // A record that names no character set but whose texts are all well-formed
  // UTF-8 was written in UTF-8 (readers take it so), and its texts stay.
  void settle_character_set() {
    if (std::all_of(written_.begin(), written_.end(), [](const std::string& v) { return is_ascii(v); })) return;
    const auto set = std::find_if(datasets_.begin(), datasets_.end(), [](const Dataset& d) { return d.is(1, 90); });
    if (set != datasets_.end() && set->value == kUtf8Escape) return;
    const auto kept = [&](const Dataset& d) { return is_text(d) && !replaced_.contains(d.number); };
    const bool in_utf8 = set == datasets_.end() && std::all_of(datasets_.begin(), datasets_.end(), [&](const Dataset& d) {
      return !kept(d) || is_valid_utf8(d.value);
    });
    for (Dataset& dataset : datasets_) {
      if (!in_utf8 && kept(dataset) && !is_ascii(dataset.value)) dataset.value = latin1_to_utf8(dataset.value);
    }
    if (set != datasets_.end()) {
      set->value = kUtf8Escape;
      return;
    }
    const auto after = std::find_if(datasets_.begin(), datasets_.end(), [](const Dataset& d) {
      return d.record > 1 || (d.record == 1 && d.number > 90);
    });
    datasets_.insert(after, Dataset{1, 90, std::string(kUtf8Escape)});
  }

  bool changed() const { return !replaced_.empty(); }
  const std::vector<Dataset>& datasets() const { return datasets_; }

 private:
  std::vector<Dataset> datasets_;
  std::vector<std::string> written_;
  std::set<std::uint8_t> replaced_;  // record 2 dataset numbers
};

}  // namespace

bool is_photoshop_app13(std::span<const std::uint8_t> payload) {
  return payload.size() >= kPhotoshopIdentifier.size() &&
         std::equal(kPhotoshopIdentifier.begin(), kPhotoshopIdentifier.end(), payload.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

namespace {

std::unexpected<MetadataError> unreadable(std::string_view what) {
  return std::unexpected(MetadataError::InvalidIptc(std::string(what) + "; the picture is left as it was"));
}

// The record with the copies written; nothing when nothing changes. A record
// that cannot be read whole fails when there is something to write, as its
// old texts would stay beside the new ones elsewhere.
Result<std::optional<Bytes>> update_record(std::span<const std::uint8_t> bytes, const TextCopies& copies) {
  if (copies.empty()) return std::nullopt;
  auto record = read_datasets(bytes);
  if (!record) return unreadable("an IPTC record that cannot be read whole");

  DatasetEditor editor(std::move(record->datasets));
  if (copies.title) {
    editor.replace(5, {within(*copies.title, kObjectNameLimit)});
    editor.replace(105, {within(*copies.title, kHeadlineLimit)});
  }
  if (copies.description) editor.replace(120, {within(*copies.description, kCaptionLimit)});
  if (copies.keywords) {
    std::vector<std::string> keywords;
    for (const std::string& keyword : *copies.keywords) keywords.push_back(within(keyword, kKeywordLimit));
    editor.replace(25, keywords);
  }
  if (!editor.changed()) return std::nullopt;
  editor.settle_character_set();
  Bytes out = write_datasets(editor.datasets());
  out.insert(out.end(), record->rest.begin(), record->rest.end());
  return std::optional(std::move(out));
}

// ResolutionInfo: the horizontal resolution in pixels per inch as 16.16 fixed
// point, its display unit and the width's (2 bytes each), then the same for
// the vertical. Only the resolutions change; the display units stay.
std::optional<Bytes> updated_resolution_info(std::span<const std::uint8_t> data, const PrintResolution& resolution) {
  if (data.size() != 16) return std::nullopt;
  const auto fixed = [&](std::uint16_t value) {
    const double per_inch = resolution.per_centimetre ? value * 2.54 : value;
    return static_cast<std::uint32_t>(per_inch * 65536 + 0.5);
  };
  Bytes out(data.begin(), data.begin() + 16);
  Bytes x, y;
  append_big_endian(x, fixed(resolution.x), 4);
  append_big_endian(y, fixed(resolution.y), 4);
  std::copy(x.begin(), x.end(), out.begin());
  std::copy(y.begin(), y.end(), out.begin() + 8);
  if (std::equal(out.begin(), out.end(), data.begin())) return std::nullopt;
  return out;
}

// Photoshop's resources with the copies and the resolution written; nothing
// when nothing changes. Each IPTC resource has its own record updated, and
// the digest follows the first, which is the one readers check it against.
Result<std::optional<Bytes>> update_resources(std::span<const std::uint8_t> resources, const TextCopies& copies,
                                              const std::optional<PrintResolution>& resolution) {
  const auto block = read_resources(resources);
  if (!block) {
    if (copies.empty()) return std::nullopt;
    return unreadable("Photoshop resources that run past their segment");
  }
  std::vector<std::optional<Bytes>> records(block->resources.size());
  std::optional<Bytes> resolution_info;
  std::optional<std::span<const std::uint8_t>> first_record;
  bool changed = false;
  for (std::size_t i = 0; i < block->resources.size(); ++i) {
    const Resource& resource = block->resources[i];
    if (!resource.photoshop) continue;
    if (resource.id == kIptcResource) {
      auto record = update_record(resource.data, copies);
      if (!record) return std::unexpected(record.error());
      records[i] = std::move(*record);
      if (!first_record) first_record = records[i] ? std::span<const std::uint8_t>(*records[i]) : resource.data;
      changed = changed || records[i];
    }
    if (resource.id == kResolutionResource && resolution) resolution_info = updated_resolution_info(resource.data, *resolution);
  }
  if (!changed && !resolution_info) return std::nullopt;
  const auto digest = first_record ? md5(*first_record) : std::array<std::uint8_t, 16>{};

  Bytes out;
  for (std::size_t i = 0; i < block->resources.size(); ++i) {
    const Resource& resource = block->resources[i];
    std::span<const std::uint8_t> data = resource.data;
    if (records[i]) data = *records[i];
    if (resource.photoshop && resource.id == kIptcDigestResource && changed) data = digest;
    if (resource.photoshop && resource.id == kResolutionResource && resolution_info) data = *resolution_info;
    out.insert(out.end(), resource.signature_id_name.begin(), resource.signature_id_name.end());
    append_big_endian(out, static_cast<std::uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
  }
  out.insert(out.end(), block->rest.begin(), block->rest.end());
  return std::optional(std::move(out));
}

Bytes with_identifier(std::span<const std::uint8_t> resources) {
  Bytes out(kPhotoshopIdentifier.begin(), kPhotoshopIdentifier.end());
  out.insert(out.end(), resources.begin(), resources.end());
  return out;
}

// The payloads of the segments that hold the resources: cut where one
// segment is full, as writers continue a block in the next.
std::vector<Bytes> segment_payloads(std::span<const std::uint8_t> resources) {
  constexpr std::size_t kLongest = 65535 - 2 - kPhotoshopIdentifier.size();
  std::vector<Bytes> out;
  for (std::size_t at = 0; at < resources.size() || out.empty(); at += kLongest) {
    out.push_back(with_identifier(resources.subspan(at, std::min(kLongest, resources.size() - at))));
  }
  return out;
}

}  // namespace

Result<std::optional<std::vector<std::uint8_t>>> updated_iptc_record(std::span<const std::uint8_t> record,
                                                                     const TextCopies& copies) {
  return update_record(record, copies);
}

Result<std::optional<std::vector<std::uint8_t>>> updated_photoshop_resources(std::span<const std::uint8_t> resources,
                                                                             const TextCopies& copies,
                                                                             const std::optional<PrintResolution>& resolution) {
  return update_resources(resources, copies, resolution);
}

Result<std::vector<PhotoshopPlan>> updated_photoshop_app13s(const std::vector<std::span<const std::uint8_t>>& payloads,
                                                            const TextCopies& copies,
                                                            const std::optional<PrintResolution>& resolution) {
  std::vector<PhotoshopPlan> plans(payloads.size());
  if (payloads.empty()) return plans;
  // The segments' resources as one block, updated once, so that the digest
  // follows a record in another segment and a block that grows past one
  // segment goes on in the next. The block takes the first segment's place.
  Bytes joined;
  for (const auto payload : payloads) {
    if (!is_photoshop_app13(payload)) return plans;
    joined.insert(joined.end(), payload.begin() + kPhotoshopIdentifier.size(), payload.end());
  }
  // Segments that only seem to continue each other leave bytes over where a
  // resource should start: each is then updated alone.
  const auto block = read_resources(joined);
  const bool one_block =
      payloads.size() == 1 || (block && std::ranges::all_of(block->rest, [](std::uint8_t b) { return b == 0; }));
  if (one_block) {
    auto updated = update_resources(joined, copies, resolution);
    if (!updated) return std::unexpected(updated.error());
    if (!*updated) return plans;
    plans.assign(payloads.size(), std::vector<Bytes>{});
    plans.front() = segment_payloads(**updated);
    return plans;
  }
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    auto updated = update_resources(payloads[i].subspan(kPhotoshopIdentifier.size()), copies, resolution);
    if (!updated) return std::unexpected(updated.error());
    if (*updated) plans[i] = segment_payloads(**updated);
  }
  return plans;
}

}  // namespace ordavine
