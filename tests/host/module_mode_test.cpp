/*
 * Plays a generated one-channel module through the module player on an emulated machine and checks
 * the pitch it sounds at. It then checks that ModuleFolder exposes any module file under
 * kModuleDosName in a folder that disappears with it. It also checks that checkModule names the
 * fault of a truncated, misplaced or missing module. ScratchFile writes test bytes to the temp
 * directory and deletes them when it is destroyed. toneModule builds module bytes with the forge
 * writer, and measuredHz turns the captured left channel into a frequency.
 */
#include "host/module_mode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "forge/mtm_writer.h"
#include "host/module_check.h"
#include "show/show.h"
#include "machine/machine.h"
#include "music/module_loader.h"

namespace host {
namespace {

// Sample bytes per sine cycle; both expected pitches divide a sample rate by it.
constexpr uint32_t kCycleBytes = 64;

class ScratchFile {
public:
    ScratchFile(const std::string& name, const std::vector<uint8_t>& bytes)
        : path_(std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name)) {
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One channel holding `note` from row 0 on a looped sine of 64 bytes a cycle.
std::vector<uint8_t> toneModule(uint8_t note) {
    forge::MtmModule m;
    m.name = "tone";
    m.channelCount = 1;
    m.pan[0] = 0;
    forge::MtmSample sine;
    sine.name = "sine";
    // Writes 100 cycles of an unsigned 8-bit sine centred on 128 with amplitude 100, so bytes stay
    // between 28 and 228.
    for (uint32_t i = 0; i < 100 * kCycleBytes; ++i)
        sine.data.push_back(static_cast<uint8_t>(std::lround(128 + 100 * std::sin(2 * M_PI * i / kCycleBytes))));
    // The loop ends at the last byte, so the tone can keep sounding for the whole run.
    sine.loopEnd = static_cast<uint32_t>(sine.data.size());
    m.samples = {sine};
    forge::MtmTrack track{};
    // Only row 0 of the value-initialised track gets an entry; every other row stays empty.
    track[0] = {note, 1, 0, 0};
    m.patterns = {forge::MtmPattern{{track}}};
    m.orders = {0};
    return forge::writeMtm(m);
}

// Rising zero crossings of the left channel, interpolated, from `from` on: cycles per second.
double measuredHz(const std::vector<int16_t>& left, uint32_t rateHz, size_t from) {
    // With n crossings there are n-1 whole cycles between the first and the last, so the cycle
    // count starts at -1.
    double first = -1, last = -1;
    int cycles = -1;
    for (size_t i = from + 1; i < left.size(); ++i) {
        if (left[i - 1] < 0 && left[i] >= 0) {
            // Linear interpolation between the two samples. For example, -30 then 10 place the
            // crossing at (i-1) + 30/40, a quarter sample before i.
            const double t = (i - 1) + double(-left[i - 1]) / double(left[i] - left[i - 1]);
            if (first < 0) first = t;
            last = t;
            ++cycles;
        }
    }
    // Cycles divided by the seconds between the first and last crossing. Fewer than two crossings
    // give 0.
    return cycles > 0 ? cycles * double(rateHz) / (last - first) : 0;
}

TEST(ModulePlayer, ASineAtAKnownNoteSoundsAtItsTablePitch) {
    // The card's pitch is the frequency table's value at 14 voices, of which the chip uses bits 15-1.
    for (uint8_t note : {24, 36, 48}) {
        SCOPED_TRACE(int(note));
        ScratchFile file("tone.mtm", toneModule(note));
        ModuleFolder folder(file.path());
        std::vector<int16_t> left;
        uint32_t rateHz = 0;
        machine::MachineSinks sinks;
        sinks.audio = [&](const machine::AudioBlock& block) {
            rateHz = block.rateHz;
            // Audio blocks hold interleaved stereo pairs; taking every second sample keeps the
            // left channel.
            for (size_t i = 0; i < block.samples.size(); i += 2) left.push_back(block.samples[i]);
        };
        machine::MachineConfig config;
        config.currentDirectory = folder.path();
        machine::Machine pc(config, std::move(sinks));
        pc.setFrameLimit(200);
        show::Show show(pc);
        // The player never returns by itself. The 200-frame limit ends it by throwing
        // FrameLimitReached.
        EXPECT_THROW(runModulePlayer(show), machine::FrameLimitReached);
        pc.flush();

        ASSERT_EQ(show.music.PlayerDisabled, 0);
        ASSERT_FALSE(show.music.SoundOff);
        ASSERT_EQ(rateHz, 44100u);
        const uint16_t control = show::frequencyAt(show, static_cast<uint16_t>(show::periodAt(show, 0, note) * 4));
        // Dropping bit 0 and scaling by 2/1024 gives the sample step per output frame; times the
        // output rate, that is sample bytes per second, and dividing by the bytes per cycle gives
        // Hz.
        const double expectedHz = (control >> 1) * 2.0 / 1024 * rateHz / kCycleBytes;
        // Only the second half of the capture is measured, leaving out the note's onset.
        const double hz = measuredHz(left, rateHz, left.size() / 2);
        EXPECT_NEAR(hz, expectedHz, expectedHz * 0.01);
        // Against the note's nominal pitch (column 24 plays the sample at 8,363 Hz).
        const double nominalHz = 8363.0 / kCycleBytes * std::pow(2.0, (note - 24) / 12.0);
        EXPECT_NEAR(hz, nominalHz, nominalHz * 0.012);
    }
}

TEST(ModulePlayer, ModuleFolderServesAnyFileNameAsModuleMtm) {
    ScratchFile file("a long module file name.mtm", toneModule(24));
    std::filesystem::path folderPath;
    {
        ModuleFolder folder(file.path());
        folderPath = folder.path();
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / kModuleDosName));
        EXPECT_EQ(std::filesystem::file_size(folder.path() / kModuleDosName), std::filesystem::file_size(file.path()));
    }
    EXPECT_FALSE(std::filesystem::exists(folderPath));
    EXPECT_TRUE(std::filesystem::exists(file.path())) << "only the link goes";
}

TEST(ModuleCheck, NamesTheFaultOfADamagedModuleFile) {
    std::vector<uint8_t> bytes = toneModule(24);
    ScratchFile good("good.mtm", bytes);
    EXPECT_EQ(checkModule(good.path()), std::nullopt);

    // Cutting the last ten bytes ends the file inside the sample data, which sits at the end of
    // the module.
    bytes.resize(bytes.size() - 10);
    ScratchFile cut("cut.mtm", bytes);
    const auto message = checkModule(cut.path());
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find("damaged music module: the file ends inside the sample data"), std::string::npos)
        << *message;

    // The module sits 1000 bytes into a larger file and is checked from that offset; one byte
    // earlier must not pass as a module.
    std::vector<uint8_t> asset(1000, 0);
    const std::vector<uint8_t> module = toneModule(24);
    asset.insert(asset.end(), module.begin(), module.end());
    ScratchFile inside("inside.bin", asset);
    EXPECT_EQ(checkModule(inside.path(), 1000), std::nullopt);
    EXPECT_TRUE(checkModule(inside.path(), 999).has_value()) << "one byte off is no module";
    // A path that cannot be opened also yields a message rather than an exception.
    EXPECT_TRUE(checkModule("/nonexistent/x.mtm").has_value());
}

}  // namespace
}  // namespace host
