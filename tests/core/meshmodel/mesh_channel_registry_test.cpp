/*
 * Checks how a registry identifies mesh channels and when it lets them go. Handles share a
 * channel's block with the registry, so the tests compare handles and count the blocks in use at
 * the global `ArrayServer`. Those counts are taken relative to the start of the test.
 */
#include "core/meshmodel/mesh_channel_registry.h"

#include <gmock/gmock.h>

namespace corvane {
namespace {

using testing::ElementsAre;

std::vector<std::string_view> names(const MeshChannelRegistry& registry)
{
    std::vector<std::string_view> result;
    for (uint32_t i = 0; i < registry.size(); ++i) result.push_back(registry.descriptor(i).name.view());
    return result;
}

TEST(MeshChannelRegistry, AChannelIsKnownByFlagsAndNameButNotByType)
{
    MeshChannelRegistry registry;
    SharedHandle first, again, kept;
    EXPECT_TRUE(registry.findOrAdd<float>(first, {MCF_VERTEX, "Age"}));
    // Asking with another type is no error: the existing float channel comes back, and false says
    // that nothing was added.
    EXPECT_FALSE(registry.findOrAdd<Vector3F>(again, {MCF_VERTEX, "Age"}));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again.block().typeId(), kClassId<float>);

    EXPECT_TRUE(registry.findOrAdd<float>(kept, {MCF_VERTEX | MCF_KEEP, "Age"}));
    // `findOrAdd` took the keep flag as part of the key and made a second channel, but the lookup
    // by name ignores that flag and returns the earlier one.
    EXPECT_EQ(registry.acquireByName({MCF_VERTEX | MCF_KEEP, "Age"}), first);
    EXPECT_FALSE(registry.acquireByName({MCF_TRIANGLE, "Age"}));
    EXPECT_FALSE(registry.acquireByName({MCF_VERTEX, "age"}));
}

TEST(MeshChannelRegistry, AChannelLeavesWithItsLastHolderUnlessItIsKept)
{
    const uint32_t blocksBefore = ArrayServer::instance().usedBlocks();
    MeshChannelRegistry registry;
    SharedHandle a, b, kept;
    registry.findOrAdd<float>(a, {0, "a"});
    registry.findOrAdd<float>(b, {0, "b"});
    registry.findOrAdd<float>(kept, {MCF_KEEP, "kept"});

    SharedHandle secondHolder = a;
    // `a` gives up its hold, but `secondHolder` still has the channel, so it stays until that
    // handle is removed as well.
    EXPECT_FALSE(registry.remove(a));
    EXPECT_FALSE(registry.remove(kept));
    EXPECT_FALSE(registry.remove(kept));
    EXPECT_TRUE(registry.remove(secondHolder));
    // The last entry moved into the gap that "a" left, so indices do not survive a removal.
    EXPECT_THAT(names(registry), ElementsAre("kept", "b"));
    EXPECT_EQ(ArrayServer::instance().usedBlocks(), blocksBefore + 2);

    SharedArray<float>(b).pushBack(7);
    registry.clear();
    EXPECT_THAT(b.read<float>(), ElementsAre(7));
    // After `clear` the registry no longer knows the channel, hence false, yet the call still
    // makes `b` let go of the last block.
    EXPECT_FALSE(registry.remove(b));
    EXPECT_EQ(ArrayServer::instance().usedBlocks(), blocksBefore);
}

} // namespace
} // namespace corvane
