/*
 * Encodes noisy progressive JPEGs in memory, decodes them at 1/8 through lexin::ScanDroppingSource
 * and through libjpeg's own stdio source, and compares the results. The reference is the same
 * coefficients rewritten as a sequential file, which has no separate AC scans to leave out.
 * segments_of finds the offsets of markers and scans, from which one test builds the exact stream
 * the source must hand on and another cuts or patches a file. A source is attached once the codec
 * exists, and told to drop scans between jpeg_calc_output_dimensions and jpeg_start_decompress.
 */
#include "pictures/scan_dropping_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pictures/jpeg_decoder.hpp"
#include "pictures/jpeg_error_trap.hpp"

namespace {

struct ProgressiveKind {
    const char* name;
    int components;                      // 1 (grey) or 3 (YCbCr)
    int luma_h, luma_v;                  // sampling factors of the first component; the others are 1x1
    std::set<int> scaled_to_one_sample;  // identifiers of the components a 1/8 decode reads the DC of only
    // Counted in MCUs; 0 writes no restart markers.
    unsigned restart_interval = 0;
};

// A photo-like picture whose blocks all carry AC coefficients: gradients under noise.
std::vector<std::uint8_t> noisy_pixels(int width, int height, int channels) {
    // The fixed seed gives the same picture on each call, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-40, 40);
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * channels);
    // At x = 10, y = 5 the first channel is 10 * 1 + 5 * 3 = 25 before noise. Noise of -40 would
    // make that -15, which the clamp turns into 0 instead of letting it wrap to a bright 241.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(std::size_t(y) * width + x) * channels + c] =
                    static_cast<std::uint8_t>(std::clamp((x * (c + 1) + y * (3 - c)) % 256 + noise(random), 0, 255));
    return pixels;
}

// Owns the buffer that jpeg_mem_dest allocates with malloc when it is given a null pointer, hence
// std::free. Pointer and size are final only after jpeg_finish_compress, so text() must wait for
// that; it copies the bytes, and the string outlives the buffer. Copying the struct itself would
// free the buffer twice.
struct MemoryJpeg {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    ~MemoryJpeg() { std::free(bytes); }
    std::string text() const { return {reinterpret_cast<char*>(bytes), size}; }
};

// In jpeg_simple_progression's scans: DC first with successive approximation,
// then the AC bands of each component in scans of their own.
std::string progressive_jpeg(const ProgressiveKind& kind, int width = 203, int height = 141) {
    jpeg_compress_struct codec{};
    jpeg_error_mgr errors{};
    // Set before jpeg_create_compress, which keeps this pointer and reports its own errors through
    // it. The standard handler ends the process on a fatal error, so there is no failure path
    // here.
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    MemoryJpeg out;
    jpeg_mem_dest(&codec, &out.bytes, &out.size);
    codec.image_width = static_cast<JDIMENSION>(width);
    codec.image_height = static_cast<JDIMENSION>(height);
    codec.input_components = kind.components;
    codec.in_color_space = kind.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Needs in_color_space, and resets sampling factors and restart interval, so the kind's own
    // values can only be written after it.
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, 90, TRUE);
    codec.comp_info[0].h_samp_factor = kind.luma_h;
    codec.comp_info[0].v_samp_factor = kind.luma_v;
    codec.restart_interval = kind.restart_interval;
    jpeg_simple_progression(&codec);
    jpeg_start_compress(&codec, TRUE);
    const auto pixels = noisy_pixels(width, height, kind.components);
    while (codec.next_scanline < codec.image_height) {
        // libjpeg takes rows as pointers to non-const samples, but the compressor only reads them.
        auto* row = const_cast<JSAMPROW>(&pixels[std::size_t(codec.next_scanline) * width * kind.components]);
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    return out.text();
}

