/*
 * Checks that the asset layout table is a gap-free, overlap-free run of named slots ending exactly
 * at the module offset. It also checks that every registered generator yields exactly its slot's
 * length, and that no generator targets a name outside the table other than the module asset.
 */
#include <gtest/gtest.h>

#include <set>

#include "forge/registry.h"
#include "layout/asset_layout.h"

namespace {

TEST(AssetLayout, CoversEveryByteBeforeTheModuleExactlyOnce) {
    uint32_t next = 0;
    std::set<std::string_view> names;
    for (const auto& slot : layout::kAssetLayout) {
        // Each slot must begin where the previous one ended: a slot at 0 of length 10 forces the
        // next to start at 10.
        EXPECT_EQ(slot.offset, next) << slot.name << " does not follow its neighbour";
        EXPECT_GT(slot.length, 0u) << slot.name;
        EXPECT_TRUE(names.insert(slot.name).second) << slot.name << " appears twice";
        next = slot.offset + slot.length;
    }
    EXPECT_EQ(next, layout::kModuleOffset);
    EXPECT_EQ(layout::kModuleOffset, 765558u);
}

TEST(AssetLayout, EveryGeneratorFillsExactlyItsPlace) {
    const forge::Registry registry = forge::buildRegistry();
    for (const auto& slot : layout::kAssetLayout) {
        auto it = registry.assets.find(slot.name);
        // A slot without a generator is skipped, so the test does not demand a generator for every
        // slot.
        if (it == registry.assets.end()) continue;
        EXPECT_EQ(it->second().size(), slot.length) << slot.name;
    }
    for (const auto& [name, generate] : registry.assets) {
        // The module asset has no slot in the table yet is still an allowed generator name.
        bool known = name == layout::kModuleAssetName;
        for (const auto& slot : layout::kAssetLayout) known = known || slot.name == name;
        EXPECT_TRUE(known) << "generator for an asset the file has no place for: " << name;
    }
}

}  // namespace
