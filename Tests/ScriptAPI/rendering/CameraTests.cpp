// Cameras, displays, culling groups and rect transforms from script: the
// callback slots in the frame's order, the display list the engine rebuilds,
// the culling batches and the engine-invoked entries' edge cases.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/TypeInitializer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/ClippingPlanes.h"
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
    // The record is static and shared by all the handlers, so entries from different callbacks
    // appear in the order in which they ran. The fixture clears it before each test.
    static inline std::string log;
    static void A(KE::Camera*) { log += "A;"; }
    static void B(KE::Camera*) { log += "B;"; }
    static void PreCull(KE::Camera*) { log += "cull;"; }
    static void PreRender(KE::Camera*) { log += "pre;"; }
    static void PostRender(KE::Camera*) { log += "post;"; }
    static void Updated() { log += "updated;"; }
    static void Changed(KE::CullingGroupEvent event)
    {
        // The index is written in decimal and the two states as two hexadecimal digits, so {4,
        // 0x81, 0x02} becomes (4,81,02).
        char text[32];
        std::snprintf(text, sizeof(text), "(%d,%02x,%02x)", event.get_index(), event.m_PrevState, event.m_ThisState);
        log += text;
    }
    // Empties the group's slot after the first record.
    static inline KE::CullingGroup* emptied = nullptr;
    // The group in emptied has to be set before this handler can run.
    static void ChangedThenEmpty(KE::CullingGroupEvent event)
    {
        Changed(event);
        // The record is logged before the slot is emptied, so the log shows how far the batch
        // came.
        emptied->onStateChanged = nullptr;
    }
    static void Reapplied(KE::RectTransform* driven) { log += driven != nullptr ? "reapplied;" : "reapplied(null);"; }
};
// Handlers are looked up by name among these entries, so one that is missing here cannot be used
// by a test.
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
    // The -1 stands in place of a parameter count, so a handler is chosen by its name alone and
    // the names here have to stay distinct.
    const covane::Method* found = covane::ClassGetMethod(
        covane::ClassFromFullName("ScriptAPIRenderingTests.Handlers"), method, -1, covane::kLookupStaticOnly);
    // The handlers are static, so the delegate has no target.
    return covane::DelegateNew(covane::ClassFromFullName(delegateClass), nullptr, found);
}

// The slash separates a nested type from the class that holds it.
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
        // These slots are static. A handler left in one would run during later tests and write
        // into their record, so they are emptied before the base class tears down.
        KE::Camera::onPreCull = KE::Camera::onPreRender = KE::Camera::onPostRender = nullptr;
        KE::Display::onDisplaysUpdated = nullptr;
        KE::RectTransform::reapplyDrivenProperties = nullptr;
        RenderingTest::TearDown();
    }

    KE::Camera* NewCamera(const char* name)
    {
        return NewGameObject(name)->AddComponent<KE::Camera>();
    }

    // Makes an array of pointer-sized handles from plain numbers. The elements are raw values and
    // not object references, so each is written through its address, with the size of a pointer as
    // the stride.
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
    // The slot is null at this point, and firing it must be harmless.
    KE::Camera::FireOnPreRender(camera);
    EXPECT_EQ("", Handlers::log);
    // Combining puts the first argument's handlers ahead of the second's, so A has to run before
    // B.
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
    // The script camera keeps its native in cachedPtr. The render is started on that native, so
    // the callbacks are reached as the engine reaches them.
    auto* native = static_cast<::Camera*>(camera->cachedPtr);
    // With no flags all three slots fire, in the order cull, pre-render, post-render, whatever the
    // order in which they were filled.
    native->StandaloneRender(0, nullptr, "");
    EXPECT_EQ("cull;pre;post;", Handlers::log);
    Handlers::log.clear();
    // The replacement flag leaves out the pre-render and post-render callbacks but not the cull
    // one.
    native->StandaloneRender(::Camera::kRenderFlagReplacement, nullptr, "");
    EXPECT_EQ("cull;", Handlers::log);
}

