/*
 * Draws a skybox into one temporary square target once per cube face, reads the bytes back after
 * each draw and turns them into linear floats for the caller. kFaces supplies the view axes and
 * skybox pass, FaceView builds the view matrix, and ConvertFace fills that face's part of a local
 * array. The active target and backface mode are saved before drawing and put back afterwards,
 * also when a read fails.
 */
#include "Runtime/GI/GISkyboxCapture.h"

#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SkyboxRenderer.h"

namespace
{
constexpr int kFaceCount = 6;

// Right, up and forward of each face's view (it looks along −forward), and
// the pass a six-pass skybox draws it with.
struct CaptureFace
{
    float right[3], up[3], forward[3];
    int skyboxPass;
};
const CaptureFace kFaces[kFaceCount] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, 2},
    {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}, 3},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 4},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 5},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, 0},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, 1},
};

// The axes go into the rows, so the matrix turns world space into view space, without translation.
// For the first face, forward (−1, 0, 0) takes the world point (1, 0, 0) to view z = −1, in front
// of a view that looks along −z.
Matrix4x4f FaceView(const CaptureFace& face)
{
    Matrix4x4f view = Matrix4x4f::Identity();
    for (int column = 0; column < 3; ++column)
    {
        view.Get(0, column) = face.right[column];
        view.Get(1, column) = face.up[column];
        view.Get(2, column) = face.forward[column];
    }
    return view;
}

// The sun's transform applied to (0, 0, −1); that direction without a sun.
Vector3f SunDirection()
{
    const RenderSettings* settings = GetRenderSettings();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (sun == nullptr)
        return Vector3f(0.0f, 0.0f, -1.0f);
    return sun->GetSharedLightData().m_LocalToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
}

// Intensity multiplies the encoded value before the conversion, so it does not scale linear light
// evenly: byte 51 at intensity 2 converts 0.4, which is not twice the result for 0.2.
void ConvertFace(const std::vector<ColorRGBA32>& pixels, float intensity, float* face)
{
    for (size_t t = 0; t < pixels.size(); ++t)
    {
        const uint8_t bytes[3] = {pixels[t].r, pixels[t].g, pixels[t].b};
        for (int k = 0; k < 3; ++k)
            face[t * 4 + k] = GammaToLinearSpace(bytes[k] / 255.0f * intensity);
        face[t * 4 + 3] = 1.0f;
    }
}
}  // namespace

bool CaptureSkyboxEnvironment(Material& skybox, float intensity, int resolution, float* buffer)
{
    GfxDevice& device = GetGfxDevice();
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (!GetGraphicsCaps().hasRenderToTexture || !device.IsValidState() || pool == nullptr)
        return false;
    // The device reads back bytes only: the target is 32-bit ARGB.
    RenderTexture* target = pool->GetTexture(resolution, resolution, 0, kRTFormatARGB32, 0, 0, 1);
    if (target == nullptr)
        return false;
    // A frame is opened here only when the caller has none, and only that one is ended below.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    RenderTexture* previous = RenderTexture::GetActive();
    RenderTexture::SetActive(target);
    const bool savedBackface = device.GetUserBackfaceMode();
    device.SetUserBackfaceMode(true);
    const Vector3f toSun = SunDirection();
    // Widened before multiplying. At resolution 64 a face has 4096 texels and 16384 floats, so
    // face 2 starts at float 32768 of 98304.
    const size_t faceTexels = (size_t)resolution * resolution;
    std::vector<ColorRGBA32> pixels(faceTexels);
    std::vector<float> faces(faceTexels * 4 * kFaceCount);
    bool read = true;
    {
        DeviceMatricesState savedMatrices(device);
        Matrix4x4f projection;
        // 90 degrees at aspect 1 covers exactly one cube face, so the six views meet at their
        // edges.
        projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
        device.SetProjectionMatrix(projection);
        const float clear[4] = {0, 0, 0, 0};
        for (int f = 0; f < kFaceCount && read; ++f)
        {
            device.SetViewMatrix(FaceView(kFaces[f]));
            device.Clear(kGfxClearAll, clear, 1.0f, 0);
            RenderSkyboxForCapture(skybox, kFaces[f].skyboxPass, toSun);
            // A failed read ends the loop. Whatever ConvertFace then makes of the pixels stays in
            // the local array, which is copied out only after six good reads.
            read = device.ReadPixels(0, 0, resolution, resolution, pixels.data());
            ConvertFace(pixels, intensity, faces.data() + (size_t)f * faceTexels * 4);
        }
    }
    device.SetUserBackfaceMode(savedBackface);
    // The target stops being the active one before it goes back to the pool.
    RenderTexture::SetActive(previous);
    pool->Release(target);
    if (beganFrame)
        device.EndFrame();
    if (read)
        std::copy(faces.begin(), faces.end(), buffer);
    return read;
}
