#pragma once
// The IPTC record inside a JPEG's Photoshop APP13 segment: its copies of the
// title, description and keywords brought up to date, and the resolution
// resource kept in step with EXIF; nothing else touched.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ordavine/errors.hpp"
#include "ordavine/tags.hpp"
#include "tags/tag_update.hpp"

namespace ordavine {

bool is_photoshop_app13(std::span<const std::uint8_t> payload);

// What takes one Photoshop APP13 segment's place: new payloads (none when it
// goes), or nothing when it stays as it is.
using PhotoshopPlan = std::optional<std::vector<std::vector<std::uint8_t>>>;

// The payloads of a run of consecutive Photoshop APP13 segments, one plan for
// each. Their resources are read as one block (writers continue a block that
// does not fit one segment in the next, cutting it anywhere), updated once,
// and cut again into segments of at most 64 KiB that take the first one's
// place, while the others go. Segments that do not continue each other
// (bytes that start no resource before the last one) are updated one by one.
//
// The update: the IPTC ObjectName (2:05) and Headline (2:105),
// Caption-Abstract (2:120) and Keywords (2:25) that each of its IPTC records
// holds are replaced by the title, the description and the keywords, in UTF-8
// with the coded character set (1:90) saying so; the IPTC digest resource,
// where present, is recomputed from the first record. Resources of every
// signature are read (Photoshop's "8BIM", and those other programs add among
// them, such as ImageReady's "MeSa"); only Photoshop's own are changed. Every other resource
// and dataset keeps its bytes, but for texts of another character set, which
// are turned into UTF-8 when the record becomes UTF-8. Nothing when nothing
// changes. Bytes after a record's last dataset are kept, unless a dataset
// might start among them. Fails, rather than leave old copies of the texts
// beside the new ones, when there are texts to write and the resources or an
// IPTC record cannot be read whole. A ResolutionInfo resource (0x03ED) of the
// usual 16 bytes takes the resolution, when one is given.
Result<std::vector<PhotoshopPlan>> updated_photoshop_app13s(const std::vector<std::span<const std::uint8_t>>& payloads,
                                                            const TextCopies& copies,
                                                            const std::optional<PrintResolution>& resolution = {});

// The update above for Photoshop's image resources alone, without the identifier,
// as a PNG keeps them in a raw profile.
Result<std::optional<std::vector<std::uint8_t>>> updated_photoshop_resources(
    std::span<const std::uint8_t> resources, const TextCopies& copies, const std::optional<PrintResolution>& resolution = {});

// The same for an IPTC record (its datasets) alone.
Result<std::optional<std::vector<std::uint8_t>>> updated_iptc_record(std::span<const std::uint8_t> record,
                                                                     const TextCopies& copies);

}  // namespace ordavine
