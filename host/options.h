#pragma once
// The host's command line. Options are the host's, never the show's.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/png_writer.h"
#include "machine/keyboard.h"

namespace host {

struct ScriptedKey {
    machine::Key key;
    uint64_t frame;
};

struct Options {
    bool headless = false;
    std::optional<uint64_t> frames;
    std::vector<ScriptedKey> keys;
    bool keysGiven = false;
    uint32_t memoryKb = 580;
    std::filesystem::path dataDirectory;
    std::vector<std::string> environment{"ULTRASND=240,3,3,7,5"};
    std::optional<std::filesystem::path> traceFile;
    std::optional<std::filesystem::path> moduleFile;  // play this MTM file instead of the show
    std::vector<ScreenshotRequest> screenshots;
    std::optional<uint16_t> cardPort = 0x240;
    std::optional<std::filesystem::path> wavFile;  // the card's line output
    bool showHelp = false;
    bool showVersion = false;

    // Real-time playback in a window, or headless work.
    std::optional<std::filesystem::path> recordFile;  // headless, into a .mkv or .mp4
    int recordLines = 0;                              // scaled to 4:3 at this height; 0: the raster
    bool bench = false;                               // headless; prints speed figures at the end
    bool noPicture = false;                           // draw no picture even for --bench
    int scale = 0;                                    // window scale; 0: the largest that fits
    bool fullscreen = false;
    uint8_t part = 0;        // start at this part (1 to 12); 0: from power-on
    int volumePercent = 100;  // the window's sound output level
};

// --headless, --record, --wav and --bench run without a window, as fast as the machine goes.
bool runsHeadless(const Options& options);

// Throws std::invalid_argument with a message for the user on a bad command line. The options
// and their ranges are listed for users in host/help.cpp.
Options parseOptions(int argc, const char* const* argv, const std::filesystem::path& defaultDataDirectory);
// KEY@FRAME items separated by commas; key names in any case, spaces around items allowed.
std::vector<ScriptedKey> parseKeyScript(const std::string& script);
// A line for the user when the card's port and the port ULTRASND names disagree: the show then
// finds no card, as it would on the PC, and plays silent.
std::optional<std::string> cardPortWarning(const Options& options);

}  // namespace host
