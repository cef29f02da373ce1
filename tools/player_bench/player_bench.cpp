// player_bench: the cost of one playerTick for a 14-channel module in which every channel plays
// a note with an effect on every row: host time per call, and the machine time its port
// accesses take (each about 1 us of ISA bus time).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "forge/mtm_writer.h"
#include "music/music_context.h"
#include "machine/machine.h"
#include "music/card_driver.h"
#include "music/module_loader.h"
#include "music/player.h"

namespace {

constexpr uint8_t kChannels = 14;
// One port for both the emulated card and the player's GusPort, so that in the card run the
// player's port accesses reach the card.
constexpr uint16_t kCardPort = 0x240;

std::vector<uint8_t> busyModule() {
    forge::MtmModule m;
    m.name = "bench";
    m.channelCount = kChannels;
    forge::MtmSample s;
    s.name = "saw";
    // The product is truncated to a byte, so the wave ramps 0, 4, … 252 and wraps every 64
    // samples; for example i = 64 gives 256, stored as 0.
    for (int i = 0; i < 8192; ++i) s.data.push_back(static_cast<uint8_t>(i * 4));
    s.loopEnd = 8192;
    m.samples = {s, s};
    // Every row: a note on every channel with a per-frame effect, a new sample every other row.
    const uint8_t effects[][2] = {{0x0, 0x37}, {0x1, 0x02}, {0x2, 0x02}, {0x3, 0x10}, {0x4, 0x46}, {0xA, 0x01}};
    forge::MtmPattern p;
    for (uint8_t c = 0; c < kChannels; ++c) {
        forge::MtmTrack t{};
        for (int r = 0; r < 64; ++r) {
            // Adding the channel offsets the six effects, so on any row neighbouring channels play
            // different effects; for example row 0, channel 3 gets command 3 with 10h.
            const auto& e = effects[(r + c) % 6];
            // Notes stay within 20 to 49; for example row 1, channel 0 gives 20 + 7 = 27.
            t[r] = {static_cast<uint8_t>(20 + (r * 7 + c) % 30), static_cast<uint8_t>(1 + r % 2), e[0], e[1]};
        }
        p.tracks.push_back(t);
    }
    m.patterns = {p};
    m.orders = {0};
    return forge::writeMtm(m);
}

struct Rig {
    // Members start in declaration order (folder, pc, show), so the folder exists before config
    // points the machine at it.
    explicit Rig(bool withCard) : folder(makeFolder()), pc(config(withCard, folder), {}), show(pc) {
        show.music.TickStep = show::kTickStep;
        show.music.GusPort = kCardPort;
        pc.cli();
        show::resetCard(show);
        show::loadModule(show, pc.dos().open("BENCH.MTM", 0).ax);
    }
    ~Rig() { std::filesystem::remove_all(folder); }

    static std::filesystem::path makeFolder() {
        // The process id keeps separate runs apart; both benchmarks in one process reuse this
        // path, and each Rig's destructor removes it.
        const auto path = std::filesystem::temp_directory_path() / ("player-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        const auto bytes = busyModule();
        std::ofstream(path / "BENCH.MTM", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static machine::MachineConfig config(bool withCard, const std::filesystem::path& folder) {
        machine::MachineConfig c;
        c.cardPort = withCard ? std::optional<uint16_t>(kCardPort) : std::nullopt;
        c.currentDirectory = folder;
        return c;
    }

    std::filesystem::path folder;
    machine::Machine pc;
    show::MusicContext show;
};

void runTicks(benchmark::State& state, bool withCard) {
    Rig rig(withCard);
    const machine::Picoseconds start = rig.pc.now();
    int64_t calls = 0;
    for (auto _ : state) {
        show::playerTick(rig.show);
        ++calls;
    }
    // Machine time is in picoseconds: dividing by 1e6 gives microseconds, then by the call count;
    // for example 3,000,000 ps over 2 calls is 1.5 us a call.
    const double machineUs = double(rig.pc.now() - start) / 1e6 / double(calls);
    state.counters["machine_us_per_call"] = machineUs;
    // Records the player's SoundOff flag after the loop, as 1 or 0.
    state.counters["sound_off"] = rig.show.music.SoundOff ? 1 : 0;
}

void PlayerTickNoCard(benchmark::State& state) { runTicks(state, false); }
void PlayerTickWithCard(benchmark::State& state) { runTicks(state, true); }

}  // namespace

BENCHMARK(PlayerTickNoCard);
BENCHMARK(PlayerTickWithCard);
BENCHMARK_MAIN();
