// The camera natives: conversions and matrices against the camera's own
// calls, the pixel size, the camera lists and the mouse-event hit test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/IRaycast.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineCameraBindings.h"

namespace
{
// Records what the hit test asked and answers a hit on `answer`.
class RaycastDouble : public IRaycast
{
public:
    // The interface demands this override; it reports no hits and records nothing.
    int IntersectSegments(const dynamic_array<SegmentRecord>&, dynamic_array<SegmentHit>&, int, bool, int, int,
        bool) override
    {
        return 0;
    }
    bool Raycast(const Ray& ray, float maxDistance, int layerMask, int triggerMode, RaycastHit& hit) override
    {
        ++calls;
        lastRay = ray;
        lastDistance = maxDistance;
        lastMask = layerMask;
        lastTriggerMode = triggerMode;
        // Only the distance is filled in. The object that was hit is not read from the record,
        // because GetHitGameObject returns `answer` whatever hit it is given.
        hit.distance = 1.0f;
        return answer != nullptr;
    }
    void RaycastAll(const Ray&, float, int, int, dynamic_array<RaycastHit>&) override {}
    Kemra::GameObject* GetHitGameObject(const RaycastHit&) override { return answer; }

    int calls = 0;
    Ray lastRay{};
    float lastDistance = 0.0f;
    int lastMask = 0;
    int lastTriggerMode = 0;
    // Null makes the ray miss; the call is still counted and recorded.
    Kemra::GameObject* answer = nullptr;
};

// Cameras measure their pixels on the headless 1024 x 768 screen.
class CameraBindingsTests : public BindingsTest
{
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // The screen is made only if none exists, and the flag remembers it, so that TearDown
        // releases just the one this fixture created.
        m_MadeScreen = GetScreenManagerPtr() == nullptr;
        if (m_MadeScreen)
            InitScreenManager();
    }
    void TearDown() override
    {
        // A test's raycast double is a local of the test body and no longer exists here, so the
        // saved interface goes back before anything else runs.
        SetIRaycast(m_SavedRaycast);
        // The base TearDown destroys owned objects too, but that would be after the screen is
        // released. Cameras are removed here, and the render manager's pending changes applied,
        // while the screen is still there.
        DestroyOwned();
        GetRenderManager().ApplyPendingCameraChanges();
        if (m_MadeScreen)
            ReleaseScreenManager();
        BindingsTest::TearDown();
    }

