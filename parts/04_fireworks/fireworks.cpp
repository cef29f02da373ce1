/*
 * Runs the fireworks: loads particle records, burst velocities, shades and palette into
 * conventional memory, sets unchained mode and a 128-entry palette, then animates on two pages at
 * offsets 0 and 4000h. Each frame applies gravity, bounces and bursts in updateBalls and adds
 * velocities in moveParticles. It then clears the pixels kept for the drawing page, threads the
 * visible particles into one chain per plane and writes each chain under a single map mask.
 * FireworkState carries burst bits, tick, frame and page between frames; FireworkData points into
 * the blocks, which are freed at the end.
 */
#include "parts/04_fireworks/fireworks.h"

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

namespace fireworks {

namespace {

constexpr uint32_t kParticlesOffset = layout::asset("FireworkParticles").offset;
constexpr uint32_t kParticlesBytes = layout::asset("FireworkParticles").length;
constexpr uint32_t kVelocitiesOffset = layout::asset("BurstVelocities").offset;
constexpr uint32_t kVelocitiesBytes = layout::asset("BurstVelocities").length;
constexpr uint32_t kShadesOffset = layout::asset("FireworkShadesAndPalette").offset;
constexpr uint32_t kShadesAndPaletteBytes = layout::asset("FireworkShadesAndPalette").length;
constexpr uint16_t kPaletteEntries = 128;

constexpr uint16_t kVelocitiesParagraphs = 0x50;
constexpr uint16_t kChainLinksParagraphs = 0x140;
constexpr uint16_t kParticlesParagraphs = 0x5B8;
// The mover's block held straight-line code built at start-up; the additions run as a loop here,
// but the block is still taken so that the part asks DOS for the same memory.
constexpr uint16_t kMoverParagraphs = 0x8C1;
constexpr uint16_t kPixelAddressesParagraphs = 0x280;

constexpr uint16_t kRowOffset48 = 0x90;
constexpr uint16_t kScreenWidth = 320;

// Byte offsets of the four little-endian words in each eight-byte record; positions are in eighths
// of a pixel.
enum Field { kX = 0, kY = 2, kVx = 4, kVy = 6 };

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void write16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
uint8_t* record(const FireworkData& data, uint16_t particle) { return data.particles + particle * kRecordBytes; }
const uint8_t* pixelList(const FireworkData& data, uint8_t page) { return data.pixelAddresses + page * kPixelListBytes; }
uint16_t pageStart(uint8_t page) { return page == 0 ? 0 : kSecondPageStart; }

}  // namespace

// An unburst ball moves as one: the first particle's vy plus one is copied to all 320, and
// reaching 44 turns it into 2 - 44 = -42, a bounce. Once the first particle's x is 500h or less
// the ball bursts, each particle taking vx and vy from the velocity table's four-byte entries.
void updateBalls(FireworkState& state, FireworkData& data) {
    for (uint16_t ball = 0; ball < kBalls; ++ball) {
        const uint16_t first = ball * kParticlesPerBall;
        if (!(state.BallBurst & (1u << ball))) {
            int16_t v = static_cast<int16_t>(read16(record(data, first) + kVy) + 1);
            if (v >= kBounceSpeed) v = static_cast<int16_t>(2 - v);
            for (uint16_t j = 0; j < kParticlesPerBall; ++j) write16(record(data, first + j) + kVy, static_cast<uint16_t>(v));
            if (read16(record(data, first) + kX) <= kBurstColumnLimit) {
                state.BallBurst |= static_cast<uint8_t>(1u << ball);
                for (uint16_t j = 0; j < kParticlesPerBall; ++j) {
                    write16(record(data, first + j) + kVx, read16(data.velocities + 4 * j));
                    write16(record(data, first + j) + kVy, read16(data.velocities + 4 * j + 2));
                }
            }
            continue;
        }
        // Every fourth tick each burst particle dims by one in its low six bits until they reach
        // zero; the top two bits are kept.
        if (state.FireworkTick % 4 == 0)
            for (uint16_t j = 0; j < kParticlesPerBall; ++j)
                if (data.shades[first + j] & kBrightnessBits) --data.shades[first + j];
        for (uint16_t j = 0; j < kParticlesPerBall; ++j) {
            uint8_t* vy = record(data, first + j) + kVy;
            write16(vy, static_cast<uint16_t>(read16(vy) + 1));
        }
    }
}

void moveParticles(FireworkData& data) {
    for (uint16_t i = 0; i < kParticles; ++i) {
        uint8_t* r = record(data, i);
        write16(r + kX, static_cast<uint16_t>(read16(r + kX) + read16(r + kVx)));
        write16(r + kY, static_cast<uint16_t>(read16(r + kY) + read16(r + kVy)));
    }
}

// Clears, with all four planes enabled, the byte at each address in this page's list, written when
// this page was last drawn; a particle skipped since then keeps its older address.
void eraseFireworkPage(MusicContext& show, const FireworkState& state, const FireworkData& data) {
    auto& m = show.machine;
    m.out16(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | (kAllPlanes << 8)));
    const uint8_t* list = pixelList(data, state.FireworkPage);
    const uint16_t start = pageStart(state.FireworkPage);
    for (uint16_t i = 0; i < kParticles; ++i)
        m.memory().write8(machine::linearAddress(kVideoSegment, static_cast<uint16_t>(start + read16(list + 2 * i))), 0);
}