TEST_F(CameraTests, TheCameraListFillsAnArrayOfExactlyItsCount)
{
    KE::Camera* first = NewCamera("First");
    NewCamera("Second");
    // Other cameras may exist besides the two made here, so the count is only required to be at
    // least 2 and is then used as the array size.
    const int32_t count = KE::Camera::get_allCamerasCount();
    ASSERT_GE(count, 2);
    covane::Array* cameras = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Camera"), count);
    EXPECT_EQ(count, KE::Camera::GetAllCameras(cameras));
    bool found = false;
    // The order of the list is not promised, so the first camera is searched for and not expected
    // at a fixed index.
    for (int32_t i = 0; i < count; ++i)
        found = found || covane::ArrayGetObject(cameras, size_t(i)) == first;
    EXPECT_TRUE(found);
    // One element too few has to be refused before anything is copied, which is why the first
    // element is still null afterwards.
    covane::Array* shorter = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Camera"), count - 1);
    const Raised raised = RaisedBy([&] { KE::Camera::GetAllCameras(shorter); });
    EXPECT_EQ("System.ArgumentException", raised.className);
    EXPECT_EQ("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
              "Camera.allCamerasCount to get the needed size.",
        raised.message);
    EXPECT_EQ(nullptr, covane::ArrayGetObject(shorter, 0)) << "nothing written";

    // The scene holds nothing for the ray to hit and the camera has no target texture, so both
    // come back as null without raising.
    KE::Ray ray{KE::Vector3{0.0f, 0.0f, 0.0f}, KE::Vector3{0.0f, 0.0f, 1.0f}};
    EXPECT_EQ(nullptr, first->RaycastTry2D(ray, 100.0f, -1));
    EXPECT_EQ(nullptr, first->get_targetTexture());
}

TEST_F(CameraTests, TheDisplayListIsRebuiltAtOnceAndTheNotificationFollowsOnTheNextPass)
{
    // The placeholder until the first rebuild.
    ASSERT_EQ(1u, covane::ArrayLength(KE::Display::get_displays()));
    // The placeholder has no native handle, yet it is already the main display and the first entry
    // of the list.
    EXPECT_EQ(nullptr, KE::Display::get_main()->nativeDisplay);
    EXPECT_EQ(covane::ArrayGetObject(KE::Display::get_displays(), 0), KE::Display::get_main());

    KE::Display::onDisplaysUpdated = Handler("KemraEngine.Display/DisplaysUpdatedDelegate", "Updated");
    // The handles are arbitrary numbers that the test only compares. They must be stored in order,
    // so 0x30 ends up in the third entry.
    KE::Display::RecreateDisplayList(Handles({0x10, 0x20, 0x30}));
    covane::Array* displays = KE::Display::get_displays();
    ASSERT_EQ(3u, covane::ArrayLength(displays));
    EXPECT_EQ(covane::ArrayGetObject(displays, 0), KE::Display::get_main());
    EXPECT_EQ(reinterpret_cast<void*>(0x30), static_cast<KE::Display*>(covane::ArrayGetObject(displays, 2))->nativeDisplay);
    EXPECT_EQ("", Handlers::log) << "not in the same call";
    // The event is queued by hand and runs at the next dispatch. Dispatching takes it off the
    // queue, so a second dispatch adds nothing.
    QueueDisplaysUpdatedEvent();
    DispatchPendingIOSEvents();
    EXPECT_EQ("updated;", Handlers::log);
    DispatchPendingIOSEvents();
    EXPECT_EQ("updated;", Handlers::log) << "once per queued event";

    // Kept so that the main display can be compared after the failed rebuild.
    KE::Display* main = KE::Display::get_main();
    // An empty list of handles raises when the first entry is asked for, after the list itself has
    // been replaced. That leaves a list of length 0 next to the old main display.
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { KE::Display::RecreateDisplayList(Handles({})); }).className);
    EXPECT_EQ(0u, covane::ArrayLength(KE::Display::get_displays()));
    EXPECT_EQ(main, KE::Display::get_main());
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { KE::Display::RecreateDisplayList(nullptr); }).className);
}

