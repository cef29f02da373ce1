/*
 * Converts monitor frames, whose words hold red in bits 16 to 23, green in 8 to 15 and blue in 0
 * to 7, into the encoder's three planes, redoing only what changed. The constructor precomputes
 * taps, which give each output row and column a source index and a weight in 256ths. It also
 * records the raster rows and 16-column runs that each 16 × 16 output block reads and, for Y'CbCr,
 * fixed-point coefficients. convert compares the frame with the kept previous raster by row and by
 * column run, and rescales and stores only the output rows whose sources changed. It then marks
 * blocks none of whose sources changed. The caller's planes must keep the previous picture between
 * calls because unchanged rows are not rewritten.
 */
#include "host/record_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "host/monitor.h"

namespace host {

namespace {

// 256 means the whole colour comes from one source pixel.
constexpr int kWeightOne = 256;

// The colour conversion built twice on x86-64 and picked at load time: with AVX2's 8-wide 32-bit
// multiplies it takes half the time (plain x86-64 has no packed 32-bit multiply at all).
#if defined(__x86_64__) && defined(__GNUC__)
#define WITH_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define WITH_AVX2_CLONE
#endif

// Y'CbCr in limited range: Y' takes 219 steps from 16, Cb and Cr 224 steps around 128.
constexpr int kYuvShift = 16;
constexpr int kLumaBlack = 16;
constexpr int kChromaZero = 128;

// The colour `weight` 256ths of a and the rest of b, channel by channel, rounded.
uint32_t blend(uint32_t a, uint32_t b, int weight) {
    // A full weight returns a as it is, which is the common case wherever a tap reads a single
    // source pixel.
    if (weight == kWeightOne) return a;
    const auto w = static_cast<uint32_t>(weight), rest = static_cast<uint32_t>(kWeightOne - weight);
    // Red and blue are weighted together in one word: an 8-bit channel times a weight below 256
    // plus the other's share stays below 2^16, so neither spills into the other. The added 0x80
    // per channel rounds. With red 255 against 0 at weight 128: (32640 + 128) >> 8 = 128.
    const uint32_t redBlue = (((a & 0xFF00FFu) * w + (b & 0xFF00FFu) * rest + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t green = ((((a >> 8) & 0xFFu) * w + ((b >> 8) & 0xFFu) * rest + 0x80u) >> 8) << 8;
    return redBlue | green;
}

}  // namespace

PictureGeometry pictureGeometry(int rasterWidth, int rasterHeight, int lines, bool yuv420) {
    if (lines == 0) {
        if (!yuv420) return {rasterWidth, rasterHeight, false};
        return {(rasterWidth + 1) & ~1, (rasterHeight + 1) & ~1, false};
    }
    const int height = (lines + 1) & ~1;
    const int width = 2 * static_cast<int>(std::lround(height * 2.0 / 3.0));  // 4:3, to the nearest even
    return {width, height, true};
}

RecordPicture::RecordPicture(int rasterWidth, int rasterHeight, PictureGeometry geometry, PictureFormat format)
    : rasterWidth_(rasterWidth), rasterHeight_(rasterHeight), geometry_(geometry), format_(format),
      changed_(static_cast<size_t>(rasterHeight), 1),
      runsPerRow_((rasterWidth + kPictureBlockPixels - 1) / kPictureBlockPixels),
      rowA_(static_cast<size_t>(geometry.width)), rowB_(static_cast<size_t>(geometry.width)) {
    // With step 1 each output pixel maps to the same raster pixel. An extra even-making row or
    // column gets index equal to the raster size, which taps turns to black.
    if (!geometry.squarePixels) {
        columns_ = taps(geometry.width, 0, geometry.width, rasterWidth);
        rows_ = taps(geometry.height, 0, geometry.height, rasterHeight);
    } else {
        // All the raster's lines, and as many columns about its middle as make 4:3 with the
        // monitor's 5:6 dots: the active area, its border and a little of the black beyond.
        const double columns = rasterHeight * 4.0 / 3.0 * kDotAspectHeight / kDotAspectWidth;
        // The start offset is negative when the 4:3 span is wider than the raster, and those
        // outside columns become black taps.
        columns_ = taps(geometry.width, (rasterWidth - columns) / 2, columns, rasterWidth);
        rows_ = taps(geometry.height, 0, rasterHeight, rasterHeight);
    }
    // One flag per raster row and run of 16 columns. A raster 100 wide has 7 runs, the last
    // covering 4 columns.
    changedRuns_.assign(static_cast<size_t>(rasterHeight) * runsPerRow_, 1);
    for (int y = 0; y < geometry.height; y += kPictureBlockPixels)
        blockRowSources_.push_back(sourceSpan(rows_, y, std::min(y + kPictureBlockPixels, geometry.height), rasterHeight));
    for (int x = 0; x < geometry.width; x += kPictureBlockPixels) {
        const auto [first, last] =
            sourceSpan(columns_, x, std::min(x + kPictureBlockPixels, geometry.width), rasterWidth);
        // Raster columns become run numbers by dividing by 16. An all-black column of blocks has
        // the empty span (0, -1), which findUnchangedBlocks never loops over, so it always counts
        // as unchanged.
        blockColumnRuns_.emplace_back(first / kPictureBlockPixels, last < first ? -1 : last / kPictureBlockPixels);
    }
    unchangedBlocks_.assign(blockRowSources_.size() * blockColumnRuns_.size(), 0);

    // This lets scaleRow copy rows whole. The width limit keeps that copy inside a raster row, and
    // the loop stops at the first tap that is not column x at full weight.
    identityColumns_ = geometry.width <= rasterWidth;
    for (int x = 0; x < geometry.width && identityColumns_; ++x)
        identityColumns_ = columns_[static_cast<size_t>(x)].index == x && columns_[static_cast<size_t>(x)].weight == kWeightOne;

    if (format == PictureFormat::Gbr) return;
    const bool hd = format == PictureFormat::Yuv420Bt709;
    // Luma weights of the HD or standard-definition matrix; kg makes the three add up to one.
    const double kr = hd ? 0.2126 : 0.299, kb = hd ? 0.0722 : 0.114, kg = 1 - kr - kb;
    // Limited-range step fractions in units of 2^-16; the luma factor is 219/255 · 65536, about
    // 56284.
    const double luma = 219.0 / 255 * (1 << kYuvShift), chroma = 224.0 / 255 * (1 << kYuvShift);
    auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v)); };
    yr_ = fixed(kr * luma), yg_ = fixed(kg * luma), yb_ = fixed(kb * luma);
    // Cb = (B − Y)/(2(1 − kb)) and Cr = (R − Y)/(2(1 − kr)), expanded per channel. The blue term
    // of Cb and the red term of Cr simplify to one half.
    ur_ = fixed(-kr / (2 * (1 - kb)) * chroma), ug_ = fixed(-kg / (2 * (1 - kb)) * chroma), ub_ = fixed(0.5 * chroma);
    vr_ = fixed(0.5 * chroma), vg_ = fixed(-kg / (2 * (1 - kr)) * chroma), vb_ = fixed(-kb / (2 * (1 - kr)) * chroma);
}