// The same coefficients as one sequential scan, copied without decoding.
std::string as_baseline(const std::string& progressive) {
    jpeg_decompress_struct reader{};
    jpeg_compress_struct writer{};
    jpeg_error_mgr errors{};
    reader.err = jpeg_std_error(&errors);
    writer.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&reader);
    jpeg_create_compress(&writer);
    jpeg_mem_src(&reader, reinterpret_cast<const unsigned char*>(progressive.data()), progressive.size());
    jpeg_read_header(&reader, TRUE);
    // The coefficient arrays belong to the reader's memory manager. The reader must therefore stay
    // alive until jpeg_finish_compress has written them out.
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&reader);
    MemoryJpeg out;
    jpeg_mem_dest(&writer, &out.bytes, &out.size);
    jpeg_copy_critical_parameters(&reader, &writer);
    // Comes after jpeg_copy_critical_parameters, which applies the compression defaults and would
    // reset it. The same defaults leave the writer without a scan script, which is what makes the
    // output sequential.
    writer.optimize_coding = TRUE;
    jpeg_write_coefficients(&writer, coefficients);
    jpeg_finish_compress(&writer);
    jpeg_finish_decompress(&reader);
    jpeg_destroy_compress(&writer);
    jpeg_destroy_decompress(&reader);
    return out.text();
}

