// The show's song as the card plays it: no whole-mix holes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forge/music/show_module.h"
#include "host/module_mode.h"
#include "show/show.h"
#include "machine/machine.h"
#include "support/test_show.h"
#include "tools/mix_report/mix_measures.h"

namespace {

struct SongPlayed {};

struct Position {
    uint16_t order, row;
};

struct Recording {
    mix::Stereo mix;                   // from power-on
    std::vector<machine::Picoseconds> frameTimes;
    std::vector<Position> positions;   // the song position published by each frame's player call
    // The song position that names the row sounding at sample `i` of the mix.
    Position at(size_t i) const {
        const machine::Picoseconds t = machine::timeOfCycle(static_cast<int64_t>(i), mix.rateHz);
        size_t frame = 0;
        while (frame + 1 < frameTimes.size() && frameTimes[frame + 1] <= t) ++frame;
        return positions[frame];
    }
};

// The module through the show's loader, player and the card, as the module player runs it,
// until the song has played through its last order.
Recording playSong(const std::vector<uint8_t>& module) {
    testing_support::ScratchFolder folder;
    folder.write(host::kModuleDosName, module);
    Recording out;
    show::Show* running = nullptr;
    machine::Machine* pc = nullptr;
    machine::MachineConfig config;
    config.cardPort = 0x240;
    config.environment = {"ULTRASND=240,3,3,7,5"};
    config.currentDirectory = folder.path();
    machine::MachineSinks sinks;
    sinks.audio = [&](const machine::AudioBlock& block) {
        // The card's rate follows its voice count, which the loader sets once, before the song plays.
        if (block.rateHz != out.mix.rateHz) {
            out.mix.rateHz = block.rateHz;
            out.mix.samples.clear();
        }
        // Where the card made no output, the line was silent.
        const auto first = static_cast<size_t>(machine::cyclesAt(block.startTime, block.rateHz));
        if (first > out.mix.frames()) out.mix.samples.resize(2 * first, 0);
        out.mix.samples.insert(out.mix.samples.end(), block.samples.begin(), block.samples.end());
    };
    bool started = false;
    sinks.frames = [&](const machine::MonitorFrame&) {
        if (running == nullptr) return;
        out.frameTimes.push_back(pc->now());
        out.positions.push_back({running->music.OrderPosition, static_cast<uint16_t>(running->music.RowOffset / 3)});
        const uint16_t order = running->music.OrderPosition;
        if (order > 0) started = true;
        if (started && order == 0) throw SongPlayed{};
    };
    machine::Machine machine(config, std::move(sinks));
    show::Show s(machine);
    pc = &machine;
    running = &s;
    machine.setFrameLimit(40000);
    try {
        host::runModulePlayer(s);
    } catch (const SongPlayed&) {
    }
    machine.flush();
    return out;
}

TEST(MusicMix, NoWindowOfTheSongFallsFarBelowItsSurroundings) {
    const Recording song = playSong(buildShowModule());
    ASSERT_GT(song.mix.rateHz, 0u);
    ASSERT_GT(song.mix.frames(), song.mix.rateHz * 200u) << "the song should last more than 200 s";

    // Every 10 ms window against the 200 ms around it, from the first row on: the song begins
    // out of silence, which is no hole.
    size_t firstRow = 0;
    while (firstRow < song.mix.frames() && song.at(firstRow).row == 0) firstRow += song.mix.rateHz / 1000;
    mix::Stereo played = song.mix;
    const size_t skip = firstRow + song.mix.rateHz / 5;
    played.samples.erase(played.samples.begin(), played.samples.begin() + 2 * skip);

    for (const mix::Hole& hole : mix::findHoles(played)) {
        const size_t sample = skip + static_cast<size_t>(hole.seconds * song.mix.rateHz);
        const Position at = song.at(sample);
        ADD_FAILURE() << "the mix drops " << hole.depthDb << " dB for 10 ms at " << sample / double(song.mix.rateHz)
                      << " s of the song, where the position reads order " << at.order << ", row " << at.row;
    }
}

}  // namespace
