// The closing words, credits and greetings, and the colours of the four layers.
#include <string_view>

#include "parts/12_closing/closing.h"

namespace show {

namespace {

// '#' and '$' take the places of '!' and ':'; the font draws them so.
constexpr std::array<std::string_view, 24> kLines{
    "                    ",
    "   you have been    ",
    "  watching retrace  ",
    "                    ",
    "  a little show of  ",
    " pixels and notes,  ",
    " made the old way.  ",
    "     thank you#     ",

    "      credits       ",
    "                    ",
    "   code$ retrace    ",
    "   music$ retrace   ",
    "  pixels$ retrace   ",
    "                    ",
    " made from scratch  ",
    "by the retrace team ",

    "   greetings to$    ",
    "                    ",
    "all tracker makers, ",
    " pixel artists and  ",
    "sceners everywhere. ",
    "   keep the demos   ",
    " coming# see you in ",
    "       1996#        ",
};

constexpr std::array<uint8_t, kClosingTextLength> makeText() {
    std::array<uint8_t, kClosingTextLength> text{};
    size_t at = 0;
    for (const std::string_view line : kLines) {
        if (line.size() != kClosingLineChars) throw "every line holds 20 characters";
        for (const char c : line) text[at++] = static_cast<uint8_t>(c);
    }
    text[at] = ' ';  // the rest stays zero
    return text;
}

}  // namespace

constexpr std::array<uint8_t, kClosingTextLength> kClosingText = makeText();
const std::array<uint8_t, kClosingTextLength> ClosingText = kClosingText;

const std::array<uint8_t, 48> ClosingColours{
    0,  0,  0,   // nothing
    36, 24, 43,  // picture
    10, 9,  26,  // back dots
    36, 24, 43,  // picture over back dots
    25, 15, 43,  // front dots
    36, 24, 43,  // picture over front dots
    25, 15, 43,  // front dots over back dots
    36, 24, 43,  // picture over both
    26, 38, 50,  // text
    29, 39, 53,  // text over the picture
    26, 38, 50, 29, 39, 53, 26, 38, 50, 29, 39, 53, 26, 38, 50, 29, 39, 53,
};

uint8_t closingGlyphOf(uint8_t code) { return code >= 0x40 ? code & 0x1F : code & 0x3F; }

}  // namespace show
