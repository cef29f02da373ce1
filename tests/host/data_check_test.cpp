/*
 * Checks the data file test: a missing, too short or non-regular FILELINK.LNK and an unreadable
 * one each give a problem text naming what is wrong, and the first names the file too.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "host/data_check.h"
#include "kernel/memory.h"
#include "layout/asset_layout.h"
#include "support/test_show.h"

namespace {

using testing_support::ScratchFolder;

TEST(AssetFileCheck, NamesTheFileAndWhatIsWrong) {
    ScratchFolder folder;
    auto problem = host::checkAssetFile(folder.path());
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("FILELINK.LNK"), std::string::npos);
    EXPECT_NE(problem->find("missing"), std::string::npos);

    folder.write("FILELINK.LNK", std::vector<uint8_t>(1000));
    problem = host::checkAssetFile(folder.path());
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("too short"), std::string::npos);

    std::filesystem::remove(folder.path() / "FILELINK.LNK");
    std::filesystem::create_directory(folder.path() / "FILELINK.LNK");
    problem = host::checkAssetFile(folder.path());
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("not a regular file"), std::string::npos);
}

TEST(AssetFileCheck, UnreadableFileIsRefused) {
    // The permission check below cannot fail for root, so the test is skipped there.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    ScratchFolder folder;
    // This size must pass the length check, so only the failed open can be reported.
    folder.write("FILELINK.LNK", std::vector<uint8_t>(layout::kModuleOffset + 100));
    ::chmod((folder.path() / "FILELINK.LNK").c_str(), 0);
    const auto problem = host::checkAssetFile(folder.path());
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("cannot be opened"), std::string::npos);
}

}  // namespace