std::vector<RecordPicture::Tap> RecordPicture::taps(int outputs, double sourceStart, double sourceLength,
                                                    int sourceCount) {
    // Output pixel i covers [from, to) of the source; upscaled, that is one source pixel or the
    // edge between two, which it takes in proportion (sharp pixels with an even edge).
    std::vector<Tap> result(static_cast<size_t>(outputs));
    const double step = sourceLength / outputs;
    for (int i = 0; i < outputs; ++i) {
        const double from = sourceStart + i * step, to = from + step;
        const double first = std::floor(from);
        Tap tap{static_cast<int>(first), kWeightOne};
        // Only a span crossing a pixel edge gets a partial weight. Scaling 3 sources to 4 outputs
        // gives a step of 0.75: output 1 covers [0.75, 1.5), so source 0 gets lround(256 · 0.25 /
        // 0.75) = 85 and source 1 gets the rest. Output 0 covers [0, 0.75) and takes source 0
        // whole.
        if (to > first + 1) tap.weight = static_cast<int>(std::lround(kWeightOne * (first + 1 - from) / step));
        // A share that rounds to zero means the span starts just before the next pixel's edge, so
        // that pixel is taken whole.
        if (tap.weight == 0) tap = {tap.index + 1, kWeightOne};
        // A tap before or past the raster is black. A last tap whose index + 1 is past the end is
        // left for the readers to treat as black.
        if (tap.index < 0 || tap.index >= sourceCount) tap = {-1, kWeightOne};
        result[static_cast<size_t>(i)] = tap;
    }
    return result;
}

