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

// The payload with the IPTC ObjectName (2:05) and Headline (2:105),
// Caption-Abstract (2:120) and Keywords (2:25) that each of its IPTC records
// holds replaced by the title, the description and the keywords, in UTF-8
// with the coded character set (1:90) saying so; the IPTC digest resource,
// where present, is recomputed from the first record. Every other resource
// and dataset keeps its bytes, but for texts of another character set, which
// are turned into UTF-8 when the record becomes UTF-8. Nothing when nothing
// changes or the payload is no Photoshop segment. Bytes after a record's last
// dataset are kept, unless a dataset might start among them. Fails, rather
// than leave old copies of the texts beside the new ones, when there are
// texts to write and the resources or an IPTC record cannot be read whole.
// A ResolutionInfo resource (0x03ED) of the usual 16 bytes takes the
// resolution, when one is given.
Result<std::optional<std::vector<std::uint8_t>>> updated_photoshop_app13(std::span<const std::uint8_t> payload,
                                                                         const TextCopies& copies,
                                                                         const std::optional<PrintResolution>& resolution = {});

// What takes one Photoshop APP13 segment's place: new payloads (none when it
// goes), or nothing when it stays as it is.
using PhotoshopPlan = std::optional<std::vector<std::vector<std::uint8_t>>>;

// The Photoshop APP13 payloads of one file, in their order, brought up to
// date as above, one plan for each. Resources continued from one segment
// into the next, as writers split them past 64 KiB, are read as one block,
// which takes the first segment's place (split again where it must be) while
// the others go.
Result<std::vector<PhotoshopPlan>> updated_photoshop_app13s(const std::vector<std::span<const std::uint8_t>>& payloads,
                                                            const TextCopies& copies,
                                                            const std::optional<PrintResolution>& resolution = {});

// The same for Photoshop's image resources alone, without the identifier,
// as a PNG keeps them in a raw profile.
Result<std::optional<std::vector<std::uint8_t>>> updated_photoshop_resources(
    std::span<const std::uint8_t> resources, const TextCopies& copies, const std::optional<PrintResolution>& resolution = {});

// The same for an IPTC record (its datasets) alone.
Result<std::optional<std::vector<std::uint8_t>>> updated_iptc_record(std::span<const std::uint8_t> record,
                                                                     const TextCopies& copies);

}  // namespace ordavine
