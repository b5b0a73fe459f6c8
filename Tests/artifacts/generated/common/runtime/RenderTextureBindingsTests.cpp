// The render-texture natives, called through the internal-call registry as
// script code will reach them: the pool's depth bits, the active target, a
// null texture raising, and the script blits refusing other textures.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderSurfaceRegistry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"

namespace
{
// Runs the natives against a recording graphics device with known capabilities. Device,
// capabilities and, if it was absent, the texture pool are global, so each is remembered in setup
// and put back in teardown. Tests reach the natives by registered name, which checks the
// registration along with the behaviour.
class RenderTextureBindingsTests : public BindingsTest
{
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // The copy must be taken before the changes that follow, or teardown would restore the
        // test's own settings.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().hasRenderToTexture = true;
        GetGraphicsCaps().npotRT = 2;
        GetGraphicsCaps().maxRenderTextureSize = 1024;
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        m_Previous = SetGfxDevice(&m_Device);
        CreateRenderSurfaceRegistry();
        // This has to be asked before Create, because afterwards a pool exists either way. It
        // records whether teardown may destroy the pool or must leave it to others.
        m_OwnPool = GetTemporaryRenderTexturePool() == nullptr;
        TemporaryRenderTexturePool::Create();
    }
    void TearDown() override
    {
        // The active target is cleared first, so no texture that is about to be released is still
        // in use. The pool is emptied while the recording device is installed, and only then does
        // the previous device return.
        RenderTexture::SetActive(nullptr);
        GetTemporaryRenderTexturePool()->ReleaseAll();
        if (m_OwnPool)
            TemporaryRenderTexturePool::Destroy();
        SetGfxDevice(m_Previous);
        GetGraphicsCaps() = m_SavedCaps;
        BindingsTest::TearDown();
    }

    // The native registered for "KemraEngine.RenderTexture::<member>".
    template<class F>
    static F* Native(const char* member)
    {
        covane::InternalCallEntry entry{};
        // The registry key has the full class name and empty parentheses, so "GetTemporary"
        // becomes "KemraEngine.RenderTexture::GetTemporary()".
        const std::string name = std::string("KemraEngine.RenderTexture::") + member + "()";
        EXPECT_TRUE(covane::ResolveInternalCall(name.c_str(), entry)) << name;
        EXPECT_NE(nullptr, entry.function) << name;
        // The cast checks nothing: the caller's signature must match the registered function
        // exactly, or the call has undefined behaviour.
        return reinterpret_cast<F*>(entry.function);
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    GraphicsCaps m_SavedCaps;
    bool m_OwnPool = false;
};
} // namespace

