#pragma once
// A machine with a module loaded through DOS and the loader, for driving the player call by call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "forge/mtm_writer.h"
#include "music/music_context.h"
#include "machine/machine.h"
#include "music/card_driver.h"
#include "music/module_loader.h"
#include "music/player.h"

namespace music_test {

constexpr uint16_t kTickStep = 183;
constexpr uint16_t kCardPort = 0x240;

// A looped sine, `length` bytes, `cycle` bytes a period, unsigned 8-bit.
inline forge::MtmSample sineSample(uint32_t length = 1024, double cycle = 32, uint8_t volume = 64) {
    forge::MtmSample s;
    s.name = "sine";
    s.data.resize(length);
    for (uint32_t i = 0; i < length; ++i)
        s.data[i] = static_cast<uint8_t>(std::lround(128 + 100 * std::sin(2 * M_PI * i / cycle)));
    s.loopStart = 0;
    s.loopEnd = length;
    s.volume = volume;
    return s;
}

// A song of `patterns` (nearly) empty patterns played in order, `channels` channels, two sine samples
// (volumes 48 and 32, lengths 1024 and 2048).
inline forge::MtmModule emptySong(uint8_t channels = 2, size_t patterns = 2) {
    forge::MtmModule m;
    m.name = "test";
    m.channelCount = channels;
    for (uint8_t c = 0; c < channels; ++c) m.pan[c] = static_cast<uint8_t>(c % 2 ? 12 : 3);
    m.samples = {sineSample(1024, 32, 48), sineSample(2048, 64, 32)};
    m.patterns.assign(patterns, forge::MtmPattern{std::vector<forge::MtmTrack>(channels)});
    for (size_t p = 0; p < patterns; ++p) {
        // A command that does nothing keeps one track stored: a module without tracks is refused.
        m.patterns[p].tracks[channels - 1][63].command = 7;
        m.orders.push_back(static_cast<uint8_t>(p));
    }
    return m;
}

class ScratchFolder {
public:
    ScratchFolder() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("retrace-music-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The module file as TEST.MTM in the DOS folder; a card at 240h when asked for.
class MusicRig {
public:
    explicit MusicRig(const std::vector<uint8_t>& bytes, bool withCard = false)
        : withCard_(withCard), pc_(config(withCard, writeFile(folder_, bytes)), sinks(services)), show_(pc_) {
        show_.music.TickStep = kTickStep;
        pc_.cli();  // no BIOS timer interrupts while time passes
        if (withCard) show_.music.GusPort = kCardPort;
    }
    explicit MusicRig(const forge::MtmModule& module, bool withCard = false)
        : MusicRig(forge::writeMtm(module), withCard) {}

    // Start-up's order: a card reset, then the loader.
    void load() {
        resetCard(show_);
        const machine::DosResult opened = pc_.dos().open("TEST.MTM", 0);
        ASSERT_FALSE(opened.carry);
        loadModule(show_, opened.ax);
        frameEnd_ = pc_.now();
    }

    // One player call per frame; with a card, a frame's time passes after each so that the card
    // plays and ramps between the calls.
    void tick() {
        show::playerTick(show_);
        if (!withCard_) return;
        frameEnd_ += kFrame;
        while (pc_.now() < frameEnd_) pc_.spin();
    }
    void ticks(int count) {
        for (int i = 0; i < count; ++i) tick();
    }
    // Calls until `rows` more rows have started; returns the number of calls made.
    int untilRows(int rows) {
        int calls = 0;
        while (rows > 0) {
            tick();
            ++calls;
            rows -= show_.music.NewRow;
        }
        return calls;
    }

    show::MusicContext& show() { return show_; }
    show::MusicState& music() { return show_.music; }
    show::ChannelState& channel(int c) { return show_.music.Channels[c]; }
    machine::Machine& pc() { return pc_; }

    // A card register read straight from the chip, costing the program no time.
    uint16_t cardRegister(uint8_t voice, uint8_t reg) {
        machine::Gf1& chip = *pc_.card();
        chip.write8(show::kCardVoiceSelectPort, voice, pc_.now());
        chip.write8(show::kCardRegisterSelectPort, reg, pc_.now());
        return chip.read16(show::kCardData16Port, pc_.now());
    }
    uint8_t cardRegister8(uint8_t voice, uint8_t reg) { return static_cast<uint8_t>(cardRegister(voice, reg) >> 8); }

private:
    static const std::filesystem::path& writeFile(const ScratchFolder& folder, const std::vector<uint8_t>& bytes) {
        std::ofstream out(folder.path() / "TEST.MTM", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return folder.path();
    }
    static machine::MachineSinks sinks(std::vector<std::string>& log) {
        machine::MachineSinks s;
        s.services = [&log](const std::string& line) { log.push_back(line); };
        return s;
    }
    static machine::MachineConfig config(bool withCard, const std::filesystem::path& folder) {
        machine::MachineConfig c;
        c.cardPort = withCard ? std::optional<uint16_t>(kCardPort) : std::nullopt;
        c.currentDirectory = folder;
        return c;
    }

    // One frame of the 70 Hz display: 800 x 449 dots at 25.175 MHz.
    static constexpr machine::Picoseconds kFrame = machine::kPicosecondsPerSecond * 800 * 449 / 25'175'000;

public:
    std::vector<std::string> services;  // DOS and BIOS calls, as the machine logs them

private:
    bool withCard_;
    machine::Picoseconds frameEnd_ = 0;
    ScratchFolder folder_;
    machine::Machine pc_;
    show::MusicContext show_;
};

}  // namespace music_test
