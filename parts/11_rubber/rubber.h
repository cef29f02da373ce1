#pragma once
// The rubber picture: a 256 x 256 picture stretched column by column and then row by row by
// amounts that follow travelling sine waves, driven by six keyframes.
#include <array>
#include <cstdint>

#include "music/music_context.h"

namespace show {

namespace builtin {
extern const uint8_t RubberTexture[16384];
extern const uint8_t RubberPalette[768];
}  // namespace builtin

constexpr int kRubberTextureSize = 128;
constexpr int kRubberBufferSize = 256;
constexpr int kRubberParamCount = 12;
constexpr int kRubberKeyframeCount = 6;
// The refused free is a failure, so the program says so in its exit code.
constexpr uint8_t kRubberFreeFailedExitCode = 1;

// 65 entries: floor(255 sin(i pi / 128)) for i < 64, then 254.
extern const std::array<uint8_t, 65> QuarterSine;

enum class RubberParam : int {
    columnBase, columnSwing, columnSpeed, columnSpread, textureColumnSpeed, textureRowSpeed,
    rowBase, rowSwing, rowSpeed, rowSpread, stretchColumnSpeed, stretchRowSpeed,
};

struct RubberKeyframe {
    int16_t duration;
    int16_t moveSteps;
    std::array<int16_t, kRubberParamCount> targets;
};
extern const std::array<RubberKeyframe, kRubberKeyframeCount> RubberKeyframes;

struct RubberParamState {
    int16_t current = 0;
    uint16_t fraction = 0;
    int32_t increment = 0;
};

enum class KeyframeStep { Stepped, Loaded, Ended };

struct RubberState {
    std::array<RubberParamState, kRubberParamCount> RubberParams{};
    uint16_t KeyframeLeft = 1;
    uint16_t MoveLeft = 0;
    uint8_t NextKeyframe = 0;
    uint16_t ColumnPhase = 0xFFFE;
    uint16_t RowPhase = 0xFFFE;
    uint8_t TextureColumn = 0;
    uint8_t TextureRow = 0;
    uint8_t StretchColumn = 0;
    uint8_t StretchRow = 0;
    uint16_t RowFraction = 0;
    uint16_t StepsThisFrame = 1;

    // The part's blocks in conventional memory.
    uint8_t* textureBuffer = nullptr;  // 256 x 256
    uint8_t* rubberSine = nullptr;     // 32,768 signed 16-bit values, little-endian
    uint8_t* stretchBuffer = nullptr;  // 256 x 256

    int16_t value(RubberParam p) const { return RubberParams[static_cast<int>(p)].current; }
};

void expandTexture(const uint8_t* texture, uint8_t* textureBuffer);
void buildRubberSine(uint8_t* rubberSine);
// S(phase): the sine of a 16-bit phase, 65,536 units a period.
int16_t rubberSineAt(const uint8_t* rubberSine, uint16_t phase);
KeyframeStep stepKeyframes(RubberState& state);
// The steps of one frame: StepsThisFrame calls of stepKeyframes, cut short when one of them
// loads a keyframe (the rest are dropped) or finds none left.
KeyframeStep stepKeyframesForFrame(RubberState& state);
void stretchColumns(RubberState& state);
void stretchRows(MusicContext& show, RubberState& state);
// Frees the part's blocks; when DOS refuses one, the program ends with a message.
void freeRubberBlocks(MusicContext& show, const std::array<uint16_t, 3>& blocks);

}  // namespace show
