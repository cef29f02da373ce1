/*
 * Turns the host's command line into an Options value, rejecting bad input with
 * std::invalid_argument whose text is shown to the user. Each argument is matched in turn; options
 * taking one value go through a `given` set that refuses repeats. After the loop, cross checks
 * refuse combinations that make no sense together. Key scripts and the sound-card/ULTRASND
 * agreement check are parsed and judged by separate helpers here too.
 */
#include "host/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "machine/dos.h"

#include "host/recorder.h"
#include "show/part_table.h"

namespace host {

namespace {

// Rejects empty text, trailing characters ("12x"), a sign, leading spaces and values past 64 bits
// (from_chars reports out-of-range). With base 16, "240" yields 0x240.
uint64_t parseUnsigned(std::string_view text, std::string_view what, int base = 10) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("invalid " + std::string(what) + ": '" + std::string(text) + "'");
    return value;
}

// The cap for --scale; --volume's cap is a percentage.
constexpr uint64_t kLargestScale = 16;
constexpr uint64_t kLargestVolumePercent = 100;

std::string_view trimmed(std::string_view text) {
    // The cast keeps negative char values away from isspace, where they are undefined.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

bool sameLetters(std::string_view a, std::string_view b) {
    // ranges::equal also compares lengths, so "Up" never matches "Upx".
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::optional<machine::Key> keyNamed(std::string_view name) {
    using machine::Key;
    // Only these six keys can be scripted; the name comparison ignores case.
    for (const Key key : {Key::Up, Key::Down, Key::Left, Key::Right, Key::Enter, Key::Escape})
        if (sameLetters(name, machine::keyName(key))) return key;
    return std::nullopt;
}

// extension() keeps the dot, so "shot.PNG" passes but "shot.png.bak" and "png" do not.
bool endsInPng(const std::filesystem::path& path) { return sameLetters(path.extension().string(), ".png"); }

}  // namespace

bool runsHeadless(const Options& options) {
    return options.headless || options.recordFile || options.wavFile || options.bench;
}

// Example: " up@10 , Enter@20" yields {Up,10} then {Enter,20}, in the order written and unsorted.
// An empty script gives no keys. One trailing comma is tolerated, but an empty item between commas
// fails for lacking '@'.
std::vector<ScriptedKey> parseKeyScript(const std::string& script) {
    std::vector<ScriptedKey> keys;
    std::string_view rest = script;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = trimmed(rest.substr(0, comma));
        // With no comma left, this item is the last one.
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const size_t at = item.find('@');
        if (at == std::string_view::npos)
            throw std::invalid_argument("key script item '" + std::string(item) + "' is not KEY@FRAME");
        const std::string_view name = trimmed(item.substr(0, at));
        const auto key = keyNamed(name);
        if (!key)
            throw std::invalid_argument("unknown key '" + std::string(name) +
                                        "' (use Up, Down, Left, Right, Enter or Escape)");
        // A missing or non-numeric frame after '@' fails in parseUnsigned with "key frame" in the
        // message.
        keys.push_back({*key, parseUnsigned(trimmed(item.substr(at + 1)), "key frame")});
    }
    return keys;
}

Options parseOptions(int argc, const char* const* argv, const std::filesystem::path& defaultDataDirectory) {
    Options options;
    options.dataDirectory = defaultDataDirectory;
    // The first --env drops the default ULTRASND entry, and later ones add to the list, so the
    // defaults survive only when no --env is given.
    bool environmentGiven = false;
    // std::less<> lets contains() look up by string literal without building a std::string.
    std::set<std::string, std::less<>> given;  // options that take one value, seen so far
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string> attached;  // --option=value
        // Only long options split at '='; "-h=x" stays whole and is refused as unknown.
        if (const size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            attached = std::string(arg.substr(equals + 1));
            arg = arg.substr(0, equals);
        }
        // Returns the attached value if there is one, otherwise consumes the next argument by
        // advancing i.
        auto value = [&]() -> std::string {
            // Clearing `attached` on use is what lets the check after the option chain catch a
            // value given to a flag.
            if (attached) return *std::exchange(attached, std::nullopt);
            if (i + 1 >= argc) throw std::invalid_argument("option " + std::string(arg) + " needs a value");
            return argv[++i];
        };
        auto once = [&] {
            // Called before value(), so a repeated option is refused even when its second value is
            // also bad.
            if (!given.emplace(arg).second) throw std::invalid_argument(std::string(arg) + " is given twice");
        };
        if (arg == "--help" || arg == "-h") {
            options.showHelp = true;
        } else if (arg == "--version") {
            options.showVersion = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--frames") {
            once();
            options.frames = parseUnsigned(value(), "frame count");
        } else if (arg == "--keys") {
            // --keys may repeat; each script's keys are appended after the earlier ones.
            const auto keys = parseKeyScript(value());
            options.keys.insert(options.keys.end(), keys.begin(), keys.end());
            options.keysGiven = true;
        } else if (arg == "--trace") {
            once();
            options.traceFile = value();
            if (options.traceFile->empty()) throw std::invalid_argument("--trace needs a file name");
        } else if (arg == "--module") {
            once();
            options.moduleFile = value();
            if (options.moduleFile->empty()) throw std::invalid_argument("--module needs a file name");
        } else if (arg == "--screenshot") {
            const std::string request = value();
            // The split is at the first colon, so "100:C:/shots/a.png" gives frame 100 and file
            // "C:/shots/a.png". A leading colon leaves an empty frame, which parseUnsigned
            // refuses.
            const size_t colon = request.find(':');
            if (colon == std::string::npos || colon + 1 == request.size())
                throw std::invalid_argument("--screenshot takes FRAME:FILE.png, not '" + request + "'");
            const std::filesystem::path file = request.substr(colon + 1);
            if (!endsInPng(file))
                throw std::invalid_argument("--screenshot writes PNG files: '" + file.string() + "' must end in .png");
            options.screenshots.push_back(
                {parseUnsigned(std::string_view(request).substr(0, colon), "screenshot frame"), file});
        } else if (arg == "--memory") {
            once();
            const uint64_t kb = parseUnsigned(value(), "memory size");
            if (kb < machine::Dos::kMinFreeMemoryKb || kb > machine::Dos::kMaxFreeMemoryKb)
                throw std::invalid_argument("memory size must be " + std::to_string(machine::Dos::kMinFreeMemoryKb) +
                                            " to " + std::to_string(machine::Dos::kMaxFreeMemoryKb) + " KB, not " +
                                            std::to_string(kb));
            options.memoryKb = static_cast<uint32_t>(kb);
        } else if (arg == "--data") {
            once();
            options.dataDirectory = value();
            if (options.dataDirectory.empty()) throw std::invalid_argument("--data needs a folder name");
        } else if (arg == "--env") {
            const std::string variable = value();
            // The find check comes first, so an empty value is refused before front() is reached.
            if (variable.find('=') == std::string::npos || variable.front() == '=')
                throw std::invalid_argument("--env takes NAME=VALUE, not '" + variable + "'");
            if (!environmentGiven) options.environment.clear();
            environmentGiven = true;
            options.environment.push_back(variable);
        } else if (arg == "--card-port") {
            once();
            // Read as hex: "240" is 0x240 and accepted. "245" fails the step test, and "200" and
            // "270" fall outside the range. That leaves 210, 220 and so on up to 260.
            const uint64_t port = parseUnsigned(value(), "card port", 16);
            if (port < 0x210 || port > 0x260 || port % 0x10 != 0)
                throw std::invalid_argument("card port must be one of 210 to 260 (hex, in steps of 10)");
            options.cardPort = static_cast<uint16_t>(port);
        } else if (arg == "--no-card") {
            options.cardPort.reset();
            // Not once(): --no-card may repeat. It is still noted in `given` so the clash with
            // --card-port is caught in either order.
            given.emplace(arg);
        } else if (arg == "--wav") {
            once();
            options.wavFile = value();
            if (options.wavFile->empty()) throw std::invalid_argument("--wav needs a file name");
        } else if (arg == "--record") {
            once();
            options.recordFile = value();
            if (options.recordFile->empty()) throw std::invalid_argument("--record needs a file name");
        } else if (arg == "--record-scale") {
            once();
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
            once();
            const uint64_t scale = parseUnsigned(value(), "window scale");
            if (scale < 1 || scale > kLargestScale)
                throw std::invalid_argument("window scale must be 1 to " + std::to_string(kLargestScale));
            options.scale = static_cast<int>(scale);
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--part") {
            once();
            const uint64_t part = parseUnsigned(value(), "part");
            if (part < 1 || part > show::kPartsInShow)
                throw std::invalid_argument("part must be 1 to " + std::to_string(show::kPartsInShow));
            options.part = static_cast<uint8_t>(part);
        } else if (arg == "--volume") {
            once();
            const uint64_t volume = parseUnsigned(value(), "volume");
            if (volume > kLargestVolumePercent)
                throw std::invalid_argument("volume must be 0 to " + std::to_string(kLargestVolumePercent) + " (percent)");
            options.volumePercent = static_cast<int>(volume);
        } else {
            throw std::invalid_argument("unknown option '" + std::string(arg) + "'");
        }
        // A flag option such as "--headless=1" never consumed its attached value, so it is still
        // set here.
        if (attached) throw std::invalid_argument(std::string(arg) + " takes no value");
    }
    if (given.contains("--no-card") && given.contains("--card-port"))
        throw std::invalid_argument("--no-card and --card-port cannot go together");
    if (runsHeadless(options) && (options.scale != 0 || options.fullscreen))
        throw std::invalid_argument(std::string(options.scale != 0 ? "--scale" : "--fullscreen") +
                                    " is for the window and cannot go with --headless, --record, --wav or --bench");
    // Only a missing --frames is refused here; an explicit "--frames 0" passes this check.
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
    // An empty optional never equals 0u, so this catches only an explicit --frames 0.
    if (options.recordFile && options.frames == 0u)
        throw std::invalid_argument("--frames 0 records nothing: give --record at least one frame");
    return options;
}

