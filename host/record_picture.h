#pragma once
// Turns monitor frames into the video encoder's picture: the raster as it is, or scaled up with
// sharp pixels to a 4:3 picture of square pixels; stored as planes of G, B and R or as 4:2:0
// Y'CbCr. Only the rows whose source rows changed since the previous frame are worked out again:
// in most of the show a frame differs from the one before in a few rows. It also tells which
// 16 × 16 blocks of the picture cannot have changed, for the encoder to skip.
#include <cstdint>
#include <utility>
#include <vector>

#include "machine/monitor_frame.h"

namespace host {

struct PictureGeometry {
    int width = 0;   // the encoder's picture
    int height = 0;
    bool squarePixels = false;  // scaled to 4:3; otherwise the monitor's 5:6 dots, as in the raster
};

// The picture for a raster: as it is (`lines` = 0; 4:2:0 needs even sizes, the extra row or
// column is black), or `lines` tall and 4:3 wide (even sizes).
PictureGeometry pictureGeometry(int rasterWidth, int rasterHeight, int lines, bool yuv420);

enum class PictureFormat { Gbr, Yuv420Bt601, Yuv420Bt709 };

// The side of the encoder's blocks (H.264 macroblocks), in picture pixels.
constexpr int kPictureBlockPixels = 16;

class RecordPicture {
public:
    RecordPicture(int rasterWidth, int rasterHeight, PictureGeometry geometry, PictureFormat format);

    // Writes what changed since the last call into `planes` (G, B, R or Y', Cb, Cr), which must
    // hold the previous call's picture; the first call writes everything.
    void convert(const machine::MonitorFrame& frame, uint8_t* const planes[3], const int strides[3]);

    // After convert(): per block of kPictureBlockPixels square, in rows from the top left (the
    // picture's size rounded up), 1 where no pixel can differ from the previous call's picture.
    // All 0 after the first call.
    const std::vector<uint8_t>& unchangedBlocks() const { return unchangedBlocks_; }

private:
    // Where an output column or row takes its colour: `weight` 256ths from source `index`, the
    // rest from index + 1. A negative index is black (outside the raster).
    struct Tap {
        int index = -1;
        int weight = 256;
    };
    static std::vector<Tap> taps(int outputs, double sourceStart, double sourceLength, int sourceCount);

    // The source rows or columns that output pixels [from, to) read, as [first, last].
    static std::pair<int, int> sourceSpan(const std::vector<Tap>& taps, int from, int to, int sourceCount);

    void sourceRowsChanged(const machine::MonitorFrame& frame);
    void findUnchangedBlocks();
    bool outputRowChanged(int y) const;
    void scaleRow(const uint32_t* pixels, int y, uint32_t* out) const;
    void storeGbrRow(const uint32_t* row, int y, uint8_t* const planes[3], const int strides[3]) const;
    void storeYuvRows(const uint32_t* top, const uint32_t* bottom, int y, uint8_t* const planes[3],
                      const int strides[3]) const;

    int rasterWidth_;
    int rasterHeight_;
    PictureGeometry geometry_;
    PictureFormat format_;
    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    bool identityColumns_ = false;  // every column is one source column, in order from 0
    std::vector<uint32_t> previous_;  // the raster last converted
    std::vector<uint8_t> changed_;    // per raster row: differs from `previous_`
    // Per raster row and run of kPictureBlockPixels columns: differs from `previous_`.
    std::vector<uint8_t> changedRuns_;
    int runsPerRow_ = 0;
    // Per block row / column: the raster rows / column runs its pixels read, first and last.
    std::vector<std::pair<int, int>> blockRowSources_, blockColumnRuns_;
    std::vector<uint8_t> unchangedBlocks_;
    bool first_ = true;
    std::vector<uint32_t> rowA_, rowB_;
    // Y'CbCr coefficients in units of 2^-16, with the 219 / 224 steps of limited range folded in.
    int32_t yr_ = 0, yg_ = 0, yb_ = 0, ur_ = 0, ug_ = 0, ub_ = 0, vr_ = 0, vg_ = 0, vb_ = 0;
};

}  // namespace host
