// The scroller's text and the map from its characters to glyphs.
#include <string_view>

#include "parts/09_scroller/scroller.h"

namespace show {

namespace {

constexpr std::string_view kWords =
    "hey... what a cute little scroller. something you rarely see in a pc-demo - unfortunately"
    "        "
    "well let us get on with demo shall we........."
    "             "
    "love and peace..."
    "                                ";
// The words must total exactly kScrollerTextLength bytes, so that makeText's copy ends where the
// end marker goes; any edit to them must keep that length.
static_assert(kWords.size() == kScrollerTextLength);

constexpr std::array<uint8_t, kScrollerTextLength + 1> makeText() {
    std::array<uint8_t, kScrollerTextLength + 1> text{};
    for (size_t i = 0; i < kWords.size(); ++i) text[i] = static_cast<uint8_t>(kWords[i]);
    // The one extra byte holds kScrollerTextEnd after the last character.
    text[kScrollerTextLength] = kScrollerTextEnd;
    return text;
}

constexpr uint8_t kBlankGlyph = 39;

constexpr std::array<uint8_t, 64> makeGlyphIndex() {
    std::array<uint8_t, 64> table{};
    table.fill(kBlankGlyph);
    // Once glyphOfCharacter folds letters, codes 1-26 are the letters, so 1 maps to glyph 0 and 26
    // to glyph 25. Every code left unset, space among them, keeps kBlankGlyph.
    for (uint8_t letter = 1; letter <= 26; ++letter) table[letter] = static_cast<uint8_t>(letter - 1);
    table['.'] = 26;
    table[','] = 27;
    table['/'] = 28;
    table['-'] = 29;
    table['?'] = 30;
    table['!'] = 31;
    table['\''] = 32;
    table['='] = 33;
    return table;
}

}  // namespace

const std::array<uint8_t, kScrollerTextLength + 1> ScrollerText = makeText();
const std::array<uint8_t, 64> GlyphIndexTable = makeGlyphIndex();

uint8_t glyphOfCharacter(uint8_t code) {
    // Codes 0x40-0x7F keep their low five bits, so 'A' (0x41) and 'a' (0x61) both become 1 and
    // give glyph 0. Punctuation below 0x40, such as '.' (0x2E), passes unchanged.
    if (code >= 0x40 && code <= 0x7F) code &= 0x1F;
    // The mask keeps any code inside the 64-entry table; 0xAE, for one, reads the entry of 0x2E.
    return GlyphIndexTable[code & 0x3F];
}

}  // namespace show