TEST_F(CameraTests, TheDisplayListIsMadeBeforeAReadOfItsFieldThatComesBeforeAnyMember)
{
    // Through the class's fields, as the engine and reflection read them.
    covane::Class* klass = covane::ClassFromFullName("KemraEngine.Display");
    // This gives the address of the static slot, not its value, hence the pointer to an array
    // pointer. Nothing in this test has used a Display member before, so the list has to be there
    // by the time the slot is read.
    auto* displays = static_cast<covane::Array**>(
        covane::FieldGetStaticAddress(covane::ClassGetFieldByName(klass, "displays")));
    KE::Display* main = nullptr;
    // The second way in copies the value out of the field instead of giving its address, and it
    // must show the same initialised state.
    ASSERT_TRUE(covane::FieldGetStaticValue(covane::ClassGetFieldByName(klass, "mainDisplay"), &main));
    ASSERT_NE(nullptr, displays);
    ASSERT_NE(nullptr, *displays);
    ASSERT_LE(1u, covane::ArrayLength(*displays));
    EXPECT_NE(nullptr, main);
    EXPECT_EQ(main, covane::ArrayGetObject(*displays, 0));
    EXPECT_TRUE(covane::ClassTypeInitializerHasRun(klass));
}

TEST_F(CameraTests, CullingEventsArriveInTheirBatchesAndAnEmptiedSlotStopsOne)
{
    auto* group = static_cast<KE::CullingGroup*>(covane::NewObject(covane::ClassFromFullName("KemraEngine.CullingGroup")));
    // A record holds the index, the state before and the state now. The top bit of a state means
    // visible and the rest is the distance band, so 0x80 is visible in band 0, 0x81 visible in
    // band 1 and 0x02 hidden in band 2.
    KE::CullingGroupEvent visible[1] = {{1, 0x00, 0x80}};
    KE::CullingGroupEvent hidden[1] = {{4, 0x81, 0x02}};
    // No handler: nothing, and no records: nothing either.
    KE::CullingGroup::SendEvents(group, visible, 1);
    group->onStateChanged = Handler("KemraEngine.CullingGroup/StateChanged", "Changed");
    // A count of 0 means the null pointer is not read, even though a handler is now in place.
    KE::CullingGroup::SendEvents(group, nullptr, 0);
    KE::CullingGroup::SendEvents(group, visible, 1);
    // The bar marks where one batch ends and the next begins, which the handler's own text does
    // not show.
    Handlers::log += "|";
    KE::CullingGroup::SendEvents(group, hidden, 1);
    EXPECT_EQ("(1,00,80)|(4,81,02)", Handlers::log);
    EXPECT_TRUE(visible[0].get_isVisible());
    EXPECT_EQ(2, hidden[0].get_currentDistance());

    Handlers::log.clear();
    Handlers::emptied = group;
    group->onStateChanged = Handler("KemraEngine.CullingGroup/StateChanged", "ChangedThenEmpty");
    KE::CullingGroupEvent batch[3] = {{1, 0, 0x80}, {2, 0, 0x80}, {3, 0, 0x80}};
    // The slot is read again for each record. The first handler call empties it, so the second
    // record raises and records 2 and 3 are never logged.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { KE::CullingGroup::SendEvents(group, batch, 3); }).className);
    EXPECT_EQ("(1,00,80)", Handlers::log);
    // A null group raises even when there are no records, unlike an empty slot, which is simply
    // skipped.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { KE::CullingGroup::SendEvents(nullptr, nullptr, 0); }).className);
}

TEST_F(CameraTests, TheEnginesBatchesReachTheHandlerThroughTheSeamRecordByRecord)
{
    auto* group = static_cast<KE::CullingGroup*>(covane::NewObject(covane::ClassFromFullName("KemraEngine.CullingGroup")));
    group->onStateChanged = Handler("KemraEngine.CullingGroup/StateChanged", "Changed");
    ::CullingGroup native;
    // The seam is handed only the native group, so it needs this link to find the script object
    // whose handler should run.
    native.SetScriptObject(group);
    // The hook table is read after this call, because installing the seam is what puts its send
    // function there.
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
    // Takes the hooks out again, so that later tests do not start with this seam in place.
    RemoveCullingGroupScriptingSeam();
}