std::pair<int, int> RecordPicture::sourceSpan(const std::vector<Tap>& taps, int from, int to, int sourceCount) {
    int first = sourceCount, last = -1;
    for (int i = from; i < to; ++i) {
        const Tap& tap = taps[static_cast<size_t>(i)];
        if (tap.index < 0) continue;  // black, whatever the source
        first = std::min(first, tap.index);
        // A partial tap also reads the next source, so that source counts toward the span when it
        // exists.
        last = std::max(last, tap.weight < kWeightOne && tap.index + 1 < sourceCount ? tap.index + 1 : tap.index);
    }
    // No readable source at all gives the empty span (0, -1).
    return last < 0 ? std::pair{0, -1} : std::pair{first, last};
}

void RecordPicture::sourceRowsChanged(const machine::MonitorFrame& frame) {
    if (frame.width != rasterWidth_ || frame.height != rasterHeight_)
        throw std::runtime_error("the monitor raster changed size during the recording");
    const size_t rowWords = static_cast<size_t>(rasterWidth_);
    // The first call copies the frame as the reference, exactly width · height words, and marks
    // every row changed. The runs are not read on this call because findUnchangedBlocks returns
    // early.
    if (first_) {
        previous_ = frame.pixels;
        previous_.resize(rowWords * static_cast<size_t>(rasterHeight_));
        std::fill(changed_.begin(), changed_.end(), 1);
        return;
    }
    for (int y = 0; y < rasterHeight_; ++y) {
        const uint32_t* now = frame.pixels.data() + y * rowWords;
        uint32_t* before = previous_.data() + y * rowWords;
        uint8_t* runs = changedRuns_.data() + static_cast<size_t>(y) * runsPerRow_;
        // A whole-row comparison comes first; only rows that differ are compared run by run.
        const bool differs = std::memcmp(now, before, rowWords * sizeof(uint32_t)) != 0;
        changed_[static_cast<size_t>(y)] = differs;
        if (!differs) {
            // Cleared so that the run flags agree with the row flag.
            std::fill(runs, runs + runsPerRow_, 0);
            continue;
        }
        // Most changed rows change in a few places: find which runs of columns.
        for (int run = 0; run < runsPerRow_; ++run) {
            // The last run may be short: at width 100, run 6 covers x 96 to 99, so count is 4.
            const int x = run * kPictureBlockPixels, count = std::min(kPictureBlockPixels, rasterWidth_ - x);
            runs[run] = std::memcmp(now + x, before + x, static_cast<size_t>(count) * sizeof(uint32_t)) != 0;
        }
        // Only rows that differ need updating, since equal rows already match the reference.
        std::memcpy(before, now, rowWords * sizeof(uint32_t));
    }
}

// A block is unchanged when every raster row it reads either did not change at all or changed only
// outside the column runs it reads.
void RecordPicture::findUnchangedBlocks() {
    if (first_) return;  // nothing to compare with: all stay 0
    const size_t columns = blockColumnRuns_.size();
    for (size_t by = 0; by < blockRowSources_.size(); ++by) {
        const auto [top, bottom] = blockRowSources_[by];
        for (size_t bx = 0; bx < columns; ++bx) {
            const auto [left, right] = blockColumnRuns_[bx];
            bool unchanged = true;
            for (int y = top; y <= bottom && unchanged; ++y) {
                if (!changed_[static_cast<size_t>(y)]) continue;
                const uint8_t* runs = changedRuns_.data() + static_cast<size_t>(y) * runsPerRow_;
                for (int run = left; run <= right && unchanged; ++run) unchanged = !runs[run];
            }
            unchangedBlocks_[by * columns + bx] = unchanged;
        }
    }
}

