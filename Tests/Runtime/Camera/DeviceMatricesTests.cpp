/*
 * Checks that the device's matrices survive a temporary change. Each test gives a recording device
 * known matrices, opens a scope object that saves them, overwrites them, mostly through
 * LoadPixelMatrix, and lets the scope end. The matrices, the recorded calls and the clip planes
 * derived from them are then compared with the values from before. LoadPixelMatrix is also tested
 * by itself, with and without its half-pixel shift.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(Matrix4x4f)) == 0;
}

// Sixteen consecutive values, so swapped elements show as well as swapped matrices: Filled(20)
// holds 20 to 35.
Matrix4x4f Filled(float base)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = base + float(i);
    return m;
}
}

TEST(DeviceMatricesTests, TheSavedMatricesComeBackProjectionFirst)
{
    RecordingGfxDevice device;
    // Setting the view resets the world matrix, so the world comes after it.
    device.SetViewMatrix(Filled(20));
    device.SetWorldMatrix(Filled(1));
    device.SetProjectionMatrix(Filled(40));
    {
        DeviceMatricesState saved(device);
        device.SetWorldMatrix(Filled(60));
        LoadPixelMatrix(-1.0f, 100.0f, false, device);
        // Cleared as the last step of the scope, which leaves just the destructor's calls in the
        // list.
        device.calls.clear();
    }
    EXPECT_EQ((std::vector<std::string>{"SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"}), device.calls);
    EXPECT_TRUE(SameMatrix(Filled(1), device.GetWorldMatrix()));
    EXPECT_TRUE(SameMatrix(Filled(20), device.GetViewMatrix()));
    EXPECT_TRUE(SameMatrix(Filled(40), device.GetProjectionMatrix()));
}

// The unit square's projection, moved by half a pixel only when the device
// asks for it and the caller does not refuse it.
TEST(DeviceMatricesTests, ThePixelMatrixTakesTheHalfTexelOffsetOnlyWhenAskedAndAllowed)
{
    const struct
    {
        bool deviceAsks;
        bool noOffset;
        RectInt viewport;
        // The expected shift of the square. For 200 x 100 pixels it is 0.5 / 200 = 0.0025 along x
        // and -0.5 / 100 = -0.005 along y. A side of length zero expects no shift on its own axis,
        // while the other axis keeps its shift.
        float left, bottom;
    } cases[] = {
        {false, false, RectInt(0, 0, 200, 100), 0.0f, 0.0f},
        {true, true, RectInt(0, 0, 200, 100), 0.0f, 0.0f},
        {true, false, RectInt(0, 0, 200, 100), 0.5f / 200.0f, -0.5f / 100.0f},
        {true, false, RectInt(0, 0, 0, 50), 0.0f, -0.5f / 50.0f},
        {true, false, RectInt(0, 0, 0, 0), 0.0f, 0.0f},
    };
    // The capabilities are process-wide: the test puts the flag back.
    const bool savedHalfTexel = GetGraphicsCaps().usesHalfTexelOffset;
    for (const auto& c : cases)
    {
        RecordingGfxDevice device;
        GetGraphicsCaps().usesHalfTexelOffset = c.deviceAsks;
        device.SetViewport(c.viewport);
        // Anything but the identity, so the check below proves that LoadPixelMatrix resets the
        // view.
        device.SetViewMatrix(Filled(3));
        LoadPixelMatrix(-1.0f, 100.0f, c.noOffset, device);
        Matrix4x4f expected;
        expected.SetOrtho(c.left, 1.0f + c.left, c.bottom, 1.0f + c.bottom, -1.0f, 100.0f);
        EXPECT_TRUE(SameMatrix(expected, device.GetProjectionMatrix()))
            << c.deviceAsks << c.noOffset << " " << c.viewport.width << "x" << c.viewport.height;
        EXPECT_TRUE(SameMatrix(Matrix4x4f::Identity(), device.GetViewMatrix()));
    }
    GetGraphicsCaps().usesHalfTexelOffset = savedHalfTexel;
    // The square spans the clip range: its corners map to -1 and 1.
    RecordingGfxDevice device;
    LoadPixelMatrix(-1.0f, 100.0f, false, device);
    const Matrix4x4f& m = device.GetProjectionMatrix();
    // Along x the projection computes 2 * x - 1, so 0 maps to -1 and 1 maps to 1.
    EXPECT_FLOAT_EQ(-1.0f, m.Get(0, 3));
    EXPECT_FLOAT_EQ(2.0f, m.Get(0, 0));
    EXPECT_FLOAT_EQ(2.0f, m.Get(1, 1));
}

// Both scopes put the clipping planes of the restored matrices into the
// built-in values; the view-projection scope leaves the world alone.
TEST(DeviceMatricesTests, RestoringSetsTheClippingPlanesOfTheRestoredMatrices)
{
    EXPECT_STREQ("kemra_CameraWorldClipPlanes0", GetBuiltinVectorParamName(kShaderVecCameraWorldClipPlanes0));
    EXPECT_STREQ("kemra_CameraWorldClipPlanes5", GetBuiltinVectorParamName(kShaderVecCameraWorldClipPlanes0 + 5));
    RecordingGfxDevice device;
    Matrix4x4f projection;
    projection.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.5f, 10.0f);
    device.SetViewMatrix(Matrix4x4f::Identity());
    device.SetProjectionMatrix(projection);
    // References into the device's values, so the checks further down read what the end of each
    // scope wrote.
    const Vector4f& left = device.GetBuiltinParamValues().GetVectorParam(kShaderVecCameraWorldClipPlanes0);
    const Vector4f& farPlane = device.GetBuiltinParamValues().GetVectorParam(kShaderVecCameraWorldClipPlanes0 + 5);
    {
        DeviceViewProjectionState saved(device);
        LoadPixelMatrix(-1.0f, 100.0f, false, device);
        device.SetWorldMatrix(Filled(5));
        device.calls.clear();
    }
    EXPECT_EQ((std::vector<std::string>{"SetProjectionMatrix", "SetViewMatrix"}), device.calls);
    const auto expectPlane = [](const Vector4f& expected, const Vector4f& actual) {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(expected[i], actual[i], 1e-5f) << i;
    };
    // A plane holds its inward normal and a distance: x + 2 is zero at the left edge x = -2, and z
    // + 10 is zero at z = -10, since the view looks down the negative z axis.
    expectPlane(Vector4f(1.0f, 0.0f, 0.0f, 2.0f), left);
    expectPlane(Vector4f(0.0f, 0.0f, 1.0f, 10.0f), farPlane);

    // Wipes the plane that the first scope restored, so the last check can pass only if the second
    // scope sets it again.
    device.GetBuiltinParamValues().GetVectorParam(kShaderVecCameraWorldClipPlanes0) = Vector4f(0, 0, 0, 0);
    {
        DeviceMatricesState saved(device);
        LoadPixelMatrix(-1.0f, 100.0f, false, device);
    }
    expectPlane(Vector4f(1.0f, 0.0f, 0.0f, 2.0f), left);
}
