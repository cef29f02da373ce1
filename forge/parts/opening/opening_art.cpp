#include "forge/parts/opening/opening_art.h"

#include "forge/image/text_mask.h"
#include "forge/parts/opening/opening_scene.h"

namespace forge::opening {

namespace {

// Ordered dithering is too coarse for a sunset sky; diffusion at a little under full strength
// keeps the gradients smooth without crawling noise on flat areas.
constexpr float kPictureDither = 0.85f;
constexpr uint8_t kInkThreshold = 110;
constexpr int kShadowOffset = 2;

image::Palette fixedEntries() {
    image::Palette palette{};
    for (int i = kLetterRampFirst; i <= kLetterRampLast; ++i) {
        const int step = i - kLetterRampFirst;
        palette[i] = {0, static_cast<uint8_t>(60 - 4 * step), static_cast<uint8_t>(52 - 4 * step)};
    }
    palette[kLetterShadow] = {0, 16, 0};
    palette[kWhite] = {63, 63, 63};
    return palette;
}

}  // namespace

OpeningArt makeOpeningArt() {
    OpeningArt art;
    art.palette = fixedEntries();
    const image::RgbImage scene = renderOpeningScene();
    std::vector<uint8_t> usable = image::entryRange(kPictureFirst, kPictureLast);
    image::fitPalette(scene, art.palette, usable, {0, kWhite});
    usable.push_back(0);
    usable.push_back(kWhite);
    art.picture = image::quantise(scene, art.palette, usable, kPictureDither);
    return art;
}

Bytes makeOverlaySheet() {
    Bytes sheet(static_cast<size_t>(kSheetWidth) * kSheetHeight, 0);
    for (const SheetPiece& piece : kSheetPieces) {
        // Room for the outline and the drop shadow inside the piece.
        const image::Mask text = image::renderTextToFit(piece.font, piece.text, piece.width - 4 - kShadowOffset,
                                                        kPieceHeight - 4 - kShadowOffset);
        const int left = (piece.width - kShadowOffset - text.width) / 2;
        const int top = (kPieceHeight - kShadowOffset - text.height) / 2;
        auto ink = [&](int x, int y) { return text.at(x - left, y - top) >= kInkThreshold; };
        for (int y = 0; y < kPieceHeight; ++y)
            for (int x = 0; x < piece.width; ++x) {
                uint8_t colour = 0;
                if (ink(x, y)) {
                    // Lit from above: a white top edge, then the ramp from bright to dark.
                    const int step = (y - top) * (kLetterRampLast - kLetterRampFirst) / std::max(text.height - 1, 1);
                    colour = ink(x, y - 1) ? static_cast<uint8_t>(kLetterRampFirst + step) : static_cast<uint8_t>(kWhite);
                } else {
                    bool edge = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) edge = edge || ink(x + dx, y + dy);
                    if (edge || ink(x - kShadowOffset, y - kShadowOffset)) colour = kLetterShadow;
                }
                sheet[static_cast<size_t>(piece.row + y) * kSheetWidth + piece.column + x] = colour;
            }
    }
    return sheet;
}

}  // namespace forge::opening
