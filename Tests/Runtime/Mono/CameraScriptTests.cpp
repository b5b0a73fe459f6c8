/*
 * Checks that a script-side camera and the native camera behind it agree, and that a static camera
 * callback runs the delegate put in its slot. The fixture builds both sides for each test, and
 * values written through one side are read back through the other. The callback test finds its
 * handler by name in a class registered with the script runtime, wraps it in a delegate and fires
 * the engine's entry points. The callback slot and the probe's counters are static and outlast a
 * test, so they are reset by hand.
 */
#include <gtest/gtest.h>

#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "ScriptAPI/rendering/Camera.h"

namespace
{
// A script-side camera callback that counts its calls and keeps the camera.
struct CameraCallbackProbe : covane::Object
{
    static inline int calls = 0;
    static inline KemraEngine::Camera* last = nullptr;
    static void OnCamera(KemraEngine::Camera* camera)
    {
        ++calls;
        last = camera;
    }
};
constexpr covane::MethodDef kProbeMethods[] = {COVANE_METHOD(CameraCallbackProbe, OnCamera, covane::kMethodPublic)};
constexpr covane::ClassDef kProbe = covane::WithMethods(covane::DeclareClass("KemraTests.dll", "Tests",
    "CameraCallbackProbe", "System.Object", covane::kTypePublic, sizeof(covane::Object)), kProbeMethods);
COVANE_REGISTER_CLASS(CameraCallbackProbe, kProbe)

// Scripting and one camera at (0, 0, -10) on a game object.
class CameraScriptTests : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so that the camera and its script
        // object exist only while scripting runs.
        monotests::ScriptingFixture::SetUp();
        m_Object = CreateGameObject("Eye", "Transform", "Camera");
        m_Object->GetTransformComponent()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        m_Camera = static_cast<Camera*>(m_Object->QueryComponentByExactClassID(Camera::kClassID));
        m_Script = static_cast<KemraEngine::Camera*>(ScriptingObjectFromNative(m_Camera));
    }
    void TearDown() override
    {
        // The slot is static: a delegate left here would still be called in a later test.
        KemraEngine::Camera::onPreCull = nullptr;
        DestroyObjectImmediate(m_Object, false);
        monotests::ScriptingFixture::TearDown();
    }

    Kemra::GameObject* m_Object = nullptr;
    Camera* m_Camera = nullptr;
    KemraEngine::Camera* m_Script = nullptr;
};
}

TEST_F(CameraScriptTests, MembersForwardToTheCamera)
{
    ASSERT_NE(nullptr, m_Camera);
    ASSERT_NE(nullptr, m_Script);
    m_Script->set_fieldOfView(30.0f);
    EXPECT_EQ(30.0f, m_Camera->GetFov());
    EXPECT_EQ(30.0f, m_Script->get_fov());
    m_Script->set_far(250.0f);
    EXPECT_EQ(250.0f, m_Camera->GetFarField());
    m_Script->set_rect(KemraEngine::Rect{0.0f, 0.0f, 0.5f, 1.0f});
    EXPECT_EQ(0.5f, m_Camera->GetNormalizedViewportRect().width);
    // The viewport is half as wide by now, so both sides must work out the pixel width from the
    // 0.5 set above.
    EXPECT_EQ(m_Camera->GetScreenViewportRectInt().width, m_Script->get_pixelWidth());

    // The point lies 10 units from the camera along z. Exact comparison is meant: the script call
    // must give the native result without a rounding step of its own.
    const Vector3f engine = m_Camera->WorldToScreenPoint(Vector3f(1.0f, 0.5f, 0.0f));
    const KemraEngine::Vector3 script = m_Script->WorldToScreenPoint(KemraEngine::Vector3{1.0f, 0.5f, 0.0f});
    EXPECT_EQ(engine.x, script.x);
    EXPECT_EQ(engine.y, script.y);
    EXPECT_EQ(engine.z, script.z);
    const KemraEngine::Ray ray = m_Script->ScreenPointToRay(KemraEngine::Vector3{10.0f, 10.0f, 0.0f});
    EXPECT_EQ(m_Camera->ScreenPointToRay(Vector3f(10.0f, 10.0f, 0.0f)).direction.z, ray.direction.z);

    // There is no main camera until the game object gets tag 5, so the tag alone makes the
    // difference between these two checks.
    EXPECT_EQ(nullptr, KemraEngine::Camera::get_main());
    m_Object->SetTag(5);
    EXPECT_EQ(m_Script, KemraEngine::Camera::get_main());
    EXPECT_LE(1, KemraEngine::Camera::get_allCamerasCount());
}

TEST_F(CameraScriptTests, TheEngineCallbacksRunTheirSlotsHandlers)
{
    CameraCallbackProbe::calls = 0;
    // An empty slot returns at once.
    KemraEngine::Camera::FireOnPreCull(m_Script);
    EXPECT_EQ(0, CameraCallbackProbe::calls);

    covane::Class* callbackClass = covane::ClassFromFullName("KemraEngine.Camera/CameraCallback");
    ASSERT_NE(nullptr, callbackClass);
    const covane::Method* method = covane::ClassGetMethod(
        covane::ClassFromFullName("Tests.CameraCallbackProbe"), "OnCamera", 1, covane::kLookupStaticOnly);
    ASSERT_NE(nullptr, method);
    // The target is null because the handler is static. The lookup above asked for one parameter
    // and static methods only.
    KemraEngine::Camera::onPreCull = covane::DelegateNew(callbackClass, nullptr, method);
    KemraEngine::Camera::FireOnPreCull(m_Script);
    EXPECT_EQ(1, CameraCallbackProbe::calls);
    EXPECT_EQ(m_Script, CameraCallbackProbe::last);
    // Only its own slot: the other callbacks have no handlers.
    KemraEngine::Camera::FireOnPreRender(m_Script);
    KemraEngine::Camera::FireOnPostRender(m_Script);
    EXPECT_EQ(1, CameraCallbackProbe::calls);
}
