// module_timeline: compares where our player starts each row of an MTM module with where
// libopenmpt plays it, and says why they differ where they must.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "layout/asset_layout.h"
#include "music/module_format.h"
#include "tools/module_timeline/test_modules.h"
#include "tools/module_timeline/timeline.h"

namespace {

// The reference render stops after 15 minutes of song.
constexpr double kLongestSongSeconds = 900;

const char* kUsage =
    "usage: module_timeline [--verbose] FILE.mtm\n"
    "       module_timeline [--verbose] --asset FILELINK.LNK   (the show's music inside the asset file)\n"
    "       module_timeline [--verbose] --test-modules [--write DIR]\n";

// From `offset` to the end of the file; whether the bytes form a module is left to the module
// checks.
std::vector<uint8_t> readFile(const std::filesystem::path& path, uint64_t offset) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path.string() + ": cannot be opened");
    in.seekg(static_cast<std::streamoff>(offset));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A damaged module fails before anything plays; otherwise both timelines are made and compared,
// the summary and notes are printed, and with `verbose` the rows are listed side by side.
bool check(const std::string& name, const std::vector<uint8_t>& module, bool verbose) {
    if (const auto damage = show::findModuleDamage(module)) {
        std::cout << name << ": FAIL: damaged module: " << *damage << "\n";
        return false;
    }
    const auto theirs = module_timeline::referenceTimeline(module, kLongestSongSeconds);
    // Our player runs 5% plus 10 s past libopenmpt's last row start, so it can reach every row
    // even when it runs slower: a last row at 120 s gives 136 s. With no reference rows it plays
    // 10 s.
    const double seconds = theirs.empty() ? 10 : theirs.back().seconds * 1.05 + 10;
    const auto ours = module_timeline::ourTimeline(module, seconds);
    const auto result = module_timeline::compareTimelines(module, ours, theirs);
    std::cout << name << ": " << (result.passed ? "PASS" : "FAIL") << ", " << result.rowsCompared
              << " row starts compared, " << result.rowsAgreeing << " rows of equal length, largest drift "
              << result.largestDrift * 1000 << " ms, libopenmpt plays "
              << theirs.size() << " rows in " << (theirs.empty() ? 0 : theirs.back().seconds) << " s\n";
    for (const auto& note : result.notes) std::cout << "  " << note << "\n";
    if (verbose) {
        // Rows are paired by position, not by order and row, and the listing stops at the shorter
        // timeline.
        size_t j = 0;
        for (const auto& r : ours) {
            if (j >= theirs.size()) break;
            std::printf("    ours %3u/%2u frame %6llu %9.3f s | libopenmpt %3u/%2u %9.3f s speed %2d tempo %3d\n",
                        r.order, r.row, static_cast<unsigned long long>(r.frame), r.seconds, theirs[j].order,
                        theirs[j].row, theirs[j].seconds, theirs[j].speed, theirs[j].tempo);
            ++j;
        }
    }
    return result.passed;
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false, testModules = false;
    std::optional<std::filesystem::path> file, asset, writeDir;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Takes the next argument and moves `i` past it, so the outer loop never reads a value
            // as an option.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--verbose") verbose = true;
            else if (arg == "--test-modules") testModules = true;
            else if (arg == "--asset") asset = value();
            else if (arg == "--write") writeDir = value();
            else if (!arg.empty() && arg[0] != '-' && !file) file = arg;
            else throw std::invalid_argument("unknown argument '" + arg + "'");
        }
        // Exactly one source is required; --write is read only in the --test-modules branch and is
        // otherwise ignored.
        if (int(testModules) + int(file.has_value()) + int(asset.has_value()) != 1)
            throw std::invalid_argument("give one of FILE.mtm, --asset FILE or --test-modules");
    } catch (const std::invalid_argument& error) {
        // A usage error returns 2; a failed check or a runtime error returns 1.
        std::cerr << "module_timeline: " << error.what() << "\n" << kUsage;
        return 2;
    }

    try {
        bool passed = true;
        if (testModules) {
            for (const auto& m : module_timeline::testModules()) {
                if (writeDir) {
                    // The module is written before it is checked, so even a failing one is saved.
                    std::ofstream out(*writeDir / (m.name + ".mtm"), std::ios::binary);
                    out.write(reinterpret_cast<const char*>(m.bytes.data()), static_cast<std::streamsize>(m.bytes.size()));
                    if (!out) throw std::runtime_error("cannot write " + (*writeDir / (m.name + ".mtm")).string());
                }
                // check comes first in the && so every module is checked even after one has
                // failed.
                passed = check(m.name, m.bytes, verbose) && passed;
            }
        } else if (asset) {
            // The music starts at layout::kModuleOffset inside the asset file and runs to its end.
            passed = check(asset->string(), readFile(*asset, layout::kModuleOffset), verbose);
        } else {
            passed = check(file->string(), readFile(*file, 0), verbose);
        }
        return passed ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "module_timeline: " << error.what() << "\n";
        return 1;
    }
}
