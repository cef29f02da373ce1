#pragma once
// The opening's picture, its overlay sheet of four stamped pieces, and the palette both share.
#include <array>
#include <string_view>

#include "forge/image/palette_fit.h"
#include "forge/registry.h"

namespace forge::opening {

// Where each piece lies on the overlay sheet (the screen places are the part's).
struct SheetPiece {
    int column, row, width;
    std::string_view font;
    std::string_view text;
};
constexpr int kSheetWidth = 320;
constexpr int kSheetHeight = 98;
constexpr int kPieceHeight = 45;
constexpr std::array<SheetPiece, 4> kSheetPieces{{
    {0, 0, 153, "DejaVuSansCondensed-Bold.ttf", "RETRACE"},
    {153, 0, 98, "DejaVuSerif-BoldItalic.ttf", "code"},
    {251, 0, 40, "DejaVuSerif-BoldItalic.ttf", "&"},
    {0, 46, 150, "DejaVuSerif-BoldItalic.ttf", "music"},
}};

// Palette entries with fixed colours: the lettering's ramp and shadow, the unused black block, white.
constexpr int kLetterRampFirst = 1;
constexpr int kLetterRampLast = 11;
constexpr int kLetterShadow = 12;
constexpr int kPictureFirst = 13;
constexpr int kPictureLast = 183;
constexpr int kUnusedFirst = 184;
constexpr int kWhite = 255;

struct OpeningArt {
    image::Palette palette{};
    Bytes picture;  // 320 × 200 colour indices
};

OpeningArt makeOpeningArt();
Bytes makeOverlaySheet();

}  // namespace forge::opening
