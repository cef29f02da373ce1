#pragma once
// H.264 through libx264's own interface rather than libavcodec's wrapper, because only the
// former takes a hint per macroblock: a block marked unchanged since the frame before is coded
// as a skip without any analysis. Most of a typical frame of the show stands still, and a third
// of its frames repeat the one before outright.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace host {

struct H264Settings {
    int width = 0;
    int height = 0;
    // Three full planes of G, B and R coded without loss; otherwise Y', Cb, Cr in 4:2:0 at a
    // constant quality for any player.
    bool lossless = false;
    int rateNumerator = 0;  // frames per second, as a fraction
    int rateDenominator = 1;
    int aspectWidth = 1;  // the pixels' aspect
    int aspectHeight = 1;
    bool hdColours = false;  // BT.709 rather than BT.601 (4:2:0 only)
};

// One coded frame: NAL units each led by its 4-byte length, as MP4 and Matroska store them.
struct H264Packet {
    const uint8_t* data = nullptr;
    int size = 0;
    int64_t pts = 0;  // in frames
    int64_t dts = 0;
    bool keyframe = false;
};
using H264PacketSink = std::function<void(const H264Packet&)>;

class H264Encoder {
public:
    // Throws std::runtime_error when libx264 refuses the settings.
    explicit H264Encoder(const H264Settings& settings);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // The decoder configuration record (ISO/IEC 14496-15 "avcC") the container stores.
    const std::vector<uint8_t>& configuration() const { return configuration_; }
    // Frames the decoder holds back before showing one (reordering for B-frames).
    int reorderDelay() const { return reorderDelay_; }

    // Macroblocks across and down: the size of the `unchanged` map encode() takes.
    int macroblockColumns() const;
    int macroblockRows() const;

    // Codes frame `pts`. `planes` hold G, B, R (lossless) or Y', Cb, Cr; `unchanged`, one byte per
    // macroblock in raster order, is non-zero where the block's pixels equal those of the frame
    // given before, or empty. Packets finished meanwhile go to `sink`, in decoding order.
    void encode(const uint8_t* const planes[3], const int strides[3], const std::vector<uint8_t>& unchanged,
                int64_t pts, const H264PacketSink& sink);
    // Codes the frames still held and hands over their packets.
    void finish(const H264PacketSink& sink);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<uint8_t> configuration_;
    int reorderDelay_ = 0;
};

}  // namespace host
