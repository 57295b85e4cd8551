#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>  // needs size_t and FILE declared first

namespace lexin {

// Feeds libjpeg a JPEG from an open file, as jpeg_stdio_src does, but can
// leave out the AC scans of components whose inverse DCT at the chosen scale
// reads the DC coefficient only. In a progressive file those scans are most
// of the bytes, and libjpeg would decode every one of them for nothing.
// Everything else, damaged or not, passes as it stands: libjpeg stays the
// parser. Memory is the two buffers; each input byte is looked at once.
class ScanDroppingSource {
public:
    // As much as jpeg_stdio_src reads at once, and within the share of
    // working memory the decoder reserves for libjpeg's tables.
    static constexpr std::size_t default_buffer_bytes = 4096;

    explicit ScanDroppingSource(std::FILE* file, std::size_t buffer_bytes = default_buffer_bytes);
    ScanDroppingSource(const ScanDroppingSource&) = delete;
    ScanDroppingSource& operator=(const ScanDroppingSource&) = delete;

    // Makes `codec` read through this source, which must outlive that use.
    void attach(jpeg_decompress_struct& codec);

    // Once jpeg_calc_output_dimensions has set the scale: the AC scans that
    // follow are left out for every component scaled to one sample a block.
    // Block smoothing is then turned off, as libjpeg would take the AC left
    // out for AC not yet arrived and estimate it from the neighbouring
    // blocks, changing their DC too. A whole file is never smoothed, so its
    // pixels stay as they were; a file cut short loses that estimate. A
    // sequential file carries DC and AC together and passes whole, unread.
    void drop_unread_ac_scans(jpeg_decompress_struct& codec);

private:
    enum class Place {
        between_segments,  // before a marker's 0xFF
        marker_code,       // after an 0xFF outside scan data
        segment_length,    // the two bytes of a marker segment's length
        segment_body,
        scan_header,  // the start of a SOS segment, held until it is kept or dropped
        scan_data,
        scan_data_ff,  // after an 0xFF inside scan data
    };

    struct Manager {
        jpeg_source_mgr pub;
        ScanDroppingSource* self;
    };

    static void init_source(j_decompress_ptr codec);
    static boolean fill_input_buffer(j_decompress_ptr codec);
    static void skip_input_data(j_decompress_ptr codec, long count);
    static void term_source(j_decompress_ptr codec);
    static ScanDroppingSource& of(j_decompress_ptr codec);

    bool refill();
    void take(std::uint8_t byte);
    void take_scan_data();
    void after_marker_code(std::uint8_t code);
    void keep_scan();
    void drop_scan();
    bool pass_through();
    void flush_held();
    void emit(std::uint8_t byte);
    void emit_held();

    std::FILE* file_;
    Manager manager_{};
    std::vector<std::uint8_t> input_;
    std::size_t input_at_ = 0;
    std::size_t input_end_ = 0;
    std::vector<std::uint8_t> output_;
    std::size_t output_wanted_;  // a refill stops here; the rest of output_ is room for held bytes
    std::size_t output_end_ = 0;
    bool start_of_file_ = true;

    Place place_ = Place::between_segments;
    bool dropping_ = false;         // inside a scan that is left out
    bool passing_through_ = false;  // nothing to leave out: the bytes pass unread
    std::size_t remaining_ = 0;     // bytes of the segment body, or of its length field
    std::size_t segment_length_ = 0;
    Place after_segment_ = Place::between_segments;  // scan data follows a SOS segment
    std::array<std::uint8_t, 8> held_{};             // 0xFF 0xDA, length, component count, component, tables, Ss
    std::size_t held_count_ = 0;
    std::array<bool, 256> drop_component_{};  // by component identifier
};

}  // namespace lexin
