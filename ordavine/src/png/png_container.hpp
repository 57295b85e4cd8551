#pragma once
// Reading the metadata of a PNG file and rewriting the file with new metadata.
#include <cstdint>
#include <span>
#include <vector>

#include "ordavine/errors.hpp"
#include "ordavine/tags.hpp"
#include "png/zlib_inflate.hpp"
#include "tags/byte_source.hpp"
#include "tags/new_file.hpp"
#include "tags/tag_update.hpp"

namespace ordavine {

// What a read takes from a PNG: every tag, or the EXIF entries alone, for
// which text chunks that cannot hold an EXIF block are passed over unread.
enum class PngReadScope { AllTags, ExifOnly };

// Reads chunk by chunk up to "IEND": the header size, the EXIF chunk and the
// text chunks; an EXIF block or XMP packet in a legacy raw-profile text counts
// where no chunk of its own holds one. Compressed text is inflated within the
// budget. The data of every other chunk, and of texts under keywords the
// package does not read, is passed over unread.
Result<TagSet> read_png(ByteSource& file, InflateBudget& budget, PngReadScope scope = PngReadScope::AllTags);
Result<TagSet> read_png(ByteSource& file, PngReadScope scope = PngReadScope::AllTags);

// The file rewritten, holding exactly one EXIF chunk (when it had EXIF or EXIF
// is written) and one XMP text chunk: the EXIF block and XMP packet the file
// held, wherever they lay, carried over with the new values, in the place of
// the first of them before the image data or else just before it. Every other
// chunk is kept with a correct CRC: the image data and every chunk the save
// does not read are copied from the file, so the rewrite holds only the
// file's metadata. A file without "IDAT" and "IEND" is refused.
Result<NewFile> rewrite_png(ByteSource& file, const TagUpdate& update);

// rewrite_png on a whole file in memory, joined into the new file's bytes.
Result<std::vector<std::uint8_t>> rewrite_png(std::span<const std::uint8_t> file, const TagUpdate& update);

}  // namespace ordavine