    Camera& MakeCamera(const char* name, float depth = 0.0f)
    {
        Kemra::GameObject& gameObject = NewGameObject(name);
        auto* camera = static_cast<Camera*>(CreateObjectFromClassID(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        // The depth is set before the component is awoken, so the camera already has its place in
        // the order when it becomes active.
        camera->SetDepth(depth);
        gameObject.AddComponentAndAwake(camera);
        return *camera;
    }

    static ScriptingArrayPtr NewCameraArray(int length)
    {
        return ScriptingNewArray(covane::ClassFromFullName("KemraEngine.Camera"), length);
    }

    void UseRaycast(IRaycast* raycast)
    {
        SetIRaycast(raycast);
    }

    // The initialiser runs when gtest constructs the fixture, before a test can install its
    // double, so it holds the interface to restore.
    IRaycast* m_SavedRaycast = GetIRaycast();
    bool m_MadeScreen = false;
};

bool SameVector(const Vector3f& a, const Vector3f& b)
{
    // Comparing bytes allows no rounding difference at all, and even 0 and -0 count as unequal.
    // This suits a check that a native passes on the camera's own result unchanged.
    return std::memcmp(&a, &b, sizeof(Vector3f)) == 0;
}
}

TEST_F(CameraBindingsTests, ConversionsAndMatricesEqualTheCamerasOwnCalls)
{
    Camera& camera = MakeCamera("Eye");
    // Off the origin, the camera has a world matrix that really shifts points; at the origin a
    // native that ignored the position could still agree.
    camera.GetGameObject().GetTransformComponent()->SetPosition(Vector3f(1.0f, 2.0f, -10.0f));
    ScriptingObjectPtr self = ScriptingObjectFromNative(&camera);
    const Vector3f point(0.5f, -0.25f, 3.0f);
    // Each row pairs a native with the camera call it should match, so one loop covers all five
    // conversions.
    const struct
    {
        const char* name;
        void (*native)(ScriptingObjectPtr, Vector3f*, Vector3f*);
        std::function<Vector3f(const Camera&, const Vector3f&)> direct;
    } rows[] = {
        {"WorldToScreenPoint", &Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint,
            [](const Camera& c, const Vector3f& p) { return c.WorldToScreenPoint(p); }},
        {"WorldToViewportPoint", &Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint,
            [](const Camera& c, const Vector3f& p) { return c.WorldToViewportPoint(p); }},
        {"ViewportToWorldPoint", &Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint,
            [](const Camera& c, const Vector3f& p) { return c.ViewportToWorldPoint(p); }},
        {"ScreenToWorldPoint", &Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint,
            [](const Camera& c, const Vector3f& p) { return c.ScreenToWorldPoint(p); }},
        {"ScreenToViewportPoint", &Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint,
            [](const Camera& c, const Vector3f& p) { return c.ScreenToViewportPoint(p); }},
    };
    for (const auto& row : rows)
    {
        // The native takes a pointer it could write through, so it gets a copy and the direct call
        // reads the untouched point.
        Vector3f in = point;
        Vector3f out;
        row.native(self, &in, &out);
        EXPECT_TRUE(SameVector(row.direct(camera, point), out)) << row.name;
    }
    Matrix4x4f matrix;
    Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix(self, &matrix);
    EXPECT_EQ(0, std::memcmp(&matrix, &camera.GetWorldToCameraMatrix(), sizeof(Matrix4x4f)));
    // The same matrix is reused, so this getter must overwrite what the first one left in it for
    // the comparison to hold.
    Camera_CUSTOM_INTERNAL_get_projectionMatrix(self, &matrix);
    EXPECT_EQ(0, std::memcmp(&matrix, &camera.GetProjectionMatrix(), sizeof(Matrix4x4f)));
}

TEST_F(CameraBindingsTests, PixelSizesRoundTheRectanglesEdgesToWholePixels)
{
    Camera& camera = MakeCamera("Half");
    ScriptingObjectPtr self = ScriptingObjectFromNative(&camera);
    Rectf pixels;
    // A new camera covers the whole screen, so its pixel rectangle gives the width needed to turn
    // pixels into fractions.
    Camera_CUSTOM_INTERNAL_get_pixelRect(self, &pixels);
    const float width = pixels.width;
    ASSERT_EQ(1024.0f, width) << "the headless screen";
    // The width is the difference of the two rounded edges, not the rounded size. For 100.4 + 10.2
    // the edges are 100.4 and 110.6, which round to 100 and 111 and give 11, though 10.2 alone
    // rounds to 10. The row notes show each edge after adding 0.5, before it is cut to a whole
    // number. In the last row 0 and 0.49 both become 0, so the width is 0.
    const struct
    {
        float left;
        float size;
        int32_t expected;
    } rows[] = {
        {100.5f, 10.0f, 10},  // both edges on a half pixel: both round up
        {100.4f, 10.2f, 11},  // 100.9 -> 100, 111.1 -> 111
        {100.6f, 9.8f, 9},    // 101.1 -> 101, 110.9 -> 110
        {0.0f, 0.49f, 0},
    };
    for (const auto& row : rows)
    {
        // The rectangle is set in fractions of the screen, hence the division: 100.5 pixels of
        // 1024 become about 0.098.
        Rectf rect(row.left / width, 0.0f, row.size / width, 1.0f);
        Camera_CUSTOM_INTERNAL_set_rect(self, &rect);
        EXPECT_EQ(row.expected, Camera_Get_Custom_PropPixelWidth(self)) << row.left << " + " << row.size;
    }
    Rectf tall(0.0f, 0.0f, 1.0f, 1.0f);
    Camera_CUSTOM_INTERNAL_set_rect(self, &tall);
    EXPECT_EQ(768, Camera_Get_Custom_PropPixelHeight(self));
}

TEST_F(CameraBindingsTests, AllCamerasFillsOnScreenThenOffScreenAndNullsTheRest)
{
    // The camera with the higher depth is made first, so a list in order of creation would fail
    // the checks below.
    Camera& deep = MakeCamera("Deep", 1.0f);
    Camera& shallow = MakeCamera("Shallow", 0.0f);
    Camera& offscreen = MakeCamera("Offscreen", 0.0f);
    auto* texture = static_cast<RenderTexture*>(
        CreateObjectFromClassID(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetWidth(16);
    texture->SetHeight(16);
    Own(*texture);
    offscreen.SetTargetTexture(texture);
    // Having been added before it had a target texture, the camera is taken out and added again so
    // that the render manager files it anew as an off-screen one.
    GetRenderManager().RemoveCamera(&offscreen);
    GetRenderManager().AddCamera(&offscreen);
    EXPECT_EQ(3, Camera_Get_Custom_PropAllCamerasCount());

    ScriptingArrayPtr exact = NewCameraArray(3);
    EXPECT_EQ(3, Camera_CUSTOM_GetAllCameras(exact));
    EXPECT_EQ(ScriptingObjectFromNative(&shallow), ScriptingArrayGetPointer(exact, 0));
    EXPECT_EQ(ScriptingObjectFromNative(&deep), ScriptingArrayGetPointer(exact, 1));
    // The off-screen camera has depth 0, lower than Deep, and still comes last: on-screen cameras
    // go first and depth does not count across the two groups.
    EXPECT_EQ(ScriptingObjectFromNative(&offscreen), ScriptingArrayGetPointer(exact, 2));

    ScriptingArrayPtr longer = NewCameraArray(5);
    // A new array starts out null, so slot 3 alone would prove little. The stale entry in slot 4
    // shows that the unused tail is really cleared.
    ScriptingArraySetObject(longer, 4, ScriptingObjectFromNative(&deep));
    EXPECT_EQ(3, Camera_CUSTOM_GetAllCameras(longer));
    EXPECT_EQ(nullptr, ScriptingArrayGetPointer(longer, 3));
    EXPECT_EQ(nullptr, ScriptingArrayGetPointer(longer, 4));

    ScriptingArrayPtr shorter = NewCameraArray(2);
    // A successful fill would put Shallow in slot 0. Finding this entry still there shows that the
    // size is checked before the first write.
    ScriptingArraySetObject(shorter, 0, ScriptingObjectFromNative(&offscreen));
    const Raised raised = RaisedBy([&] { Camera_CUSTOM_GetAllCameras(shorter); });
    EXPECT_EQ("System.ArgumentException", raised.className);
    EXPECT_EQ("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
              "Camera.allCamerasCount to get the needed size.",
        raised.message);
    EXPECT_EQ(ScriptingObjectFromNative(&offscreen), ScriptingArrayGetPointer(shorter, 0)) << "untouched";

    const Raised null = RaisedBy([&] { Camera_CUSTOM_GetAllCameras(nullptr); });
    EXPECT_EQ("System.NullReferenceException", null.className);
    EXPECT_EQ("(null)", null.message);
    EXPECT_EQ(ScriptingObjectFromNative(texture), Camera_Get_Custom_PropTargetTexture(ScriptingObjectFromNative(&offscreen)));
    EXPECT_EQ(nullptr, Camera_Get_Custom_PropTargetTexture(ScriptingObjectFromNative(&deep)));
}

TEST_F(CameraBindingsTests, TheMainCameraIsTheTaggedOnesCamera)
{
    // With no tagged camera the getter returns null instead of raising.
    EXPECT_EQ(nullptr, Camera_Get_Custom_PropMain());
    Camera& camera = MakeCamera("Main");
    constexpr uint16_t kMainCameraTag = 5;
    // The tag changes after the camera is already awake, so the lookup has to notice a later
    // change too.
    camera.GetGameObject().SetTag(kMainCameraTag);
    EXPECT_EQ(ScriptingObjectFromNative(&camera), Camera_Get_Custom_PropMain());
}

TEST_F(CameraBindingsTests, HitTestsUseTheCamerasLayersAndRefuseDegenerateRays)
{
    Camera& camera = MakeCamera("Events");
    ScriptingObjectPtr self = ScriptingObjectFromNative(&camera);
    Kemra::GameObject& target = NewGameObject("Target");
    RaycastDouble raycast;
    raycast.answer = &target;
    // The length of 2 is deliberate: the direction must arrive as (0, 0, 1), which shows that the
    // native normalizes it.
    Ray ray{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 2.0f)};

    UseRaycast(nullptr);
    EXPECT_EQ(nullptr, Camera_CUSTOM_INTERNAL_CALL_RaycastTry(self, &ray, 10.0f, -1, 0)) << "no physics";
    UseRaycast(&raycast);
    // The mask sent to physics is built from the camera alone: 0xFFFF and 0x00FF share 0x00FF, and
    // with bit 2 (value 4) also cleared that leaves 0x00FB. The 0 passed by the script below plays
    // no part, or the mask would be 0.
    camera.SetCullingMask(0xFFFF);
    camera.SetEventMask(0x00FF);
    EXPECT_EQ(ScriptingObjectFromNative(&target), Camera_CUSTOM_INTERNAL_CALL_RaycastTry(self, &ray, 10.0f, 0, 2));
    EXPECT_EQ(0x00FB, raycast.lastMask);
    EXPECT_EQ(2, raycast.lastTriggerMode);
    EXPECT_EQ(10.0f, raycast.lastDistance);
    EXPECT_TRUE(SameVector(Vector3f(0.0f, 0.0f, 1.0f), raycast.lastRay.direction)) << "normalized";

    // The count is taken before three rays that cannot hit: zero distance, negative distance, and
    // a direction with no length to normalize. An unchanged count shows they were turned away
    // early, since a null result alone could also mean a miss.
    const int before = raycast.calls;
    Ray zero{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    EXPECT_EQ(nullptr, Camera_CUSTOM_INTERNAL_CALL_RaycastTry(self, &ray, 0.0f, -1, 0));
    EXPECT_EQ(nullptr, Camera_CUSTOM_INTERNAL_CALL_RaycastTry(self, &ray, -1.0f, -1, 0));
    EXPECT_EQ(nullptr, Camera_CUSTOM_INTERNAL_CALL_RaycastTry(self, &zero, 10.0f, -1, 0));
    EXPECT_EQ(before, raycast.calls) << "degenerate rays never reach physics";

    // The last recorded mask was 0x00FB, so reading 0 afterwards shows that this ray did reach the
    // double, even though the script passed -1, which sets all bits.
    camera.SetEventMask(0);
    raycast.answer = nullptr;
    EXPECT_EQ(nullptr, Camera_CUSTOM_INTERNAL_CALL_RaycastTry(self, &ray, 10.0f, -1, 0));
    EXPECT_EQ(0, raycast.lastMask) << "an event mask of 0 hits nothing, whatever the script passes";
    EXPECT_EQ(nullptr, Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D(self, &ray, 10.0f, -1));
}

TEST_F(CameraBindingsTests, EveryInstanceMemberRaisesForADestroyedCamera)
{
    Camera& camera = MakeCamera("Gone");
    // The script object is fetched while the camera exists; after the destruction it is a handle
    // without a native object behind it.
    ScriptingObjectPtr self = ScriptingObjectFromNative(&camera);
    DestroyObjectImmediate(&camera, true);
    Ray ray{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    Vector3f point(0.0f, 0.0f, 0.0f);
    Vector3f out;
    // The list mixes property getters, a setter, a conversion and both hit tests, because each
    // native does its own receiver check. The last entry passes null and must fail exactly like
    // the destroyed camera.
    const std::vector<std::function<void()>> calls = {
        [&] { Camera_Get_Custom_PropFieldOfView(self); },
        [&] { Camera_Set_Custom_PropDepthTextureMode(self, 1); },
        [&] { Camera_Get_Custom_PropPixelWidth(self); },
        [&] { Camera_Get_Custom_PropTargetTexture(self); },
        [&] { Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint(self, &point, &out); },
        [&] { Camera_CUSTOM_INTERNAL_CALL_RaycastTry(self, &ray, 1.0f, -1, 0); },
        [&] { Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D(self, &ray, 1.0f, -1); },
        [&] { Camera_Get_Custom_PropFieldOfView(nullptr); },
    };
    // The index goes into the failure text, as the entries have no names to tell them apart.
    for (size_t i = 0; i < calls.size(); ++i)
    {
        const Raised raised = RaisedBy(calls[i]);
        EXPECT_EQ("System.NullReferenceException", raised.className) << i;
        // The empty message belongs to a missing receiver, unlike the "(null)" that GetAllCameras
        // gives for a null array.
        EXPECT_EQ("", raised.message) << i;
    }
}
