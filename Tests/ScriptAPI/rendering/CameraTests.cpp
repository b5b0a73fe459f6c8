// Cameras, displays, culling groups and rect transforms from script: the
// callback slots in the frame's order, the display list the engine rebuilds,
// the culling batches and the engine-invoked entries' edge cases.
#include <cstdio>
#include <string>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/CullingGroupScriptingSeam.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/ScriptingSeam.h"
#include "Runtime/Player/CameraPlayerHooks.h"
#include "Runtime/iOS/IOSEvents.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/CullingGroup.h"
#include "ScriptAPI/rendering/Display.h"
#include "Tests/ScriptAPI/rendering/RenderingWorld.h"
#include "Tests/Support/LogCapture.h"

using namespace renderingtests;
namespace KE = KemraEngine;

namespace
{
// Script-side handlers of every callback type here, recording what they got.
struct Handlers : covane::Object
{
    static inline std::string log;
    static void A(KE::Camera*) { log += "A;"; }
    static void B(KE::Camera*) { log += "B;"; }
    static void PreCull(KE::Camera*) { log += "cull;"; }
    static void PreRender(KE::Camera*) { log += "pre;"; }
    static void PostRender(KE::Camera*) { log += "post;"; }
    static void Updated() { log += "updated;"; }
    static void Changed(KE::CullingGroupEvent event)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "(%d,%02x,%02x)", event.get_index(), event.m_PrevState, event.m_ThisState);
        log += text;
    }
    // Empties the group's slot after the first record.
    static inline KE::CullingGroup* emptied = nullptr;
    static void ChangedThenEmpty(KE::CullingGroupEvent event)
    {
        Changed(event);
        emptied->onStateChanged = nullptr;
    }
    static void Reapplied(KE::RectTransform* driven) { log += driven != nullptr ? "reapplied;" : "reapplied(null);"; }
};
constexpr covane::MethodDef kHandlerMethods[] = {
    COVANE_METHOD(Handlers, A, covane::kMethodPublic | covane::kMethodStatic),
    COVANE_METHOD(Handlers, B, covane::kMethodPublic | covane::kMethodStatic),
    COVANE_METHOD(Handlers, PreCull, covane::kMethodPublic | covane::kMethodStatic),
    COVANE_METHOD(Handlers, PreRender, covane::kMethodPublic | covane::kMethodStatic),
    COVANE_METHOD(Handlers, PostRender, covane::kMethodPublic | covane::kMethodStatic),
    COVANE_METHOD(Handlers, Updated, covane::kMethodPublic | covane::kMethodStatic),
    COVANE_METHOD(Handlers, Changed, covane::kMethodPublic | covane::kMethodStatic),
    COVANE_METHOD(Handlers, ChangedThenEmpty, covane::kMethodPublic | covane::kMethodStatic),
    COVANE_METHOD(Handlers, Reapplied, covane::kMethodPublic | covane::kMethodStatic),
};
constexpr covane::ClassDef kHandlers = covane::WithMethods(covane::DeclareClass("ScriptAPIRenderingTests.dll",
    "ScriptAPIRenderingTests", "Handlers", "System.Object", covane::kTypePublic, sizeof(covane::Object)),
    kHandlerMethods);
COVANE_REGISTER_CLASS(Handlers, kHandlers)

covane::Delegate* Handler(const char* delegateClass, const char* method)
{
    const covane::Method* found = covane::ClassGetMethod(
        covane::ClassFromFullName("ScriptAPIRenderingTests.Handlers"), method, -1, covane::kLookupStaticOnly);
    return covane::DelegateNew(covane::ClassFromFullName(delegateClass), nullptr, found);
}

constexpr const char* kCameraCallback = "KemraEngine.Camera/CameraCallback";

class CameraTests : public RenderingTest
{
protected:
    void SetUp() override
    {
        RenderingTest::SetUp();
        Handlers::log.clear();
        FillCommonScriptingClasses();
    }
    void TearDown() override
    {
        KE::Camera::onPreCull = KE::Camera::onPreRender = KE::Camera::onPostRender = nullptr;
        KE::Display::onDisplaysUpdated = nullptr;
        KE::RectTransform::reapplyDrivenProperties = nullptr;
        RenderingTest::TearDown();
    }

    KE::Camera* NewCamera(const char* name)
    {
        return NewGameObject(name)->AddComponent<KE::Camera>();
    }

    static covane::Array* Handles(std::initializer_list<uintptr_t> handles)
    {
        covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("System.IntPtr"), int64_t(handles.size()));
        size_t i = 0;
        for (uintptr_t handle : handles)
            *reinterpret_cast<void**>(covane::ArrayElementAddress(array, i++, sizeof(void*))) = reinterpret_cast<void*>(handle);
        return array;
    }
};
}

