#include "show_module.h"

#include <map>
#include <stdexcept>
#include <string>

#include "forge/mtm_writer.h"
#include "forge/music/composition.h"
#include "forge/music/instruments.h"
#include "forge/music/score.h"

namespace forge::music {

// The visual parts wait for order positions (and some for rows inside them) and
// then run a fixed number of frames; each cut below makes the next position
// arrive just after the part before it has finished. At 135 beats a minute a row
// lasts 1422/183 = 7.77 frames, a bar of 16 rows 124.3 frames. docs/timeline.md
// has the resulting frame table. Breaks only ever go to rows 0 to 9, whose number
// reads the same in hexadecimal and in the decimal digits other trackers assume.
const std::vector<OrderCut>& showOrderCuts() {
    static const std::vector<OrderCut> cuts = {
            {0, 32},   // 0: intro on a black screen, 3.6 s
            {0, 32},   // 1: the opening picture fades in (64 frames) and stands
            {0, 32},   // 2: four pieces stamped 70 frames apart need 220 frames
            {0, 64},   // 3: 48 rows of wipe (327 frames), then the tunnel from row 48
            {0, 64},   // 4: tunnel (730 frames from row 48 of order 3)
            {0, 16},   // 5: tunnel
            {0, 32},   // 6: 400-line picture: fade-in and hold
            {0, 64},   // 7: row 16 ends the hold; after the fade-out a build on a black screen,
                       //    and the fireworks from row 48 (531 frames)
            {0, 32},   // 8: fireworks
            {0, 24},   // 9: fireworks
            {0, 32},   // 10: full picture, 688 frames
            {0, 32},   // 11
            {0, 32},   // 12
            {0, 64},   // 13: shape trail, 890 frames
            {0, 56},   // 14
            {0, 9},    // 15: caption mosaic (222 frames); breaks to row 9 so that
            {9, 55},   // 16: row 48, the fade-out, comes after a short hold
            {0, 48},   // 17: text-mode plasma, 512 frames, at half tempo; then 3 s of picture
            {8, 56},   // 18: the picture goes at once, the scroller at row 24, a bar later
            {0, 24},   // 19: scroller (its length follows from the font: about 985 frames)
            {0, 24},   // 20
            {0, 24},   // 21
            {0, 24},   // 22: scroller ends; grey picture fades in and holds
            {0, 16},   // 23
            {0, 16},   // 24
            {0, 16},   // 25
            {0, 24},   // 26: grey picture fades out (128 frames)
            {0, 64},   // 27: woven waves, 3 x 643 frames
            {0, 32},   // 28
            {0, 32},   // 29
            {0, 32},   // 30
            {0, 32},   // 31
            {0, 32},   // 32
            {0, 32},   // 33
            {0, 64},   // 34: rubber picture (2,305 frames), then the closing text
            {0, 64}, {0, 64}, {0, 64}, {0, 64}, {0, 64}, {0, 64}, {0, 64},
            {0, 64}, {0, 64}, {0, 64}, {0, 64}, {0, 64}, {0, 64},  // 35-47: never wraps during the show
    };
    return cuts;
}

namespace {

// GF1 pan positions, 0 left to 15 right: kick, snare and bass in the middle; hats and
// percussion, lead and echo, arpeggio and effects opposite each other; the pads wide.
constexpr uint8_t ChannelPan[ChannelCount] = {7, 8, 11, 4, 7, 5, EchoHeaderPan, 3, 1, 14, 10, 11};

const char* const ModuleComment =
        "RETRACE                                 "
        "made from scratch by the retrace team   "
        "synthesised, composed and written by    "
        "the forge                               ";

// Puts a song-wide command into a free command slot of the row, searching from the last channel.
void placeControl(MtmPattern& pattern, int row, const MtmRow& control) {
    for (int c = ChannelCount - 1; c >= 0; --c) {
        MtmRow& cell = pattern.tracks[c][row];
        if (cell.command == 0 && cell.parameter == 0) {
            cell.command = control.command;
            cell.parameter = control.parameter;
            return;
        }
    }
    throw std::logic_error("song: no free command slot on pattern row " + std::to_string(row));
}

}  // namespace
}  // namespace forge::music

std::vector<uint8_t> buildShowModule() {
    using namespace forge;
    using namespace forge::music;
    const std::vector<Instrument> instruments = buildInstruments();
    const Score score = composeShowSong(instruments);
    const std::vector<OrderCut>& cuts = showOrderCuts();

    MtmModule module;
    module.name = "retrace";
    module.channelCount = ChannelCount;
    for (int c = 0; c < ChannelCount; ++c) module.pan[c] = ChannelPan[c];
    for (const Instrument& i : instruments) module.samples.push_back(i.sample);
    module.comment = ModuleComment;

    std::map<std::vector<MtmTrack>, uint8_t> patternNumbers;
    int streamRow = 0;
    for (size_t o = 0; o < cuts.size(); ++o) {
        const OrderCut& cut = cuts[o];
        const int lastRow = cut.startRow + cut.rows - 1;
        if (cut.rows < 1 || lastRow >= MtmRowsPerTrack) throw std::logic_error("song: order cut outside a pattern");
        if (cut.startRow > 9) throw std::logic_error("song: a break to row 10 or later reads differently elsewhere");
        MtmPattern pattern;
        pattern.tracks.resize(ChannelCount);
        for (int r = 0; r < cut.rows; ++r, ++streamRow) {
            if (streamRow >= score.rows()) throw std::logic_error("song: order cuts run past the song");
            const std::vector<MtmRow>& cells = score.row(streamRow);
            for (int c = 0; c < ChannelCount; ++c) pattern.tracks[c][cut.startRow + r] = cells[c];
            if (auto it = score.controls().find(streamRow); it != score.controls().end())
                placeControl(pattern, cut.startRow + r, it->second);
        }
        const int nextStart = o + 1 < cuts.size() ? cuts[o + 1].startRow : 0;
        if (lastRow != MtmRowsPerTrack - 1 || nextStart != 0)
            placeControl(pattern, lastRow, MtmRow{0, 0, CmdBreak, static_cast<uint8_t>(nextStart)});
        auto [it, inserted] = patternNumbers.emplace(pattern.tracks, static_cast<uint8_t>(module.patterns.size()));
        if (inserted) module.patterns.push_back(pattern);
        module.orders.push_back(it->second);
    }
    if (streamRow != score.rows()) throw std::logic_error("song: order cuts leave rows of the song unplayed");
    return writeMtm(module);
}
