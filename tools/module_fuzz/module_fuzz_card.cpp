// module_fuzz_card: libFuzzer target for the loader and the player with the sound card present,
// so the card test, the sample upload and every register write the player makes reach the card
// model. One machine serves many inputs (building one per input would dominate the run); each
// input gets a fresh show, and the blocks its loader took are given back afterwards.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "machine/machine.h"
#include "music/card_driver.h"
#include "music/module_format.h"
#include "music/module_loader.h"
#include "music/music_context.h"
#include "music/player.h"
#include "served_module.h"

namespace {

constexpr int kFramesPlayed = 300;
constexpr uint16_t kCardPort = 0x240;

struct Rig {
    std::filesystem::path folder = module_fuzz::reserveFolderName();
    std::optional<machine::Machine> pc;
    uint16_t freeParagraphs = 0;  // the largest free block of a fresh machine

    machine::Machine& machine() {
        if (!pc) {
            machine::MachineConfig config;
            config.cardPort = kCardPort;
            config.currentDirectory = folder;
            pc.emplace(config, machine::MachineSinks{});
            freeParagraphs = pc->dos().largestFreeBlock();
        }
        return *pc;
    }
};

void giveBackBlocks(show::MusicContext& show) {
    auto& dos = show.machine.dos();
    const auto& music = show.music;
    for (const uint16_t segment : {music.PeriodTableSegment, music.VibratoTableSegment, music.FrequencyTableSegment,
                                   music.TrackBlockSegment, music.PatternTrackTableSegment})
        if (segment != 0) dos.free(segment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    const std::span<const uint8_t> bytes(data, size);
    const bool damaged = show::findModuleDamage(bytes).has_value();

    machine::Machine& pc = rig.machine();
    show::MusicContext show(pc);
    show.music.GusPort = kCardPort;
    show.music.TickStep = show::kTickStep;
    const uint16_t handle = module_fuzz::serveModule(pc.dos(), rig.folder, bytes);
    try {
        show::resetCard(show);
        show::loadModule(show, handle);
        if (!damaged && show.music.PlayerDisabled) std::abort();  // a module the host lets through must play
        for (int frame = 0; frame < kFramesPlayed; ++frame) show::playerTick(show);
        show::resetCard(show);
        pc.dos().close(handle);  // already closed unless the loader stopped early
        giveBackBlocks(show);
        // Anything not given back would shrink the next input's memory: start again clean.
        if (pc.dos().largestFreeBlock() != rig.freeParagraphs) rig.pc.reset();
    } catch (const machine::ProgramExit&) {
        // Out of conventional memory for a large track block: the program's own exit ends this
        // machine's program, so the next input gets a new machine.
        rig.pc.reset();
    }
    return 0;
}
