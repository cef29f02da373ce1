#include <gtest/gtest.h>

#include <set>

#include "layout/asset_layout.h"
#include "forge/registry.h"

namespace {

TEST(AssetLayout, CoversEveryByteBeforeTheModuleExactlyOnce) {
    uint32_t next = 0;
    std::set<std::string_view> names;
    for (const auto& slot : layout::kAssetLayout) {
        EXPECT_EQ(slot.offset, next) << slot.name << " does not follow its neighbour";
        EXPECT_GT(slot.length, 0u) << slot.name;
        EXPECT_TRUE(names.insert(slot.name).second) << slot.name << " appears twice";
        next = slot.offset + slot.length;
    }
    EXPECT_EQ(next, layout::kModuleOffset);
    EXPECT_EQ(layout::kModuleOffset, 765558u);
}

// A few places other code relies on, as the file's consumers read them.
TEST(AssetLayout, KnownOffsetsAndLengths) {
    struct Expected {
        std::string_view name;
        uint32_t offset, length;
    };
    for (const Expected& e : {Expected{"SetupPicture", 0x0, 128000}, Expected{"SetupPalette", 0x1F400, 768},
                              Expected{"OpeningPicture", 0x3DBA0, 64000}, Expected{"TrailShapes", 0x53020, 47464},
                              Expected{"TunnelParticles", 0x6EDF4, 17500}, Expected{"ScrollerPicture", 0x8C076, 64000},
                              Expected{"GreyPicture", 0x9BA76, 128000}}) {
        bool found = false;
        for (const auto& slot : layout::kAssetLayout) {
            if (slot.name != e.name) continue;
            found = true;
            EXPECT_EQ(slot.offset, e.offset) << e.name;
            EXPECT_EQ(slot.length, e.length) << e.name;
        }
        EXPECT_TRUE(found) << e.name;
    }
}

TEST(AssetLayout, EveryGeneratorFillsExactlyItsPlace) {
    const forge::Registry registry = forge::buildRegistry();
    for (const auto& slot : layout::kAssetLayout) {
        auto it = registry.assets.find(slot.name);
        if (it == registry.assets.end()) continue;
        EXPECT_EQ(it->second().size(), slot.length) << slot.name;
    }
    for (const auto& [name, generate] : registry.assets) {
        bool known = name == layout::kModuleAssetName;
        for (const auto& slot : layout::kAssetLayout) known = known || slot.name == name;
        EXPECT_TRUE(known) << "generator for an asset the file has no place for: " << name;
    }
}

}  // namespace
