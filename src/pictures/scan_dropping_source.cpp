#include "pictures/scan_dropping_source.hpp"

#include <algorithm>
#include <cstring>

#include <jerror.h>

namespace lexin {

namespace {

constexpr std::uint8_t marker_prefix = 0xFF;
constexpr std::uint8_t start_of_scan = 0xDA;
// A SOS segment for one component: length, count, component, tables, Ss, Se, Ah/Al.
constexpr std::size_t one_component_scan_length = 8;

bool is_restart(std::uint8_t code) { return code >= 0xD0 && code <= 0xD7; }

// Markers that stand alone, without a length and body: SOI, EOI, RSTn and TEM.
bool stands_alone(std::uint8_t code) { return code == 0xD8 || code == JPEG_EOI || is_restart(code) || code == 0x01; }

}  // namespace

ScanDroppingSource::ScanDroppingSource(std::FILE* file, std::size_t buffer_bytes)
    : file_(file),
      input_(std::max<std::size_t>(buffer_bytes, 1)),
      output_(input_.size() + held_.size() + 1),
      output_wanted_(input_.size()) {}

void ScanDroppingSource::attach(jpeg_decompress_struct& codec) {
    manager_.self = this;
    manager_.pub.init_source = &init_source;
    manager_.pub.fill_input_buffer = &fill_input_buffer;
    manager_.pub.skip_input_data = &skip_input_data;
    manager_.pub.resync_to_restart = &jpeg_resync_to_restart;
    manager_.pub.term_source = &term_source;
    manager_.pub.bytes_in_buffer = 0;
    manager_.pub.next_input_byte = nullptr;
    codec.src = &manager_.pub;
}

void ScanDroppingSource::drop_unread_ac_scans(jpeg_decompress_struct& codec) {
    bool dropping_any = false;
    if (codec.progressive_mode) {
        // Two components may claim one identifier in a damaged file; its
        // scans are left out only when no component of that identifier needs them.
        std::array<bool, 256> needed{};
        for (int c = 0; c < codec.num_components; ++c) {
            const jpeg_component_info& component = codec.comp_info[c];
            const auto id = static_cast<std::uint8_t>(component.component_id);
            if (component.DCT_scaled_size == 1)
                drop_component_[id] = true;
            else
                needed[id] = true;
        }
        for (std::size_t id = 0; id < needed.size(); ++id) {
            drop_component_[id] = drop_component_[id] && !needed[id];
            dropping_any = dropping_any || drop_component_[id];
        }
    }
    if (dropping_any)
        codec.do_block_smoothing = FALSE;
    else
        passing_through_ = true;
}

ScanDroppingSource& ScanDroppingSource::of(j_decompress_ptr codec) {
    return *reinterpret_cast<Manager*>(codec->src)->self;
}

void ScanDroppingSource::init_source(j_decompress_ptr) {}

void ScanDroppingSource::term_source(j_decompress_ptr) {}

boolean ScanDroppingSource::fill_input_buffer(j_decompress_ptr codec) {
    ScanDroppingSource& self = of(codec);
    if (!self.refill()) {
        // As jpeg_stdio_src: an empty file is an error, a cut one is read to
        // the end and closed with an EOI marker for libjpeg's partial result.
        if (self.start_of_file_) ERREXIT(codec, JERR_INPUT_EMPTY);
        WARNMS(codec, JWRN_JPEG_EOF);
        self.output_[0] = marker_prefix;
        self.output_[1] = JPEG_EOI;
        self.output_end_ = 2;
    }
    self.manager_.pub.next_input_byte = self.output_.data();
    self.manager_.pub.bytes_in_buffer = self.output_end_;
    self.start_of_file_ = false;
    return TRUE;
}

void ScanDroppingSource::skip_input_data(j_decompress_ptr codec, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& pub = *codec->src;
    while (static_cast<std::size_t>(count) > pub.bytes_in_buffer) {
        count -= static_cast<long>(pub.bytes_in_buffer);
        fill_input_buffer(codec);
    }
    pub.next_input_byte += count;
    pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Passes input on until something is ready for libjpeg; false at the end of
// the file with nothing left to give.
bool ScanDroppingSource::refill() {
    output_end_ = 0;
    if (passing_through_) return pass_through();
    while (output_end_ < output_wanted_) {
        if (input_at_ == input_end_) {
            if (output_end_ > 0) break;
            input_at_ = 0;
            input_end_ = std::fread(input_.data(), 1, input_.size(), file_);
            if (input_end_ == 0) {
                flush_held();
                break;
            }
        }
        if (place_ == Place::scan_data)
            take_scan_data();
        else
            take(input_[input_at_++]);
    }
    return output_end_ > 0;
}

// Scan data is most of a file: its bytes up to the next 0xFF go at once.
void ScanDroppingSource::take_scan_data() {
    const std::uint8_t* from = input_.data() + input_at_;
    std::size_t length = input_end_ - input_at_;
    if (!dropping_) length = std::min(length, output_wanted_ - output_end_);
    const auto* prefix = static_cast<const std::uint8_t*>(std::memchr(from, marker_prefix, length));
    const std::size_t run = prefix ? static_cast<std::size_t>(prefix - from) : length;
    if (run == 0) {
        take(input_[input_at_++]);
        return;
    }
    if (!dropping_) {
        std::memcpy(output_.data() + output_end_, from, run);
        output_end_ += run;
    }
    input_at_ += run;
}

void ScanDroppingSource::take(std::uint8_t byte) {
    switch (place_) {
        case Place::between_segments:
            if (byte == marker_prefix)
                place_ = Place::marker_code;
            else
                emit(byte);
            return;
        case Place::marker_code:
            // 0xFF before a marker code is fill; it passes as it came.
            if (byte == marker_prefix)
                emit(marker_prefix);
            else
                after_marker_code(byte);
            return;
        case Place::segment_length:
            emit(byte);
            segment_length_ = segment_length_ << 8 | byte;
            if (--remaining_ > 0) return;
            remaining_ = segment_length_ > 2 ? segment_length_ - 2 : 0;
            place_ = remaining_ > 0 ? Place::segment_body : after_segment_;
            return;
        case Place::segment_body:
            emit(byte);
            if (--remaining_ == 0) place_ = after_segment_;
            return;
        case Place::scan_header:
            held_[held_count_++] = byte;
            if (held_count_ == 5) {
                const std::size_t length = std::size_t{held_[2]} << 8 | held_[3];
                if (length != one_component_scan_length || held_[4] != 1) keep_scan();
            } else if (held_count_ == held_.size()) {
                const std::uint8_t component = held_[5];
                const std::uint8_t spectral_start = held_[7];
                if (drop_component_[component] && spectral_start > 0)
                    drop_scan();
                else
                    keep_scan();
            }
            return;
        case Place::scan_data:
            if (byte == marker_prefix)
                place_ = Place::scan_data_ff;
            else
                emit(byte);
            return;
        case Place::scan_data_ff:
            if (byte == 0x00 || is_restart(byte)) {
                // A stuffed zero or a restart marker: still the scan's data.
                emit(marker_prefix);
                emit(byte);
                place_ = Place::scan_data;
            } else if (byte == marker_prefix) {
                emit(marker_prefix);
            } else {
                dropping_ = false;
                after_marker_code(byte);
            }
            return;
    }
}

void ScanDroppingSource::after_marker_code(std::uint8_t code) {
    if (code == start_of_scan) {
        held_[0] = marker_prefix;
        held_[1] = code;
        held_count_ = 2;
        place_ = Place::scan_header;
        return;
    }
    emit(marker_prefix);
    emit(code);
    // 0xFF 0x00 outside a scan is no marker; libjpeg passes over it.
    if (stands_alone(code) || code == 0x00) {
        place_ = Place::between_segments;
        return;
    }
    place_ = Place::segment_length;
    after_segment_ = Place::between_segments;
    segment_length_ = 0;
    remaining_ = 2;
}

void ScanDroppingSource::keep_scan() {
    emit_held();
    const std::size_t length = std::size_t{held_[2]} << 8 | held_[3];
    const std::size_t read = held_count_ - 2;
    remaining_ = length > read ? length - read : 0;
    held_count_ = 0;
    after_segment_ = Place::scan_data;
    place_ = remaining_ > 0 ? Place::segment_body : Place::scan_data;
}

void ScanDroppingSource::drop_scan() {
    dropping_ = true;
    remaining_ = one_component_scan_length - (held_count_ - 2);
    held_count_ = 0;
    after_segment_ = Place::scan_data;
    place_ = Place::segment_body;
}

// With nothing to leave out, the rest of the file is passed on as it comes,
// after what was held back when that became known.
bool ScanDroppingSource::pass_through() {
    flush_held();
    const std::size_t buffered = std::min(input_end_ - input_at_, output_wanted_ - output_end_);
    std::memcpy(output_.data() + output_end_, input_.data() + input_at_, buffered);
    input_at_ += buffered;
    output_end_ += buffered;
    if (output_end_ == 0) output_end_ = std::fread(output_.data(), 1, output_wanted_, file_);
    return output_end_ > 0;
}

// What is held back waiting for the next byte passes on when no byte comes.
void ScanDroppingSource::flush_held() {
    if (place_ == Place::marker_code || place_ == Place::scan_data_ff) emit(marker_prefix);
    if (place_ == Place::scan_header) emit_held();
    held_count_ = 0;
    place_ = Place::between_segments;
}

void ScanDroppingSource::emit(std::uint8_t byte) {
    if (!dropping_) output_[output_end_++] = byte;
}

void ScanDroppingSource::emit_held() {
    for (std::size_t i = 0; i < held_count_; ++i) emit(held_[i]);
}

}  // namespace lexin
