#include "tools/timeline/music_positions.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "music/music_context.h"
#include "machine/machine.h"
#include "music/module_loader.h"
#include "music/player.h"

namespace timeline {
namespace {

constexpr uint16_t TickStep = 183;  // 8.8 ticks of 1/50 s per frame at 70 frames a second
constexpr const char* ModuleFileName = "MUSIC.MTM";

// The module goes to a folder of its own that the machine uses as its DOS current directory.
class ScratchFolder {
public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() / ("retrace-timeline-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

std::vector<Position> playPositions(const std::vector<uint8_t>& module, uint32_t frames) {
    ScratchFolder folder;
    {
        std::ofstream out(folder.path() / ModuleFileName, std::ios::binary);
        out.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
        if (!out) throw std::runtime_error("cannot write the module to " + folder.path().string());
    }
    machine::MachineConfig config;
    config.cardPort.reset();  // positions move the same with or without a card
    config.currentDirectory = folder.path();
    machine::Machine pc(config, machine::MachineSinks{});
    show::MusicContext s(pc);
    s.music.GusPort = show::kGusPortNoSound;
    s.music.TickStep = TickStep;
    const uint16_t handle = pc.dos().open(ModuleFileName, 0).ax;
    show::loadModule(s, handle);
    if (s.music.PlayerDisabled) throw std::runtime_error("the show's loader refused the module");

    std::vector<Position> positions;
    positions.reserve(frames);
    for (uint32_t k = 0; k < frames; ++k) {
        show::playerTick(s);
        positions.push_back({s.music.OrderPosition, s.music.RowOffset});
    }
    return positions;
}

}  // namespace timeline
