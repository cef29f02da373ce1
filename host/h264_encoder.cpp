#include "host/h264_encoder.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

extern "C" {
#include <x264.h>
}

namespace host {

namespace {

// NAL unit types (ITU-T H.264 table 7-1).
constexpr int kNalSei = 6;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;
constexpr int kNalLengthBytes = 4;  // the length before each NAL unit when b_annexb is off

// Constant quality of the 4:2:0 files: well clear of visible loss on this picture.
constexpr float kLossyQuality = 18;

// ITU-T H.273 code points for the 4:2:0 files' colours.
constexpr int kColoursBt709 = 1;
constexpr int kColoursSmpte170m = 6;
constexpr int kMatrixGbr = 0;

// The 4:4:4 profile's configuration record ends with the chroma format and bit depths.
constexpr uint8_t kProfileHigh444 = 244;
constexpr int kChromaFormat444 = 3;

}  // namespace

struct H264Encoder::Impl {
    x264_t* encoder = nullptr;
    int csp = 0;
    int macroblockColumns = 0;
    int macroblockRows = 0;
    std::vector<uint8_t> sei;  // x264's note of its settings, put before the first frame
    std::vector<uint8_t> firstPacket;

    void handOver(int bytes, const x264_nal_t* nals, const x264_picture_t& out, const H264PacketSink& sink) {
        if (bytes < 0) throw std::runtime_error("video encoding failed (libx264)");
        if (bytes == 0) return;
        H264Packet packet{nals[0].p_payload, bytes, out.i_pts, out.i_dts, out.b_keyframe != 0};
        if (!sei.empty()) {
            firstPacket = std::move(sei);
            sei.clear();
            firstPacket.insert(firstPacket.end(), packet.data, packet.data + bytes);
            packet.data = firstPacket.data();
            packet.size = static_cast<int>(firstPacket.size());
        }
        sink(packet);
    }
};

H264Encoder::H264Encoder(const H264Settings& settings) : impl_(std::make_unique<Impl>()) {
    x264_param_t p;
    // ultrafast: lossless frames are big, and every bit of analysis costs on each of their blocks;
    // superfast: measured on the show's frames as the best speed for the quality.
    if (x264_param_default_preset(&p, settings.lossless ? "ultrafast" : "superfast", nullptr) < 0)
        throw std::runtime_error("libx264 lacks its presets");
    p.i_log_level = X264_LOG_ERROR;
    p.i_width = settings.width;
    p.i_height = settings.height;
    p.i_fps_num = static_cast<uint32_t>(settings.rateNumerator);
    p.i_fps_den = static_cast<uint32_t>(settings.rateDenominator);
    p.i_timebase_num = p.i_fps_den;  // time stamps count frames
    p.i_timebase_den = p.i_fps_num;
    p.vui.i_sar_width = settings.aspectWidth;
    p.vui.i_sar_height = settings.aspectHeight;
    p.b_annexb = 0;
    p.b_repeat_headers = 0;
    p.analyse.b_mb_info = 1;
    const char* profile = nullptr;
    if (settings.lossless) {
        impl_->csp = X264_CSP_I444;
        p.rc.i_rc_method = X264_RC_CQP;
        p.rc.i_qp_constant = 0;
        p.vui.i_colmatrix = kMatrixGbr;
        p.vui.b_fullrange = 1;
        profile = "high444";
    } else {
        impl_->csp = X264_CSP_I420;
        p.rc.i_rc_method = X264_RC_CRF;
        p.rc.f_rf_constant = kLossyQuality;
        const int colours = settings.hdColours ? kColoursBt709 : kColoursSmpte170m;
        p.vui.i_colorprim = p.vui.i_transfer = p.vui.i_colmatrix = colours;
        p.vui.b_fullrange = 0;
        profile = "high";
    }
    p.i_csp = impl_->csp;
    if (x264_param_apply_profile(&p, profile) < 0) throw std::runtime_error("libx264 refuses the H.264 profile");
    impl_->encoder = x264_encoder_open(&p);
    if (!impl_->encoder) throw std::runtime_error("libx264 refuses the video settings");
    x264_encoder_parameters(impl_->encoder, &p);
    reorderDelay_ = p.i_bframe ? (p.i_bframe_pyramid ? 2 : 1) : 0;
    impl_->macroblockColumns = (settings.width + 15) / 16;
    impl_->macroblockRows = (settings.height + 15) / 16;

    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(impl_->encoder, &nals, &count) < 0) throw std::runtime_error("libx264 gave no headers");
    const x264_nal_t *sps = nullptr, *pps = nullptr;
    for (int i = 0; i < count; ++i) {
        if (nals[i].i_type == kNalSps) sps = &nals[i];
        if (nals[i].i_type == kNalPps) pps = &nals[i];
        if (nals[i].i_type == kNalSei) impl_->sei.assign(nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    }
    if (!sps || !pps) throw std::runtime_error("libx264 gave no headers");
    const uint8_t* spsBytes = sps->p_payload + kNalLengthBytes;
    const int spsSize = sps->i_payload - kNalLengthBytes;
    const uint8_t* ppsBytes = pps->p_payload + kNalLengthBytes;
    const int ppsSize = pps->i_payload - kNalLengthBytes;
    // Version 1; profile, its constraints and the level as in the sequence set; 4-byte lengths;
    // one sequence set and one picture set.
    auto& c = configuration_;
    c = {1, spsBytes[1], spsBytes[2], spsBytes[3], 0xFC | (kNalLengthBytes - 1), 0xE0 | 1};
    c.push_back(static_cast<uint8_t>(spsSize >> 8));
    c.push_back(static_cast<uint8_t>(spsSize));
    c.insert(c.end(), spsBytes, spsBytes + spsSize);
    c.push_back(1);
    c.push_back(static_cast<uint8_t>(ppsSize >> 8));
    c.push_back(static_cast<uint8_t>(ppsSize));
    c.insert(c.end(), ppsBytes, ppsBytes + ppsSize);
    if (spsBytes[1] == kProfileHigh444) {
        // Chroma format, 8-bit luma and chroma, no sequence set extensions.
        c.insert(c.end(), {0xFC | kChromaFormat444, 0xF8, 0xF8, 0});
    }
}

H264Encoder::~H264Encoder() {
    if (impl_->encoder) x264_encoder_close(impl_->encoder);
}

int H264Encoder::macroblockColumns() const { return impl_->macroblockColumns; }
int H264Encoder::macroblockRows() const { return impl_->macroblockRows; }

void H264Encoder::encode(const uint8_t* const planes[3], const int strides[3], const std::vector<uint8_t>& unchanged,
                         int64_t pts, const H264PacketSink& sink) {
    x264_picture_t in, out;
    x264_picture_init(&in);
    in.img.i_csp = impl_->csp;
    in.img.i_plane = 3;
    for (int i = 0; i < 3; ++i) {
        in.img.plane[i] = const_cast<uint8_t*>(planes[i]);
        in.img.i_stride[i] = strides[i];
    }
    in.i_pts = pts;
    if (!unchanged.empty()) {
        // libx264 reads the map while its threads code the frame, and frees it after.
        const size_t blocks = static_cast<size_t>(impl_->macroblockColumns) * impl_->macroblockRows;
        if (unchanged.size() != blocks) throw std::invalid_argument("the unchanged-block map has the wrong size");
        auto* info = static_cast<uint8_t*>(std::malloc(blocks));
        if (!info) throw std::bad_alloc();
        for (size_t i = 0; i < blocks; ++i) info[i] = unchanged[i] ? X264_MBINFO_CONSTANT : 0;
        in.prop.mb_info = info;
        in.prop.mb_info_free = std::free;
    }
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int bytes = x264_encoder_encode(impl_->encoder, &nals, &count, &in, &out);
    impl_->handOver(bytes, nals, out, sink);
}

void H264Encoder::finish(const H264PacketSink& sink) {
    while (x264_encoder_delayed_frames(impl_->encoder) > 0) {
        x264_picture_t out;
        x264_nal_t* nals = nullptr;
        int count = 0;
        const int bytes = x264_encoder_encode(impl_->encoder, &nals, &count, nullptr, &out);
        impl_->handOver(bytes, nals, out, sink);
    }
}

}  // namespace host