namespace
{
// Brackets each batch the culling pass sends, then hands it to the seam.
void (*s_SeamSend)(::CullingGroup&, const ::CullingGroupEvent*, int) = nullptr;
// An empty batch shows up as a bare pair of brackets, so batches without records can be counted
// too. The seam's own function has to be stored in s_SeamSend before this one runs.
void BracketBatch(::CullingGroup& group, const ::CullingGroupEvent* events, int count)
{
    Handlers::log += "[";
    s_SeamSend(group, events, count);
    Handlers::log += "]";
}
// It has static lifetime because the hooks are set by pointer.
const CullingGroupHooks kBracketingHooks = {&BracketBatch};
}

TEST_F(CameraTests, ACullingPassSendsTheNewlyVisibleBatchThenTheOtherChanges)
{
    auto* group = static_cast<KE::CullingGroup*>(covane::NewObject(covane::ClassFromFullName("KemraEngine.CullingGroup")));
    group->onStateChanged = Handler("KemraEngine.CullingGroup/StateChanged", "Changed");
    Kemra::GameObject* eye = CreateGameObject("Culling eye", "Transform");
    ::CullingGroup native;
    native.SetScriptObject(group);
    native.SetTargetCamera(eye);
    // Two distances make three bands. Measured from the origin, a depth of 3 falls in band 0, 10
    // in band 1, and 30 and 100 in band 2.
    const float bands[] = {5.0f, 20.0f};
    native.SetBoundingDistances(bands, 2);
    GetCullingGroupManager().Add(native);
    InstallCullingGroupScriptingSeam();
    // The order matters: the seam is installed first, its send function saved, and only then are
    // the bracketing hooks put over it. Saving after the swap would make BracketBatch call itself.
    s_SeamSend = GetCullingGroupHooks().sendEvents;
    SetCullingGroupHooks(&kBracketingHooks);
    // The frustum of a camera at the origin looking down -z.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    Plane planes[kPlaneCount];
    ExtractProjectionPlanes(projection, planes);
    // Runs one culling pass over spheres at the given depths and returns what that pass alone
    // logged. On the first pass the sphere at 3 lies behind the eye in band 0, which is state 0x00
    // and equal to its starting state, so it is not reported. The one at -10 is visible in band 1
    // and reported as 0x81.
    auto pass = [&](std::initializer_list<float> depths) {
        std::vector<Sphere> spheres;
        for (float z : depths)
            spheres.emplace_back(Vector3f(0.0f, 0.0f, z), 0.5f);
        native.SetSpheres(spheres.data(), int(spheres.size()));
        Handlers::log.clear();
        GetCullingGroupManager().CullAndSendEvents(*eye, planes, kPlaneCount);
        return Handlers::log;
    };

    // Sphere 1 starts hidden behind the eye in band 0, sphere 4 in view in band 1.
    EXPECT_EQ("[(0,00,82)(2,00,82)(3,00,82)(4,00,81)][]", pass({-100.0f, 3.0f, -100.0f, -100.0f, -10.0f}));
    // Sphere 1 comes into view (0x00 -> 0x80), sphere 4 goes behind into band 2 (0x81 -> 0x02).
    EXPECT_EQ("[(1,00,80)][(4,81,02)]", pass({-100.0f, -3.0f, -100.0f, -100.0f, 30.0f}));
    // The states of the previous pass are kept in the group, so the same depths produce no
    // records. Both batches are still sent.
    EXPECT_EQ("[][]", pass({-100.0f, -3.0f, -100.0f, -100.0f, 30.0f})) << "no change: two empty batches";

    RemoveCullingGroupScriptingSeam();
    // The group is a local object, so it leaves the manager before it goes out of scope. The eye
    // it targets is destroyed after that.
    GetCullingGroupManager().Remove(native);
    DestroyObjectImmediate(eye, false);
}

