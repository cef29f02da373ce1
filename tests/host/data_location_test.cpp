/*
 * Checks where the program looks for its data and how it reports its version. Candidates come from
 * the program's own path, a path relative to it and the build's folders; findDataDirectory returns
 * the first candidate holding FILELINK.LNK, or nothing if none does. identifyFile and
 * versionReport name the data file by its size and the first 12 hex digits of its SHA-256.
 */
#include "host/data_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/version_report.h"
#include "support/test_show.h"

namespace {

using testing_support::ScratchFolder;
namespace fs = std::filesystem;

// Relative to the program's folder: PREFIX/bin/../share/retrace.
const fs::path kInstalled = "../share/retrace";

// An installed tree: PREFIX/bin/retrace and PREFIX/share/retrace/FILELINK.LNK.
void install(const fs::path& prefix) {
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/retrace");
    std::ofstream(prefix / "bin/retrace") << "program";
    std::ofstream(prefix / "share/retrace/FILELINK.LNK") << "data";
}

TEST(DataLocation, AnInstalledProgramFindsItsDataWhereverItsPrefixIsMoved) {
    ScratchFolder folder;
    const fs::path build = folder.path() / "build";
    fs::create_directories(build / "host");
    fs::create_directories(build / "data");
    std::ofstream(build / "data/FILELINK.LNK") << "build data";

    install(folder.path() / "usr");
    // Arguments are the program path, the data path relative to it, the build's program folder and
    // the build's data folder.
    auto candidates = host::dataDirectoryCandidates(folder.path() / "usr/bin/retrace", kInstalled, build / "host", build / "data");
    ASSERT_EQ(candidates.size(), 1u) << "an installed program never falls back on a build folder";
    EXPECT_EQ(host::findDataDirectory(candidates), folder.path() / "usr/share/retrace");

    // Candidates are rebuilt from the new program path, so the data is found under the moved
    // prefix.
    fs::rename(folder.path() / "usr", folder.path() / "elsewhere");
    candidates = host::dataDirectoryCandidates(folder.path() / "elsewhere/bin/retrace", kInstalled, build / "host", build / "data");
    EXPECT_EQ(host::findDataDirectory(candidates), folder.path() / "elsewhere/share/retrace");

    fs::remove_all(folder.path() / "elsewhere/share");
    // With the data folder gone, no candidate holds the file and the result is an empty optional.
    EXPECT_FALSE(host::findDataDirectory(candidates).has_value());

    // A prefix whose data folder is not share/ is found where its build said.
    install(folder.path() / "opt");
    fs::rename(folder.path() / "opt/share", folder.path() / "opt/data");
    // The relative path is a parameter, so a different layout needs only a different argument.
    candidates = host::dataDirectoryCandidates(folder.path() / "opt/bin/retrace", "../data/retrace", build / "host", build / "data");
    EXPECT_EQ(host::findDataDirectory(candidates), folder.path() / "opt/data/retrace");
}

TEST(DataLocation, TheBuildsOwnProgramUsesTheBuildsData) {
    ScratchFolder folder;
    const fs::path build = folder.path() / "build";
    fs::create_directories(build / "host");
    fs::create_directories(build / "data");
    std::ofstream(build / "data/FILELINK.LNK") << "build data";

    // A program inside the build's host folder gets both candidates, first
    // build/host/../share/retrace and then build/data.
    const auto candidates = host::dataDirectoryCandidates(build / "host/retrace", kInstalled, build / "host", build / "data");
    EXPECT_EQ(host::findDataDirectory(candidates), build / "data");

    // Data laid out as installed beside it comes first.
    fs::create_directories(build / "share/retrace");
    std::ofstream(build / "share/retrace/FILELINK.LNK") << "installed data";
    // The installed-style candidate is tried first, so once its file exists it wins over
    // build/data.
    EXPECT_EQ(host::findDataDirectory(candidates), build / "share/retrace");
}

TEST(VersionReport, NamesTheDataFileBySizeAndHash) {
    ScratchFolder folder;
    folder.write("FILELINK.LNK", {'a', 'b', 'c'});
    const auto identity = host::identifyFile(folder.path() / "FILELINK.LNK");
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->sizeBytes, 3u);
    EXPECT_EQ(identity->sha256Prefix, "ba7816bf8f01");  // sha256("abc"), FIPS 180-2's first example

    // The arguments are the version text, the data folder found, and the folder searched, which is
    // empty when the data was found.
    const std::string report = host::versionReport("1.2.3 (commit abcdef0)", folder.path(), "");
    EXPECT_EQ(report, "retrace 1.2.3 (commit abcdef0)\ndata: " + (folder.path() / "FILELINK.LNK").string() +
                          ", 3 bytes, sha256 ba7816bf8f01\n");

    // With no data folder found, the report names the file as missing and where it looked.
    const std::string missing = host::versionReport("1.2.3", "", "/opt/share/retrace");
    EXPECT_NE(missing.find("FILELINK.LNK not found (looked in /opt/share/retrace)"), std::string::npos) << missing;
}

TEST(VersionReport, AFileLargerThanOneReadIsHashedWhole) {
    ScratchFolder folder;
    // 200000 bytes of 'a', so the test relies on identifyFile hashing every byte.
    folder.write("big", std::vector<uint8_t>(200000, 'a'));
    const auto identity = host::identifyFile(folder.path() / "big");
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->sizeBytes, 200000u);
    EXPECT_EQ(identity->sha256Prefix, "2287d207f24a");
}

}  // namespace
