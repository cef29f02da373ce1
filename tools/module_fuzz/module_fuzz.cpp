// module_fuzz: libFuzzer target for the module checks, the loader and the player. Every input is
// served as a module through the machine's DOS, loaded and played for a few seconds; the checks
// must call it damaged whenever the loader refuses it, and nothing may read out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>

#include "music/music_context.h"
#include "machine/machine.h"
#include "music/module_format.h"
#include "music/module_loader.h"
#include "music/player.h"

namespace {

constexpr int kFramesPlayed = 300;

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / ("module-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(folder() / "MODULE.MTM", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const bool damaged = show::findModuleDamage(std::span<const uint8_t>(data, size)).has_value();

    machine::MachineConfig config;
    config.cardPort = std::nullopt;  // the loader's card test fails: it goes on silent
    config.currentDirectory = folder();
    machine::Machine pc(config, {});
    show::MusicContext show(pc);
    show.music.TickStep = show::kTickStep;
    try {
        show::loadModule(show, pc.dos().open("MODULE.MTM", 0).ax);
        if (!damaged && show.music.PlayerDisabled) std::abort();  // a module the host lets through must play
        for (int frame = 0; frame < kFramesPlayed; ++frame) show::playerTick(show);
    } catch (const machine::ProgramExit&) {
        // Out of conventional memory for a large track block: the program's own exit.
    }
    return 0;
}
