/*
 * Clears targets, draws full-screen quads, binds render surfaces and lays images out in larger
 * buffers. Clear chooses between the device's own clear and ClearWithQuad, which draws with the
 * clear shader and puts the global stencil bits back afterwards. SetRenderTargetsFromSurfaces
 * moves pending load and store actions from the surfaces into the set-up it hands to the device.
 * The two image helpers work on plain memory: one pads in whole compressed blocks with zeros, the
 * other pads pixels by repeating the edge.
 */
#include "Runtime/Graphics/GraphicsHelper.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
// Any format outside the list counts as 16 bytes, uncompressed ones included, so callers must pass
// a block-compressed format.
size_t BytesPerBlock(TextureFormat format)
{
    switch (format)
    {
        case 10: case 34: case 35: case 41: case 42: case 45: case 46:
            return 8;
        default:
            return 16;
    }
}

// One edge serves both axes, so blocks are taken as square.
int BlockEdge(TextureFormat format)
{
    return IsASTCTextureFormat(format) ? GetASTCBlockSize(format) : 4;
}

size_t BlocksFor(int pixels, int edge)
{
    // Rounds up: 5 pixels with edge 4 give (5 + 3) / 4 = 2 blocks. Zero or negative sizes give
    // none, which also keeps a negative value out of the unsigned cast.
    return pixels <= 0 ? 0 : (static_cast<size_t>(pixels) + edge - 1) / edge;
}
}

namespace GraphicsHelper
{
void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil, ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    const bool wholeTarget = viewport.x == 0 && viewport.y == 0 &&
        viewport.width == device.GetActiveRenderTargetWidth() && viewport.height == device.GetActiveRenderTargetHeight();
    // A scissor on the viewport confines the device's own clear to it (as a
    // camera's clear sets one), so no quad is needed.
    const RectInt scissor = device.GetScissorRect();
    const bool scissoredToViewport = device.IsScissorEnabled() && scissor.x == viewport.x && scissor.y == viewport.y &&
        scissor.width == viewport.width && scissor.height == viewport.height;
    // The quad is the last resort: it is drawn when the viewport is partial, no scissor matches it
    // and the device can't limit a clear to the viewport.
    if (!wholeTarget && !scissoredToViewport && !GetGraphicsCaps().hasPartialViewportClear)
    {
        ClearWithQuad(clearFlags, color, context);
        return;
    }
    device.Clear(clearFlags, color.GetPtr(), depth, stencil);
}

void ClearWithQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderPassContext& context)
{
    // One pass per combination of the colour, depth and stencil bits.
    constexpr int kClearPassCount = 8;
    Shader* shader = Shader::GetClearShader();
    if (shader == nullptr || shader->GetParsedShader() == nullptr)
        return;
    Tesslar::IntShader& parsed = *shader->GetParsedShader();
    if (parsed.GetSubShaderCount() == 0)
        return;
    Tesslar::SubShader& subShader = parsed.GetSubShader(parsed.GetActiveSubShaderIndex());
    // With exactly eight passes, each value of the masked flags below is a valid pass index.
    if (subShader.GetPassCount() != kClearPassCount)
        return;
    // Flags above the low three bits are dropped; flags 5, for instance, select pass 5.
    const int passIndex = static_cast<int>(clearFlags & 7);
    // The pass is applied before the quad begins because ImmediateBegin needs the channels it
    // returns.
    const ChannelAssigns* channels = subShader.GetPass(passIndex)->ApplyPass(0, nullptr, context, shader);

    GfxDevice& device = GetGfxDevice();
    // The global stencil bits would otherwise leak into the clear pass's stencil value.
    const int savedStencilBits = device.GetGlobalStencilRefBits();
    device.SetGlobalStencilRefBits(0);
    {
        // The inner block bounds the life of savedMatrices, so it ends after the quad is finished
        // and before the stencil bits are put back.
        DeviceMatricesState savedMatrices(device);
        LoadPixelMatrix(-1.0f, 100.0f, false, device);
        device.ImmediateBegin(kPrimitiveQuads, channels);
        device.ImmediateColor(color.r, color.g, color.b, color.a);
        // At z -100 the quad lies on the far plane of that projection.
        device.ImmediateVertex(0.0f, 0.0f, -100.0f);
        device.ImmediateVertex(0.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 0.0f, -100.0f);
        device.ImmediateEnd();
    }
    device.SetGlobalStencilRefBits(savedStencilBits);
}
}