bool RecordPicture::outputRowChanged(int y) const {
    if (first_) return true;
    const Tap& tap = rows_[static_cast<size_t>(y)];
    if (tap.index >= 0 && changed_[static_cast<size_t>(tap.index)]) return true;
    // A blended row also depends on the source row below it, when that row exists.
    return tap.weight < kWeightOne && tap.index + 1 < rasterHeight_ && changed_[static_cast<size_t>(tap.index + 1)];
}

void RecordPicture::scaleRow(const uint32_t* pixels, int y, uint32_t* out) const {
    const Tap& row = rows_[static_cast<size_t>(y)];
    const int width = geometry_.width;
    // A black row needs no source.
    if (row.index < 0) {
        std::fill(out, out + width, 0u);
        return;
    }
    const uint32_t* upper = pixels + static_cast<size_t>(row.index) * rasterWidth_;
    const bool twoRows = row.weight < kWeightOne && row.index + 1 < rasterHeight_;
    const uint32_t* lower = twoRows ? upper + rasterWidth_ : nullptr;
    // Fast path: an unblended row over identity columns is a straight copy.
    if (identityColumns_ && !twoRows && row.weight == kWeightOne) {
        std::memcpy(out, upper, sizeof(uint32_t) * static_cast<size_t>(width));
        return;
    }
    // Past the raster's right edge reads as black, for a partial tap on the last column.
    auto at = [this](const uint32_t* source, int index) { return index >= 0 && index < rasterWidth_ ? source[index] : 0u; };
    for (int x = 0; x < width; ++x) {
        const Tap& column = columns_[static_cast<size_t>(x)];
        if (column.index < 0) {
            out[x] = 0;
            continue;
        }
        uint32_t colour = blend(upper[column.index], at(upper, column.index + 1), column.weight);
        if (row.weight < kWeightOne) {
            // When the row below lies past the raster, the vertical blend is toward black.
            const uint32_t below = lower ? blend(lower[column.index], at(lower, column.index + 1), column.weight) : 0u;
            colour = blend(colour, below, row.weight);
        }
        out[x] = colour;
    }
}

// Planes come in the order G, B, R, taken from bits 8, 0 and 16 of each word.
void RecordPicture::storeGbrRow(const uint32_t* row, int y, uint8_t* const planes[3], const int strides[3]) const {
    // Separate rows that overlap nothing: the loop becomes vector code.
    const uint32_t* __restrict in = row;
    uint8_t* __restrict green = planes[0] + static_cast<ptrdiff_t>(y) * strides[0];
    uint8_t* __restrict blue = planes[1] + static_cast<ptrdiff_t>(y) * strides[1];
    uint8_t* __restrict red = planes[2] + static_cast<ptrdiff_t>(y) * strides[2];
    const int width = geometry_.width;
    for (int x = 0; x < width; ++x) {
        const uint32_t colour = in[x];
        green[x] = static_cast<uint8_t>(colour >> 8);
        blue[x] = static_cast<uint8_t>(colour);
        red[x] = static_cast<uint8_t>(colour >> 16);
    }
}