// An empty error means success. A failed decode fills in the error alone, leaving a size of 0x0
// and no pixels.
struct Decoded {
    std::string error;
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

struct OpenBytes {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Decodes at 1/8 as the picture decoder does, through the scan-dropping
// source with the given buffer size, or through jpeg_stdio_src when none.
Decoded decode_eighth(const std::string& bytes, std::optional<std::size_t> buffer_bytes) {
    // fmemopen wants a writable buffer. The copy is declared before the file, so it is destroyed
    // only after the file is closed.
    std::string copy = bytes;
    std::unique_ptr<std::FILE, OpenBytes> file(fmemopen(copy.data(), copy.size(), "rb"));
    // Kept on the heap because a libjpeg error jumps back into this function with longjmp, after
    // which locals changed since setjmp have no reliable value. The pointer to this state is set
    // before setjmp and not changed afterwards, so everything behind it can still be reached.
    struct State {
        jpeg_decompress_struct codec{};
        lexin::JpegErrorTrap trap;
        std::optional<lexin::ScanDroppingSource> source;
        Decoded decoded;
    };
    auto state = std::make_unique<State>();
    jpeg_decompress_struct& codec = state->codec;
    codec.err = state->trap.install();
    // Returns 0 when first called and nonzero when the trap jumps back. It has to stand before the
    // first libjpeg call that can fail. The codec starts zeroed, so destroying it works even if
    // its creation was what failed.
    if (setjmp(state->trap.jump)) {
        jpeg_destroy_decompress(&codec);
        return {.error = state->trap.message};
    }
    jpeg_create_decompress(&codec);
    // Either source is attached after jpeg_create_decompress, which clears the struct and would
    // wipe an earlier one.
    if (buffer_bytes) {
        state->source.emplace(file.get(), *buffer_bytes);
        state->source->attach(codec);
    } else {
        jpeg_stdio_src(&codec, file.get());
    }
    jpeg_read_header(&codec, TRUE);
    codec.scale_num = 1;
    codec.scale_denom = 8;
    // Works out the output size, and the DCT size of each component, from the scale set just
    // above.
    jpeg_calc_output_dimensions(&codec);
    // Has to come before jpeg_start_decompress, which for a file of several scans reads all of
    // them into memory before it returns.
    if (state->source) state->source->drop_unread_ac_scans(codec);
    jpeg_start_decompress(&codec);
    Decoded& decoded = state->decoded;
    decoded.width = codec.output_width;
    decoded.height = codec.output_height;
    // A 203x141 colour picture comes out as 26x18, as libjpeg rounds up: 78 bytes a row and 1404
    // in all.
    const std::size_t stride = std::size_t(codec.output_width) * codec.output_components;
    decoded.pixels.resize(stride * codec.output_height);
    while (codec.output_scanline < codec.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the next pass points at the next row.
        JSAMPROW row = &decoded.pixels[stride * codec.output_scanline];
        jpeg_read_scanlines(&codec, &row, 1);
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    return std::move(state->decoded);
}

// What the picture decoder makes of the file for a picture of an eighth of its size.
std::vector<std::uint8_t> decoded_picture(std::string bytes) {
    std::unique_ptr<std::FILE, OpenBytes> file(fmemopen(bytes.data(), bytes.size(), "rb"));
    lexin::runtime::WorkingMemory memory;
    // Integer division rounds down, so 203x141 asks for 25x17, a little less than the 26x18
    // libjpeg gives at 1/8.
    auto eighth = [](lexin::PictureSize full) { return lexin::PictureSize{full.width / 8, full.height / 8}; };
    auto picture = lexin::decode_jpeg(file.get(), eighth, memory);
    EXPECT_TRUE(picture.has_value()) << (picture ? "" : picture.error());
    // The expectation above has already recorded a failure, so two empty results that compare
    // equal do not hide it.
    return picture ? picture->pixels : std::vector<std::uint8_t>{};
}

// Where a file's marker segments and scans lie, read the plain way.
struct Segment {
    std::size_t start;       // at the marker's 0xFF
    std::size_t header_end;  // past the marker segment
    std::size_t end;         // past the segment, and past a scan's data
    std::uint8_t code;
    int scan_component;  // of a one-component scan, else -1
    int spectral_start;  // Ss of a scan
};
// Suits only files straight from the encoder: it starts past the two SOI bytes, takes each segment
// to have a length field and expects no fill bytes between segments. It stops at EOI, which gets
// no entry of its own.
std::vector<Segment> segments_of(const std::string& jpeg) {
    auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(jpeg[at]); };
    std::vector<Segment> segments;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF && byte(at + 1) != JPEG_EOI) {
        // The big-endian length counts its own two bytes but not the marker. For FF DA 00 08 at
        // offset 100 the header ends at 100 + 2 + 8 = 110.
        const std::size_t header_end = at + 2 + (std::size_t(byte(at + 2)) << 8 | byte(at + 3));
        Segment segment{at, header_end, header_end, byte(at + 1), -1, 0};
        if (segment.code == 0xDA) {
            if (byte(at + 4) == 1) segment.scan_component = byte(at + 5);
            // A scan header ends with Ss, Se and the approximation byte, so Ss lies three bytes
            // before its end however many components are listed. In the example above that is
            // offset 107.
            segment.spectral_start = byte(segment.end - 3);
            // Within scan data 0xFF 0x00 stands for a plain 0xFF byte, and 0xD0 to 0xD7 are
            // restart markers, which belong to the scan. An 0xFF followed by another value ends
            // it.
            while (segment.end + 1 < jpeg.size() && !(byte(segment.end) == 0xFF && byte(segment.end + 1) != 0 &&
                                                      (byte(segment.end + 1) < 0xD0 || byte(segment.end + 1) > 0xD7)))
                ++segment.end;
        }
        segments.push_back(segment);
        at = segment.end;
    }
    return segments;
}

// The first scan of the AC coefficients of the first component, which a 1/8
// decode of every kind here never reads.
const Segment& luma_ac_scan(const std::vector<Segment>& segments) {
    // The returned reference points into the caller's vector, which must outlive it. Component 1
    // is the identifier libjpeg gives the first component of grey and YCbCr files.
    for (const Segment& segment : segments)
        if (segment.code == 0xDA && segment.scan_component == 1 && segment.spectral_start > 0) return segment;
    throw std::logic_error("no AC scan of the first component");
}

// libjpeg-turbo enlarges the chroma of a 4:2:0 picture by a 2x2 inverse DCT,
// which reads AC coefficients, rather than by upsampling.
const ProgressiveKind kinds[] = {
    {"4:4:4", 3, 1, 1, {1, 2, 3}},
    {"4:2:2", 3, 2, 1, {1, 2, 3}},
    {"4:2:0", 3, 2, 2, {1}},
    {"grey", 1, 1, 1, {1}},
    {"4:2:0 with restart markers", 3, 2, 2, {1}, 3},
    {"4:2:2 with restart markers", 3, 2, 1, {1, 2, 3}, 1},
};
// Down to one byte, so every marker and every 0xFF 0x00 is cut across refills somewhere.
const std::size_t buffer_sizes[] = {1, 2, 7, 64, lexin::ScanDroppingSource::default_buffer_bytes};

// First settles that the sequential and the progressive file give equal pixels without the source,
// so that a later difference can only come from the source. The sequential file is then sent
// through it too: its one scan starts at DC and must pass untouched.
TEST(ScanDroppingSource, EighthScaleEqualsTheBaselineFileOfTheSameCoefficients) {
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string progressive = progressive_jpeg(kind);
        const Decoded baseline = decode_eighth(as_baseline(progressive), std::nullopt);
        ASSERT_EQ(baseline.error, "");
        // 203 / 8 rounded up; shows that the 1/8 scale took effect.
        ASSERT_EQ(baseline.width, 26u);
        EXPECT_EQ(baseline.pixels, decode_eighth(progressive, std::nullopt).pixels);
        for (const std::size_t buffer : buffer_sizes) {
            SCOPED_TRACE(buffer);
            const Decoded filtered = decode_eighth(progressive, buffer);
            EXPECT_EQ(filtered.error, "");
            EXPECT_EQ(filtered.pixels, baseline.pixels);
            EXPECT_EQ(decode_eighth(as_baseline(progressive), buffer).pixels, baseline.pixels);
        }
        EXPECT_EQ(decoded_picture(progressive), decoded_picture(as_baseline(progressive)));
    }
}