TEST_F(CameraTests, AnEmptySlotDoesNothingAndHandlersRunEarliestFirst)
{
    KE::Camera* camera = NewCamera("Eye");
    KE::Camera::FireOnPreRender(camera);
    EXPECT_EQ("", Handlers::log);
    KE::Camera::onPreRender = covane::DelegateCombine(Handler(kCameraCallback, "A"), Handler(kCameraCallback, "B"));
    KE::Camera::FireOnPreRender(camera);
    EXPECT_EQ("A;B;", Handlers::log);
}

TEST_F(CameraTests, ARenderThatSkipsScriptCallbacksStillCulls)
{
    InstallCameraPlayerHooks();
    KE::Camera* camera = NewCamera("Eye");
    KE::Camera::onPreCull = Handler(kCameraCallback, "PreCull");
    KE::Camera::onPreRender = Handler(kCameraCallback, "PreRender");
    KE::Camera::onPostRender = Handler(kCameraCallback, "PostRender");
    auto* native = static_cast<::Camera*>(camera->cachedPtr);
    native->StandaloneRender(0, nullptr, "");
    EXPECT_EQ("cull;pre;post;", Handlers::log);
    Handlers::log.clear();
    native->StandaloneRender(::Camera::kRenderFlagReplacement, nullptr, "");
    EXPECT_EQ("cull;", Handlers::log);
}

TEST_F(CameraTests, TheCameraListFillsAnArrayOfExactlyItsCount)
{
    KE::Camera* first = NewCamera("First");
    NewCamera("Second");
    const int32_t count = KE::Camera::get_allCamerasCount();
    ASSERT_GE(count, 2);
    covane::Array* cameras = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Camera"), count);
    EXPECT_EQ(count, KE::Camera::GetAllCameras(cameras));
    bool found = false;
    for (int32_t i = 0; i < count; ++i)
        found = found || covane::ArrayGetObject(cameras, size_t(i)) == first;
    EXPECT_TRUE(found);
    covane::Array* shorter = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Camera"), count - 1);
    const Raised raised = RaisedBy([&] { KE::Camera::GetAllCameras(shorter); });
    EXPECT_EQ("System.ArgumentException", raised.className);
    EXPECT_EQ("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
              "Camera.allCamerasCount to get the needed size.",
        raised.message);
    EXPECT_EQ(nullptr, covane::ArrayGetObject(shorter, 0)) << "nothing written";

    KE::Ray ray{KE::Vector3{0.0f, 0.0f, 0.0f}, KE::Vector3{0.0f, 0.0f, 1.0f}};
    EXPECT_EQ(nullptr, first->RaycastTry2D(ray, 100.0f, -1));
    EXPECT_EQ(nullptr, first->get_targetTexture());
}

TEST_F(CameraTests, TheDisplayListIsRebuiltAtOnceAndTheNotificationFollowsOnTheNextPass)
{
    // The placeholder until the first rebuild.
    ASSERT_EQ(1u, covane::ArrayLength(KE::Display::get_displays()));
    EXPECT_EQ(nullptr, KE::Display::get_main()->nativeDisplay);
    EXPECT_EQ(covane::ArrayGetObject(KE::Display::get_displays(), 0), KE::Display::get_main());

    KE::Display::onDisplaysUpdated = Handler("KemraEngine.Display/DisplaysUpdatedDelegate", "Updated");
    KE::Display::RecreateDisplayList(Handles({0x10, 0x20, 0x30}));
    covane::Array* displays = KE::Display::get_displays();
    ASSERT_EQ(3u, covane::ArrayLength(displays));
    EXPECT_EQ(covane::ArrayGetObject(displays, 0), KE::Display::get_main());
    EXPECT_EQ(reinterpret_cast<void*>(0x30), static_cast<KE::Display*>(covane::ArrayGetObject(displays, 2))->nativeDisplay);
    EXPECT_EQ("", Handlers::log) << "not in the same call";
    QueueDisplaysUpdatedEvent();
    DispatchPendingIOSEvents();
    EXPECT_EQ("updated;", Handlers::log);
    DispatchPendingIOSEvents();
    EXPECT_EQ("updated;", Handlers::log) << "once per queued event";

    KE::Display* main = KE::Display::get_main();
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { KE::Display::RecreateDisplayList(Handles({})); }).className);
    EXPECT_EQ(0u, covane::ArrayLength(KE::Display::get_displays()));
    EXPECT_EQ(main, KE::Display::get_main());
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { KE::Display::RecreateDisplayList(nullptr); }).className);
}