// Warns when the card's port and the port ULTRASND names disagree. Without a card, or without any
// ULTRASND entry, there is nothing to compare. Only the first ULTRASND entry is judged.
std::optional<std::string> cardPortWarning(const Options& options) {
    if (!options.cardPort) return std::nullopt;
    // The show reads the port's middle digit from ULTRASND (ULTRASND=2x0,...); without the
    // variable it searches the ports itself.
    static constexpr std::string_view kVariable = "ULTRASND=";
    for (const auto& variable : options.environment) {
        if (!variable.starts_with(kVariable)) continue;
        const std::string_view setting = std::string_view(variable).substr(kVariable.size());
        // The second character is the port's middle hex digit: "240,3,3,7,5" gives '4', so 0x200 |
        // 0x40 = 0x240. A setting shorter than two characters gives 0, which matches no accepted
        // port and so always warns.
        const uint16_t named = setting.size() < 2 ? 0 : static_cast<uint16_t>(0x200 | static_cast<uint8_t>((setting[1] - '0') << 4));
        if (named == *options.cardPort) return std::nullopt;
        char port[8];
        // %X prints bare uppercase hex, e.g. "240" for 0x240, matching how ULTRASND writes ports.
        std::snprintf(port, sizeof port, "%X", *options.cardPort);
        return "the sound card is at port " + std::string(port) + " but ULTRASND is " + std::string(setting) +
               ": the show will not find the card and plays silent";
    }
    return std::nullopt;
}

}  // namespace host