// Compares bytes rather than pixels, so a scan that was needlessly kept, which would not change
// the picture, is noticed as well.
TEST(ScanDroppingSource, HandsOnTheFileWithoutTheAcScansOfComponentsScaledToOneSample) {
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string progressive = progressive_jpeg(kind);
        // With one byte a refill, libjpeg has read the first scan's header and no more.
        std::string copy = progressive;
        std::unique_ptr<std::FILE, OpenBytes> file(fmemopen(copy.data(), copy.size(), "rb"));
        lexin::ScanDroppingSource source(file.get(), 1);
        jpeg_decompress_struct codec{};
        jpeg_error_mgr errors{};
        codec.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&codec);
        source.attach(codec);
        jpeg_read_header(&codec, TRUE);
        codec.scale_denom = 8;
        jpeg_calc_output_dimensions(&codec);
        source.drop_unread_ac_scans(codec);

        const auto segments = segments_of(progressive);
        auto scan = std::find_if(segments.begin(), segments.end(), [](const Segment& s) { return s.code == 0xDA; });
        ASSERT_NE(scan, segments.end());
        // jpeg_read_header has consumed everything up to the end of the first scan's header, so
        // the expected stream starts with that scan's data.
        std::string expected = progressive.substr(scan->header_end, scan->end - scan->header_end);
        while (++scan != segments.end()) {
            // Only scans are left out; the Huffman tables before them stay. Scans of several
            // components carry -1, which is in no set, and DC scans have a spectral start of 0.
            // For 4:2:0 the chroma AC scans stay too.
            const bool left_out = scan->code == 0xDA && scan->spectral_start > 0 &&
                                  kind.scaled_to_one_sample.contains(scan->scan_component);
            if (!left_out) expected += progressive.substr(scan->start, scan->end - scan->start);
        }
        expected += progressive.substr(segments.back().end);
        // Bytes that libjpeg has been given but not yet read come first, since a refill replaces
        // them.
        std::string handed_on(reinterpret_cast<const char*>(codec.src->next_input_byte), codec.src->bytes_in_buffer);
        // Calls the source as libjpeg would, taking each refill whole. The bound on the length
        // ends the loop whatever the source does at the end of the file.
        while (handed_on.size() < expected.size() && codec.src->fill_input_buffer(&codec))
            handed_on.append(reinterpret_cast<const char*>(codec.src->next_input_byte), codec.src->bytes_in_buffer);
        jpeg_destroy_decompress(&codec);
        EXPECT_EQ(handed_on, expected);
    }
}

