// The skinning pass with a job system: the renderers' geometry jobs run on the
// worker threads while the main thread moves the bones for the next frame
// (ThreadSanitizer runs take this program; the jobs read only their records).
#include "Runtime/Core/JobQueue.h"
#include "Tests/Runtime/Graphics/SkinnedMeshFixture.h"

namespace
{
class SkinningJobsTest : public SkinnedMeshRendererTest
{
protected:
    void SetUp() override
    {
        SkinnedMeshRendererTest::SetUp();
        CreateJobSystem(3);
    }
    void TearDown() override
    {
        DestroyJobSystem();
        SkinnedMeshRendererTest::TearDown();
    }
};
} // namespace

TEST_F(SkinningJobsTest, SixtyFourRenderersSkinInJobsWhileTheMainThreadMovesTheirBones)
{
    constexpr int kRenderers = 64;
    Mesh& mesh = NewSkinnedMesh();
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int i = 0; i < kRenderers; ++i)
    {
        SkinnedMeshRenderer& renderer = NewSkinnedRenderer(mesh);
        renderer.SetQuality(2);
        renderer.OnVisible();
        renderers.push_back(&renderer);
    }
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    for (int frame = 0; frame < 3; ++frame)
    {
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, &skinned);
        ASSERT_EQ(size_t(kRenderers), skinned.size());
        // The next frame's pose while this frame's jobs run: bone A moves by 1 a frame.
        for (SkinnedMeshRenderer* renderer : renderers)
            renderer->GetBones()[0]->SetPosition(Vector3f(5.0f + float(frame), 0, 0));
        for (SkinnedMeshRenderer* renderer : renderers)
        {
            const Vector3f first = FirstSkinnedPosition(*renderer);
            // Bone A at (4 + frame, 0, 0) weighted 0.25, bone B at (0, 8, 0) weighted 0.75.
            EXPECT_FLOAT_EQ(0.25f * (4.0f + float(frame)), first.x);
            EXPECT_FLOAT_EQ(6.0f, first.y);
        }
    }
    for (SkinnedMeshRenderer* renderer : renderers)
        renderer->OnInvisible();
}