TEST_F(RenderTextureBindingsTests, GetTemporaryTurnsDepthBitsIntoDepthFormats)
{
    auto* getTemporary = Native<ScriptingObjectPtr(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>("GetTemporary");
    auto* releaseTemporary = Native<void(ScriptingObjectPtr)>("ReleaseTemporary");
    // 24 bits give depth format 2, 16 bits give 1, and 0 gives 0. A negative number is treated
    // like 0 and is not an error.
    const struct
    {
        int bits, format;
    } cases[] = {{24, 2}, {16, 1}, {0, 0}, {-8, 0}};
    for (const auto& c : cases)
    {
        ScriptingObjectPtr object = getTemporary(64, 32, c.bits, 0, 1, 1);
        ASSERT_NE(nullptr, object) << c.bits;
        RenderTexture* texture = static_cast<RenderTexture*>(ScriptingObjectGetCachedPtr(object));
        EXPECT_EQ(c.format, texture->GetDepthFormat()) << c.bits;
        EXPECT_EQ(64, Native<int32_t(ScriptingObjectPtr)>("Internal_GetWidth")(object));
        EXPECT_EQ(32, Native<int32_t(ScriptingObjectPtr)>("Internal_GetHeight")(object));
        // The script side's temporaries need no earlier contents.
        EXPECT_FALSE(texture->IsCreated());
        // The texture returns to the pool before the next request. That is what lets the last case
        // take the one just released, so four requests leave three free textures.
        releaseTemporary(object);
    }
    // 0 and -8 bits ask for the same texture: the second request reuses the first.
    EXPECT_EQ(3u, GetTemporaryRenderTexturePool()->GetFreeCount());
    // Releasing null is accepted silently. A request that passes 3 as its last argument, where the
    // loop passes 1, gets null and no exception.
    releaseTemporary(nullptr);
    EXPECT_EQ(nullptr, getTemporary(64, 64, 0, 0, 1, 3));
}

TEST_F(RenderTextureBindingsTests, SettersAndTheActiveTargetGoThroughTheTexture)
{
    ScriptingObjectPtr object = ScriptingNewObjectForClassID(RenderTexture::kClassID);
    ASSERT_NE(nullptr, object);
    // A new script object has no native texture yet. This call makes one and links it, so the
    // cached pointer may be read only afterwards.
    Native<void(ScriptingObjectPtr)>("Internal_CreateRenderTexture")(object);
    RenderTexture* texture = static_cast<RenderTexture*>(ScriptingObjectGetCachedPtr(object));
    ASSERT_NE(nullptr, texture);
    EXPECT_TRUE(texture->IsInRenderTextureList());
    Native<void(ScriptingObjectPtr, int32_t)>("Internal_SetWidth")(object, 48);
    Native<void(ScriptingObjectPtr, int32_t)>("Internal_SetHeight")(object, 24);
    // The setter uses the same mapping as GetTemporary: 16 bits are stored as depth format 1.
    Native<void(ScriptingObjectPtr, int32_t)>("set_depth")(object, 16);
    Native<void(ScriptingObjectPtr, int32_t)>("set_format")(object, 4);
    EXPECT_EQ(4, Native<int32_t(ScriptingObjectPtr)>("get_format")(object));
    EXPECT_EQ(1, texture->GetDepthFormat());
    EXPECT_EQ(48, texture->GetWidth());
    Native<void(ScriptingObjectPtr, bool)>("Internal_SetSRGBReadWrite")(object, true);
    // Starts at a non-zero offset, so reading zero proves that the native filled it in.
    Vector2f offset(5.0f, 5.0f);
    Native<void(ScriptingObjectPtr, Vector2f*)>("Internal_GetTexelOffset")(object, &offset);
    EXPECT_EQ(Vector2f(0.0f, 0.0f), offset);

    auto* setActive = Native<void(ScriptingObjectPtr)>("set_active");
    auto* getActive = Native<ScriptingObjectPtr()>("get_active");
    setActive(object);
    EXPECT_EQ(object, getActive());
    // The texture is taken off the active target before it is destroyed below. This also shows
    // that null is a valid argument here, meaning no active texture.
    setActive(nullptr);
    EXPECT_EQ(nullptr, getActive());
    DestroyObjectImmediate(texture, false);
}

TEST_F(RenderTextureBindingsTests, ANullTextureRaises)
{
    // These three getters share one signature, so one cast fits them all. The setter and the
    // offset getter differ and are called separately.
    const char* members[] = {"Internal_GetWidth", "Internal_GetHeight", "get_format"};
    for (const char* member : members)
        EXPECT_EQ("System.NullReferenceException",
            RaisedBy([&] { Native<int32_t(ScriptingObjectPtr)>(member)(nullptr); }).className)
            << member;
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { Native<void(ScriptingObjectPtr, int32_t)>("set_depth")(nullptr, 24); }).className);
    Vector2f offset;
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { Native<void(ScriptingObjectPtr, Vector2f*)>("Internal_GetTexelOffset")(nullptr, &offset); })
            .className);
}

// The engine's blits take render textures: a script blit from or to another
// kind of texture says so and draws nothing.
TEST_F(RenderTextureBindingsTests, AScriptBlitRefusesATextureThatIsNotARenderTexture)
{
    covane::InternalCallEntry entry{};
    ASSERT_TRUE(covane::ResolveInternalCall("KemraEngine.Graphics::Blit()", entry));
    // The function pointer is copied out here because the same entry is filled again by the next
    // lookup.
    auto* blit = reinterpret_cast<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>(entry.function);
    ASSERT_TRUE(covane::ResolveInternalCall("KemraEngine.Texture2D::Internal_Create()", entry));
    ScriptingObjectPtr picture = ScriptingNewObjectForClassID(Texture2D::kClassID);
    reinterpret_cast<void (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, bool, bool, void*)>(entry.function)(
        picture, 4, 4, 4, false, false, nullptr);
    Texture2D* texture = static_cast<Texture2D*>(ScriptingObjectGetCachedPtr(picture));
    ASSERT_NE(nullptr, texture);
    // The refusal names the texture, and the name set here is what the log check looks for.
    texture->SetName("Picture");
    ScriptingObjectPtr target = ScriptingNewObjectForClassID(RenderTexture::kClassID);
    Native<void(ScriptingObjectPtr)>("Internal_CreateRenderTexture")(target);
    RenderTexture* renderTexture = static_cast<RenderTexture*>(ScriptingObjectGetCachedPtr(target));
    ASSERT_NE(nullptr, renderTexture);
    // The picture appears as source, as destination, and as source with no destination. The last
    // row shows that a null destination doesn't let a wrong source through.
    const struct
    {
        ScriptingObjectPtr source, destination;
    } rows[] = {{picture, target}, {target, picture}, {picture, nullptr}};
    for (const auto& row : rows)
    {
        // The call count and the log capture are taken anew for each row, so every row must log
        // exactly one message and add no device call of its own. The active target must also still
        // be empty after the refusal.
        const size_t calls = m_Device.calls.size();
        LogCapture log;
        blit(row.source, row.destination);
        EXPECT_EQ(1u, log.CountContaining("Graphics.Blit: 'Picture' is not a render texture"));
        EXPECT_EQ(calls, m_Device.calls.size()) << "nothing is drawn";
        EXPECT_EQ(nullptr, RenderTexture::GetActive());
    }
    DestroyObjectImmediate(renderTexture, false);
    DestroyObjectImmediate(texture, false);
}
