// vga_bench: how fast the VGA model draws whole frames, per mode. Runs the beam alone (no program,
// no other devices) over memory filled with a busy pattern and prints frames per second of
// process CPU time (so a busy machine does not count against it).
//   vga_bench [FRAMES]   (default 3000 per mode)
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "machine/bios_video.h"
#include "machine/memory.h"
#include "machine/vga.h"

namespace {

using machine::Picoseconds;

struct Rig {
    uint64_t checksum = 0;  // keeps the frames observed, so nothing is optimised away
    machine::Vga vga{[this](const machine::MonitorFrame& frame) { checksum += frame.pixels[frame.pixels.size() / 2]; }};
    machine::Memory memory{vga};
    machine::BiosVideo bios{vga, memory};
    Picoseconds now = 0;

    void runFrames(int frames) {
        const uint64_t target = vga.framesCompleted() + static_cast<uint64_t>(frames);
        constexpr Picoseconds kStep = 1'000'000'000;  // 1 ms of beam per call
        while (vga.framesCompleted() < target) {
            // As a program that redraws the whole screen every frame: no line is left as it was.
            const uint64_t frame = vga.framesCompleted();
            vga.state();
            while (vga.framesCompleted() == frame) vga.advanceTo(now += kStep);
        }
    }
};

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void fillPattern(machine::VgaState& s) {
    for (size_t i = 0; i < s.vram.size(); ++i) s.vram[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
}

struct Scenario {
    const char* name;
    std::function<void(Rig&)> setUp;
};

void setUnchained400(Rig& rig) {
    rig.bios.setMode(0x13);
    auto& s = rig.vga.state();
    s.seq[4] = 0x06;
    s.crtc[0x09] = 0x00;
    s.crtc[0x14] = 0x00;
    s.crtc[0x17] = 0xE3;
    fillPattern(s);
}

void setText(Rig& rig, bool fiftyRows) {
    rig.bios.setMode(0x03);
    auto& s = rig.vga.state();
    for (uint32_t cell = 0; cell < 80 * 50; ++cell) {
        s.setPlaneByte(0, static_cast<uint16_t>(2 * cell), static_cast<uint8_t>(0x21 + cell % 90));
        s.setPlaneByte(1, static_cast<uint16_t>(2 * cell), static_cast<uint8_t>(cell * 7));
    }
    if (fiftyRows) {
        uint8_t font[256 * 8];
        for (int i = 0; i < 256 * 8; ++i) font[i] = static_cast<uint8_t>(i * 37);
        rig.bios.loadUserFont(font, 256, 0, 8);
        s.seq[1] = 0x03;
        s.misc = 0x63;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: vga_bench [FRAMES]\n");
        return 2;
    }
    const Scenario scenarios[] = {
        {"unchained 320x400, 256 colours", setUnchained400},
        {"mode 13h 320x200, 256 colours", [](Rig& r) { r.bios.setMode(0x13); fillPattern(r.vga.state()); }},
        {"mode 0Dh 320x400, 16 colours", [](Rig& r) { r.bios.setMode(0x0D); r.vga.state().crtc[0x09] = 0; fillPattern(r.vga.state()); }},
        {"mode 0Eh 640x400, 16 colours", [](Rig& r) { r.bios.setMode(0x0E); r.vga.state().crtc[0x09] = 0; fillPattern(r.vga.state()); }},
        {"text 80x25, 9-dot", [](Rig& r) { setText(r, false); }},
        {"text 80x50, 8-dot", [](Rig& r) { setText(r, true); }},
    };
    for (const auto& scenario : scenarios) {
        Rig rig;
        scenario.setUp(rig);
        rig.runFrames(30);
        const double start = cpuSeconds();
        rig.runFrames(frames);
        const double seconds = cpuSeconds() - start;
        std::printf("%-34s %8.0f frames/s  (%.3f ms per frame)\n", scenario.name, frames / seconds, 1000 * seconds / frames);
    }
    return 0;
}
