#include "host/options.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "host/recorder.h"
#include "host/window/host_keys.h"
#include "show/part_table.h"

namespace host {

namespace {

uint64_t parseUnsigned(std::string_view text, std::string_view what, int base = 10) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("invalid " + std::string(what) + ": '" + std::string(text) + "'");
    return value;
}

constexpr uint64_t kLargestScale = 16;
constexpr uint64_t kLargestVolumePercent = 100;

}  // namespace

bool runsHeadless(const Options& options) {
    return options.headless || options.recordFile || options.wavFile || options.bench;
}

std::vector<ScriptedKey> parseKeyScript(const std::string& script) {
    std::vector<ScriptedKey> keys;
    std::string_view rest = script;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const size_t at = item.find('@');
        if (at == std::string_view::npos)
            throw std::invalid_argument("key script item '" + std::string(item) + "' is not KEY@FRAME");
        const auto key = machine::keyFromName(item.substr(0, at));
        if (!key)
            throw std::invalid_argument("unknown key '" + std::string(item.substr(0, at)) +
                                        "' (use Up, Down, Left, Right, Enter or Escape)");
        keys.push_back({*key, parseUnsigned(item.substr(at + 1), "key frame")});
    }
    return keys;
}

std::string usage() {
    return "usage: retrace [options]\n"
           "  --headless           run without window or audio device\n"
           "  --frames N           stop after N monitor frames\n"
           "  --keys SCRIPT        scripted keys, e.g. Enter@90,Escape@4000 (frames from power-on)\n"
           "  --trace FILE         per-frame CSV of the music position and the running part\n"
           "  --module FILE.mtm    play this MTM module instead of the show (headless: with --frames)\n"
           "  --screenshot N:FILE  write monitor frame N as a PNG (repeatable)\n"
           "  --memory KB          free conventional memory (default 580)\n"
           "  --data DIR           folder holding FILELINK.LNK (default: the build's forge output)\n"
           "  --env NAME=VALUE     DOS environment variable (repeatable; replaces ULTRASND=240,3,3,7,5)\n"
           "  --card-port HEX      port of the emulated sound card (default 240)\n"
           "  --no-card            no sound card in the machine\n"
           "  --wav FILE           write the card's line output for the whole run to FILE (16-bit stereo WAV)\n"
           "  --record FILE        record the run headless to FILE.mkv (lossless) or FILE.mp4\n"
           "  --record-scale LINES record a 4:3 picture of square pixels LINES tall (414-2160, e.g. 1080; default: the raster)\n"
           "  --bench              run headless with nothing written (or with --record) and print speed\n"
           "  --no-picture         draw no picture, as headless runs without --record, --screenshot or --bench do\n"
           "  --scale N            window N times the raster's height (default: the largest that fits)\n"
           "  --fullscreen         start in full screen (Alt+Enter or F11 switches)\n"
           "  --part N             start at part N (1 to 12; default: from power-on), skipping ahead with\n"
           "                       nothing shown or heard; frames keep their numbers, --frames counts from there\n"
           "  --volume PERCENT     the window's sound level (0 to 100, default 100)\n"
           "  --help               this text\n"
           "Headless runs without --keys press Enter on the set-up screen once it has faded in.\n" +
           hostKeysHelp();
}