// Writes luma rows y and y + 1 and chroma row y / 2 from two scaled rows, so y must be even. For
// white (255, 255, 255) the luma sum is about 219 · 65536 plus kLumaOffset, which gives 235.
WITH_AVX2_CLONE void RecordPicture::storeYuvRows(
    const uint32_t* top, const uint32_t* bottom, int y, uint8_t* const planes[3], const int strides[3]) const {
    uint8_t* lumaTop = planes[0] + static_cast<ptrdiff_t>(y) * strides[0];
    uint8_t* lumaBottom = lumaTop + strides[0];
    uint8_t* cb = planes[1] + static_cast<ptrdiff_t>(y / 2) * strides[1];
    uint8_t* cr = planes[2] + static_cast<ptrdiff_t>(y / 2) * strides[2];
    // 16 shifted up for the black level, plus half a unit so the shift rounds.
    constexpr int32_t kLumaOffset = (kLumaBlack << kYuvShift) + (1 << (kYuvShift - 1));
    // The chroma of a 2 × 2 block comes from the sum of its four colours: two more bits.
    constexpr int32_t kChromaOffset = (kChromaZero << (kYuvShift + 2)) + (1 << (kYuvShift + 1));
    // Plain loops over whole rows, which the compiler turns into vector code.
    const int width = geometry_.width;
    for (int half = 0; half < 2; ++half) {
        const uint32_t* row = half == 0 ? top : bottom;
        uint8_t* luma = half == 0 ? lumaTop : lumaBottom;
        for (int x = 0; x < width; ++x) {
            const auto r = static_cast<int32_t>(row[x] >> 16 & 0xFF), g = static_cast<int32_t>(row[x] >> 8 & 0xFF),
                       b = static_cast<int32_t>(row[x] & 0xFF);
            luma[x] = static_cast<uint8_t>((yr_ * r + yg_ * g + yb_ * b + kLumaOffset) >> kYuvShift);
        }
    }
    // Each chroma sample uses one 2 × 2 block, whose channel sums reach at most 1020. Shifting by
    // 18 divides by 4 and by 2^16 together. A grey block gives 128, because the three coefficients
    // of Cb and of Cr each add up to about zero.
    for (int x = 0; x < width / 2; ++x) {
        const uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
        // Red and blue summed side by side in one word: four 8-bit values cannot carry into the other.
        const uint32_t redBlue = (a & 0xFF00FFu) + (b & 0xFF00FFu) + (c & 0xFF00FFu) + (d & 0xFF00FFu);
        const auto greenSum = static_cast<int32_t>((a >> 8 & 0xFFu) + (b >> 8 & 0xFFu) + (c >> 8 & 0xFFu) + (d >> 8 & 0xFFu));
        const auto redSum = static_cast<int32_t>(redBlue >> 16), blueSum = static_cast<int32_t>(redBlue & 0xFFFFu);
        cb[x] = static_cast<uint8_t>((ur_ * redSum + ug_ * greenSum + ub_ * blueSum + kChromaOffset) >> (kYuvShift + 2));
        cr[x] = static_cast<uint8_t>((vr_ * redSum + vg_ * greenSum + vb_ * blueSum + kChromaOffset) >> (kYuvShift + 2));
    }
}

// The order matters: changes must be found before rows are tested, and findUnchangedBlocks runs
// while first_ is still true on the first call, so all blocks stay 0 then. 4:2:0 rows go in pairs,
// the height being even for pictures from pictureGeometry, and both rows are redone if either
// changed because they share a chroma row.
void RecordPicture::convert(const machine::MonitorFrame& frame, uint8_t* const planes[3], const int strides[3]) {
    sourceRowsChanged(frame);
    const uint32_t* pixels = frame.pixels.data();
    if (format_ == PictureFormat::Gbr) {
        for (int y = 0; y < geometry_.height; ++y) {
            if (!outputRowChanged(y)) continue;
            scaleRow(pixels, y, rowA_.data());
            storeGbrRow(rowA_.data(), y, planes, strides);
        }
    } else {
        for (int y = 0; y < geometry_.height; y += 2) {
            if (!outputRowChanged(y) && !outputRowChanged(y + 1)) continue;
            scaleRow(pixels, y, rowA_.data());
            scaleRow(pixels, y + 1, rowB_.data());
            storeYuvRows(rowA_.data(), rowB_.data(), y, planes, strides);
        }
    }
    findUnchangedBlocks();
    first_ = false;
}

}  // namespace host
