// The rubber picture's machinery: the texture and sine tables, keyframe stepping, and the two
// stretch passes.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "kernel/vga_ports.h"
#include "parts/11_rubber/rubber.h"

namespace show {

namespace {

constexpr uint16_t kQuarterSineSteps = 128;  // interpolated values between two table entries
// 8,192 entries make one quarter period: 64 QuarterSine intervals of 128 interpolated values each.
constexpr uint16_t kQuarterLength = 8192;
constexpr uint32_t kPositionMask = 0xFFFFFF;  // 8 integer bits, 16 fraction bits
// A step of 2^24 / h moves an 8.16 position through 256 rows in h samples; h = 128 gives 131,072,
// two texture rows a sample.
constexpr int32_t kUnitSpan = 1 << 24;
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenMiddle = 160;
// 0x47AE is 18,350/65,536 of a row, and 200 screen rows add 200 x 18,350 / 65,536, just under 56,
// in carries. The 200 rows therefore cover about 256 buffer rows.
constexpr uint16_t kRowFractionStep = 0x47AE;  // 256 buffer rows over 200 screen rows

// Stores the value little-endian, two bytes per entry.
void putSine(uint8_t* rubberSine, uint16_t index, int16_t value) {
    rubberSine[2 * index] = static_cast<uint8_t>(value);
    rubberSine[2 * index + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

int32_t parameter(const RubberState& state, RubberParam p) { return state.value(p); }

// |v| of the low 16 bits, as a signed number.
int32_t magnitude16(int32_t v) { return std::abs(static_cast<int32_t>(static_cast<int16_t>(v))); }

// Writes `count` samples, `kStride` bytes apart both in `out` and in `source`, moving the 8.16
// position by `step` before each; returns the position after the last. Pairs of samples take
// their positions from the pair's start, so that their reads need not wait on each other.
template <int kStride>
uint32_t stretchRun(uint8_t* out, const uint8_t* source, uint32_t position, uint32_t step, int32_t count) {
    // The sample index is the position's integer part, 0-255 under the 24-bit mask, times kStride.
    const auto sample = [source](uint32_t at) { return source[kStride * (at >> 16)]; };
    int32_t n = 0;
    for (; n + 2 <= count; n += 2) {
        // The position moves before every sample, so the first sample reads position + step, not
        // position.
        const uint32_t first = (position + step) & kPositionMask;
        position = (position + 2 * step) & kPositionMask;
        out[kStride * n] = sample(first);
        out[kStride * (n + 1)] = sample(position);
    }
    // An odd count ends with one single step.
    if (n < count) {
        position = (position + step) & kPositionMask;
        out[kStride * n] = sample(position);
    }
    return position;
}

}  // namespace

// Each texel of the 128 x 128 texture fills a 2 x 2 block; texel (3, 5) lands on rows 6-7, columns
// 10-11 of the 256 x 256 buffer.
void expandTexture(const uint8_t* texture, uint8_t* textureBuffer) {
    for (int r = 0; r < kRubberTextureSize; ++r) {
        for (int c = 0; c < kRubberTextureSize; ++c) {
            const uint8_t v = texture[kRubberTextureSize * r + c];
            uint8_t* top = textureBuffer + kRubberBufferSize * 2 * r + 2 * c;
            top[0] = top[1] = v;
            top[kRubberBufferSize] = top[kRubberBufferSize + 1] = v;
        }
    }
}

// Entry n of the first quarter interpolates between QuarterSine[n / 128] and the next entry; n =
// 200 takes i = 1 and k = 72. The second quarter mirrors the first at 16383 - n, and the second
// half negates both, 32,768 entries in all.
void buildRubberSine(uint8_t* rubberSine) {
    for (uint16_t n = 0; n < kQuarterLength; ++n) {
        const int i = n / kQuarterSineSteps;
        const int k = n % kQuarterSineSteps;
        // The quarter sine never falls, so the division is already the floor.
        const int rise = QuarterSine[i + 1] - QuarterSine[i];
        const auto q = static_cast<int16_t>(QuarterSine[i] + k * rise / kQuarterSineSteps);
        putSine(rubberSine, n, q);
        putSine(rubberSine, static_cast<uint16_t>(16383 - n), q);
        putSine(rubberSine, static_cast<uint16_t>(16384 + n), static_cast<int16_t>(-q));
        putSine(rubberSine, static_cast<uint16_t>(32767 - n), static_cast<int16_t>(-q));
    }
}

int16_t rubberSineAt(const uint8_t* rubberSine, uint16_t phase) {
    // Halving the phase maps 65,536 phase units onto 32,768 entries, two units an entry.
    const uint16_t index = phase >> 1;
    return static_cast<int16_t>(rubberSine[2 * index] | (rubberSine[2 * index + 1] << 8));
}

KeyframeStep stepKeyframes(RubberState& state) {
    // KeyframeLeft starts at 1, so the first call only counts it down and the next call loads
    // keyframe 0.
    if (state.KeyframeLeft == 0) {
        if (state.NextKeyframe >= RubberKeyframes.size()) return KeyframeStep::Ended;
        const RubberKeyframe& keyframe = RubberKeyframes[state.NextKeyframe++];
        state.KeyframeLeft = static_cast<uint16_t>(keyframe.duration);
        // Parameters move toward their targets over moveSteps + 1 steps in 16.16 increments; a
        // difference of 100 over 100 steps gives 6,553,600 / 100 = 65,536, one unit a step. The
        // difference is taken in 16 bits and shifted as signed, so -1 becomes -65,536.
        state.MoveLeft = static_cast<uint16_t>(keyframe.moveSteps + 1);
        for (int p = 0; p < kRubberParamCount; ++p) {
            RubberParamState& param = state.RubberParams[p];
            const auto difference = static_cast<int16_t>(keyframe.targets[p] - param.current);
            const auto scaled = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(difference)) << 16);
            param.increment = scaled / static_cast<int32_t>(state.MoveLeft);
            param.fraction = static_cast<uint16_t>(param.increment);
        }
        return KeyframeStep::Loaded;
    }
    --state.KeyframeLeft;
    if (state.MoveLeft != 0) {
        for (RubberParamState& param : state.RubberParams) {
            // The increment's low half adds into the fraction, and its carry joins the high half
            // in current. The sum is taken in 16 bits, so current wraps rather than saturating.
            const uint32_t sum = uint32_t{param.fraction} + static_cast<uint16_t>(param.increment);
            param.fraction = static_cast<uint16_t>(sum);
            const auto high = static_cast<uint16_t>(static_cast<uint32_t>(param.increment) >> 16);
            param.current = static_cast<int16_t>(static_cast<uint16_t>(param.current) + high + (sum >> 16));
        }
        --state.MoveLeft;
    }
    return KeyframeStep::Stepped;
}

KeyframeStep stepKeyframesForFrame(RubberState& state) {
    for (uint16_t i = 0; i < state.StepsThisFrame; ++i) {
        const KeyframeStep step = stepKeyframes(state);
        if (step != KeyframeStep::Stepped) return step;
    }
    return KeyframeStep::Stepped;
}

// The phases and offsets advance once per elapsed frame before the buffer is drawn, so the motion
// keeps its speed when frames are dropped.
void stretchColumns(RubberState& state) {
    for (uint16_t i = 0; i < state.StepsThisFrame; ++i) {
        state.ColumnPhase = static_cast<uint16_t>(state.ColumnPhase + parameter(state, RubberParam::columnSpeed));
        state.TextureColumn = static_cast<uint8_t>(state.TextureColumn + parameter(state, RubberParam::textureColumnSpeed));
        state.TextureRow = static_cast<uint8_t>(state.TextureRow + parameter(state, RubberParam::textureRowSpeed));
    }
    const int32_t base = parameter(state, RubberParam::columnBase);
    const int32_t swing = parameter(state, RubberParam::columnSwing);
    const auto spread = static_cast<uint16_t>(parameter(state, RubberParam::columnSpread));
    // Each column is a span of texture rows between black above and below. The buffer is filled
    // in bands of rows, a column at a time within a band: a band's rows of both buffers stay in
    // the cache, where whole columns (256 lines 256 bytes apart) would evict each other.
    struct Span {
        int32_t top = 0, end = 0;  // buffer rows the texture covers
        uint32_t position = 0;
        uint32_t step = 0;
        const uint8_t* source = nullptr;
    };
    std::array<Span, kRubberBufferSize> spans;
    uint16_t phase = state.ColumnPhase;
    for (int c = 0; c < kRubberBufferSize; ++c) {
        // The height is base + S(phase) x swing / 256; base 100, swing 128 and S = 255 give 100 +
        // 127 = 227. Each column moves the phase on by the spread.
        const int32_t h = base + ((rubberSineAt(state.rubberSine, phase) * swing) >> 8);
        phase = static_cast<uint16_t>(phase + spread);
        // magnitude16 reads the low 16 bits as signed, so h = 0x1FF80 reads as -128 and gives
        // height 128.
        const int32_t height = std::min(magnitude16(h), int32_t{kRubberBufferSize});
        Span& span = spans[c];
        // The textured span is centred on buffer row 128; height 100 covers rows 78-177.
        span.top = kRubberBufferSize / 2 - height / 2;
        span.end = span.top + height;
        // A zero height leaves top and end equal and no source, so the band pass writes only black
        // for that column.
        if (height == 0) continue;
        span.source = state.textureBuffer + static_cast<uint8_t>(state.TextureColumn + c);
        // A negative h gives a negative step, which under the 24-bit mask walks the texture
        // backwards and mirrors the column.
        span.step = static_cast<uint32_t>(kUnitSpan / static_cast<int16_t>(h));
        // Every column starts at texture row TextureRow, and buffer column c reads texture column
        // TextureColumn + c, wrapped at 256.
        span.position = uint32_t{state.TextureRow} << 16;
    }
    constexpr int kBandRows = 16;
    for (int bandTop = 0; bandTop < kRubberBufferSize; bandTop += kBandRows) {
        const int bandEnd = bandTop + kBandRows;
        for (int c = 0; c < kRubberBufferSize; ++c) {
            Span& span = spans[c];
            uint8_t* out = state.stretchBuffer + c;
            const int texturedTop = std::clamp(span.top, bandTop, bandEnd);
            const int texturedEnd = std::clamp(span.end, texturedTop, bandEnd);
            for (int row = bandTop; row < texturedTop; ++row) out[kRubberBufferSize * row] = 0;
            // The position carries from band to band, so a column's samples run on unbroken across
            // band edges.
            span.position = stretchRun<kRubberBufferSize>(out + kRubberBufferSize * texturedTop, span.source,
                                                          span.position, span.step, texturedEnd - texturedTop);
            for (int row = texturedEnd; row < bandEnd; ++row) out[kRubberBufferSize * row] = 0;
        }
    }
}

void stretchRows(MusicContext& show, RubberState& state) {
    for (uint16_t i = 0; i < state.StepsThisFrame; ++i) {
        state.RowPhase = static_cast<uint16_t>(state.RowPhase + parameter(state, RubberParam::rowSpeed));
        state.StretchColumn = static_cast<uint8_t>(state.StretchColumn + parameter(state, RubberParam::stretchColumnSpeed));
        state.StretchRow = static_cast<uint8_t>(state.StretchRow + parameter(state, RubberParam::stretchRowSpeed));
    }
    auto& memory = show.machine.memory();
    const int32_t base = parameter(state, RubberParam::rowBase);
    const int32_t swing = parameter(state, RubberParam::rowSwing);
    const auto spread = static_cast<uint16_t>(parameter(state, RubberParam::rowSpread));
    uint16_t phase = state.RowPhase;
    uint8_t bufferRow = state.StretchRow;
    std::array<uint8_t, kScreenWidth> row;
    for (int y = 0; y < kScreenHeight; ++y) {
        // The row width follows the same sine law as the column heights, using the row parameters.
        const int32_t w = base + ((rubberSineAt(state.rubberSine, phase) * swing) >> 8);
        phase = static_cast<uint16_t>(phase + spread);
        const int32_t width = std::min(magnitude16(w), int32_t{kScreenWidth});
        // The row is centred on screen column 160, so a width of 100 starts at 110.
        const int32_t left = std::max(kScreenMiddle - width / 2, 0);
        // The stretched samples run from `left` for `width` pixels, cut at the screen's edge.
        const int32_t shown = std::min(width, kScreenWidth - left);
        std::fill_n(row.begin(), left, uint8_t{0});
        if (shown > 0) {
            const uint8_t* source = state.stretchBuffer + kRubberBufferSize * bufferRow;
            // The step is 2^24 / w, so the row spans 256 buffer columns from StretchColumn over w
            // pixels; a negative w mirrors the row.
            const auto step = static_cast<uint32_t>(kUnitSpan / static_cast<int16_t>(w));
            stretchRun<1>(row.data() + left, source, uint32_t{state.StretchColumn} << 16, step, shown);
        }
        std::fill(row.begin() + left + shown, row.end(), uint8_t{0});
        // The row is built in registers and stored with one string move.
        memory.writeBlock(machine::linearAddress(kVideoSegment, static_cast<uint16_t>(kScreenWidth * y)), row.data(),
                          kScreenWidth);
        const uint32_t sum = uint32_t{state.RowFraction} + kRowFractionStep;
        state.RowFraction = static_cast<uint16_t>(sum);
        // Each screen row moves one buffer row plus the fraction's carry. RowFraction lasts across
        // frames, and the uint8_t cast wraps the row at 256.
        bufferRow = static_cast<uint8_t>(bufferRow + 1 + (sum >> 16));
    }
}

}  // namespace show
