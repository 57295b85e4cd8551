#include "ordavine/exif.hpp"
#include "png/png_chunks.hpp"
#include "png/png_container.hpp"
#include "png/png_text.hpp"

namespace ordavine {

namespace {

// The output and what has been written into it so far.
class PngRewrite {
 public:
  PngRewrite(const TagSet& merged, std::uint64_t size_hint) : merged_(merged) {
    out_.reserve(size_hint + 65536);
    out_.assign(kPngSignature.begin(), kPngSignature.end());
  }

  // Before the first "IDAT" (or "IEND"): the XMP chunk and a new EXIF chunk, where still due.
  Result<void> insert_due_chunks() {
    if (!xmp_written_) {
      if (auto written = write_xmp(); !written) return written;
    }
    if (!exif_written_ && !merged_.exif.empty()) {
      auto block = build_exif_ifd(merged_.exif, true);
      if (!block) return std::unexpected(block.error());
      write_png_chunk(out_, build_exif_chunk(*block));
      exif_written_ = true;
    }
    xmp_written_ = true;
    return {};
  }

  // An old "eXIf" with the merged entries laid over it, big-endian. Once one has
  // been written, later ones would hide it from a reader and are dropped.
  Result<void> replace_exif(const PngChunk& old) {
    if (exif_written_) return {};
    auto old_tags = parse_tiff_header(old.data);
    const bool readable = old_tags.has_value();
    if (merged_.exif.empty() && (!readable || old_tags->tags.empty())) return {};
    auto block = readable ? rewrite_exif_block(old.data, merged_.exif, true) : build_exif_ifd(merged_.exif, true);
    if (!block) return std::unexpected(block.error());
    write_png_chunk(out_, build_exif_chunk(*block));
    exif_written_ = true;
    return {};
  }

  // An old XMP or keyword "iTXt": the first becomes the new XMP chunk, later ones go.
  Result<void> replace_xmp() {
    if (xmp_written_) return {};
    return write_xmp();
  }

  bool xmp_written() const { return xmp_written_; }
  void copy(const PngChunk& chunk) { write_png_chunk(out_, chunk); }
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  Result<void> write_xmp() {
    auto chunk = build_xmp_itxt_chunk(merged_);
    if (!chunk) return std::unexpected(chunk.error());
    write_png_chunk(out_, *chunk);
    xmp_written_ = true;
    return {};
  }

  const TagSet& merged_;
  std::vector<std::uint8_t> out_;
  bool xmp_written_ = false;
  bool exif_written_ = false;
};

}  // namespace

Result<std::vector<std::uint8_t>> rewrite_png(ByteSource& file, const TagSet& merged) {
  if (auto signature = read_png_signature(file); !signature) return std::unexpected(signature.error());
  PngRewrite rewrite(merged, file.offset() + file.remaining());
  bool image_seen = false;
  for (;;) {
    auto next = read_png_chunk(file);
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    const PngChunk& chunk = **next;
    Result<void> step;
    if (chunk.is("IDAT") || chunk.is("IEND")) {
      if (!image_seen) step = rewrite.insert_due_chunks();
      image_seen = true;
      rewrite.copy(chunk);
      if (chunk.is("IEND")) break;  // whatever follows is not part of the picture
    } else if (chunk.is("eXIf")) {
      step = rewrite.replace_exif(chunk);
    } else if (chunk.is("tEXt") || chunk.is("zTXt") || chunk.is("iTXt")) {
      const auto keyword = text_chunk_keyword(chunk);
      if (chunk.is("iTXt") && keyword && is_replaced_itxt_keyword(*keyword)) {
        step = rewrite.replace_xmp();
      } else if (!(keyword && is_xmp_keyword(*keyword) && rewrite.xmp_written())) {
        rewrite.copy(chunk);  // an old packet in "tEXt" or "zTXt" after the new one would hide it
      }
    } else {
      rewrite.copy(chunk);
    }
    if (!step) return std::unexpected(step.error());
  }
  if (!image_seen) return std::unexpected(MetadataError::InvalidPng("No IDAT or IEND chunk"));
  return rewrite.take();
}

}  // namespace ordavine
