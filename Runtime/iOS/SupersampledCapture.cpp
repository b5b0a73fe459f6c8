/*
 * Builds one large picture from many screen-sized renderings, each seen through slightly shifted
 * projections. CaptureSupersampled refuses bad sizes first, then SaveAndSharpen fills a
 * SavedCapture and changes cameras' surroundings, RenderTiles draws, resolves, reads and
 * interleaves tile after tile, and Restore puts the recorded values back even when a read failed.
 * The SavedCapture passed along is what ties these steps together. The tile resolver is kept
 * between calls, so it has to be set before the capture starts.
 */
#include "Runtime/iOS/SupersampledCapture.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"

namespace
{
constexpr int kCaptureAniso = 16;

// Called between drawing a tile and reading it; the context is handed back to it untouched.
SupersampledTileResolver s_TileResolver = nullptr;
void* s_TileResolverContext = nullptr;

// What the capture changes, to be put back. Objects are remembered by
// instance ID: the cameras' scripts run while the tiles render and may
// destroy any of them, so each is looked up again before it is touched.
struct SavedCapture
{
    // The rectangle is the normalized one, so it is written back with SetNormalizedViewportRect
    // and does not depend on the screen's pixel size.
    struct CameraRect
    {
        int32_t instanceID;
        Rectf rect;
    };
    struct TextureBias
    {
        int32_t instanceID;
        float mipBias;
    };
    std::vector<CameraRect> cameras;
    std::vector<TextureBias> textures;
    int minAniso = 1;
    int maxAniso = 16;
    bool sRGBWrite = false;
};

// Null when the ID no longer names an object, or names one that is not a T. The class test comes
// before the cast, so callers may use the result as a T without checking further.
template<class T>
T* FindLive(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFromClassID(T::kClassID) ? static_cast<T*>(object) : nullptr;
}

// A side past the texture limit, or more bytes than the capture may hold,
// is refused before anything changes.
bool CheckCaptureSize(int width, int height, int factor)
{
    // Widened before multiplying, since int could overflow. A texture limit of 0 or less counts as
    // 0, which refuses every size.
    const uint64_t fullWidth = uint64_t(width) * uint64_t(factor);
    const uint64_t fullHeight = uint64_t(height) * uint64_t(factor);
    const uint64_t maxSide = uint64_t(GetGraphicsCaps().maxTextureSize > 0 ? GetGraphicsCaps().maxTextureSize : 0);
    if (fullWidth > maxSide || fullHeight > maxSide)
    {
        LogError(FormatString("A screen shot of %llu x %llu pixels is larger than the device's texture size %llu",
            (unsigned long long)fullWidth, (unsigned long long)fullHeight, (unsigned long long)maxSide));
        return false;
    }
    // Both sides are within the int texture limit by now, so this product fits 64 bits. A 2048 x
    // 1536 screen at factor 4 gives 8192 x 6144 x 4 = 201326592 bytes and passes; 16384 x 16384 x
    // 4 is exactly 1 GiB and passes too, because only more is refused.
    if (fullWidth * fullHeight * 4 > kMaxSupersampledBytes)
    {
        LogError(FormatString("A screen shot of %llu x %llu pixels needs more than 1 GiB",
            (unsigned long long)fullWidth, (unsigned long long)fullHeight));
        return false;
    }
    return true;
}

// Records each value before changing it; Restore depends on that order. The sRGB state saved here
// is also what RenderTile returns to after drawing the GUI.
void SaveAndSharpen(int factor, SavedCapture& saved)
{
    saved.sRGBWrite = GetGfxDevice().GetSRGBWrite();
    for (int32_t id : GetRenderManager().GetOnscreenCameras())
        if (Camera* camera = FindLive<Camera>(id))
            saved.cameras.push_back({id, camera->GetNormalizedViewportRect()});
    InstanceIDArray textures;
    Object::FindInstanceIDsOfClass(kTextureClassID, textures, false);
    // Tiles are drawn at screen size, so the device picks mip levels for the screen and not for
    // the larger picture. Each doubling of the factor asks for one level finer, plus one more:
    // factor 2 gives -2, factor 4 gives -3.
    const float sharpen = -1.0f - std::log2(float(factor));
    for (int32_t id : textures)
    {
        Texture* texture = FindLive<Texture>(id);
        if (texture == nullptr)
            continue;
        saved.textures.push_back({id, texture->GetSettings().m_MipBias});
        // The bias is added to the texture's own, so differences between textures remain. A
        // texture with a single level has nothing finer to choose and keeps its bias.
        if (texture->IsDerivedFromClassID(Texture2D::kClassID) && texture->CountMipmaps() > 1)
            texture->GetSettings().m_MipBias += sharpen;
        texture->ApplySettings();
    }
    // The old limits must be read before the next call replaces them.
    Texture::GetAnisoLimits(saved.minAniso, saved.maxAniso);
    Texture::SetAnisoLimits(kCaptureAniso, kCaptureAniso);
}

void Restore(const SavedCapture& saved)
{
    Texture::SetAnisoLimits(saved.minAniso, saved.maxAniso);
    for (const SavedCapture::TextureBias& entry : saved.textures)
        if (Texture* texture = FindLive<Texture>(entry.instanceID))
        {
            // The recorded value is assigned, not the sharpening subtracted, so no rounding error
            // stays behind and textures that were never sharpened come out unchanged.
            texture->GetSettings().m_MipBias = entry.mipBias;
            texture->ApplySettings();
        }
    // The viewport rectangle goes back with the camera's own projection.
    for (const SavedCapture::CameraRect& entry : saved.cameras)
        if (Camera* camera = FindLive<Camera>(entry.instanceID))
        {
            camera->SetNormalizedViewportRect(entry.rect);
            camera->ResetProjectionMatrix();
        }
    GetGfxDevice().SetSRGBWrite(saved.sRGBWrite);
}

// Moves every camera's picture by (ox, oy) pixels of its own viewport.
void OffsetCameras(const SavedCapture& saved, float ox, float oy)
{
    // Shifts the point each pixel samples by (ox, oy). Cameras destroyed since the last tile are
    // skipped.
    for (const SavedCapture::CameraRect& entry : saved.cameras)
    {
        Camera* camera = FindLive<Camera>(entry.instanceID);
        if (camera == nullptr)
            continue;
        // Back to the camera's own projection, so offsets do not add up.
        camera->ResetProjectionMatrix();
        const Rectf pixels = camera->GetScreenViewportRect();
        Matrix4x4f projection = camera->GetProjectionMatrix();
        // Normalized device coordinates span 2 units across the viewport, so one pixel is 2 /
        // width: on a viewport 640 wide, ox = -0.5 becomes -0.5 / 320 = -0.0015625. An empty
        // viewport gets no offset instead of a division by zero.
        const float dx = pixels.width > 0.0f ? ox / (pixels.width * 0.5f) : 0.0f;
        const float dy = pixels.height > 0.0f ? oy / (pixels.height * 0.5f) : 0.0f;
        // An orthographic projection has w = 1, so the translation column shifts the result
        // directly. In a perspective one w is -z: a term in the z column is divided by -z
        // afterwards and changes sign, hence += there and -= here for the same movement.
        if (camera->GetOrthographic())
        {
            projection.Get(0, 3) -= dx;
            projection.Get(1, 3) -= dy;
        }
        else
        {
            projection.Get(0, 2) += dx;
            projection.Get(1, 2) += dy;
        }
        camera->SetProjectionMatrix(projection);
    }
}

// One frame's drawing of the on-screen cameras and the GUI, as the player
// loop draws it.
void RenderTile(const SavedCapture& saved)
{
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // The hooks run anew for every tile, in this order and before the cameras draw; an unset entry
    // is passed over.
    for (int entry : {PlayerLoopHooks::kAfterLateFrameHook, PlayerLoopHooks::kBeforeAudioUpdate,
             PlayerLoopHooks::kAfterMainThreadJob})
        if (hooks.entries[entry] != nullptr)
            hooks.entries[entry]();
    GetRenderManager().RenderCameras(0);
    GfxDevice& device = GetGfxDevice();
    // The GUI is drawn with sRGB writes off. The saved state has to return before renderDisplay
    // and before the next tile's cameras.
    device.SetSRGBWrite(false);
    if (hooks.guiRepaint != nullptr)
        hooks.guiRepaint(0);
    device.SetSRGBWrite(saved.sRGBWrite);
    if (hooks.renderDisplay != nullptr)
        hooks.renderDisplay(0);
}

// Tile pixel (i, j) is result pixel (i·f + x, j·f + y).
void Interleave(const std::vector<ColorRGBA32>& tile, int width, int height, int factor, int x, int y,
    std::vector<unsigned char>& rgba)
{
    const size_t fullWidth = size_t(width) * size_t(factor);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
        {
            // With width 100 and factor 2, pixel (3, 2) of tile (1, 0) lands in row 2 * 2 + 0 = 4,
            // column 3 * 2 + 1 = 7: index 4 * 200 + 7 = 807, byte 3228. Each tile fills its own
            // positions, so none overwrites another.
            const size_t to = (size_t(j) * size_t(factor) + size_t(y)) * fullWidth + size_t(i) * size_t(factor) + size_t(x);
            std::memcpy(&rgba[to * 4], &tile[size_t(j) * size_t(width) + size_t(i)], 4);
        }
}

bool RenderTiles(const SavedCapture& saved, int width, int height, int factor, std::vector<unsigned char>& rgba)
{
    std::vector<ColorRGBA32> tile(size_t(width) * size_t(height));
    for (int y = 0; y < factor; ++y)
        for (int x = 0; x < factor; ++x)
        {
            // Factor 2 gives offsets -0.5 and 0, factor 4 gives -0.5, -0.25, 0 and 0.25: evenly
            // spaced samples that together cover one screen pixel.
            OffsetCameras(saved, float(x) / float(factor) - 0.5f, float(y) / float(factor) - 0.5f);
            RenderTile(saved);
            // Must come before ReadPixels, which reads whatever the resolver leaves bound.
            if (s_TileResolver != nullptr)
                s_TileResolver(s_TileResolverContext);
            if (!GetGfxDevice().ReadPixels(0, 0, width, height, tile.data()))
            {
                LogError(FormatString("Reading tile (%d, %d) of a screen shot failed", x, y));
                return false;
            }
            Interleave(tile, width, height, factor, x, y, rgba);
        }
    return true;
}
}

void SetSupersampledTileResolver(SupersampledTileResolver resolver, void* context)
{
    s_TileResolver = resolver;
    // Clearing the resolver drops the context as well, so no stale pointer is kept.
    s_TileResolverContext = resolver != nullptr ? context : nullptr;
}

bool CaptureSupersampled(int width, int height, int factor, std::vector<unsigned char>& rgba)
{
    rgba.clear();
    if (width <= 0 || height <= 0 || factor < 2 || !CheckCaptureSize(width, height, factor))
        return false;
    // Every factor is widened to size_t first, as the product can exceed int. Interleave writes by
    // index and relies on the full size being there.
    rgba.resize(size_t(width) * size_t(height) * size_t(factor) * size_t(factor) * 4);
    SavedCapture saved;
    SaveAndSharpen(factor, saved);
    // The result is held back so that Restore runs on failure too.
    const bool read = RenderTiles(saved, width, height, factor, rgba);
    Restore(saved);
    // Swapping with an empty vector gives the memory back at once; clear() would keep up to 1 GiB
    // allocated.
    if (!read)
        std::vector<unsigned char>().swap(rgba);
    return read;
}
