/*
 * Lays the show's parts over the per-frame song positions: each part's start is the first frame
 * clock call at which its musical cue holds, counting from where the previous part ended, and its
 * end adds that part's fixed frame counts. Waits does the searching, with frames numbered from 1
 * so that frame k reads positions[k - 1]. It writes into the timeline's missedCues whenever the
 * song jumps past a cue instead of landing on it, or a cue was already showing before the part
 * began to wait. layParts must run the parts in show order, since each search begins at
 * previousEnd, which add updates.
 */
#include "tools/timeline/part_waits.h"

#include <functional>
#include <stdexcept>

namespace timeline {
namespace {

// Positions store the row times 3, so Row(48) is 144 and position(3, 144) prints "order 3, row
// 48".
constexpr uint16_t Row(int r) { return static_cast<uint16_t>(r * 3); }

std::string position(uint16_t order, uint16_t rowOffset) {
    return "order " + std::to_string(order) + ", row " + std::to_string(rowOffset / 3);
}

// The part's waits, as the parts poll, noting every cue that the song does not reach while the
// part waits for it.
class Waits {
public:
    Waits(const std::vector<Position>& positions, std::vector<std::string>& missedCues)
        : positions_(positions), missedCues_(missedCues) {}

    // First call, from `from` on, after which the condition holds (the part polls continuously).
    uint32_t until(uint32_t from, const std::function<bool(const Position&)>& holds) const {
        // Frame 0 has no entry, so a search from 0 starts at frame 1.
        for (uint32_t k = std::max<uint32_t>(from, 1); k <= positions_.size(); ++k)
            if (holds(positions_[k - 1])) return k;
        throw std::runtime_error("a part waits beyond the frames played");
    }
    uint32_t orderAtLeast(uint32_t from, uint16_t order) const {
        const uint32_t k = firstOrderAtLeast(from, order);
        // A first match with a higher order means the song jumped over the wanted order, for
        // example from order 5 straight to 7 when waiting for 6; the wait still ends there, and
        // the jump is only recorded.
        if (at(k).order != order)
            passed("order " + std::to_string(order), k);
        else
            expectFresh(from, k);
        return k;
    }
    // "Order at least n; if exactly n, also RowOffset at least r", the second loop reading only RowOffset.
    uint32_t orderThenRow(uint32_t from, uint16_t order, uint16_t rowOffset) const {
        // The row search below begins here, so it only sees frames where the order has already
        // reached `order`.
        const uint32_t first = firstOrderAtLeast(from, order);
        const std::string cue = position(order, rowOffset);
        if (at(first).order != order) {
            passed(cue, first);
            return first;
        }
        // The order is not checked in this loop, so if the order moves on before the row is
        // reached, the wait ends in a later order at a row of at least `rowOffset`, and the check
        // below records it as passed.
        const uint32_t k = until(first, [&](const Position& p) { return p.rowOffset >= rowOffset; });
        if (at(k).order != order || at(k).rowOffset != rowOffset)
            passed(cue, k);
        else
            expectFresh(from, k);
        return k;
    }
    // The opening's wipe: "RowOffset equals 0", in whatever order.
    uint32_t firstRowOfAPattern(uint32_t from) const {
        // This matches the first row of any pattern, not of a particular order.
        const uint32_t k = until(from, [](const Position& p) { return p.rowOffset == 0; });
        expectFresh(from, k);
        return k;
    }
    // Frame k maps to entry k - 1 through at(), so frame 0 or a frame past the end throws
    // std::out_of_range.
    Position at(uint32_t k) const { return positions_.at(k - 1); }

private:
    uint32_t firstOrderAtLeast(uint32_t from, uint16_t order) const {
        return until(from, [&](const Position& p) { return p.order >= order; });
    }
    // A wait that is satisfied at once must find its cue just published, not left over from
    // before the part began to wait (the part would then start late against the music).
    void expectFresh(uint32_t from, uint32_t k) const {
        // Only a wait met at its very first checked frame is examined, and frame 1 has no earlier
        // frame to compare with.
        if (k > std::max<uint32_t>(from, 1) || k == 1) return;
        // If the position at k equals the one at k - 1, the cue was published earlier. For
        // example, with from = 500 and the cue appearing at 480 and held to 500, the note reads
        // "... at frame 480, not 500".
        const Position now = at(k), before = at(k - 1);
        if (now.order == before.order && now.rowOffset == before.rowOffset)
            miss(position(now.order, now.rowOffset) + " arrives before the part waits for it, at frame " +
                 std::to_string(arrival(k)) + ", not " + std::to_string(k));
    }
    // Walks back over frames with the same order and row to the frame at which this position first
    // appeared.
    uint32_t arrival(uint32_t k) const {
        while (k > 1 && at(k - 1).order == at(k).order && at(k - 1).rowOffset == at(k).rowOffset) --k;
        return k;
    }
    void passed(const std::string& cue, uint32_t k) const {
        missedCues_.push_back(cue + " is passed, not reached: the wait ends at " + position(at(k).order, at(k).rowOffset) +
                              ", frame " + std::to_string(k));
    }
    void miss(const std::string& what) const { missedCues_.push_back(what); }