// Links each lit, on-screen particle into its plane's chain, newest first, so drawing needs one
// map-mask write per plane. The limits are tested unsigned, so positions that wrapped below zero
// fail too.
void buildPlaneChains(FireworkState& state, FireworkData& data) {
    state.ChainHeads.fill(kEndOfChain);
    uint8_t* list = data.pixelAddresses + state.FireworkPage * kPixelListBytes;
    for (uint16_t i = 0; i < kParticles; ++i) {
        if ((data.shades[i] & kBrightnessBits) == 0) continue;
        const uint16_t x = read16(record(data, i) + kX);
        const uint16_t y = read16(record(data, i) + kY);
        if (x >= kScreenLimitX || y >= kScreenLimitY) continue;
        // x = 800 and y = 400 (pixel 100, row 50) give 100 + 50 x 320 = 16,100: byte 4,025, plane
        // 0.
        const uint16_t place = static_cast<uint16_t>(x / 8 + (y / 8) * kScreenWidth);
        write16(list + 2 * i, place / 4);
        uint16_t& head = state.ChainHeads[place % 4];
        write16(data.chainLinks + 2 * i, head);
        head = i;
    }
}

void drawPlaneChains(MusicContext& show, const FireworkState& state, const FireworkData& data) {
    auto& m = show.machine;
    const uint8_t* list = pixelList(data, state.FireworkPage);
    const uint16_t start = pageStart(state.FireworkPage);
    for (uint8_t plane = 0; plane < 4; ++plane) {
        m.out16(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | ((1u << plane) << 8)));
        for (uint16_t i = state.ChainHeads[plane]; i != kEndOfChain; i = read16(data.chainLinks + 2 * i))
            m.memory().write8(machine::linearAddress(kVideoSegment, static_cast<uint16_t>(start + read16(list + 2 * i))),
                              data.shades[i]);
    }
}

}  // namespace fireworks

void runFireworks(MusicContext& show) {
    using namespace fireworks;
    auto& m = show.machine;
    auto& memory = m.memory();

    const uint16_t velocitiesBlock = allocParagraphs(show, kVelocitiesParagraphs);
    const uint16_t chainLinksBlock = allocParagraphs(show, kChainLinksParagraphs);
    const uint16_t particlesBlock = allocParagraphs(show, kParticlesParagraphs);
    const uint16_t moverBlock = allocParagraphs(show, kMoverParagraphs);
    const uint16_t pixelAddressesBlock = allocParagraphs(show, kPixelAddressesParagraphs);
    // Zeroed, so erasing a page not yet drawn clears only its first byte.
    std::fill_n(memory.ram(pixelAddressesBlock), kPixelAddressesParagraphs * 16, 0);
    readAsset(show, kParticlesOffset, kParticlesBytes, particlesBlock);
    readAsset(show, kVelocitiesOffset, kVelocitiesBytes, velocitiesBlock);
    // Shades and palette land directly after the particle records, where data.shades points; the
    // segment sum needs the records to fill whole paragraphs.
    readAsset(show, kShadesOffset, kShadesAndPaletteBytes, static_cast<uint16_t>(particlesBlock + kParticlesBytes / 16));

    FireworkData data{};
    data.particles = memory.ram(particlesBlock);
    data.shades = data.particles + kParticlesBytes;
    data.palette = data.shades + kParticles;
    data.velocities = memory.ram(velocitiesBlock);
    data.chainLinks = memory.ram(chainLinksBlock);
    data.pixelAddresses = memory.ram(pixelAddressesBlock);

    setUnchainedMode(show);
    // The palette is stored as separate red, green and blue runs, so each entry gathers one byte
    // from each; entries from 128 up are not written.
    m.out8(kDacWriteIndexPort, 0);
    for (uint16_t i = 0; i < kPaletteEntries; ++i) {
        m.out8(kDacDataPort, data.palette[i]);
        m.out8(kDacDataPort, data.palette[kPaletteEntries + i]);
        m.out8(kDacDataPort, data.palette[2 * kPaletteEntries + i]);
    }

    const uint16_t order = waitOrderPosition(show, 7);
    if (order == 7)
        waitRowOffset(show, kRowOffset48);

    FireworkState state;
    while (true) {
        waitFrame(show);
        updateBalls(state, data);
        moveParticles(data);
        eraseFireworkPage(show, state, data);
        buildPlaneChains(state, data);
        drawPlaneChains(show, state, data);
        ++state.FireworkTick;
        // The loop ends after drawing frame kLastFrame, before the display start changes.
        if (state.FireworkFrame == kLastFrame) break;
        ++state.FireworkFrame;
        // Shows the page just drawn; the next frame is drawn on the other one.
        setDisplayStart(show, pageStart(state.FireworkPage));
        state.FireworkPage ^= 1;
    }

    freeParagraphs(show, velocitiesBlock);
    freeParagraphs(show, chainLinksBlock);
    freeParagraphs(show, particlesBlock);
    freeParagraphs(show, moverBlock);
    freeParagraphs(show, pixelAddressesBlock);
}

}  // namespace show