TEST_F(CameraTests, ACameraRenderTellsTheScriptHandlerOfItsGroupsChanges)
{
    // Both installations are needed: one for what a camera render calls out to, the other to carry
    // the group's changes to its script handler.
    InstallCameraPlayerHooks();
    InstallCullingGroupScriptingSeam();
    KE::Camera* camera = NewCamera("Eye");
    auto* native = static_cast<::Camera*>(camera->cachedPtr);
    auto* group = static_cast<KE::CullingGroup*>(covane::NewObject(covane::ClassFromFullName("KemraEngine.CullingGroup")));
    group->onStateChanged = Handler("KemraEngine.CullingGroup/StateChanged", "Changed");
    ::CullingGroup spheres;
    spheres.SetScriptObject(group);
    spheres.SetTargetCamera(native);
    // In front of the camera (which looks down +z from the origin), then behind it.
    const Sphere inFront[] = {Sphere(Vector3f(0.0f, 0.0f, 10.0f), 1.0f), Sphere(Vector3f(0.0f, 0.0f, -10.0f), 1.0f)};
    // No distances are set, so both spheres stay in band 0. The one in front changes from 0x00 to
    // 0x80 and is reported, while the one behind keeps 0x00 and is not.
    spheres.SetSpheres(inFront, 2);
    GetCullingGroupManager().Add(spheres);
    native->StandaloneRender(0, nullptr, "");
    EXPECT_EQ("(0,00,80)", Handlers::log);
    Handlers::log.clear();
    // The second render finds the same states as the first, so no record is due.
    native->StandaloneRender(0, nullptr, "");
    EXPECT_EQ("", Handlers::log) << "nothing changed";
    // The manager must not keep the group past this scope, because it is a local object.
    GetCullingGroupManager().Remove(spheres);
    RemoveCullingGroupScriptingSeam();
}

TEST_F(CameraTests, AnUndisposedGroupIsReportedByItsFinaliserAndADisposedOneIsQuiet)
{
    auto* group = static_cast<KE::CullingGroup*>(covane::NewObject(covane::ClassFromFullName("KemraEngine.CullingGroup")));
    auto* native = KEMRA_NEW(::CullingGroup, kMemCulling)();
    GetCullingGroupManager().Add(*native);
    // The count is taken after the group was added, so its removal shows as exactly one less.
    const int groups = GetCullingGroupManager().GetGroupCount();
    group->nativeGroup = native;
    LogCapture log;
    // The finaliser is called directly, so the test does not depend on when a collection happens.
    // It has to warn, take the native group out of the manager and clear the pointer.
    KE::CullingGroup::Finalize(group);
    EXPECT_EQ(1u, log.CountContaining("Culling group was not disposed. You have to call Dispose explicitly from the main "
                                      "thread. This will likely result in a crash."));
    EXPECT_EQ(nullptr, group->nativeGroup);
    EXPECT_EQ(groups - 1, GetCullingGroupManager().GetGroupCount());
    log.Clear();
    // With the pointer already null, neither a second finalisation nor a late Dispose has anything
    // to release, so both stay silent.
    KE::CullingGroup::Finalize(group);
    group->Dispose();
    EXPECT_EQ(0u, log.Count());
}

TEST_F(CameraTests, TheReapplyNotificationReachesItsHandlersThroughTheSeam)
{
    Kemra::GameObject* owner = CreateGameObject("Panel", "RectTransform");
    ASSERT_NE(nullptr, owner);
    ::Object& rect = *owner->QueryComponentByExactClassID(RectTransform::kClassID);
    // The first call goes out while the slot is empty and has to pass without effect; the same
    // call is repeated below once a handler is set.
    GetScriptingSeam().SendReapplyDrivenProperties(rect);
    EXPECT_EQ("", Handlers::log) << "no handlers";
    KE::RectTransform::reapplyDrivenProperties =
        Handler("KemraEngine.RectTransform/ReapplyDrivenProperties", "Reapplied");
    GetScriptingSeam().SendReapplyDrivenProperties(rect);
    // The handler writes a different entry for null, so this text also shows that the native was
    // turned into a script object.
    EXPECT_EQ("reapplied;", Handlers::log);
    DestroyObjectImmediate(owner, false);
}

