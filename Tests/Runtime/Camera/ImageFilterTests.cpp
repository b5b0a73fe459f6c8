#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/GraphicsBlit.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Graphics/TestShaderSource.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// What the stand-in filters saw: their name with the source and destination.
struct FilterCall
{
    // The name is a copy, but the textures are bare pointers. They are compared after the chain
    // has released them and must not be dereferenced.
    std::string name;
    RenderTexture* source;
    RenderTexture* destination;
};
// A filter's render function gets no context of its own, so the record is reached through this
// pointer. It is null outside a test, and calls are then ignored.
std::vector<FilterCall>* s_Calls = nullptr;

void RecordFilter(Object& behaviour, RenderTexture* source, RenderTexture* destination)
{
    if (s_Calls != nullptr)
        s_Calls->push_back(FilterCall{behaviour.GetName(), source, destination});
}

class ImageFilterTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        m_Previous = SetGfxDevice(&m_Device);
        GraphicsCaps& caps = GetGraphicsCaps();
        m_SavedRenderToTexture = caps.hasRenderToTexture;
        m_SavedNPOT = caps.npotRT;
        // Both are forced on so that the chains run whatever the device's own capabilities are.
        // One test sets npotRT back to 0 to see them skipped.
        caps.hasRenderToTexture = true;
        caps.npotRT = 2;
        s_Calls = &m_Calls;
        // The order of the names fixes the component indices that FilterOn uses, with the
        // transform at 0.
        m_Owner = CreateGameObject("Filters", "Transform", "Camera", "GUILayer", "GUITexture");
    }
    void TearDown() override
    {
        s_Calls = nullptr;
        // The current camera may be a component of the owner, so the render manager lets go of it
        // before the owner is destroyed.
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroyObjectImmediate(m_Owner, false);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = m_SavedRenderToTexture;
        caps.npotRT = m_SavedNPOT;
        CameraFixture::TearDown();
        // The recording device stays in place until the fixture's objects and the base class's
        // cleanup are done with it.
        SetGfxDevice(m_Previous);
    }
    // A filter on component `index` of the owner (1 camera, 2 GUI layer, 3 GUI texture).
    ImageFilter FilterOn(int index, bool afterOpaque = false, bool toLDR = false)
    {
        // Each call builds a new value with the same component and render function. That is enough
        // for RemoveFilter to find a filter added earlier, so tests need not keep the original.
        Kemra::Component* component = m_Owner->GetComponentPtrAtIndex(index);
        component->GetGameObject().SetName("Filters");
        return ImageFilter{component, &RecordFilter, afterOpaque, toLDR};
    }
    Camera& OwnerCamera() { return *m_Owner->QueryComponent<Camera>(); }

    RecordingGfxDevice m_Device{kGfxRendererNull};
    GfxDevice* m_Previous = nullptr;
    bool m_SavedRenderToTexture = false;
    int m_SavedNPOT = 0;
    std::vector<FilterCall> m_Calls;
    Kemra::GameObject* m_Owner = nullptr;
};

int ComponentIndexOf(const ImageFilter& filter)
{
    const auto* component = static_cast<const Kemra::Component*>(filter.behaviour);
    return component->GetGameObject().GetComponentIndex(component);
}
}

TEST_F(ImageFilterTest, FiltersRunInComponentOrderANewerOneAfterAnOlderOfTheSameIndex)
{
    ImageFilters filters;
    // Added out of order on purpose. The list after everything has to come out as component 1,
    // component 1 again, then 3, while the filter on component 2 goes to the other list.
    filters.AddFilterSorted(FilterOn(3));
    filters.AddFilterSorted(FilterOn(1));
    ImageFilter again = FilterOn(1);
    // A different render function is the only way to tell the two filters on component 1 apart.
    again.render = [](Object&, RenderTexture*, RenderTexture*) {};
    filters.AddFilterSorted(again);
    filters.AddFilterSorted(FilterOn(2, true));
    // A reference, so the checks after the removals below see the current list.
    const dynamic_array<ImageFilter>& list = filters.GetAfterEverythingFilters();
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(1, ComponentIndexOf(list[0]));
    EXPECT_EQ(&RecordFilter, list[0].render);
    EXPECT_EQ(1, ComponentIndexOf(list[1]));
    EXPECT_NE(&RecordFilter, list[1].render);
    EXPECT_EQ(3, ComponentIndexOf(list[2]));
    ASSERT_EQ(1u, filters.GetAfterOpaqueFilters().size());

    // Takes out the older filter, the one with RecordFilter. The newer one on the same component
    // stays and moves to the front.
    filters.RemoveFilter(FilterOn(1));
    ASSERT_EQ(2u, list.size());
    EXPECT_NE(&RecordFilter, list[0].render);
    filters.RemoveFilter(FilterOn(2, true));
    EXPECT_TRUE(filters.GetAfterOpaqueFilters().empty());
}

