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
    bool showHelp = false;
};

// Throws std::invalid_argument with a message for the user on a bad command line.
Options parseOptions(int argc, const char* const* argv, const std::filesystem::path& defaultDataDirectory);
std::vector<ScriptedKey> parseKeyScript(const std::string& script);
std::string usage();

}  // namespace host
