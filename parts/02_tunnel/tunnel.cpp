/*
 * Draws a particle tunnel in unchained VGA mode, double-buffered across two pages, until its frame
 * total runs out. runTunnel reads six assets into one 64 KB block, which also holds the rotated
 * copies and the two erase lists. Each pass flips pages and counts the frames since the last flip.
 * It then clears the points drawn earlier on the hidden page, turns every particle's x and y by
 * TunnelAngle, lowers depths by the elapsed frames, and projects and plots them. Particles that
 * pass depth 0 are reborn at SpawnDepth from the current shape's points and the path's centre. The
 * shape changes on a timer, and the particle count grows until the first slow frame.
 */
#include "parts/02_tunnel/tunnel.h"

#include <algorithm>

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/unchained_mode.h"
#include "kernel/vga_ports.h"
#include "layout/asset_layout.h"
#include "machine/memory.h"
#include "music/player.h"
#include "parts/parts.h"

namespace show {

namespace tunnel {

namespace {

constexpr uint16_t kBlockParagraphs = 0x1000;
constexpr uint16_t kRecordBytes = 10;
constexpr uint16_t kPointBytes = 4;
constexpr uint32_t kShapeTableBytes = static_cast<uint32_t>(kShapeCount) * kShapePoints * kPointBytes;
constexpr uint16_t kFarSpawnFrames = 590;
constexpr uint16_t kFarSpawnDepth = 1850;
constexpr uint8_t kWideLinePitch = 0xA0;
constexpr uint16_t kBlankDisplayStart = 0xA0;  // bytes 160 on of every line are never drawn
constexpr uint16_t kRowOffset48 = 0x90;

struct Asset {
    layout::AssetSlot slot;
    uint16_t blockOffset;
};
// Six consecutive pieces of the file, read in this order.
constexpr std::array<Asset, 6> kAssets{{
    {layout::asset("TunnelPalette"), BlockLayout::kPalette},
    {layout::asset("DepthColours"), BlockLayout::kDepthColours},
    {layout::asset("TunnelParticles"), BlockLayout::kParticles},
    {layout::asset("TunnelShapes"), BlockLayout::kShapes},
    {layout::asset("TunnelPathX"), BlockLayout::kPathX},
    {layout::asset("TunnelPathY"), BlockLayout::kPathY},
}};

// Fields of a particle record: x, y, z, centreX, centreY.
enum Field { kX = 0, kY = 2, kZ = 4, kCentreX = 6, kCentreY = 8 };

int16_t read16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
void write16(uint8_t* p, int16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

uint8_t* eraseList(uint8_t* block, uint16_t page) {
    // Page 0 uses the first erase list and any other page the second, kEraseListBytes further on.
    return block + BlockLayout::kEraseLists + (page == 0 ? 0 : BlockLayout::kEraseListBytes);
}
int pageIndex(uint16_t page) { return page == 0 ? 0 : 1; }

}  // namespace

int32_t tunnelSine(uint16_t index) {
    // Each sine entry is a 32-bit little-endian value, four bytes apart.
    const uint8_t* p = builtin::TunnelSine + 4 * index;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

TurnedPoint turnPoint(int16_t x, int16_t y, int32_t s, int32_t c) {
    // A rotation of (x, y) by sine s and cosine c; the products are shifted right 9 bits, the
    // scale the sine entries are taken in.
    const int32_t turnedX = (x * c + y * s) >> 9;
    const int32_t turnedY = (y * c - x * s) >> 9;
    return {static_cast<int16_t>(turnedX), static_cast<int16_t>(turnedY)};
}

uint16_t projectAxis(int16_t offset, int16_t z, int16_t centre) {
    // An offset of 100 projects to 100 + centre at z 0 and to 50 + centre at z equal to
    // kPerspectiveDistance.
    const int32_t projected = offset * kPerspectiveDistance / (z + kPerspectiveDistance);
    return static_cast<uint16_t>(projected + centre);
}

void flipTunnelPage(MusicContext& show, TunnelState& state) {
    setDisplayStart(show, state.TunnelPage);
    // The page just drawn is shown, and TunnelPage switches to the other page, which the next pass
    // erases and draws.
    state.TunnelPage ^= kSecondPageStart;
    waitFrame(show);
}

void eraseParticles(MusicContext& show, TunnelState& state, uint8_t* block) {
    auto& m = show.machine;
    // With all four planes enabled, one zero byte clears the four pixels sharing a plotted
    // address.
    m.out16(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | (kAllPlanes << 8)));
    const uint8_t* list = eraseList(block, state.TunnelPage);
    uint16_t& count = state.EraseCounts[pageIndex(state.TunnelPage)];
    for (uint16_t i = 0; i < count; ++i)
        m.memory().write8(machine::linearAddress(kVideoSegment, static_cast<uint16_t>(read16(list + 2 * i))), 0);
    count = 0;
}

void rotateParticles(TunnelState& state, uint8_t* block) {
    if (++state.TunnelAngle == kSineEntries) state.TunnelAngle = 0;
    const int32_t s = tunnelSine(state.TunnelAngle);
    // The entry 90 places before TunnelAngle, wrapped, serves as the cosine.
    const int32_t c = tunnelSine(static_cast<uint16_t>((state.TunnelAngle + kSineEntries - 90) % kSineEntries));
    for (uint16_t i = 0; i < state.ParticleCount; ++i) {
        const uint8_t* source = block + BlockLayout::kParticles + i * kRecordBytes;
        uint8_t* target = block + BlockLayout::kRotated + i * kRecordBytes;
        const TurnedPoint turned = turnPoint(read16(source + kX), read16(source + kY), s, c);
        write16(target + kX, turned.x);
        write16(target + kY, turned.y);
        std::copy(source + kZ, source + kRecordBytes, target + kZ);
    }
}

void advanceParticles(TunnelState& state, uint8_t* block) {
    // Path entries are single bytes, 0 to 255, giving the centre that newly born particles take.
    const int16_t px = block[BlockLayout::kPathX + state.PathCursorX];
    const int16_t py = block[BlockLayout::kPathY + state.PathCursorY];
    for (uint16_t i = 0; i < state.ParticleCount; ++i) {
        uint8_t* record = block + BlockLayout::kParticles + i * kRecordBytes;
        // One depth step per elapsed frame, so a slow pass still moves particles as far as the
        // frames it took.
        for (uint16_t step = 0; step < state.ElapsedFrames; ++step) {
            const int16_t z = read16(record + kZ);
            if (z - kDepthStep >= 0) {
                write16(record + kZ, static_cast<int16_t>(z - kDepthStep));
                continue;
            }
            // Born again at the mouth. A stream that runs past the last shape goes on from the
            // first one, so it never reads outside the shape table.
            const uint32_t pointOffset = (state.ShapeBase + static_cast<uint32_t>(state.ShapeCursor) * kPointBytes) % kShapeTableBytes;
            ++state.ShapeCursor;
            const uint8_t* point = block + BlockLayout::kShapes + pointOffset;
            write16(record + kX, read16(point));
            write16(record + kY, read16(point + 2));
            // The centre is fixed at birth, so particles born earlier keep the path position of
            // their own moment.
            write16(record + kCentreX, px);
            write16(record + kCentreY, py);
            write16(record + kZ, static_cast<int16_t>(state.SpawnDepth));
        }
    }
    // The cursor wraps only once per call, after all particles; the modulo above keeps reads
    // inside the table meanwhile.
    if (state.ShapeCursor >= kShapeCursorWrap) state.ShapeCursor = 0;
    state.PathCursorX = static_cast<uint16_t>(state.PathCursorX + 2 * state.ElapsedFrames);
    // The paths advance two bytes per frame and restart at kPathRestart, not at 0.
    if (state.PathCursorX >= kPathXLength) state.PathCursorX = kPathRestart;
    state.PathCursorY = static_cast<uint16_t>(state.PathCursorY + 2 * state.ElapsedFrames);
    if (state.PathCursorY >= kPathYLength) state.PathCursorY = kPathRestart;
}

void plotParticles(MusicContext& show, TunnelState& state, uint8_t* block) {
    auto& m = show.machine;
    uint8_t* list = eraseList(block, state.TunnelPage);
    uint16_t& count = state.EraseCounts[pageIndex(state.TunnelPage)];
    for (uint16_t i = 0; i < state.ParticleCount; ++i) {
        const uint8_t* record = block + BlockLayout::kRotated + i * kRecordBytes;
        const int16_t z = read16(record + kZ);
        // Only depths that have a colour can be drawn (this also keeps the divisor above 0).
        if (z < 0 || z >= static_cast<int16_t>(kDepthCount)) continue;
        const uint16_t sx = projectAxis(read16(record + kX), z, read16(record + kCentreX));
        // A negative projection wraps to a large unsigned value, so this one test also rejects
        // points left of or above the page.
        if (sx > kPageWidth - 1) continue;
        const uint16_t sy = projectAxis(read16(record + kY), z, read16(record + kCentreY));
        if (sy > kPageHeight - 1) continue;
        // Four pixels share a byte across planes. sx 130, sy 10 gives byte 10 × kLinePitch + 32 on
        // the current page, with plane mask 1 << 2 = 4.
        const uint16_t address = static_cast<uint16_t>(sy * kLinePitch + sx / 4 + state.TunnelPage);
        m.out16(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | ((1u << (sx % 4)) << 8)));
        write16(list + 2 * count, static_cast<int16_t>(address));
        ++count;
        m.memory().write8(machine::linearAddress(kVideoSegment, address), block[BlockLayout::kDepthColours + z]);
    }
}

void changeShape(TunnelState& state) {
    // The timer is set to 0, not reduced by kShapeFrames, so frames past the limit are dropped.
    if (state.ShapeTimer < kShapeFrames) return;
    state.ShapeTimer = 0;
    state.ShapeBase = ShapeSequence[state.ShapeIndex];
    if (++state.ShapeIndex == ShapeSequence.size()) state.ShapeIndex = 0;
}

void controlParticleCount(TunnelState& state) {
    if (!state.Growing) return;
    // Growth comes before the check, so a slow frame's growth is taken back along with the
    // penalty.
    state.ParticleCount = std::min<uint16_t>(state.ParticleCount + kParticleGrowth, kMaxParticles);
    if (state.ElapsedFrames > 1) {
        // One slow frame costs 175 particles for good; the count never goes below the one the
        // part started with, which any machine that runs the show can draw.
        state.ParticleCount = state.ParticleCount > kInitialParticleCount + kSlowFramePenalty
                                  ? static_cast<uint16_t>(state.ParticleCount - kSlowFramePenalty)
                                  : kInitialParticleCount;
        state.Growing = false;
    }
}

}  // namespace tunnel

void runTunnel(MusicContext& show) {
    using namespace tunnel;
    auto& m = show.machine;

    const uint16_t segment = allocParagraphs(show, kBlockParagraphs);
    for (const Asset& asset : kAssets)
        readAsset(show, asset.slot.offset, asset.slot.length, static_cast<uint16_t>(segment + asset.blockOffset / 16));
    uint8_t* block = m.memory().ram(segment);

    setUnchainedMode(show);
    m.out16(kCrtcIndexPort, static_cast<uint16_t>(kCrtcOffset | (kWideLinePitch << 8)));

    // waitOrderPosition returns the order it saw. Only at exactly order 3 does the part also wait
    // for row 48 (0x90 = 48 rows of 3 bytes); a later order starts at once.
    const uint16_t order = waitOrderPosition(show, 3);
    if (order == 3)
        waitRowOffset(show, kRowOffset48);

    // The display points at bytes no frame draws while the palette is loaded; the first flip shows
    // a drawn page.
    setDisplayStart(show, kBlankDisplayStart);
    m.out8(kDacWriteIndexPort, 0);
    for (uint16_t i = 0; i < 768; ++i) m.out8(kDacDataPort, block[BlockLayout::kPalette + i]);
    waitFrame(show);
    // Restarted after this frame, so the first pass counts only frames spent in the loop.
    resetFrameCounter(show);

    TunnelState state;
    while (state.TotalFrames < kTotalFramesEnd) {
        flipTunnelPage(show, state);
        state.ElapsedFrames = readFrameCounter(show);
        state.TotalFrames = static_cast<uint16_t>(state.TotalFrames + state.ElapsedFrames);
        state.ShapeTimer = static_cast<uint16_t>(state.ShapeTimer + state.ElapsedFrames);
        resetFrameCounter(show);
        eraseParticles(show, state, block);
        rotateParticles(state, block);
        advanceParticles(state, block);
        plotParticles(show, state, block);
        changeShape(state);
        // From frame 590 on, particles are reborn farther away.
        if (state.TotalFrames >= kFarSpawnFrames) state.SpawnDepth = kFarSpawnDepth;
        controlParticleCount(state);
    }
    freeParagraphs(show, segment);
}

}  // namespace show
