/*
 * Provides a device that remembers the surfaces it was asked for, and a test fixture that installs
 * it with generous capabilities. Creation still goes through the base device, so tests get real
 * handles and can compare them with the recorded arguments. SetUp saves the global capabilities
 * before changing them, and TearDown deletes the textures while the device is still current, then
 * puts the globals back. Textures from Make belong to the fixture.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderSurfaceRegistry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Tests/Runtime/Graphics/RenderTextureMaking.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"

// A recording device that also keeps what every surface was made with, and
// the resolves, grabs and discards it is asked for.
class SurfaceRecordingDevice : public RecordingGfxDevice
{
public:
    struct Made
    {
        bool color;
        // 0 when the surface was made without a texture.
        TextureID texture;
        // `format` is a colour format or a depth format, depending on `color`.
        int width, height, samples, dimension, format;
        uint32_t flags;
        // Kept for comparison, not owned. Once the surface is destroyed, do not follow it.
        RenderSurfaceHandle handle;
    };
    struct Grab
    {
        RenderSurfaceHandle color, depth;
        int x, y, width, height;
    };

    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
        int dimension, int format, uint32_t flags) override
    {
        RenderSurfaceHandle made =
            GfxDevice::CreateRenderColorSurface(texture, width, height, samples, depth, dimension, format, flags);
        // The initialiser is positional, so it must follow the field order of Made. Recording
        // comes after the base call because the handle is not known earlier.
        surfaces.push_back({true, texture, width, height, samples, dimension, format, flags, made});
        return made;
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
        int depthFormat, uint32_t flags) override
    {
        RenderSurfaceHandle made =
            GfxDevice::CreateRenderDepthSurface(texture, width, height, samples, dimension, depthFormat, flags);
        surfaces.push_back({false, texture, width, height, samples, dimension, depthFormat, flags, made});
        return made;
    }
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override
    {
        // The call is recorded by name for CountOf, but the entry in `surfaces` stays, so that
        // list counts what was made, not what is alive.
        Record("DestroyRenderSurface");
        GfxDevice::DestroyRenderSurface(surface);
    }
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
    {
        // Noted and not carried out: there are no pixels here to resolve.
        resolves.push_back({source, destination});
    }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
        int height) override
    {
        grabs.push_back({color, depth, x, y, width, height});
    }
    void DiscardContents(RenderSurfaceHandle& surface) override { discarded.push_back(surface); }
    void SetRenderSurfaceName(RenderSurfaceHandle, const char* name) override
    {
        // The name becomes part of the recorded text, so a test can count the calls for one
        // particular name.
        Record(std::string("SetRenderSurfaceName(") + name + ")");
    }

    std::vector<Made> surfaces;
    std::vector<std::pair<RenderSurfaceHandle, RenderSurfaceHandle>> resolves;
    std::vector<Grab> grabs;
    std::vector<RenderSurfaceHandle> discarded;
};

// The object model with render textures over a surface-recording device
// whose capabilities allow render textures of every kind, multisampling
// (without resolving by itself) and 4096-pixel targets.
class RenderTextureFixture : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartObjectModel(); }
    static void TearDownTestSuite() { StopObjectModel(); }

    void SetUp() override
    {
        // Must come before the changes below, as TearDown writes this copy back.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = true;
        caps.hasRenderToCubemap = true;
        caps.hasMipmappedRenderTextures = true;
        caps.has3DTextures = true;
        caps.hasMultiSample = true;
        // Off, so a multisampled texture needs a separate resolve surface. Tests of the other path
        // turn it on.
        caps.hasMultiSampleRenderToTexture = false;
        caps.hasDepthTextures = true;
        caps.hasNativeShadowMap = true;
        caps.hasDepthStencilTextures = true;
        caps.npotRT = 2;
        caps.maxRenderTextureSize = 4096;
        caps.maxTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        SetGfxDevice(&m_Device);
        CreateRenderSurfaceRegistry();
        SetActiveColorSpaceHook(nullptr);
    }
    void TearDown() override
    {
        // No texture may still be the active target when it is deleted.
        RenderTexture::SetActive(nullptr);
        // Deleting releases surfaces through the current device, so this has to precede
        // SetGfxDevice(nullptr). A test that deletes a texture itself must take it out of the
        // list.
        for (RenderTexture* texture : m_Textures)
            DeleteObject(texture);
        m_Textures.clear();
        SetRenderTextureCameraHooks(nullptr);
        SetActiveColorSpaceHook(nullptr);
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    // An awoken texture of `width` x `height`, deleted after the test.
    RenderTexture* Make(int width, int height, int colorFormat = 0, int depthFormat = 2)
    {
        RenderTexture* texture = MakeAwokenRenderTexture(width, height, colorFormat, depthFormat);
        m_Textures.push_back(texture);
        return texture;
    }

    static int LinearColorSpace() { return kLinearColorSpace; }
    static int GammaColorSpace() { return kGammaColorSpace; }

    SurfaceRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::vector<RenderTexture*> m_Textures;
};