// The file has restart markers, which guarantees 0xFF bytes inside scan data to cut at. Each
// damaged file must give the same error text and size with the source as without it; pixels are
// compared only where the case says so.
TEST(ScanDroppingSource, DamagedFilesEndAsWithoutIt) {
    const std::string clean = progressive_jpeg(kinds[4]);
    const auto segments = segments_of(clean);
    const Segment& dropped = luma_ac_scan(segments);
    const Segment* kept = nullptr;
    for (const Segment& segment : segments)
        if (segment.code == 0xDA && !kept) kept = &segment;
    // The segments lie in file order in one vector, so the element before the dropped scan is the
    // segment just ahead of it.
    const Segment& before_dropped = *(&dropped - 1);
    ASSERT_EQ(before_dropped.code, 0xC4);  // the Huffman tables of that scan

    auto cut = [&](std::size_t at) { return clean.substr(0, at); };
    // A one-component scan header takes 10 bytes with its marker, so the search starts at the
    // first byte of scan data.
    const std::size_t ff_in_scan_data = clean.find('\xFF', dropped.start + 10);
    ASSERT_LT(ff_in_scan_data, dropped.end);
    auto inserted = [&](std::size_t at, const std::string& bytes) {
        std::string changed = clean;
        return changed.insert(at, bytes);
    };
    // Overwrites in place, so the length of the file and all later offsets stay as they were.
    auto patched = [&](std::size_t at, const std::string& bytes) {
        std::string changed = clean;
        return changed.replace(at, bytes.size(), bytes);
    };
    const std::string marker_bytes_in_comment =
        std::string("\xFF\xFE\x00\x0E\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x00", 14);
    struct Case {
        const char* name;
        std::string bytes;
        bool same_pixels;  // a sound file, or one cut where both keep the same coefficients
    };
    // Offsets count from a marker's 0xFF: cutting a scan at 6 leaves 6 of its 10 header bytes.
    // Patches holding a zero byte pass their length explicitly, as "\x00\x01" alone would make an
    // empty string and change nothing. A length of 1 is smaller than the length field itself.
    const Case cases[] = {
        {"cut inside a scan left out", cut((dropped.start + dropped.end) / 2), false},
        {"cut inside a scan kept", cut((kept->start + kept->end) / 2), false},
        {"cut inside a marker segment", cut(before_dropped.start + 7), false},
        {"cut inside the header of a scan left out", cut(dropped.start + 6), false},
        {"cut after a marker's 0xFF", cut(dropped.start + 1), false},
        {"cut after an 0xFF in scan data", cut(ff_in_scan_data + 1), false},
        {"fill bytes before a scan left out", inserted(dropped.start, "\xFF\xFF\xFF"), true},
        {"fill bytes before a scan kept", inserted(kept->start, "\xFF\xFF"), true},
        {"marker bytes inside a comment between scans", inserted(dropped.start, marker_bytes_in_comment), true},
        {"bogus length of a scan left out", patched(dropped.start + 2, std::string("\xFF\xFF", 2)), false},
        {"bogus length of a segment before it", patched(before_dropped.start + 2, std::string("\x00\x01", 2)), false},
        {"huge length of a segment before it", patched(before_dropped.start + 2, std::string("\xFF\xF0", 2)), false},
        {"nothing at all", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded plain = decode_eighth(c.bytes, std::nullopt);
        for (const std::size_t buffer : buffer_sizes) {
            SCOPED_TRACE(buffer);
            const Decoded filtered = decode_eighth(c.bytes, buffer);
            EXPECT_EQ(filtered.error, plain.error);
            EXPECT_EQ(filtered.width, plain.width);
            EXPECT_EQ(filtered.height, plain.height);
            if (c.same_pixels) {
                EXPECT_EQ(filtered.pixels, plain.pixels);
            }
        }
    }
}

}  // namespace
