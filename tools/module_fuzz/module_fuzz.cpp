// module_fuzz: libFuzzer target for the module checks, the loader and the player in a machine
// with no sound card. Every input is served as a module through the machine's DOS, loaded and
// played for a few seconds; the checks must call it damaged whenever the loader refuses it, and
// nothing may read out of bounds. Each input gets a fresh machine.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "machine/machine.h"
#include "music/music_context.h"
#include "music/module_format.h"
#include "music/module_loader.h"
#include "music/player.h"
#include "served_module.h"

namespace {

constexpr int kFramesPlayed = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto folder = module_fuzz::reserveFolderName();
    const std::span<const uint8_t> bytes(data, size);
    const bool damaged = show::findModuleDamage(bytes).has_value();

    machine::MachineConfig config;
    config.cardPort = std::nullopt;  // the loader's card test fails: it goes on silent
    config.currentDirectory = folder;
    machine::Machine pc(config, {});
    show::MusicContext show(pc);
    show.music.TickStep = show::kTickStep;
    const uint16_t handle = module_fuzz::serveModule(pc.dos(), folder, bytes);
    try {
        show::loadModule(show, handle);
        if (!damaged && show.music.PlayerDisabled) std::abort();  // a module the host lets through must play
        for (int frame = 0; frame < kFramesPlayed; ++frame) show::playerTick(show);
    } catch (const machine::ProgramExit&) {
        // Out of conventional memory for a large track block: the program's own exit.
    }
    return 0;
}