    const std::vector<Position>& positions_;
    std::vector<std::string>& missedCues_;
};

}  // namespace

Timeline layParts(const std::vector<Position>& positions, uint32_t scrollerFrames, const std::string& scrollerSource) {
    Timeline t{};
    const Waits w(positions, t.missedCues);
    uint32_t previousEnd = 0;
    auto add = [&](int part, std::string name, std::string cue, uint32_t start, uint32_t end, bool musicDecides,
                   std::string note, bool pauseByCues = false) {
        // waited is computed against the old previousEnd before it is overwritten; parts that
        // start at previousEnd get 0. Every searched start is at least previousEnd, so the
        // unsigned difference cannot wrap.
        t.parts.push_back({part, std::move(name), std::move(cue), start, end, start - previousEnd, musicDecides,
                           pauseByCues, std::move(note), w.at(std::max<uint32_t>(start, 1))});
        previousEnd = end;
    };
    auto frames = [](uint32_t n) { return std::to_string(n) + " frames"; };

    {
        const uint32_t fadeIn = w.orderAtLeast(0, 1);
        const uint32_t stamps = w.orderAtLeast(fadeIn + OpeningFadeFrames, 2);
        // The wipe waits for the first row 0 after the stamps end, which the note describes as
        // order 3.
        const uint32_t wipe = w.firstRowOfAPattern(stamps + StampFrames);
        add(1, "opening picture", "order 1", fadeIn, wipe + WipeFrames, true,
            "picture alone " + frames(stamps - fadeIn - OpeningFadeFrames) + " after its fade; stamps from order 2, " +
                frames(wipe - stamps - StampFrames) + " spare before the wipe at order 3");
    }
    {
        // Each later search starts from the previous part's end, so a part that runs long pushes
        // every later cue on.
        const uint32_t start = w.orderThenRow(previousEnd, 3, Row(48));
        add(2, "particle tunnel", "order 3, row 48", start, start + 1 + TunnelFrames, true, "");
    }
    {
        const uint32_t start = w.orderAtLeast(previousEnd, 6);
        const uint32_t out = w.orderThenRow(start + TallPictureFadeFrames, 7, Row(16));
        add(3, "400-line picture", "order 6", start, out + TallPictureFadeFrames, true,
            "held " + frames(out - start - TallPictureFadeFrames) + " until order 7, row 16");
    }
    {
        // The 400-line picture fades out from row 16 of order 7, the fireworks wait for its row 48:
        // the black screen between them is the rest of those 32 rows.
        const uint32_t start = w.orderThenRow(previousEnd, 7, Row(48));
        add(4, "firework bursts", "order 7, row 48", start, start + FireworksFrames, true,
            "black from the 400-line picture's fade-out to row 48 of order 7", true);
    }
    {
        const uint32_t start = w.orderAtLeast(previousEnd, 10);
        add(5, "full-screen picture", "order 10", start, start + FullPictureFrames, true, "");
    }
    {
        const uint32_t start = w.orderAtLeast(previousEnd, 13);
        add(6, "shape trail", "order 13", start, start + TrailFrames, true, "");
    }
    {
        const uint32_t start = w.orderAtLeast(previousEnd, 15);
        const uint32_t out = w.orderThenRow(start + CaptionMosaicFrames, 16, Row(48));
        add(7, "caption mosaic", "order 15", start, out + CaptionFadeOutFrames, true,
            "sharp caption held " + frames(out - start - CaptionMosaicFrames) + " until order 16, row 48");
    }
    {
        const uint32_t start = w.orderAtLeast(previousEnd, 17);
        add(8, "text-mode plasma", "order 17", start, start + PlasmaFrames, true, "");
    }
    {
        const uint32_t pictureOff = w.orderAtLeast(previousEnd, 18);
        // The search starts at pictureOff, so a frame that already shows order 18, row 24 counts
        // as fresh.
        const uint32_t scroller = w.orderThenRow(pictureOff, 18, Row(24));
        add(9, "wave scroller", "at once; order 18, row 24", previousEnd, scroller + scrollerFrames, false,
            "its picture held " + frames(pictureOff - previousEnd) + " until order 18; scroller from " +
                frames(scroller - previousEnd) + " on, its text " + frames(scrollerFrames) + " (" + scrollerSource + ")");
    }
    {
        const uint32_t start = previousEnd;
        // The grey picture's fade-in frames come before the wait for order 26, and its fade-out
        // frames come before the wait for order 27.
        const uint32_t fadeOut = w.orderAtLeast(start + GreyFadeFrames, 26);
        const uint32_t waves = w.orderAtLeast(fadeOut + GreyFadeFrames, 27);
        add(10, "grey picture and woven waves", "at once; order 26, order 27", start, waves + WaveSectionsFrames, false,
            "grey picture held " + frames(fadeOut - start - GreyFadeFrames) + " until order 26; waves begin " +
                frames(waves - fadeOut - GreyFadeFrames) + " after its fade-out, at order 27");
    }
    {
        const uint32_t start = w.orderAtLeast(previousEnd, 34);
        add(11, "rubber picture", "order 34", start, start + RubberFrames, true, "");
    }
    // The closing text starts as soon as the rubber picture returns and waits for no cue.
    add(12, "closing text", "at once", previousEnd, previousEnd + ClosingFrames, false, "music fades with the picture");

    t.showEnd = previousEnd;
    // This throws if the parts end beyond the frames played.
    t.atEnd = w.at(t.showEnd);
    // A wrap is a drop in order that lands on order 0 at some frame up to the show's end.
    for (uint32_t k = 2; k <= t.showEnd; ++k)
        if (w.at(k).order < w.at(k - 1).order && w.at(k).order == 0) t.wrapsBeforeEnd = true;
    return t;
}

}  // namespace timeline
