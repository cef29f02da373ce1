// The rubber picture's tables: the quarter sine its full sine is built from, and the keyframes.
#include "parts/11_rubber/rubber.h"

namespace show {

const std::array<uint8_t, 65> QuarterSine{
    0,   6,   12,  18,  24,  31,  37,  43,  49,  55,  61,  68,  74,  79,  85,  91,  97,
    103, 109, 114, 120, 125, 131, 136, 141, 146, 151, 156, 161, 166, 171, 175, 180, 184,
    188, 193, 197, 201, 204, 208, 212, 215, 218, 221, 224, 227, 230, 233, 235, 237, 240,
    242, 244, 245, 247, 248, 250, 251, 252, 253, 253, 254, 254, 254, 254,
};

// Targets in the order columnBase, columnSwing, columnSpeed, columnSpread, textureColumnSpeed,
// textureRowSpeed, rowBase, rowSwing, rowSpeed, rowSpread, stretchColumnSpeed, stretchRowSpeed.
const std::array<RubberKeyframe, kRubberKeyframeCount> RubberKeyframes{{
    {256, 128, {200, 0, 0, 0, 0, 0, 256, 0, 0, 0, 0, 0}},
    {512, 128, {200, 35, 500, 100, 0, 0, 200, 35, 500, 100, 0, 0}},
    {512, 128, {256, 0, 0, 0, 0, 0, 0, 320, 250, 140, 0, 0}},
    {512, 128, {220, 30, 800, 500, 0, 0, 220, 30, 800, 500, 0, 0}},
    {256, 50, {200, 56, 400, 560, 0, 0, 260, 60, 650, 340, 0, 0}},
    {256, 256, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
}};

}  // namespace show