namespace
{
// Native functions as a plug-in would hand them over.
struct NativeHandlers
{
    // Kept apart from the script handlers' record, so a test can tell which kind of handler ran
    // when both are subscribed.
    static inline std::string log;
    static void Updated() { log += "native updated;"; }
    static void Changed(KE::CullingGroupEvent event)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "native(%d,%02x,%02x)", event.get_index(), event.m_PrevState, event.m_ThisState);
        log += text;
    }
    // Stands in for handlers that take an engine object. An entry from it would mean that the call
    // got through to native code.
    static void Unreachable(void*) { log += "reached;"; }
};
}

TEST_F(CameraTests, NativeHandlersGetRecordsByValueAndNoEngineObject)
{
    // The fixture clears only the script handlers' record, so this one has to be cleared here.
    NativeHandlers::log.clear();
    // Subscribed through the field, possibly before any member of the class
    // ran its static constructor: the subscription must stay.
    KE::Display::onDisplaysUpdated = covane::DelegateCombine(
        Handler("KemraEngine.Display/DisplaysUpdatedDelegate", "Updated"),
        covane::DelegateNewNative(covane::ClassFromFullName("KemraEngine.Display/DisplaysUpdatedDelegate"),
            &NativeHandlers::Updated));
    // One script handler and one native handler share the slot, and each must run once and write
    // to its own record.
    KE::Display::FireDisplaysUpdated();
    EXPECT_EQ("updated;", Handlers::log);
    EXPECT_EQ("native updated;", NativeHandlers::log);

    auto* group = static_cast<KE::CullingGroup*>(covane::NewObject(covane::ClassFromFullName("KemraEngine.CullingGroup")));
    group->onStateChanged = covane::DelegateNewNative(
        covane::ClassFromFullName("KemraEngine.CullingGroup/StateChanged"), &NativeHandlers::Changed);
    ASSERT_NE(nullptr, group->onStateChanged);
    KE::CullingGroupEvent batch[2] = {{1, 0x00, 0x80}, {4, 0x81, 0x02}};
    // The records are plain values and can be passed to a native function. The log has not been
    // cleared since the display step, so its entry still comes first in the expected text.
    KE::CullingGroup::SendEvents(group, batch, 2);
    EXPECT_EQ("native updated;native(1,00,80)native(4,81,02)", NativeHandlers::log);

    // Handlers whose argument is an engine object: the call raises, the
    // native function is never reached.
    const struct
    {
        const char* delegateClass;
        // Fires the event that belongs to the row. The second row passes null and is still
        // refused, so the parameter's type decides and not the argument's value.
        std::function<void()> fire;
        const char* message;
    } refused[] = {
        {kCameraCallback, [this] { KE::Camera::FireOnPreCull(NewCamera("Eye")); },
            "Cannot marshal type 'KemraEngine.Camera'."},
        {"KemraEngine.RectTransform/ReapplyDrivenProperties", [] { KE::RectTransform::SendReapplyDrivenProperties(nullptr); },
            "Cannot marshal type 'KemraEngine.RectTransform'."},
    };
    for (const auto& row : refused)
    {
        covane::Delegate* native =
            covane::DelegateNewNative(covane::ClassFromFullName(row.delegateClass), &NativeHandlers::Unreachable);
        // Making the delegate succeeds even though its parameter cannot be passed to native code;
        // the refusal comes only when it is called.
        ASSERT_NE(nullptr, native) << row.delegateClass;
        // Both slots get the delegate so that one loop body serves both rows, although a row fires
        // only one of them. The fixture empties them afterwards.
        KE::Camera::onPreCull = native;
        KE::RectTransform::reapplyDrivenProperties = native;
        const Raised raised = RaisedBy(row.fire);
        EXPECT_EQ("System.NotSupportedException", raised.className) << row.delegateClass;
        EXPECT_EQ(row.message, raised.message);
    }
    // One search after the loop covers both rows, because nothing clears the record in between.
    EXPECT_EQ(std::string::npos, NativeHandlers::log.find("reached"));
}