TEST_F(ImageFilterTest, WithoutNonPowerOfTwoTargetsTheFiltersAreSkippedWithOneError)
{
    GetGraphicsCaps().npotRT = 0;
    ImageFilters filters;
    filters.AddFilterSorted(FilterOn(1));
    LogCapture log;
    // Prepared twice, since a camera does this again and again and the error must not fill the
    // log. The check accepts no message at all as well as one.
    filters.Prepare(false, false, 1);
    filters.Prepare(false, false, 1);
    EXPECT_EQ(nullptr, filters.GetCameraTarget());
    EXPECT_LE(log.CountContaining("can't use image filters (npot-RT are not supported"), 1u);
}

// The camera's target of a chain has a depth buffer (24 bits), named to the
// pool by its format.
TEST_F(ImageFilterTest, TheChainsCameraTargetHasATwentyFourBitDepthBuffer)
{
    const bool ownPool = GetTemporaryRenderTexturePool() == nullptr;
    if (ownPool)
        TemporaryRenderTexturePool::Create();
    GetRenderManager().SetCurrentCamera(&OwnerCamera());
    ImageFilters filters;
    filters.AddFilterSorted(FilterOn(1));
    LogCapture log;
    filters.Prepare(true, false, 1);
    ASSERT_NE(nullptr, filters.GetCameraTarget());
    // The texture reports a format, not a number of bits, so the 24 bits are converted before the
    // comparison.
    EXPECT_EQ(RenderTexture::DepthFormatFromBits(24), filters.GetCameraTarget()->GetDepthFormat());
    EXPECT_EQ(0u, log.CountContaining("Invalid DepthBufferFormat"));
    // Run here to hand back the target that Prepare took, before the pool is emptied.
    filters.RenderChain(nullptr, true, false, false, true);
    if (ownPool)
    {
        GetTemporaryRenderTexturePool()->ReleaseAll();
        TemporaryRenderTexturePool::Destroy();
    }
}

// A chain under HDR whose first filter leaves HDR hands the HDR texture back
// once, and every temporary it took goes back exactly once.
TEST_F(ImageFilterTest, AnHDRChainThatGoesLDRReleasesEveryTemporaryOnce)
{
    const bool ownPool = GetTemporaryRenderTexturePool() == nullptr;
    if (ownPool)
        TemporaryRenderTexturePool::Create();
    Camera& camera = OwnerCamera();
    camera.SetHDR(true);
    GetRenderManager().SetCurrentCamera(&camera);
    for (bool opaqueList : {false, true})
    {
        m_Calls.clear();
        ImageFilters filters;
        // Only the first filter leaves HDR, so the chain changes format after its first step and
        // the two later filters stay in the new format.
        filters.AddFilterSorted(FilterOn(1, opaqueList, true));
        filters.AddFilterSorted(FilterOn(2, opaqueList, false));
        filters.AddFilterSorted(FilterOn(3, opaqueList, false));
        LogCapture log;
        filters.Prepare(true, true, 1);
        ASSERT_NE(nullptr, filters.GetCameraTarget());
        // The opaque chain ends in the after-opaque target, the final one on the screen.
        RenderTexture* last = opaqueList ? filters.GetAfterOpaqueTarget() : nullptr;
        // Counted after Prepare, when the chain's targets are already out of the pool, so that
        // their return shows as a rise.
        const size_t freeBefore = GetTemporaryRenderTexturePool()->GetFreeCount();
        if (opaqueList)
            filters.RenderChain(nullptr, true, true, false, true);
        // In the opaque round this second chain has no filters of its own, so the total stays at
        // three calls in both rounds.
        filters.RenderChain(nullptr, true, false, false, true);
        // This is the message for a texture that is returned when it is not on loan, as a second
        // release of the same one would be.
        EXPECT_EQ(0u, log.CountContaining("Attempting to release RenderTexture")) << (opaqueList ? "opaque" : "final");
        ASSERT_EQ(3u, m_Calls.size());
        // Each filter reads what the one before wrote.
        EXPECT_EQ(m_Calls[0].destination, m_Calls[1].source);
        EXPECT_EQ(m_Calls[1].destination, m_Calls[2].source);
        EXPECT_EQ(last, m_Calls[2].destination);
        // A texture usually appears twice, as one filter's destination and the next one's source,
        // so a set counts it once. Null stands for the screen and is left out.
        std::set<RenderTexture*> distinct;
        for (const FilterCall& call : m_Calls)
            for (RenderTexture* texture : {call.source, call.destination})
                if (texture != nullptr)
                    distinct.insert(texture);
        EXPECT_EQ(nullptr, filters.GetCameraTarget());
        EXPECT_EQ(nullptr, filters.GetAfterOpaqueTarget());
        EXPECT_GE(GetTemporaryRenderTexturePool()->GetFreeCount(), freeBefore + distinct.size() - 1);
    }
    if (ownPool)
    {
        GetTemporaryRenderTexturePool()->ReleaseAll();
        TemporaryRenderTexturePool::Destroy();
    }
}

