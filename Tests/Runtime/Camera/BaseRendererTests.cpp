#include <gtest/gtest.h>

#include "Runtime/Graphics/BaseRenderer.h"

namespace
{
class CountingRenderer : public BaseRenderer
{
public:
    int refreshes = 0;

protected:
    void UpdateTransformInfo() override
    {
        ++refreshes;
        BaseRenderer::UpdateTransformInfo();
    }
};
}

TEST(BaseRendererTests, WorldBoxIsRefreshedOnlyWhenDirty)
{
    CountingRenderer renderer;
    renderer.SetLocalAABB(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    Matrix4x4f move = Matrix4x4f::Identity();
    move.SetTranslate(Vector3f(0, 5, 0));
    renderer.SetWorldMatrix(move);
    AABB box;
    renderer.GetWorldAABB(box);
    EXPECT_EQ(AABB(Vector3f(1, 5, 0), Vector3f(1, 1, 1)), box);
    renderer.GetWorldAABB(box);
    EXPECT_EQ(1, renderer.refreshes);
    EXPECT_FALSE(renderer.IsTransformDirty());
    renderer.SetTransformDirty();
    renderer.GetWorldAABB(box);
    EXPECT_EQ(2, renderer.refreshes);
}