Options parseOptions(int argc, const char* const* argv, const std::filesystem::path& defaultDataDirectory) {
    Options options;
    options.dataDirectory = defaultDataDirectory;
    bool environmentGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument("option " + std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.showHelp = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--frames") {
            options.frames = parseUnsigned(value(), "frame count");
        } else if (arg == "--keys") {
            const auto keys = parseKeyScript(value());
            options.keys.insert(options.keys.end(), keys.begin(), keys.end());
            options.keysGiven = true;
        } else if (arg == "--trace") {
            options.traceFile = value();
        } else if (arg == "--module") {
            options.moduleFile = value();
        } else if (arg == "--screenshot") {
            const std::string request = value();
            const size_t colon = request.find(':');
            if (colon == std::string::npos || colon + 1 == request.size())
                throw std::invalid_argument("--screenshot takes FRAME:FILE.png, not '" + request + "'");
            options.screenshots.push_back(
                {parseUnsigned(std::string_view(request).substr(0, colon), "screenshot frame"), request.substr(colon + 1)});
        } else if (arg == "--memory") {
            options.memoryKb = static_cast<uint32_t>(parseUnsigned(value(), "memory size"));
        } else if (arg == "--data") {
            options.dataDirectory = value();
        } else if (arg == "--env") {
            const std::string variable = value();
            if (variable.find('=') == std::string::npos || variable.front() == '=')
                throw std::invalid_argument("--env takes NAME=VALUE, not '" + variable + "'");
            if (!environmentGiven) options.environment.clear();
            environmentGiven = true;
            options.environment.push_back(variable);
        } else if (arg == "--card-port") {
            const uint64_t port = parseUnsigned(value(), "card port", 16);
            if (port < 0x210 || port > 0x260 || port % 0x10 != 0)
                throw std::invalid_argument("card port must be one of 210 to 260 (hex, in steps of 10)");
            options.cardPort = static_cast<uint16_t>(port);
        } else if (arg == "--no-card") {
            options.cardPort.reset();
        } else if (arg == "--wav") {
            options.wavFile = value();
            if (options.wavFile->empty()) throw std::invalid_argument("--wav needs a file name");
        } else if (arg == "--record") {
            if (options.recordFile) throw std::invalid_argument("--record is given twice");
            options.recordFile = value();
            if (options.recordFile->empty()) throw std::invalid_argument("--record needs a file name");
        } else if (arg == "--record-scale") {
            const uint64_t lines = parseUnsigned(value(), "recording height");
            if (lines < kRecordLinesMin || lines > kRecordLinesMax)
                throw std::invalid_argument("--record-scale takes " + std::to_string(kRecordLinesMin) + " to " +
                                            std::to_string(kRecordLinesMax) + " lines");
            options.recordLines = static_cast<int>(lines);
        } else if (arg == "--bench") {
            options.bench = true;
        } else if (arg == "--no-picture") {
            options.noPicture = true;
        } else if (arg == "--scale") {
            const uint64_t scale = parseUnsigned(value(), "window scale");
            if (scale < 1 || scale > kLargestScale)
                throw std::invalid_argument("window scale must be 1 to " + std::to_string(kLargestScale));
            options.scale = static_cast<int>(scale);
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--part") {
            const uint64_t part = parseUnsigned(value(), "part");
            if (part < 1 || part > show::kPartsInShow)
                throw std::invalid_argument("part must be 1 to " + std::to_string(show::kPartsInShow));
            options.part = static_cast<uint8_t>(part);
        } else if (arg == "--volume") {
            const uint64_t volume = parseUnsigned(value(), "volume");
            if (volume > kLargestVolumePercent)
                throw std::invalid_argument("volume must be 0 to " + std::to_string(kLargestVolumePercent) + " (percent)");
            options.volumePercent = static_cast<int>(volume);
        } else {
            throw std::invalid_argument("unknown option '" + std::string(arg) + "'");
        }
    }
    if (runsHeadless(options) && (options.scale != 0 || options.fullscreen))
        throw std::invalid_argument(std::string(options.scale != 0 ? "--scale" : "--fullscreen") +
                                    " is for the window and cannot go with --headless, --record, --wav or --bench");
    if (options.moduleFile && runsHeadless(options) && !options.frames)
        throw std::invalid_argument("--module with --headless plays for ever: give --frames N");
    if (options.noPicture && (!runsHeadless(options) || options.recordFile || !options.screenshots.empty()))
        throw std::invalid_argument("--no-picture is for headless runs without --record or --screenshot");
    if (options.recordLines != 0 && !options.recordFile)
        throw std::invalid_argument("--record-scale goes with --record FILE");
    if (options.part != 0 && options.moduleFile)
        throw std::invalid_argument("--part is for the show and cannot go with --module");
    if (options.wavFile && !options.cardPort)
        throw std::invalid_argument("--wav records the sound card and cannot go with --no-card");
    return options;
}

}  // namespace host