void DrawFullScreenQuadImmediate(GfxDevice& device, const ChannelAssigns* channels, bool flipVertically,
    float uExtent, float vExtent)
{
    // Flipping swaps the v of the two edges: with vExtent 0.5 the bottom gets 0.5 and the top 0.
    // The corners themselves keep their order.
    const float bottomV = flipVertically ? vExtent : 0.0f;
    const float topV = flipVertically ? 0.0f : vExtent;
    const struct
    {
        float x, y, u, v;
    } corners[] = {{0.0f, 0.0f, 0.0f, bottomV}, {0.0f, 1.0f, 0.0f, topV}, {1.0f, 1.0f, uExtent, topV},
        {1.0f, 0.0f, uExtent, bottomV}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    for (const auto& corner : corners)
    {
        // Texture coordinates go before the vertex, since an immediate-mode vertex takes the
        // attributes current when it is issued.
        device.ImmediateTexCoordAll(corner.u, corner.v, 0.0f);
        device.ImmediateVertex(corner.x, corner.y, 0.1f);
    }
    device.ImmediateEnd();
}

void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceHandle* colors,
    RenderSurfaceHandle depth, int mipLevel, int cubeFace, uint32_t flags)
{
    // Zeroing first means unused slots and null surfaces carry null handles and action 0.
    RenderTargetSetup setup = {};
    const int count = std::clamp(colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
    {
        setup.color[i] = colors[i];
        if (colors[i] == nullptr)
            continue;
        setup.colorLoadAction[i] = colors[i]->loadAction;
        setup.colorStoreAction[i] = colors[i]->storeAction;
        // Reset as soon as they are copied, so a surface listed in two slots passes its actions to
        // the first and 0 to the second.
        colors[i]->loadAction = colors[i]->storeAction = 0;
    }
    setup.depth = depth;
    setup.colorCount = count;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.flags = flags;
    if (depth != nullptr)
    {
        setup.depthLoadAction = depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        depth->loadAction = depth->storeAction = 0;
    }
    device.SetRenderTargets(setup);
}

void CopyBlockImageIntoLargerImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
    uint8_t* destination, int destinationWidth, int destinationHeight, int clearPadding, size_t sourceBytes)
{
    if (destination == nullptr)
        return;
    const size_t blockBytes = BytesPerBlock(format);
    const int edge = BlockEdge(format);
    // Worked case: 20 × 8 into 32 × 16 with edge 4 and 8-byte blocks gives 5 × 2 source and 8 × 4
    // destination blocks, so rows are 40 and 64 bytes long.
    const size_t sourceAcross = BlocksFor(sourceWidth, edge), sourceDown = BlocksFor(sourceHeight, edge);
    const size_t destinationAcross = BlocksFor(destinationWidth, edge), destinationDown = BlocksFor(destinationHeight, edge);
    // A source larger than the destination is cut to it.
    const size_t across = std::min(sourceAcross, destinationAcross), down = std::min(sourceDown, destinationDown);
    const size_t destinationRowBytes = destinationAcross * blockBytes;
    const size_t sourceRowBytes = sourceAcross * blockBytes;
    const size_t availableBlocks = source == nullptr ? 0 : sourceBytes / blockBytes;
    for (size_t row = 0; row < down; ++row)
    {
        uint8_t* out = destination + row * destinationRowBytes;
        const size_t first = row * sourceAcross;
        // Only whole blocks that lie inside the source's bytes are read.
        const size_t present = first >= availableBlocks ? 0 : std::min(across, availableBlocks - first);
        // The test also keeps memcpy away from a null source, for which no blocks are available.
        if (present > 0)
            std::memcpy(out, source + row * sourceRowBytes, present * blockBytes);
        std::memset(out + present * blockBytes, 0, (across - present) * blockBytes);
        // Any value but 1 leaves the padding bytes as they were.
        if (clearPadding == 1)
            std::memset(out + across * blockBytes, 0, destinationRowBytes - across * blockBytes);
    }
    if (clearPadding == 1 && destinationDown > down)
        std::memset(destination + down * destinationRowBytes, 0, (destinationDown - down) * destinationRowBytes);
}

void PadImageByEdgeReplication(ImageReference& image, int sourceWidth, int sourceHeight)
{
    const int width = std::min(sourceWidth, image.GetWidth()), height = std::min(sourceHeight, image.GetHeight());
    // Without one valid pixel there is no edge to repeat, and width - 1 below would be negative.
    if (!image.IsValid() || width <= 0 || height <= 0)
        return;
    const size_t bpp = TextureFormatBytesPerPixel(image.GetFormat());
    const size_t rowBytes = static_cast<size_t>(image.GetWidth()) * bpp;
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        // With 3 valid columns in an image 8 wide, columns 3 to 7 all take the pixel of column 2.
        const uint8_t* last = row + (width - 1) * bpp;
        for (int x = width; x < image.GetWidth(); ++x)
            std::memcpy(row + x * bpp, last, bpp);
    }
    // Every row below repeats the last valid row, already extended.
    for (int y = height; y < image.GetHeight(); ++y)
        std::memcpy(image.GetRowPtr(y), image.GetRowPtr(height - 1), rowBytes);
}
