/*
 * These tests pin down what a camera stores, how it turns its settings into matrices, and which
 * render path and target it ends up with. Serialization tests write a camera to bytes, read them
 * back and compare the bytes again. The geometry tests mostly start from one viewing camera whose
 * results can be worked out by hand, change a setting, the transform or a matrix, and read the
 * derived value back. The render path and HDR tests overwrite the process-wide graphics
 * capabilities, and the HDR test also the quality manager, so they save that state first and put
 * it back at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/ClippingPlanes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BillboardShaderValues.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Camera/CameraStoredForm.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{

// Drops the leading behaviour bytes so that offsets count from the camera's first own field. The
// input must hold at least kBehaviourBytes bytes, or the start iterator would lie past the end.
std::vector<uint8_t> OwnFields(const std::vector<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin() + camerastored::kBehaviourBytes, bytes.end());
}

// A stand-alone record that writes camera data under an older field name. Since the record
// supplies both the bytes and the type tree, the test needs no stored file to imitate such data.
struct OldCameraFields
{
    // The record gives its type as Camera, not as its own struct name, so the data is described as
    // a camera's.
    static const char* GetTypeString() { return "Camera"; }
    PPtr<Kemra::GameObject> gameObject;
    uint8_t enabled = 1;
    // Equals Camera::kSolidColor, which the test expects back after reading.
    uint32_t clearFlags = 2;
    bool isOrthoGraphic = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // The one-byte flag before this would leave the next 32-bit field at an odd offset; the
        // alignment has to be part of both the data and the tree.
        transfer.Align();
        transfer.Transfer(clearFlags, "m_ClearFlags");
        // The spelling with spaces is the point of the record: reading has to match this name to
        // the camera's orthographic flag.
        transfer.Transfer(isOrthoGraphic, "is ortho graphic");
        transfer.Align();
    }
};

// Compares component by component with an absolute tolerance, so a failure names the axis that is
// off and the other two are still checked.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}
}

class CameraTests : public CameraFixture
{
protected:
    // The camera at (0, 0, -10) looking along +z, fov 60, drawing into a
    // 200 × 100 texture.
    Camera& MakeViewingCamera()
    {
        // The 2:1 texture gives an automatic aspect of 2, and the centre of the screen is the
        // pixel position (100, 50). Many expected values below rest on these two facts.
        Camera& camera = MakeCamera("Viewer", Vector3f(0.0f, 0.0f, -10.0f));
        camera.SetTargetTexture(&MakeTexture(200, 100));
        return camera;
    }
};

// Compares raw bytes instead of getters, so a change of field order, width or padding fails here
// even when every getter still returns its default.
TEST_F(CameraTests, StoredFieldsAfterResetAreTheDefaults)
{
    Camera* camera = NewCameraTestObject<Camera>();
    const std::vector<uint8_t> own = OwnFields(WriteObjectBytes(*camera));
    // An assertion, because the slices below use fixed offsets and would run outside a shorter
    // buffer.
    ASSERT_EQ(camerastored::kCameraFieldBytes, own.size());
    const std::vector<uint8_t> start = Bytes({0x01, 0, 0, 0, 0xc5, 0xc4, 0x44, 0x3e, 0x9b, 0x9a, 0x9a, 0x3e, 0xf3, 0xf2,
        0xf2, 0x3e, 0xa1, 0xa0, 0xa0, 0x3c});
    // Only the 20 bytes of `start` are compared here; later fields are checked by their offsets
    // from the beginning or from the end.
    EXPECT_TRUE(std::equal(start.begin(), start.end(), own.begin()));
    EXPECT_EQ(Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
        std::vector<uint8_t>(own.begin() + 60, own.begin() + 68));
    EXPECT_EQ(Bytes({3, 0, 0, 0}), std::vector<uint8_t>(own.begin() + 84, own.begin() + 88));
    EXPECT_EQ(Bytes({0, 1}), std::vector<uint8_t>(own.begin() + 88, own.begin() + 90));
    EXPECT_EQ(Bytes({0, 0, 0x20, 0x41, 0x58, 0x39, 0xb4, 0x3c, 0}), std::vector<uint8_t>(own.end() - 9, own.end()));
    DestroyObjectImmediate(camera, false);
}

// Each reader is judged by writing its camera out again: equal bytes mean that no field was lost,
// moved or left at its default. The returned size must also match, so a reader that stops early or
// runs on is caught.
TEST_F(CameraTests, EveryReaderReadsWhatTheWriterWrote)
{
    Camera* source = NewCameraTestObject<Camera>();
    // These fields are set away from the values a new camera has, since a field that a reader
    // skipped would otherwise still compare equal.
    source->SetClearFlags(Camera::kSolidColor);
    source->SetFar(250.0f);
    source->SetOrthographic(true);
    source->SetCullingMask(0x00FF00FFu);
    source->SetTargetDisplay(2);
    source->SetHDR(true);
    const std::vector<uint8_t> little = WriteObjectBytes(*source);

    Camera* streamed = NewCameraTestObject<Camera>();
    EXPECT_EQ(little.size(), ReadObjectBytes<StreamedReader>(*streamed, little));
    EXPECT_EQ(little, WriteObjectBytes(*streamed));

    Camera* swapped = NewCameraTestObject<Camera>();
    // The input is byte-swapped but the result is compared with the little-endian bytes, so the
    // reader has to undo the swap for each field by its width.
    EXPECT_EQ(little.size(), ReadObjectBytes<StreamedSwapReader>(*swapped, camerastored::BigEndian(little)));
    EXPECT_EQ(little, WriteObjectBytes(*swapped));

    // The tree comes from the source camera itself, so here the layout in the tree and the layout
    // of the bytes agree; the next test covers a tree that differs from the current fields.
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    Camera* typed = NewCameraTestObject<Camera>();
    EXPECT_EQ(little.size(), ReadObjectWithTypeTree(tree, little, *typed));
    EXPECT_EQ(little, WriteObjectBytes(*typed));
    for (Camera* camera : {source, streamed, swapped, typed})
        DestroyObjectImmediate(camera, false);
}

TEST_F(CameraTests, DataNamingTheOldOrthographicFieldFillsIt)
{
    OldCameraFields stored;
    TypeTree tree;
    GenerateRecordTree(stored, tree);
    Camera* camera = NewCameraTestObject<Camera>();
    // The record holds just four fields. Those the camera finds are filled from it, the
    // orthographic flag through its old name.
    ReadObjectWithTypeTree(tree, WriteBytes(stored), *camera);
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_EQ(Camera::kSolidColor, camera->GetClearFlags());
    DestroyObjectImmediate(camera, false);
}

// Reset is not a full return to the state of a new camera: the culling mask and occlusion culling
// survive it. The field of view goes from 20 back to 60, which shows that Reset did run.
TEST_F(CameraTests, ResetKeepsTheCullingMaskAndOcclusionCulling)
{
    Camera* camera = NewCameraTestObject<Camera>();
    camera->SetCullingMask(5);
    camera->SetOcclusionCulling(false);
    camera->SetFov(20.0f);
    camera->Reset();
    EXPECT_EQ(5u, camera->GetCullingMask());
    EXPECT_FALSE(camera->GetOcclusionCulling());
    EXPECT_EQ(60.0f, camera->GetFov());
    DestroyObjectImmediate(camera, false);
}

TEST_F(CameraTests, CheckConsistencyClampsPathAndPlanes)
{
    // Paths are clamped to -1..3, so 7 becomes 3 and -4 becomes -1. A perspective near plane is
    // raised to at least 0.01, while an orthographic one may stay negative. The far plane is then
    // kept at least 0.01 beyond the near one: 0.01 gives 0.02, and -2 gives -1.99. The last row is
    // valid and passes through unchanged.
    const struct
    {
        int path;
        bool orthographic;
        float nearPlane, farPlane;
        int expectedPath;
        float expectedNear, expectedFar;
    } cases[] = {
        {7, false, 0.001f, 0.0f, 3, 0.01f, 0.02f},
        {-4, true, -2.0f, -3.0f, -1, -2.0f, -1.99f},
        {2, false, 1.0f, 50.0f, 2, 1.0f, 50.0f},
    };
    for (const auto& c : cases)
    {
        Camera* camera = NewCameraTestObject<Camera>();
        camera->SetRenderingPath(c.path);
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearPlane);
        camera->SetFar(c.farPlane);
        camera->CheckConsistency();
        EXPECT_EQ(c.expectedPath, camera->GetRenderingPath()) << c.path;
        EXPECT_FLOAT_EQ(c.expectedNear, camera->GetNearField()) << c.path;
        EXPECT_FLOAT_EQ(c.expectedFar, camera->GetFarField()) << c.path;
        DestroyObjectImmediate(camera, false);
    }
}

TEST_F(CameraTests, ViewportRenderability)
{
    // After the valid first row, each refused row breaks one condition: a width too small to draw,
    // a rectangle starting at the right or top edge, one ending at the left edge (-1 + 1 = 0),
    // equal planes, and a perspective near plane at 0. The last row shows that the same near plane
    // is fine for an orthographic camera.
    const struct
    {
        Rectf rect;
        bool orthographic;
        float nearPlane, farPlane;
        bool renderable;
    } cases[] = {
        {Rectf(0, 0, 1, 1), false, 0.3f, 1000.0f, true},
        {Rectf(0, 0, 0.00001f, 1), false, 0.3f, 1000.0f, false},
        {Rectf(1.0f, 0, 1, 1), false, 0.3f, 1000.0f, false},
        {Rectf(0, 1.0f, 1, 1), false, 0.3f, 1000.0f, false},
        {Rectf(-1.0f, 0, 1, 1), false, 0.3f, 1000.0f, false},
        {Rectf(0, 0, 1, 1), false, 5.0f, 5.0f, false},
        {Rectf(0, 0, 1, 1), false, 0.0f, 10.0f, false},
        {Rectf(0, 0, 1, 1), true, 0.0f, 10.0f, true},
    };
    for (const auto& c : cases)
    {
        Camera* camera = NewCameraTestObject<Camera>();
        camera->SetNormalizedViewportRect(c.rect);
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearPlane);
        camera->SetFar(c.farPlane);
        // The rectangle's x and width and the near plane are printed because the rows have no
        // names of their own.
        EXPECT_EQ(c.renderable, camera->IsViewportRenderable()) << c.rect.x << " " << c.rect.width << " " << c.nearPlane;
        DestroyObjectImmediate(camera, false);
    }
}

TEST_F(CameraTests, AnAutomaticAspectOfAnEmptyRectangleIsOne)
{
    // The automatic aspect is 200 / 100 = 2 for the full rectangle. A height of 0 would mean a
    // division by zero, and 1 is used instead.
    Camera& camera = MakeViewingCamera();
    EXPECT_FLOAT_EQ(2.0f, camera.GetAspect());
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(1.0f, camera.GetAspect());
    // An aspect set by hand stops following the rectangle, so restoring the full rectangle gives 3
    // and not 2.
    camera.SetAspect(3.0f);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(3.0f, camera.GetAspect());
}

TEST_F(CameraTests, ATargetDisplayBeyondTheConnectedOnesDisablesTheCamera)
{
    Camera* camera = NewCameraTestObject<Camera>();
    // Set before the component is added and awoken, so the unavailable display is already in place
    // when the camera starts up.
    camera->SetTargetDisplay(1);
    Kemra::GameObject* gameObject = CreateGameObject("Second display", "Transform");
    m_Made.push_back(gameObject);
    gameObject->AddComponentAndAwake(camera);
    EXPECT_FALSE(camera->GetEnabled());
    // The control: a camera left on the default display stays enabled, so the display is what made
    // the difference.
    EXPECT_TRUE(MakeCamera("Main display").GetEnabled());
}

// Goes through the three ways a matrix can change: a setting, a matrix set from outside, and a
// move of the transform. Each is seen by reading the matrix again, without any explicit update
// call.
TEST_F(CameraTests, MatricesAreRecomputedOnlyWhenReadAfterAChange)
{
    Camera& camera = MakeViewingCamera();
    const Matrix4x4f first = camera.GetProjectionMatrix();
    camera.SetFov(90.0f);
    const Matrix4x4f wide = camera.GetProjectionMatrix();
    EXPECT_NE(first.Get(1, 1), wide.Get(1, 1));
    // Element (1, 1) is the cotangent of half the field of view: 1 / tan(45°) = 1 at 90 degrees,
    // against about 1.732 at 60.
    EXPECT_FLOAT_EQ(1.0f, wide.Get(1, 1));

    // A script's projection stays until reset, whatever the settings do.
    Matrix4x4f scripted;
    // The planes 0.5 and 20 differ from the camera's own settings, which lets the checks below
    // tell where the values come from.
    scripted.SetOrtho(-1, 1, -1, 1, 0.5f, 20.0f);
    camera.SetProjectionMatrix(scripted);
    camera.SetFov(30.0f);
    // Compared bit for bit: the set matrix has to come back as it was given, not rebuilt from
    // settings.
    EXPECT_EQ(0, std::memcmp(scripted.GetPtr(), camera.GetProjectionMatrix().GetPtr(), sizeof(Matrix4x4f)));
    // With a projection set from outside, GetNear and GetFar follow that matrix instead of the
    // stored near and far fields, hence the tolerances for recovering them.
    EXPECT_NEAR(0.5f, camera.GetNear(), 1e-5f);
    EXPECT_NEAR(20.0f, camera.GetFar(), 1e-4f);

    // The transform moving marks the view dirty through its message.
    const float before = camera.GetWorldToCameraMatrix().Get(2, 3);
    camera.GetGameObject().GetTransformComponent()->SetPosition(Vector3f(0.0f, 0.0f, -20.0f));
    EXPECT_NE(before, camera.GetWorldToCameraMatrix().Get(2, 3));
    // View space looks along its negative z, so the world origin, 20 units in front of the camera,
    // lies at z = -20 there.
    EXPECT_FLOAT_EQ(-20.0f, camera.GetWorldToCameraMatrix().Get(2, 3));
}

// The saved state must include whether each matrix is implicit or set from outside. If just the
// matrices came back, the projection would stay frozen at the old field of view, and element (1,
// 1) would remain near 1.732 after the change to 90 degrees.
TEST_F(CameraTests, RestoringTheMatrixStateBringsBackMatricesAndFlags)
{
    Camera& camera = MakeViewingCamera();
    Camera::MatrixState saved;
    camera.SaveMatrixState(saved);
    Matrix4x4f scripted = Matrix4x4f::Identity();
    camera.SetWorldToCameraMatrix(scripted);
    camera.SetProjectionMatrix(scripted);
    camera.RestoreMatrixState(saved);
    camera.SetFov(90.0f);
    // Implicit again: the new field of view reaches the projection.
    EXPECT_FLOAT_EQ(1.0f, camera.GetProjectionMatrix().Get(1, 1));
    // The view matrix also comes from the transform at z = -10 again, not from the identity set in
    // between.
    EXPECT_FLOAT_EQ(-10.0f, camera.GetWorldToCameraMatrix().Get(2, 3));
}

TEST_F(CameraTests, WorldAndScreenPointsConvertBothWays)
{
    Camera& camera = MakeViewingCamera();
    // At distance 10 the half height is 10 * tan(30°) = 5.7735 and the half width twice that,
    // 11.547. Both 0.5 / 5.7735 and 1 / 11.547 give 0.0866, so x = 100 + 0.0866 * 100 = 108.66 and
    // y = 50 + 0.0866 * 50 = 54.33. The third component is the distance from the camera, not a
    // depth buffer value.
    const Vector3f screen = camera.WorldToScreenPoint(Vector3f(1.0f, 0.5f, 0.0f));
    ExpectNear(Vector3f(108.66025f, 54.330127f, 10.0f), screen, 1e-4f);
    ExpectNear(Vector3f(1.0f, 0.5f, 0.0f), camera.ScreenToWorldPoint(screen), 1e-4f);
    // The same point in viewport units: (1 + 0.0866) / 2 = 0.5433 on both axes, with the distance
    // kept as it is.
    ExpectNear(Vector3f(0.5433013f, 0.5433013f, 10.0f), camera.WorldToViewportPoint(Vector3f(1.0f, 0.5f, 0.0f)), 1e-5f);
    ExpectNear(Vector3f(1.0f, 0.5f, 0.0f), camera.ViewportToWorldPoint(Vector3f(0.5433013f, 0.5433013f, 10.0f)), 1e-3f);

    const Ray ray = camera.ScreenPointToRay(Vector3f(100.0f, 50.0f, 0.0f));
    // A ray starts on the near plane and not at the camera: -10 + 0.3 = -9.7.
    ExpectNear(Vector3f(0.0f, 0.0f, -9.7f), ray.origin, 1e-5f);
    ExpectNear(Vector3f(0.0f, 0.0f, 1.0f), ray.direction, 1e-5f);

    // Starts as true so that the check below proves the call wrote false. The point shares the
    // camera's z of -10, so its w is 0 and it cannot be divided.
    bool projected = true;
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), camera.WorldToScreenPoint(Vector3f(3.0f, 0.0f, -10.0f), &projected));
    EXPECT_FALSE(projected);
}

// Each point as the clip-space product written out row by row, divided by w
// and mapped into the rectangle: the projection must give the very same
// floats, and nothing for points on the camera plane.
TEST(CameraProjectTests, GivesTheRowByRowProductExactlyAndNothingOnTheCameraPlane)
{
    Matrix4x4f cameraToWorld;
    // A pure translation leaves the z axis at +z, so this camera looks along -z from z = -10. The
    // loop's points have z from -9 to 22 and thus lie behind it, which covers negative w and
    // negative distances.
    cameraToWorld.SetTranslate(Vector3f(0.5f, 1.0f, -10.0f));
    Matrix4x4f worldToCamera;
    Matrix4x4f::InvertFull(cameraToWorld, worldToCamera);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 4.0f / 3.0f, 0.3f, 1000.0f);
    const Matrix4x4f worldToClip = projection * worldToCamera;
    const RectInt viewport{16, 8, 1024, 768};
    // The matrix is stored column by column: row r of column c is m[r + 4 * c], which is why the
    // product below steps by four.
    const float* m = worldToClip.GetPtr();
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    for (int i = 0; i < 500; ++i)
    {
        // The periods 13, 7 and 11 share no factor, so the combination would first repeat after
        // 1001 steps and all 500 points differ.
        const Vector3f p(float(i % 13) * 1.7f - 10.0f, float(i % 7) * 2.3f - 7.0f, float(i % 11) * 3.1f - 9.0f);
        float clip[4];
        for (int row = 0; row < 4; ++row)
            clip[row] = m[row] * p.x + m[row + 4] * p.y + m[row + 8] * p.z + m[row + 12];
        // Filled with 9 so that a result left unwritten cannot pass for the zero vector.
        Vector3f out(9.0f, 9.0f, 9.0f);
        const bool projected = CameraProject(p, cameraToWorld, worldToClip, viewport, out);
        // The limit applies to the magnitude of w, so points behind the camera are projected as
        // well; just a thin band around the camera plane is refused.
        ASSERT_EQ(std::fabs(clip[3]) > kMinProjectedW, projected) << i;
        if (!projected)
        {
            EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), out) << i;
            continue;
        }
        // Maps -1..1 onto the rectangle: half of 1024 is 512, so -1 lands on 16 and +1 on 1040.
        // The comparison is exact, which means a reordering of the arithmetic in CameraProject can
        // fail this test by a single rounding.
        EXPECT_EQ(16.0f + (clip[0] / clip[3] + 1.0f) * 512.0f, out.x) << i;
        EXPECT_EQ(8.0f + (clip[1] / clip[3] + 1.0f) * 384.0f, out.y) << i;
        EXPECT_EQ(Dot(p - position, forward), out.z) << i;
    }
    Vector3f out(9.0f, 9.0f, 9.0f);
    // The camera's own position lies on its plane, with w = 0, and must give false and a zeroed
    // output.
    EXPECT_FALSE(CameraProject(position, cameraToWorld, worldToClip, viewport, out));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), out);
}

TEST_F(CameraTests, RaysFollowTheCameraAfterEachChangeOfItsMatrices)
{
    // The inverses are kept between rays: each change must still reach them.
    Camera& camera = MakeViewingCamera();
    const Vector3f screen(100.0f, 50.0f, 0.0f);
    ExpectNear(Vector3f(0.0f, 0.0f, -9.7f), camera.ScreenPointToRay(screen).origin, 1e-5f);
    camera.GetGameObject().GetTransformComponent()->SetPosition(Vector3f(2.0f, 0.0f, -10.0f));
    ExpectNear(Vector3f(2.0f, 0.0f, -9.7f), camera.ScreenPointToRay(screen).origin, 1e-5f);
    // Moving the near plane changes the projection but not the view: the origin goes from -10 +
    // 0.3 to -10 + 1 = -9.
    camera.SetNear(1.0f);
    ExpectNear(Vector3f(2.0f, 0.0f, -9.0f), camera.ScreenPointToRay(screen).origin, 1e-5f);

    Matrix4x4f shifted = camera.GetWorldToCameraMatrix();
    // The translation column holds the negated camera position, here -2 for x. Subtracting 3 gives
    // -5, a camera at x = 5.
    shifted.Get(0, 3) -= 3.0f;  // the camera 3 further along x
    camera.SetWorldToCameraMatrix(shifted);
    ExpectNear(Vector3f(5.0f, 0.0f, -9.0f), camera.ScreenPointToRay(screen).origin, 1e-5f);
    // A distance of 1 equals the near plane, so unprojecting the point must give the ray's origin.
    ExpectNear(Vector3f(5.0f, 0.0f, -9.0f), camera.ScreenToWorldPoint(Vector3f(100.0f, 50.0f, 1.0f)), 1e-4f);
    // Drops the set view, and the camera follows its transform again, which still stands at x = 2.
    camera.ResetWorldToCameraMatrix();
    ExpectNear(Vector3f(2.0f, 0.0f, -9.0f), camera.ScreenPointToRay(screen).origin, 1e-5f);
}

TEST_F(CameraTests, APerspectiveRayRunsThroughTheScreenPointAtEveryDistance)
{
    // The ray's own unprojection against the point-by-point one: its origin
    // is the screen point at the near distance and its direction leads to
    // the same point further out, for turned cameras and set projections.
    struct Case
    {
        const char* name;
        Vector3f position;
        Vector3f angles;  // radians
        bool offCentre;   // a set projection, its frustum shifted right and up
        Vector3f screen;
    };
    const Case cases[] = {
        {"centre", Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 0.0f), false, Vector3f(100.0f, 50.0f, 0.0f)},
        {"corner", Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 0.0f), false, Vector3f(0.0f, 0.0f, 0.0f)},
        {"turned", Vector3f(3.0f, -2.0f, 5.0f), Vector3f(0.4f, 2.5f, -0.3f), false, Vector3f(170.0f, 20.0f, 0.0f)},
        {"looking back", Vector3f(-1.0f, 4.0f, 2.0f), Vector3f(0.0f, 3.14159265f, 0.0f), false,
            Vector3f(30.0f, 90.0f, 0.0f)},
        {"off centre", Vector3f(1.0f, 1.0f, 1.0f), Vector3f(-0.7f, 0.2f, 0.0f), true, Vector3f(60.0f, 70.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        // Each case makes a camera of its own, so rotations and set projections do not carry over
        // to the next one.
        Camera& camera = MakeViewingCamera();
        Transform& transform = *camera.GetGameObject().GetTransformComponent();
        transform.SetPosition(c.position);
        transform.SetRotation(EulerToQuaternion(c.angles));
        if (c.offCentre)
        {
            Matrix4x4f projection;
            // At the near distance this window is 0.6 wide and 0.3 high, the texture's 2:1 shape,
            // but centred on (0.2, 0.1) instead of the view axis.
            projection.SetFrustum(-0.1f, 0.5f, -0.05f, 0.25f, 0.3f, 1000.0f);
            camera.SetProjectionMatrix(projection);
        }
        const float nearPlane = camera.GetNear();
        const Ray ray = camera.ScreenPointToRay(c.screen);
        const Vector3f nearPoint = camera.ScreenToWorldPoint(Vector3f(c.screen.x, c.screen.y, nearPlane));
        // The third component is a distance along the view axis, so this point lies 20 units
        // deeper than the near one; away from the centre the two are further than 20 apart. The
        // difference is therefore normalized before it is compared.
        const Vector3f farPoint = camera.ScreenToWorldPoint(Vector3f(c.screen.x, c.screen.y, nearPlane + 20.0f));
        SCOPED_TRACE(c.name);
        ExpectNear(nearPoint, ray.origin, 1e-4f);
        ExpectNear(Normalize(farPoint - nearPoint), ray.direction, 1e-4f);
        EXPECT_NEAR(1.0f, Magnitude(ray.direction), 1e-6f);
        // Away from the camera: the way its distance grows.
        EXPECT_GT(Dot(ray.direction, -camera.GetCameraToWorldMatrix().GetAxisZ()), 0.0f);
    }
}

// A rectangle of width 0 leaves nothing to divide a pixel position by. ScreenToWorldPoint then
// gives the zero vector, while the ray starts at the camera's position and points along +z, where
// this unturned camera looks.
TEST_F(CameraTests, AnEmptyViewportUnprojectsToNothingAndTheRayFallsBack)
{
    Camera& camera = MakeViewingCamera();
    camera.GetGameObject().GetTransformComponent()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), camera.ScreenToWorldPoint(Vector3f(10.0f, 10.0f, 5.0f)));
    const Ray ray = camera.ScreenPointToRay(Vector3f(10.0f, 10.0f, 0.0f));
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), ray.origin);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), ray.direction);
}

TEST_F(CameraTests, ProjectionPlanesInCameraSpace)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    Plane planes[kPlaneCount];
    ExtractProjectionPlanes(projection, planes);
    // The tolerance of the distance is a parameter of its own, because the far plane's distance
    // loses far more precision than the unit normals do.
    const auto expect = [](const Plane& plane, float x, float y, float z, float d, float dTolerance) {
        EXPECT_NEAR(x, plane.normal.x, 1e-5f);
        EXPECT_NEAR(y, plane.normal.y, 1e-5f);
        EXPECT_NEAR(z, plane.normal.z, 1e-5f);
        EXPECT_NEAR(d, plane.distance, dTolerance);
    };
    // Normals point into the frustum. Half of 60 degrees is 30, so the left plane's normal is (cos
    // 30°, 0, -sin 30°) = (0.866, 0, -0.5), and its distance is 0 because it passes through the
    // camera.
    expect(planes[kPlaneLeft], 0.8660254f, 0.0f, -0.5f, 0.0f, 1e-5f);
    // A point is on a plane when normal · p + distance is 0: z = -0.3 gives 0.3 - 0.3 = 0 here,
    // and points deeper in the view give positive values.
    expect(planes[kPlaneNear], 0.0f, 0.0f, -1.0f, -0.3f, 1e-5f);
    // 1000.13 in single precision.
    expect(planes[kPlaneFar], 0.0f, 0.0f, 1.0f, 1000.0f, 0.5f);

    // An orthographic projection's side planes are parallel and opposed.
    Matrix4x4f ortho;
    ortho.SetOrtho(-2, 2, -1, 1, 0.1f, 10.0f);
    ExtractProjectionPlanes(ortho, planes);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), planes[kPlaneLeft].normal);
    EXPECT_EQ(Vector3f(-1.0f, 0.0f, 0.0f), planes[kPlaneRight].normal);
}

// A deferred path stands when the device allows it (one capability per path)
// and renders to textures, for a perspective camera without an oblique or
// skewed projection; otherwise the camera draws forward.
TEST_F(CameraTests, DeferredPathsNeedTheirCapabilityAndAPlainPerspective)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // A copy, not a reference: the rows below overwrite the shared capabilities, and the last line
    // writes this copy back.
    const GraphicsCaps saved = caps;
    Camera& camera = MakeViewingCamera();
    // Path 2 depends on hasPrePassRenderLoop and path 3 on hasDeferredShading. The "not allowed"
    // rows switch on the other capability, so a mix-up of the two would show. Refused paths come
    // out as 1, and path 0 needs no capability at all.
    const struct
    {
        const char* what;
        int path;
        bool legacyAllowed, shadingAllowed, renderToTexture, orthographic;
        float skew;
        int expected;
    } cases[] = {
        {"legacy allowed", 2, true, false, true, false, 0.0f, 2},
        {"legacy not allowed", 2, false, true, true, false, 0.0f, 1},
        {"shading allowed", 3, false, true, true, false, 0.0f, 3},
        {"shading not allowed", 3, true, false, true, false, 0.0f, 1},
        {"no render textures", 2, true, true, false, false, 0.0f, 1},
        {"orthographic", 2, true, true, true, true, 0.0f, 1},
        {"skewed projection", 3, true, true, true, false, 0.25f, 1},
        {"vertex lit stays", 0, false, false, false, false, 0.0f, 0},
    };
    for (const auto& row : cases)
    {
        caps.hasPrePassRenderLoop = row.legacyAllowed;
        caps.hasDeferredShading = row.shadingAllowed;
        caps.hasRenderToTexture = row.renderToTexture;
        camera.SetOrthographic(row.orthographic);
        // Removes the skewed matrix an earlier row may have set. It comes after the orthographic
        // flag, so the matrix read below belongs to this row's settings.
        camera.ResetProjectionMatrix();
        if (row.skew != 0.0f)
        {
            Matrix4x4f projection = camera.GetProjectionMatrix();
            // An otherwise valid perspective matrix with one off-axis element in its third row is
            // enough to rule out a deferred path.
            projection.Get(2, 0) = row.skew;
            camera.SetProjectionMatrix(projection);
        }
        camera.SetRenderingPath(row.path);
        EXPECT_EQ(row.expected, camera.CalculateRenderingPath()) << row.what;
    }
    caps.hasPrePassRenderLoop = false;
    camera.ResetProjectionMatrix();
    // -1 names no path itself, and with both deferred capabilities off it resolves to 1.
    camera.SetRenderingPath(-1);
    EXPECT_EQ(1, camera.CalculateRenderingPath());
    caps = saved;
}

// HDR needs the flag, the device's default HDR format, and either a deferred
// path or no anti-aliasing; deferred shading also its own capability.
TEST_F(CameraTests, HDRNeedsItsFormatAndADeferredPathOrNoAntiAliasing)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    // The quality manager is shared state like the capabilities. The test puts a fresh one in its
    // place so that the anti-aliasing level does not depend on what ran before.
    Object* savedQuality = GetManagerPtrFromContext(kQualitySettings);
    QualitySettings* quality = static_cast<QualitySettings*>(
        CreateObjectFromClassID(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    SetManagerInContext(kQualitySettings, quality);
    Camera& camera = MakeViewingCamera();
    // Used below as an index into the per-format support table, so just the format that HDR would
    // use is switched on or off.
    const int hdrFormat = GetGfxDevice().GetDefaultHDRRTFormat();
    // The first row allows HDR, and the next three each take away one condition. The last two keep
    // 4x anti-aliasing and still allow it, because their paths, 2 and 3, are deferred.
    const struct
    {
        const char* what;
        bool hdr, formatSupported;
        int path, antiAliasing;
        bool shadingAllowed, expected;
    } cases[] = {
        {"forward, no anti-aliasing", true, true, 1, 0, false, true},
        {"flag off", false, true, 1, 0, false, false},
        {"format unsupported", true, false, 1, 0, false, false},
        {"forward, anti-aliased", true, true, 1, 4, false, false},
        {"legacy deferred, anti-aliased", true, true, 2, 4, false, true},
        {"deferred shading allowed", true, true, 3, 4, true, true},
    };
    for (const auto& row : cases)
    {
        caps.hasRenderToTexture = true;
        caps.hasPrePassRenderLoop = true;
        caps.hasDeferredShading = row.shadingAllowed;
        caps.supportsRenderTextureFormat[hdrFormat] = row.formatSupported;
        quality->SetCurrentAntiAliasing(row.antiAliasing);
        camera.SetHDR(row.hdr);
        camera.SetRenderingPath(row.path);
        EXPECT_EQ(row.expected, camera.IsHDREnabled()) << row.what;
    }
    // The old manager goes back before the temporary one is deleted; in the other order the
    // context would point to a deleted object for a moment.
    SetManagerInContext(kQualitySettings, savedQuality);
    DeleteObject(quality);
    caps = saved;
}

TEST_F(CameraTests, TargetBuffersTakeOneToEightSurfaces)
{
    Camera& camera = MakeCamera("Buffers");
    // Nine surfaces serve two ends: one more than the limit for the refused call, and a spare one
    // as the depth target of the accepted call.
    RenderSurfaceBase surfaces[9] = {};
    RenderSurfaceHandle handles[9];
    for (int i = 0; i < 9; ++i)
    {
        // Widths 64 to 72 tell the surfaces apart, so the size check at the end shows which one
        // was used.
        surfaces[i].width = 64 + i;
        surfaces[i].height = 32;
        handles[i] = &surfaces[i];
    }
    LogCapture log;
    camera.SetTargetBuffers(nullptr, 9, handles, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("not 9"));
    // A refused call leaves the camera's earlier targets in place: still one colour surface, and
    // not the first one handed in.
    EXPECT_EQ(1, camera.GetTargetColorSurfaceCount());
    EXPECT_NE(handles[0], camera.GetTargetColorSurface(0));
    camera.SetTargetBuffers(nullptr, 0, handles, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("not 0"));

    camera.SetTargetBuffers(nullptr, 8, handles, handles[8], nullptr);
    EXPECT_EQ(8, camera.GetTargetColorSurfaceCount());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(handles[i], camera.GetTargetColorSurface(i));
    EXPECT_EQ(handles[8], camera.GetTargetDepthSurface());
    // The first surface gives the pixel size.
    EXPECT_EQ(64.0f, camera.GetScreenViewportRect().width);
}

TEST_F(CameraTests, AReleasedTargetTextureFallsBackToTheBackBuffer)
{
    Camera& camera = MakeViewingCamera();
    RenderTexture* target = camera.GetTargetTexture();
    ASSERT_NE(nullptr, target);
    LogCapture log;
    // Stands for the notice sent when a texture's surfaces are released while a camera still draws
    // into it.
    camera.OnRenderTextureReleased(nullptr, target);
    EXPECT_EQ(nullptr, camera.GetTargetTexture());
    ASSERT_EQ(1u, log.CountContaining("Releasing render texture that is set as Camera.targetTexture!"));
    // The error carries the camera's instance ID, so the log entry leads to the object that held
    // the texture.
    EXPECT_EQ(camera.GetInstanceID(), log.Entries().back().instanceID);

    // An asset keeps its place as the target; only its surfaces are forgotten.
    RenderTexture& asset = MakeTexture(32, 32);
    asset.SetIsPersistent(1);
    camera.SetTargetTexture(&asset);
    // Clears the error of the first half, since the check below expects a count of zero.
    log.Clear();
    camera.OnRenderTextureReleased(nullptr, &asset);
    EXPECT_EQ(&asset, camera.GetTargetTexture());
    EXPECT_EQ(0u, log.Count());
    // Taken back so that the texture is not left marked as an asset when the test ends.
    asset.SetIsPersistent(0);
}

TEST_F(CameraTests, RectanglesRoundBothEdgesBySign)
{
    // Both edges are rounded and the size is their difference. For x = 2.5 and width 10.2 the
    // edges 2.5 and 12.7 become 3 and 13, so the width is 10. Halves go away from zero, and the
    // sign matters: adding 0.5 to -5 and truncating would give -4 instead of -5.
    const struct
    {
        Rectf in;
        RectInt out;
    } cases[] = {
        {Rectf(-0.7f, 0.5f, 1.0f, 1.0f), RectInt(-1, 1, 1, 1)},
        {Rectf(-5.0f, 0.0f, 1.0f, 1.0f), RectInt(-5, 0, 1, 1)},
        {Rectf(2.5f, 3.5f, 10.2f, 4.4f), RectInt(3, 4, 10, 4)},
        {Rectf(-3.0f, -2.0f, 1.0f, 1.0f), RectInt(-3, -2, 1, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, RectfToRectInt(c.in)) << c.in.x << " " << c.in.y << " " << c.in.width << " " << c.in.height;
}

TEST_F(CameraTests, TheMainCameraIsTheEnabledCameraOfTheTaggedObject)
{
    Camera& other = MakeCamera("Other");
    Camera& main = MakeCamera("Main");
    main.GetGameObject().SetTag(5);
    EXPECT_EQ(&main, FindMainCamera());
    main.SetEnabled(false);
    // With the tagged camera disabled the result is null, although another enabled camera exists:
    // there is no fallback to an untagged one.
    EXPECT_EQ(nullptr, FindMainCamera());
    (void)other;
}

TEST_F(CameraTests, SettingUpARenderTurnsBillboardsTowardsTheCamera)
{
    Camera& camera = MakeViewingCamera();
    ShaderPassContext context;
    // Switched on beforehand, so the last check shows that setting up the camera turned it off.
    context.keywords.Enable(GetBillboardFaceCameraKeyword());
    camera.SetupRenderFromCamera(context, 0);
    const BuiltinShaderParams& values = GetGfxDevice().GetBuiltinParamValues();
    const Vector4f& params = values.GetVectorParam(kShaderVecBillboardCameraParams);
    ExpectNear(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(params.x, params.y, params.z), 1e-5f);
    // Looking along +z the billboards' tangent is the camera's -x or +x
    // (by the view's handedness), always on the ground plane and unit length.
    const Vector4f& tangent = values.GetVectorParam(kShaderVecBillboardTangent);
    EXPECT_NEAR(1.0f, std::fabs(tangent.x), 1e-5f);
    EXPECT_EQ(0.0f, tangent.y);
    const Vector4f& normal = values.GetVectorParam(kShaderVecBillboardNormal);
    // The normal lies along the view axis; as with the tangent, its sign is left open.
    EXPECT_NEAR(1.0f, std::fabs(normal.z), 1e-5f);
    // Without quality levels billboards face the camera's plane.
    EXPECT_FALSE(context.keywords.IsEnabled(GetBillboardFaceCameraKeyword()));
}