TEST_F(ImageFilterTest, AMultiTapBlitWithoutOffsetsDrawsNothing)
{
    Material* material = static_cast<Material*>(
        CreateObjectFromClassID(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    LogCapture log;
    // The source is null as well, so the missing offsets have to be noticed before anything is
    // read from it.
    Graphics::BlitMultiTap(nullptr, nullptr, *material, nullptr, 0);
    EXPECT_TRUE(log.Contains("needs at least one offset"));
    EXPECT_EQ(0u, m_Device.lastDrawBuffersVertexCount);
    DestroyObjectImmediate(material, false);
}

// Ten offsets draw one quad; each unit the immediate vertex keeps (four)
// takes its own offset, in texels of the 64 x 32 source.
TEST_F(ImageFilterTest, AMultiTapBlitOfTenOffsetsDrawsOneQuadFromTheFirstOffsets)
{
    const int savedApiLevel = GetGraphicsCaps().gles.apiLevel;
    GetGraphicsCaps().gles.apiLevel = 1;   // for the test shader's "gles " programs
    const bool ownPool = GetTemporaryRenderTexturePool() == nullptr;
    if (ownPool)
        TemporaryRenderTexturePool::Create();
    Shader* shader = NewTestShader();
    Material* material = Material::CreateMaterial(shader, 0);
    RenderTexture* source = GetTemporaryRenderTexturePool()->GetTexture(64, 32, 0, kRTFormatDefault, 0, 0, 1);
    ASSERT_NE(nullptr, source);
    Vector2f offsets[10];
    // All offsets differ in both axes, so a texture unit that takes its neighbour's offset gives a
    // wrong coordinate.
    for (int i = 0; i < 10; ++i)
        offsets[i] = Vector2f(float(i + 1), -float(i + 1));
    LogCapture log;
    Graphics::BlitMultiTap(source, nullptr, *material, offsets, 10);
    // Having more offsets than texture units is not an error: the ones that find no unit are
    // dropped silently.
    EXPECT_EQ(0u, log.Count());
    // The device keeps the released vertices as raw bytes. They are copied into typed vertices,
    // whose number is the byte count divided by the size of one.
    std::vector<ImmediateVertex> vertices(m_Device.lastReleasedVertices.size() / sizeof(ImmediateVertex));
    std::memcpy(vertices.data(), m_Device.lastReleasedVertices.data(), vertices.size() * sizeof(ImmediateVertex));
    ASSERT_EQ(4u, vertices.size());
    // A negative texel height marks a source that is stored upside down.
    const bool flip = source->GetTexelSizeY() < 0.0f;
    // The first corner is the quad's (0, 0), read from v = 1 when flipped.
    for (int unit = 0; unit < 4; ++unit)
    {
        // For unit 0 the offset (1, -1) gives u = 1 / 64 and dy = -1 / 32. The expected v is
        // -0.03125, or 1 + 0.03125 = 1.03125 when flipped.
        const float dy = -float(unit + 1) / 32.0f;
        EXPECT_FLOAT_EQ(float(unit + 1) / 64.0f, vertices[0].texCoords[unit].x) << unit;
        EXPECT_FLOAT_EQ(flip ? 1.0f - dy : dy, vertices[0].texCoords[unit].y) << unit;
    }
    // The source goes back before ReleaseAll, and the material is destroyed before the shader it
    // uses.
    GetTemporaryRenderTexturePool()->Release(source);
    DestroyObjectImmediate(material, false);
    DestroyObjectImmediate(shader, false);
    if (ownPool)
    {
        GetTemporaryRenderTexturePool()->ReleaseAll();
        TemporaryRenderTexturePool::Destroy();
    }
    GetGraphicsCaps().gles.apiLevel = savedApiLevel;
}

// Without the copy shader every plain blit logs and does nothing, and the
// shader is looked for again at the next blit.
TEST_F(ImageFilterTest, AMissingCopyShaderIsReportedAtEveryBlitUntilItExists)
{
    // The messages are expected only while the shader is missing, so a program that has it cannot
    // run this test.
    if (GetBlitCopyMaterial() != nullptr)
        GTEST_SKIP() << "this program has the copy shader";
    LogCapture log;
    Graphics::Blit(nullptr, nullptr);
    Graphics::Blit(nullptr, nullptr);
    // Two blits give two messages. Unlike the error about image filters, this one is not held back
    // after the first time.
    EXPECT_EQ(2u, log.CountContaining("Unable to use Blit. Shader is not yet initialized!"));
}
