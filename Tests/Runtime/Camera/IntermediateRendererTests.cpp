/*
 * Checks who owns the renderers put into an intermediate renderer list, when they are destroyed,
 * and how the two renderer pools hand out memory. The fake renderer writes its id into a vector
 * when it is destroyed, so a test compares that vector with the ids it expects, in order. The list
 * takes over the renderers it is given: clearing from an index destroys those from there on, and
 * the end of the list destroys the rest.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Core/MemoryPool.h"
#include "Tests/Runtime/Camera/TestRenderer.h"

namespace
{
// Notes its own destruction, so a test sees each renderer freed exactly once.
class NotingRenderer : public TestRenderer
{
public:
    NotingRenderer(std::vector<int>& destroyed, int id) : m_Destroyed(destroyed), m_ID(id) {}
    ~NotingRenderer() override { m_Destroyed.push_back(m_ID); }

private:
    std::vector<int>& m_Destroyed;
    int m_ID;
};

AABB BoxAt(float x)
{
    return AABB(Vector3f(x, 0, 0), Vector3f(1, 1, 1));
}
}

TEST(IntermediateRendererTests, ClearingFromTheCountDestroysNothingAndFromAnIndexEachOnce)
{
    std::vector<int> destroyed;
    IntermediateRenderers list;
    // Renderer i gets layer i + 8 and a box centred at x = i, so index 2 must show layer 10 and
    // index 3 a centre of x = 3.
    for (int i = 0; i < 4; ++i)
        list.Add(new NotingRenderer(destroyed, i), i + 8, BoxAt(float(i)));
    ASSERT_EQ(4u, list.GetRendererCount());
    EXPECT_EQ(10, list.GetNodes()[2].layer);
    EXPECT_EQ(Vector3f(3, 0, 0), list.GetBounds()[3].m_Center);

    list.Clear(4);
    list.Clear(7);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(4u, list.GetRendererCount());

    list.Clear(2);
    EXPECT_EQ((std::vector<int>{2, 3}), destroyed);
    ASSERT_EQ(2u, list.GetRendererCount());
    EXPECT_EQ(Vector3f(1, 0, 0), list.GetBounds()[1].m_Center);

    list.Clear(0);
    EXPECT_EQ((std::vector<int>{2, 3, 0, 1}), destroyed);
    EXPECT_EQ(0u, list.GetRendererCount());
    list.Clear(0);
    EXPECT_EQ(4u, destroyed.size());
}

TEST(IntermediateRendererTests, AListDestroysWhatItStillHoldsWhenItGoes)
{
    // Declared outside the inner scope because the renderer still writes to it while the list is
    // being destroyed.
    std::vector<int> destroyed;
    {
        IntermediateRenderers list;
        list.Add(new NotingRenderer(destroyed, 7), 0, BoxAt(0));
    }
    EXPECT_EQ((std::vector<int>{7}), destroyed);
}

TEST(IntermediateRendererTests, ThePoolsHaveTheirNamesAndServeAlignedBlocks)
{
    EXPECT_STREQ("MeshIntermediateRenderer", GetIntermediateRendererPoolName(kMeshIntermediateRendererPool));
    EXPECT_STREQ("CanvasBatchIntermediateRenderer", GetIntermediateRendererPoolName(kCanvasBatchIntermediateRendererPool));
    for (IntermediateRendererPoolKind kind : {kMeshIntermediateRendererPool, kCanvasBatchIntermediateRendererPool})
    {
        void* block = AllocateIntermediateRenderer(kind, 64);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
        const MemoryPool* pool = GetIntermediateRendererPool(kind);
        ASSERT_NE(nullptr, pool);
        EXPECT_EQ(size_t(64 * 1024), pool->GetBubbleSize());
        FreeIntermediateRenderer(kind, block);
    }
}