TEST_F(CameraTests, CullingEventsArriveInTheirBatchesAndAnEmptiedSlotStopsOne)
{
    auto* group = static_cast<KE::CullingGroup*>(covane::NewObject(covane::ClassFromFullName("KemraEngine.CullingGroup")));
    KE::CullingGroupEvent visible[1] = {{1, 0x00, 0x80}};
    KE::CullingGroupEvent hidden[1] = {{4, 0x81, 0x02}};
    // No handler: nothing, and no records: nothing either.
    KE::CullingGroup::SendEvents(group, visible, 1);
    group->onStateChanged = Handler("KemraEngine.CullingGroup/StateChanged", "Changed");
    KE::CullingGroup::SendEvents(group, nullptr, 0);
    KE::CullingGroup::SendEvents(group, visible, 1);
    Handlers::log += "|";
    KE::CullingGroup::SendEvents(group, hidden, 1);
    EXPECT_EQ("(1,00,80)|(4,81,02)", Handlers::log);
    EXPECT_TRUE(visible[0].get_isVisible());
    EXPECT_EQ(2, hidden[0].get_currentDistance());

    Handlers::log.clear();
    Handlers::emptied = group;
    group->onStateChanged = Handler("KemraEngine.CullingGroup/StateChanged", "ChangedThenEmpty");
    KE::CullingGroupEvent batch[3] = {{1, 0, 0x80}, {2, 0, 0x80}, {3, 0, 0x80}};
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { KE::CullingGroup::SendEvents(group, batch, 3); }).className);
    EXPECT_EQ("(1,00,80)", Handlers::log);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { KE::CullingGroup::SendEvents(nullptr, nullptr, 0); }).className);
}

TEST_F(CameraTests, TheEnginesBatchesReachTheHandlerThroughTheSeamRecordByRecord)
{
    auto* group = static_cast<KE::CullingGroup*>(covane::NewObject(covane::ClassFromFullName("KemraEngine.CullingGroup")));
    group->onStateChanged = Handler("KemraEngine.CullingGroup/StateChanged", "Changed");
    ::CullingGroup native;
    native.SetScriptObject(group);
    InstallCullingGroupScriptingSeam();
    const ::CullingGroupEvent visible[1] = {{1, 0x00, 0x80, {0, 0}}};
    const ::CullingGroupEvent hidden[1] = {{4, 0x81, 0x02, {0, 0}}};
    GetCullingGroupHooks().sendEvents(native, visible, 1);
    Handlers::log += "|";
    GetCullingGroupHooks().sendEvents(native, hidden, 1);
    Handlers::log += "|";
    // A pass without changes: two empty batches, no handler runs.
    GetCullingGroupHooks().sendEvents(native, nullptr, 0);
    GetCullingGroupHooks().sendEvents(native, nullptr, 0);
    EXPECT_EQ("(1,00,80)|(4,81,02)|", Handlers::log);
    RemoveCullingGroupScriptingSeam();
}

TEST_F(CameraTests, AnUndisposedGroupIsReportedByItsFinaliserAndADisposedOneIsQuiet)
{
    auto* group = static_cast<KE::CullingGroup*>(covane::NewObject(covane::ClassFromFullName("KemraEngine.CullingGroup")));
    auto* native = KEMRA_NEW(::CullingGroup, kMemCulling)();
    GetCullingGroupManager().Add(*native);
    const int groups = GetCullingGroupManager().GetGroupCount();
    group->nativeGroup = native;
    LogCapture log;
    KE::CullingGroup::Finalize(group);
    EXPECT_EQ(1u, log.CountContaining("Culling group was not disposed. You have to call Dispose explicitly from the main "
                                      "thread. This will likely result in a crash."));
    EXPECT_EQ(nullptr, group->nativeGroup);
    EXPECT_EQ(groups - 1, GetCullingGroupManager().GetGroupCount());
    log.Clear();
    KE::CullingGroup::Finalize(group);
    group->Dispose();
    EXPECT_EQ(0u, log.Count());
}

TEST_F(CameraTests, TheReapplyNotificationReachesItsHandlersThroughTheSeam)
{
    Kemra::GameObject* owner = CreateGameObject("Panel", "RectTransform");
    ASSERT_NE(nullptr, owner);
    ::Object& rect = *owner->QueryComponentByExactClassID(RectTransform::kClassID);
    GetScriptingSeam().SendReapplyDrivenProperties(rect);
    EXPECT_EQ("", Handlers::log) << "no handlers";
    KE::RectTransform::reapplyDrivenProperties =
        Handler("KemraEngine.RectTransform/ReapplyDrivenProperties", "Reapplied");
    GetScriptingSeam().SendReapplyDrivenProperties(rect);
    EXPECT_EQ("reapplied;", Handlers::log);
    DestroyObjectImmediate(owner, false);
}
