#include "tools/module_timeline/timeline.h"

#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "music/music_context.h"
#include "machine/machine.h"
#include "music/card_driver.h"
#include "music/module_format.h"
#include "music/module_loader.h"
#include "music/player.h"

namespace module_timeline {

namespace {

// libopenmpt counts whole output samples per tick (888 for tempo 135 at 48 kHz, 0.1 % short);
// its highest rate keeps that below 0.02 %.
constexpr int kReferenceRateHz = 192'000;
constexpr size_t kReferenceChunkFrames = 192;  // 1 ms: the resolution of the reference times
constexpr double kTickSeconds = 1.0 / 50;      // the module's tick at tempo 125
// Our player gains kTickStep/256 ticks a frame: 50.1 ticks a second, not 50.
constexpr double kOurTicksPerSecond = show::kTickStep / 256.0 * kFrameRateHz;
constexpr double kOurTimeScale = kOurTicksPerSecond * kTickSeconds;
constexpr double kRowLengthTolerance = 0.0015;  // reference resolution and rounding

// A folder the machine's DOS serves, holding the module as MODULE.MTM.
class DosFolder {
public:
    explicit DosFolder(const std::vector<uint8_t>& module) {
        std::string pattern = (std::filesystem::temp_directory_path() / "module-timeline-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
        std::ofstream out(path_ / "MODULE.MTM", std::ios::binary);
        out.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
    }
    ~DosFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Command {
    uint8_t command;
    uint8_t parameter;
};

// The commands of one row of the module, read as the player reads them.
class ModuleRows {
public:
    explicit ModuleRows(const std::vector<uint8_t>& module) : bytes_(module) {
        header_ = show::recordFrom<show::MtmHeader>(module.data());
        ordersAt_ = sizeof(show::MtmHeader) + header_.sampleCount * sizeof(show::MtmSampleRecord);
        tracksAt_ = ordersAt_ + show::kOrderListBytes;
        tablesAt_ = tracksAt_ + size_t{header_.trackCount} * show::kTrackBytes;
    }

    std::vector<Command> commands(uint16_t order, uint16_t row) const {
        std::vector<Command> found;
        if (order >= show::kOrderListBytes || row >= show::kRowsPerTrack) return found;
        const uint8_t pattern = bytes_[ordersAt_ + order];
        if (pattern > header_.lastPattern) return found;
        for (uint32_t c = 0; c < header_.ChannelCount; ++c) {
            const size_t at = tablesAt_ + pattern * show::kPatternTableBytes + c * 2;
            const uint16_t track = static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
            if (track == 0) continue;
            const size_t rowAt = tracksAt_ + (track - 1u) * show::kTrackBytes + row * show::kRowBytes;
            const uint8_t command = bytes_[rowAt + 1] & 0x0F;
            if (command != 0 || bytes_[rowAt + 2] != 0) found.push_back({command, bytes_[rowAt + 2]});
        }
        return found;
    }
    uint8_t lastOrder() const { return header_.LastOrder; }

private:
    const std::vector<uint8_t>& bytes_;
    show::MtmHeader header_{};
    size_t ordersAt_ = 0, tracksAt_ = 0, tablesAt_ = 0;
};

std::optional<uint8_t> find(const std::vector<Command>& commands, uint8_t command) {
    std::optional<uint8_t> last;  // the highest channel's wins
    for (const Command& c : commands)
        if (c.command == command) last = c.parameter;
    return last;
}

std::string position(const RowStart& r) {
    return "order " + std::to_string(r.order) + " row " + std::to_string(r.row);
}

std::string hex(uint8_t value) {
    std::ostringstream out;
    out << std::uppercase << std::hex << (value < 16 ? "0" : "") << int(value) << 'h';
    return out.str();
}

// A row's length in libopenmpt: `speed` ticks of whole samples at its rendering rate (tempo t
// gives a tick of 2.5 / t seconds, truncated to samples).
double theirRowByRule(const TheirRowStart& r) {
    if (r.tempo <= 0) return 0;
    return r.speed * std::floor(kReferenceRateHz * 2.5 / r.tempo) / kReferenceRateHz;
}

// The same row by our rule, from the speed and tempo libopenmpt reports: speed s is s ticks; tempo
// t gives 192,000 / t ticks in 8.8 fixed point, truncated. Where both are set the rows differ
// anyway (explainRowLength), and the tempo is taken.
double ourRowByRule(const TheirRowStart& r) {
    if (r.tempo <= 0) return 0;
    const int rowLength = r.tempo == 125 ? r.speed * 256 : 192'000 / r.tempo;
    return rowLength / 256.0 * kTickSeconds;
}

// Why the rows after `previous` differ between the two players, when the commands on it say so.
std::optional<std::string> explainDivergence(const ModuleRows& rows, const RowStart& previous) {
    const auto commands = rows.commands(previous.order, previous.row);
    const auto jump = find(commands, 0xB);
    const auto brk = find(commands, 0xD);
    const std::string at = " (" + position(previous) + ")";
    if (jump && brk)
        return "B and D on one row" + at +
               ": here the jump plays row 0 of its order first and the break acts a row later; libopenmpt "
               "goes straight to the break row";
    if (jump && *jump > show::kOrderListBytes - 1)
        return "jump to order " + std::to_string(*jump) + at + ": beyond the order list, here play goes on at order 0";
    if (jump && *jump > rows.lastOrder())
        return "jump to order " + std::to_string(*jump) + at +
               " past the last order: here that order's pattern plays once; libopenmpt does not";
    if (brk && *brk >= show::kRowsPerTrack)
        return "break to row " + std::to_string(*brk) + at + ": beyond the track, here play goes on at row 0";
    if (brk && *brk >= 10 && (*brk & 0x0F) < 10)
        return "break D" + hex(*brk) + at + ": the parameter is a plain row number here (row " +
               std::to_string(*brk) + "); libopenmpt reads two decimal digits";
    if (brk && (*brk & 0x0F) >= 10)
        return "break D" + hex(*brk) + at + ": row " + std::to_string(*brk) +
               " here; libopenmpt reads it as decimal digits and does not take a digit above 9";
    return std::nullopt;
}

// Why a row lasts a different time in the two players, when the rules say it must.
std::optional<std::string> explainRowLength(const ModuleRows& rows, const OurRowStart& ours,
                                            const TheirRowStart& theirs, double ourLength, double theirLength) {
    const auto commands = rows.commands(ours.order, ours.row);
    if (const auto delay = find(commands, 0xE); delay && (*delay >> 4) == 0xE) {
        const int y = *delay & 0x0F;
        const double ourRows = y == 0 ? 1 : y;
        if (std::abs(theirLength / (y + 1) - ourLength / ourRows) < kRowLengthTolerance)
            return "pattern delay E" + hex(*delay) + ": the row lasts " + std::to_string(int(ourRows)) +
                   " row length(s) here, " + std::to_string(y + 1) + " in libopenmpt";
    }
    if (theirs.speed != 6 && theirs.tempo != 125) {
        const double theirRule = theirs.speed * 2.5 / theirs.tempo;
        const double speedRule = ours.rowLength / 256.0 * kTickSeconds;
        if (std::abs(theirLength - theirRule) < kRowLengthTolerance &&
            (ours.rowLength == theirs.speed * 256 || ours.rowLength == 192'000 / theirs.tempo) &&
            std::abs(ourLength - speedRule * (ours.patternDelay + 1)) < kRowLengthTolerance)
            return "speed " + std::to_string(theirs.speed) + " with tempo " + std::to_string(theirs.tempo) +
                   ": here both set one row length and the last given wins; libopenmpt combines them";
    }
    if (ours.rowLength == 0) return "F00: here a row starts on every frame";
    return std::nullopt;
}

}  // namespace

std::vector<OurRowStart> ourTimeline(const std::vector<uint8_t>& module, double seconds) {
    DosFolder folder(module);
    machine::MachineConfig config;
    config.cardPort = std::nullopt;
    config.currentDirectory = folder.path();
    machine::Machine pc(config, {});
    show::MusicContext show(pc);
    show.music.TickStep = show::kTickStep;
    show::disableSound(show);  // timing only: no card traffic
    const machine::DosResult opened = pc.dos().open("MODULE.MTM", 0);
    if (opened.carry) throw std::runtime_error("the machine's DOS cannot open the module");
    show::loadModule(show, opened.ax);
    if (show.music.PlayerDisabled) throw std::runtime_error("our loader refuses the module");

    std::vector<OurRowStart> starts;
    const auto frames = static_cast<uint64_t>(seconds * kFrameRateHz);
    for (uint64_t frame = 1; frame <= frames; ++frame) {
        const uint16_t order = show.music.OrderPosition;
        const uint16_t row = show.music.RowOffset / show::kRowBytes;
        show::playerTick(show);
        if (!show.music.NewRow) continue;
        OurRowStart r;
        r.order = order;
        r.row = row;
        r.seconds = static_cast<double>(frame) / kFrameRateHz;
        r.frame = frame;
        r.rowLength = show.music.RowLength;
        r.patternDelay = show.music.PatternDelay;
        starts.push_back(r);
    }
    return starts;
}

std::vector<TheirRowStart> referenceTimeline(const std::vector<uint8_t>& module, double seconds) {
    int error = 0;
    openmpt_module* mod = openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr, nullptr,
                                                             nullptr, &error, nullptr, nullptr);
    if (mod == nullptr) throw std::runtime_error("libopenmpt cannot read the module (error " + std::to_string(error) + ")");
    openmpt_module_set_repeat_count(mod, 0);

    std::vector<TheirRowStart> starts;
    std::vector<int16_t> scratch(kReferenceChunkFrames);
    uint64_t rendered = 0;
    int lastOrder = -1, lastRow = -1;
    const auto limit = static_cast<uint64_t>(seconds * kReferenceRateHz);
    while (rendered < limit) {
        const size_t got = openmpt_module_read_mono(mod, kReferenceRateHz, kReferenceChunkFrames, scratch.data());
        const int order = openmpt_module_get_current_order(mod);
        const int row = openmpt_module_get_current_row(mod);
        // Position changes show up with the chunk that renders the row's first tick.
        if (order != lastOrder || row != lastRow) {
            TheirRowStart r;
            r.order = static_cast<uint16_t>(order);
            r.row = static_cast<uint16_t>(row);
            r.seconds = static_cast<double>(rendered) / kReferenceRateHz;
            r.speed = openmpt_module_get_current_speed(mod);
            r.tempo = openmpt_module_get_current_tempo(mod);
            starts.push_back(r);
            lastOrder = order;
            lastRow = row;
        }
        if (got == 0) break;
        rendered += got;
    }
    openmpt_module_destroy(mod);
    // The last entry is where rendering stopped, not a row that played through.
    if (!starts.empty()) starts.pop_back();
    return starts;
}

Comparison compareTimelines(const std::vector<uint8_t>& module, const std::vector<OurRowStart>& ours,
                            const std::vector<TheirRowStart>& theirs) {
    Comparison result;
    const ModuleRows rows(module);
    std::map<std::string, size_t> explained;  // cause -> rows
    result.notes.push_back("our clock: " + std::to_string(show::kTickStep) + "/256 tick a frame at " +
                           std::to_string(kFrameRateHz) + " Hz = " + std::to_string(kOurTicksPerSecond) +
                           " ticks a second; our times are compared in 1/50 s ticks; libopenmpt renders at " +
                           std::to_string(kReferenceRateHz) + " Hz, its ticks whole samples");

    // Our times are scaled to 50 Hz ticks; `shift` carries the differences the rules explain.
    double shift = 0;
    double ourBase = 0, theirBase = 0;
    size_t i = 0, j = 0;
    auto ourTime = [&](size_t k) { return ours[k].seconds * kOurTimeScale - ourBase; };
    auto theirTime = [&](size_t k) { return theirs[k].seconds - theirBase; };
    // Moves both to the next row that both play; false when there is none.
    auto resync = [&]() {
        for (size_t a = i; a < ours.size(); ++a) {
            for (size_t b = j; b < theirs.size(); ++b) {
                if (theirs[b].row == ours[a].row && theirs[b].order == ours[a].order) {
                    i = a;
                    j = b;
                    ourBase = ours[a].seconds * kOurTimeScale;
                    theirBase = theirs[b].seconds;
                    shift = 0;
                    return true;
                }
            }
        }
        return false;
    };

    // Our accumulator fills one row length before the first row starts (call 9 at speed 6);
    // libopenmpt starts at once. Times count from each player's first row.
    if (!ours.empty() && !theirs.empty()) {
        ourBase = ours[0].seconds * kOurTimeScale;
        theirBase = theirs[0].seconds;
        result.notes.push_back("known: our first row starts at frame " + std::to_string(ours[0].frame) +
                               ", after one row length; times count from each player's first row");
    }
    while (i + 1 < ours.size() && j + 1 < theirs.size()) {
        if (ours[i].order != theirs[j].order || ours[i].row != theirs[j].row) {
            const auto why = i > 0 ? explainDivergence(rows, ours[i - 1]) : std::nullopt;
            if (!why) {
                result.passed = false;
                result.notes.push_back("FAIL: rows part unexplained: ours " + position(ours[i]) + ", libopenmpt " +
                                       position(theirs[j]));
                break;
            }
            result.notes.push_back("known: " + *why + "; next: ours " + position(ours[i]) + ", libopenmpt " +
                                   position(theirs[j]));
            if (!resync()) {
                result.notes.push_back("no row that both play follows; comparison ends here");
                break;
            }
            result.notes.push_back("re-synchronised at " + position(ours[i]));
            continue;
        }

        const double ourLength = ourTime(i + 1) - ourTime(i);
        const double theirLength = theirTime(j + 1) - theirTime(j);
        const double drift = ourTime(i) - theirTime(j) - shift;
        const double allowed = std::max(ourLength, theirLength);
        ++result.rowsCompared;
        result.largestDrift = std::max(result.largestDrift, std::abs(drift));
        if (std::abs(drift) > allowed) {
            result.passed = false;
            std::ostringstream note;
            note << "FAIL: " << position(ours[i]) << " starts " << drift * 1000
                 << " ms apart (more than one row) with no rule to explain it";
            result.notes.push_back(note.str());
            break;
        }
        // Our rows are whole frames: a row is within a frame of its length in ticks.
        const double nominal = ours[i].rowLength / 256.0 * (ours[i].patternDelay + 1) * kTickSeconds;
        if (std::abs(nominal - theirLength) <= kRowLengthTolerance) {
            // Equal within rounding: 8.8 ticks here, whole samples a tick there. Those roundings
            // still add up over a long song, so the difference the two rules give is carried
            // like an explained one; anything else shows as drift.
            ++result.rowsAgreeing;
            shift += (ourRowByRule(theirs[j]) - theirRowByRule(theirs[j])) * (ours[i].patternDelay + 1);
        } else if (const auto why = explainRowLength(rows, ours[i], theirs[j], nominal, theirLength)) {
            ++explained[*why];
            shift += nominal - theirLength;
        } else {
            std::ostringstream note;
            note << "note: " << position(ours[i]) << " lasts " << nominal * 1000 << " ms here, " << theirLength * 1000
                 << " ms in libopenmpt, for no known reason";
            result.notes.push_back(note.str());
        }
        ++i;
        ++j;
    }
    for (const auto& [why, count] : explained)
        result.notes.push_back("known: " + why + " (" + std::to_string(count) + " row" + (count == 1 ? "" : "s") +
                               ")");
    return result;
}

}  // namespace module_timeline
