/*
 * Copies pixels off the GPU, copies part of the current colour target into a render texture, and
 * draws a texture over the whole of a final target. CPU reads go through ReadBackSurface, which
 * stops the pass, commits the shared command buffer, waits for it and returns raw rows; the pass
 * must then be resumed with a new command buffer and invalidated state. Encoder, command buffer,
 * pass state and target setup live in the shared MetalFrameState, so each path has to leave them
 * fit for the next draw. For the final blit, Create must run before Draw, because it builds the
 * pipeline and records the target.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLRenderPipeline.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

// Read-back, grabs into render textures and the final blit into the drawable.

namespace
{
// The engine's texture formats of read-back bytes.
constexpr int kTexFormatRGBA32 = 4;
constexpr int kTexFormatBGRA32 = 14;
constexpr int kTexFormatRGBAHalf = 17;
constexpr int kTexFormatRGBAFloat = 20;

// Zero marks a format that can't be handled here, and callers use it to refuse the work before the
// pass is touched.
size_t TexelBytes(int pixelFormat)
{
    switch (pixelFormat)
    {
    case kMTLPixelFormatRGBA8Unorm:
    case kMTLPixelFormatRGBA8Unorm_sRGB:
    case kMTLPixelFormatBGRA8Unorm:
    case kMTLPixelFormatBGRA8Unorm_sRGB: return 4;
    case kMTLPixelFormatRGBA16Float: return 8;
    case kMTLPixelFormatRGBA32Float: return 16;
    default: return 0;
    }
}

// One texel as four floats (red, green, blue, alpha).
void DecodeTexel(int pixelFormat, const uint8_t* texel, float out[4])
{
    // The sRGB variants share the cases of the plain ones: stored bytes are scaled as they are and
    // no transfer curve is applied. A BGRA texel with bytes 0, 0, 255, 255 decodes to red 1, green
    // 0, blue 0, alpha 1.
    switch (pixelFormat)
    {
    case kMTLPixelFormatBGRA8Unorm:
    case kMTLPixelFormatBGRA8Unorm_sRGB:
        out[0] = texel[2] / 255.0f;
        out[1] = texel[1] / 255.0f;
        out[2] = texel[0] / 255.0f;
        out[3] = texel[3] / 255.0f;
        break;
    case kMTLPixelFormatRGBA16Float:
        for (int c = 0; c < 4; ++c)
        {
            // Copied through a local because the byte pointer carries no alignment guarantee for a
            // 16-bit load.
            uint16_t half;
            std::memcpy(&half, texel + 2 * c, 2);
            out[c] = HalfToFloat(half);
        }
        break;
    case kMTLPixelFormatRGBA32Float: std::memcpy(out, texel, 16); break;
    default:
        for (int c = 0; c < 4; ++c)
            out[c] = texel[c] / 255.0f;
        break;
    }
}

// Rounds to nearest, so a byte decoded as b / 255 comes back as b; 0.5 gives 127.5 and becomes
// 128.
uint8_t UnormByte(float value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, gives 0 along
    // with zero and the negatives.
    if (!(value > 0.0f))
        return 0;
    return value >= 1.0f ? 255 : uint8_t(std::lround(value * 255.0f));
}

// The inverse of DecodeTexel, using the same channel order for each format. 8-bit targets clamp to
// 0..1, while 32-bit float texels are copied unchanged.
void EncodeTexel(int pixelFormat, const float in[4], uint8_t* texel)
{
    switch (pixelFormat)
    {
    case kMTLPixelFormatBGRA8Unorm:
    case kMTLPixelFormatBGRA8Unorm_sRGB:
        texel[0] = UnormByte(in[2]);
        texel[1] = UnormByte(in[1]);
        texel[2] = UnormByte(in[0]);
        texel[3] = UnormByte(in[3]);
        break;
    case kMTLPixelFormatRGBA16Float:
        for (int c = 0; c < 4; ++c)
        {
            const uint16_t half = FloatToHalf(in[c]);
            std::memcpy(texel + 2 * c, &half, 2);
        }
        break;
    case kMTLPixelFormatRGBA32Float: std::memcpy(texel, in, 16); break;
    default:
        for (int c = 0; c < 4; ++c)
            texel[c] = UnormByte(in[c]);
        break;
    }
}

// Gives null for a surface without a Metal record or one flagged empty, so callers need only test
// the texture.
MTLTexture* ReadableTexture(const RenderSurfaceBase* surface)
{
    const RenderSurfaceMetal* metal = AsMetalSurface(surface);
    if (metal == nullptr || (metal->flags & kSurfaceEmpty) != 0)
        return nullptr;
    // A multisampled colour surface is read through its resolve texture.
    if (metal->colorSurface && metal->secondTexture != nullptr)
        return metal->secondTexture;
    return metal->texture;
}

// The part of [x, x + width) x [y, y + height) inside [0, w) x [0, h).
bool Clip(int x, int y, int width, int height, int w, int h, int& cx, int& cy, int& cw, int& ch)
{
    // The sums are made in 64 bits so that x + width can't overflow. With x = -5, width = 20 and w
    // = 10, left is 0 and right is min(15, 10) = 10, giving cx = 0 and cw = 10.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t bottom = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + width, w);
    const int64_t top = std::min<int64_t>(int64_t(y) + height, h);
    // Also catches zero and negative sizes. The outputs are untouched on this path, so they mean
    // nothing unless the result is true.
    if (right <= left || top <= bottom)
        return false;
    // Written only after all inputs have been used; the inputs are passed by value, so a caller
    // may give the same variables as input and output, as the grab does.
    cx = int(left);
    cy = int(bottom);
    cw = int(right - left);
    ch = int(top - bottom);
    return true;
}

// Ends the open encoder without choosing other targets: the pass goes on
// over the same contents, which the next encoder loads.
void KeepContentsAndEndEncoder()
{
    MetalFrameState& state = GetMetalFrameState();
    RenderTargetSetup& setup = state.setup;
    // Without a load action the reopened pass could discard or clear what has been drawn so far.
    if (setup.color[0] != nullptr)
        setup.color[0]->loadAction = kSurfaceLoadActionLoad;
    if (setup.depth != nullptr)
        setup.depth->loadAction = kSurfaceLoadActionLoad;
    setup.colorLoadAction[0] = 0;
    setup.depthLoadAction = 0;
    if (state.encoder != nullptr)
        state.encoder->EndEncoding();
    MTLRelease(state.encoder);
    // Only a pass that was really encoding becomes pending; other states keep their value.
    if (state.passState == kPassEncoding)
        state.passState = kPassPending;
}

// Blocks the CPU until the GPU has finished the current command buffer. The encoder must be ended
// first, since Metal doesn't allow a commit with one still open.
void CommitAndWait()
{
    MetalFrameState& state = GetMetalFrameState();
    if (GfxDeviceMetal* device = GetGfxDeviceMetal())
        device->GetConstantBufferRing().EndFrame();
    MTLCommandBuffer* buffer = state.commandBuffer;
    // Detached from the shared state before the commit, because a committed command buffer accepts
    // no further encoders.
    state.commandBuffer = nullptr;
    if (buffer == nullptr)
        return;
    buffer->Commit();
    buffer->WaitUntilCompleted();
    buffer->Release();
}
}

int TextureFormatFromMetal(int pixelFormat)
{
    switch (pixelFormat)
    {
    case kMTLPixelFormatRGBA8Unorm:
    case kMTLPixelFormatRGBA8Unorm_sRGB: return kTexFormatRGBA32;
    case kMTLPixelFormatRGBA16Float: return kTexFormatRGBAHalf;
    case kMTLPixelFormatRGBA32Float: return kTexFormatRGBAFloat;
    // ReadBackSurface gets here only with formats that TexelBytes knows, so for it this case means
    // the two BGRA8 formats.
    default: return kTexFormatBGRA32;
    }
}

// Reads the part of the rectangle that lies on the surface, with x and y counted from the bottom
// left. On success the encoder is ended and the command buffer gone, so the caller has to resume
// the pass, by ContinueAfterReadBack or by the same steps of its own.
bool GfxDeviceMetal::ReadBackSurface(RenderSurfaceBase* surface, int x, int y, int width, int height, MetalReadBack& out)
{
    MTLTexture* texture = ReadableTexture(surface);
    const size_t texelBytes = texture != nullptr ? TexelBytes(texture->GetPixelFormat()) : 0;
    const int surfaceWidth = texture != nullptr ? texture->GetWidth() : 0;
    const int surfaceHeight = texture != nullptr ? texture->GetHeight() : 0;
    int cx, cy, cw, ch;
    // Nothing to read: the pass is left as it was.
    if (texelBytes == 0 || !Clip(x, y, width, height, surfaceWidth, surfaceHeight, cx, cy, cw, ch))
        return false;
    // The encoder ends before the commit, and the wait comes before GetBytes: the CPU would
    // otherwise read texels the GPU has yet to write.
    KeepContentsAndEndEncoder();
    CommitAndWait();
    out.width = cw;
    out.height = ch;
    out.pixelFormat = texture->GetPixelFormat();
    out.textureFormat = TextureFormatFromMetal(out.pixelFormat);
    out.rowBytes = size_t(cw) * texelBytes;
    // Where the clipped part sits in the requested rectangle: a request at x = -5 is clipped to cx
    // = 0, so its first column belongs at offset 5.
    out.offsetX = cx - x;
    out.offsetY = cy - y;
    out.bytes.assign(out.rowBytes * size_t(ch), 0);
    // The engine's origin is bottom-left, Metal's top-left.
    const MTLRegion region = {cx, surfaceHeight - cy - ch, 0, cw, ch, 1};
    // Rows arrive tightly packed and top row first, so callers wanting the engine's order must
    // flip them.
    return texture->GetBytes(out.bytes.data(), out.rowBytes, 0, region, 0, 0);
}

// Resumes rendering after a read-back. The old command buffer was committed, so a new one is
// needed, and the pending state makes the next draw open an encoder. A new encoder starts without
// bindings, hence the invalidation.
void GfxDeviceMetal::ContinueAfterReadBack()
{
    m_CurrentMetalCommandBuffer = EnsureMetalCommandBuffer();
    GetMetalFrameState().passState = kPassPending;
    InvalidateState();
}

// `pixels` must hold width * height entries, filled bottom row first. Entries whose texel lies
// outside the surface are not written and keep their old values.
bool GfxDeviceMetal::ReadIntoRGBA32(RenderSurfaceBase* surface, int x, int y, int width, int height,
    ColorRGBA32* pixels)
{
    MetalReadBack read;
    if (pixels == nullptr || width <= 0 || height <= 0 || !ReadBackSurface(surface, x, y, width, height, read))
        return false;
    // The division is sound because a successful read-back has a width of at least 1.
    const size_t texelBytes = read.rowBytes / size_t(read.width);
    for (int row = 0; row < read.height; ++row)
    {
        // Metal's first row is the region's top one.
        const uint8_t* source = read.bytes.data() + size_t(read.height - 1 - row) * read.rowBytes;
        // The stride is the requested width, not the clipped one. With x = -2, y = 0 and width =
        // 8, offsetX is 2, so the second row starts at entry 1 * 8 + 2 = 10.
        ColorRGBA32* target = pixels + size_t(read.offsetY + row) * size_t(width) + size_t(read.offsetX);
        for (int column = 0; column < read.width; ++column)
        {
            float rgba[4];
            DecodeTexel(read.pixelFormat, source + size_t(column) * texelBytes, rgba);
            uint8_t bytes[4];
            // Going through floats puts BGRA channels into RGBA order and clamps float formats to
            // bytes.
            EncodeTexel(kMTLPixelFormatRGBA8Unorm, rgba, bytes);
            std::memcpy(target + column, bytes, 4);
        }
    }
    ContinueAfterReadBack();
    return true;
}

bool GfxDeviceMetal::ReadPixels(int x, int y, int width, int height, ColorRGBA32* pixels)
{
    // Reads the back buffer whatever target is bound, whereas CaptureScreenshot reads the first
    // colour target of the current setup.
    return ReadIntoRGBA32(GetBackBufferColorSurface(), x, y, width, height, pixels);
}

bool GfxDeviceMetal::CaptureScreenshot(void* image, int x, int y, int width, int height, int destinationColumn,
    uint32_t destinationRow)
{
    // The caller's image record lies above the device layer, so its stride is
    // unknown here: the texels fill `image` from its first one, as ReadPixels
    // fills its array, and only that place can be asked for.
    if (destinationColumn != 0 || destinationRow != 0)
    {
        LogStringOnce("Metal: CaptureScreenshot writes at the start of the image only", kLogModeError);
        return false;
    }
    return ReadIntoRGBA32(GetMetalFrameState().setup.color[0], x, y, width, height, static_cast<ColorRGBA32*>(image));
}

void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
    int height)
{
    MetalFrameState& state = GetMetalFrameState();
    // A grab is made only from a pass that has an open encoder; otherwise it does nothing.
    if (state.passState != kPassEncoding || state.encoder == nullptr)
        return;
    MTLTexture* source = ReadableTexture(state.setup.color[0]);
    const RenderSurfaceMetal* target = AsMetalSurface(color);
    MTLTexture* destination = target != nullptr ? target->texture : nullptr;
    if (source == nullptr || destination == nullptr)
        return;
    // Only the part inside both textures moves, to its own place.
    int cx, cy, cw, ch;
    // The first clip keeps what is on the source, the second what fits the destination when x, y
    // maps to its origin. With x = 10, width = 200, a source 256 wide and a destination 100 wide,
    // 10..210 becomes 10..110, so cw is 100.
    if (!Clip(x, y, width, height, source->GetWidth(), source->GetHeight(), cx, cy, cw, ch) ||
        !Clip(cx, cy, cw, ch, x + destination->GetWidth(), y + destination->GetHeight(), cx, cy, cw, ch))
        return;
    ++m_Stats.m_Frame.grabs;
    // A blit copies texels without converting them, so it serves only equal formats; it also stays
    // on the GPU and needs no wait.
    if (source->GetPixelFormat() == destination->GetPixelFormat())
    {
        // Metal allows one open encoder per command buffer, so the render encoder must end before
        // the blit encoder is made.
        KeepContentsAndEndEncoder();
        if (MTLCommandBuffer* buffer = EnsureMetalCommandBuffer())
        {
            MTLBlitCommandEncoder* blit = buffer->BlitCommandEncoder();
            blit->CopyFromTexture(source, 0, 0, {cx, cy, 0, cw, ch, 1}, destination, 0, 0, cx - x, cy - y);
            blit->EndEncoding();
            blit->Release();
        }
    }
    else
    {
        const size_t sourceBytes = TexelBytes(source->GetPixelFormat());
        const size_t targetBytes = TexelBytes(destination->GetPixelFormat());
        // Read-back flips the rows again, so the two flips cancel. With a source height of 100, cy
        // = 10 and ch = 30, it is asked for y = 60 and reads from Metal row 100 - 60 - 30 = 10.
        MetalReadBack read;
        // The grab's rectangle is in Metal's rows; read-back takes the engine's.
        if (sourceBytes == 0 || targetBytes == 0 ||
            !ReadBackSurface(state.setup.color[0], cx, source->GetHeight() - cy - ch, cw, ch, read))
        {
            LogStringOnce("Metal: a grab between these pixel formats is not supported", kLogModeError);
            return;
        }
        // Converted into the destination's own format.
        std::vector<uint8_t> converted(size_t(cw) * size_t(ch) * targetBytes);
        // One running index serves both arrays: the rectangle is already clipped to the source, so
        // read-back returns exactly cw by ch tightly packed texels, top row first like the
        // destination.
        for (size_t i = 0; i < size_t(cw) * size_t(ch); ++i)
        {
            float rgba[4];
            DecodeTexel(read.pixelFormat, read.bytes.data() + i * sourceBytes, rgba);
            EncodeTexel(destination->GetPixelFormat(), rgba, converted.data() + i * targetBytes);
        }
        destination->ReplaceRegion(
            {cx - x, cy - y, 0, cw, ch, 1}, 0, 0, converted.data(), size_t(cw) * targetBytes, 0);
        m_CurrentMetalCommandBuffer = EnsureMetalCommandBuffer();
    }
    // Both branches ended the encoder, so the next draw has to open a new one and set its state
    // again.
    state.passState = kPassPending;
    InvalidateState();
}

// The final blit.

const char* const kFinalBlitMetalSource =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct InputVP { float4 in_pos [[attribute(0)]]; };\n"
    "struct OutputVP { float4 out_pos [[position]]; float2 texcoord; };\n"
    "struct OutputFS { half4 frag_data [[color(0)]]; };\n"
    "vertex OutputVP vprog(InputVP input [[stage_in]])\n"
    "{\n"
    "    OutputVP output;\n"
    "    output.out_pos = float4(input.in_pos.xy, 0.0, 1.0);\n"
    "    output.texcoord = input.in_pos.zw;\n"
    "    return output;\n"
    "}\n"
    "constexpr sampler blit_tex_sampler(address::clamp_to_edge, filter::linear);\n"
    "fragment OutputFS fshader(OutputVP input [[stage_in]], texture2d<half> tex [[texture(0)]])\n"
    "{\n"
    "    OutputFS output;\n"
    "    output.frag_data = tex.sample(blit_tex_sampler, input.texcoord);\n"
    "    return output;\n"
    "}\n";

FinalBlitMetal& GetFinalBlitMetal()
{
    static FinalBlitMetal s_Blit;
    return s_Blit;
}

void ReleaseFinalBlitMetal()
{
    GetFinalBlitMetal().Release();
}

// Resets the created flag and remembered format along with the objects, so a later Create builds
// everything again.
void FinalBlitMetal::Release()
{
    MTLRelease(m_VertexFunction);
    MTLRelease(m_FragmentFunction);
    MTLRelease(m_VertexBuffer);
    MTLRelease(m_IndexBuffer);
    MTLRelease(m_Pipeline);
    delete m_VertexDescriptor;
    m_VertexDescriptor = nullptr;
    // Matches no format Create can compute, not even the 0 it uses for a missing texture; a stale
    // value would make it skip rebuilding the released pipeline.
    m_PipelineFormat = -1;
    m_Target = nullptr;
    m_Created = false;
}

// Shaders and buffers are made once, the pipeline again whenever the target's pixel format
// changes, because a Metal pipeline is tied to its attachment formats.
bool FinalBlitMetal::Create(GfxDeviceMetal&, RenderSurfaceBase* target)
{
    MTLDevice* device = GetMetalFrameState().device;
    if (device == nullptr)
        return false;
    if (!m_Created)
    {
        // Set before compiling, so a failed compile is not repeated on each call, only after
        // Release.
        m_Created = true;
        if (MTLLibrary* library = CompileMetalLibrary(kFinalBlitMetalSource, std::strlen(kFinalBlitMetalSource)))
        {
            m_VertexFunction = library->NewFunctionWithName("vprog");
            m_FragmentFunction = library->NewFunctionWithName("fshader");
            MTLRelease(library);
        }
        // Four vertices of position xy and texture coordinate zw. The top left corner (-1, 1)
        // takes (0, 0), as clip space points up while texture rows run down, which keeps the image
        // upright.
        const float quad[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        m_VertexBuffer = device->NewBuffer(quad, sizeof(quad));
        m_IndexBuffer = device->NewBuffer(indices, sizeof(indices));
        m_VertexDescriptor = new MTLVertexDescriptor();
        // Has to agree with the shader's attribute 0 and with the quad: one float4 per vertex, 16
        // bytes apart, from buffer 0.
        m_VertexDescriptor->SetAttribute(0, kMTLVertexFormatFloat4, 0, 0);
        m_VertexDescriptor->SetLayout(0, 16, kMTLVertexStepFunctionPerVertex, 1);
    }
    const RenderSurfaceMetal* surface = AsMetalSurface(target);
    const int format = surface != nullptr && surface->texture != nullptr ? surface->texture->GetPixelFormat() : 0;
    // The remembered format, not the remembered record: the record may be
    // gone by the next frame.
    if (m_PipelineFormat != format)
    {
        MTLRelease(m_Pipeline);
        MTLRenderPipelineDescriptor descriptor;
        descriptor.sampleCount = 1;
        descriptor.colorAttachments[0].pixelFormat = format;
        descriptor.vertexFunction = m_VertexFunction;
        descriptor.fragmentFunction = m_FragmentFunction;
        descriptor.vertexDescriptor = *m_VertexDescriptor;
        descriptor.label = "Final Blit";
        MTLError* error = nullptr;
        m_Pipeline = device->NewRenderPipelineState(descriptor, &error);
        if (error != nullptr)
        {
            const char* description = error->GetLocalizedDescription();
            const char* reason = error->GetLocalizedFailureReason();
            ConsolePrintf("Metal: Error creating pipeline state: %s\n%s\n", description != nullptr ? description : "",
                reason != nullptr ? reason : "");
            MTLRelease(error);
        }
        // Recorded even after an error, so a format that failed is not tried again until the
        // format changes or Release runs.
        m_PipelineFormat = format;
        ++m_PipelineBuilds;
    }
    m_Target = target;
    return m_VertexFunction != nullptr;
}

// Draws `source` over the target recorded by Create, or `fallback` when the device finds no native
// texture for it.
void FinalBlitMetal::Draw(GfxDeviceMetal& device, TextureID source, MTLTexture* fallback)
{
    MetalFrameState& state = GetMetalFrameState();
    if (state.encoder != nullptr)
        state.encoder->EndEncoding();
    MTLRelease(state.encoder);
    const RenderSurfaceMetal* target = AsMetalSurface(m_Target);
    MTLCommandBuffer* buffer = EnsureMetalCommandBuffer();
    if (target == nullptr || target->texture == nullptr || buffer == nullptr)
        return;
    MTLRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target->texture;
    // The quad covers the whole target, so its old contents need not be loaded.
    pass.colorAttachments[0].loadAction = kMTLLoadActionDontCare;
    pass.colorAttachments[0].storeAction = kMTLStoreActionStore;
    MTLRenderCommandEncoder* encoder = buffer->RenderCommandEncoder(pass);
    const MTLTexture* texture = static_cast<const MTLTexture*>(device.LookupNativeObject(source));
    if (texture == nullptr)
        texture = fallback;
    encoder->SetRenderPipelineState(m_Pipeline);
    encoder->SetCullMode(kMTLCullModeNone);
    encoder->SetVertexBuffer(m_VertexBuffer, 0, 0);
    encoder->SetFragmentTexture(texture, 0);
    encoder->DrawIndexedPrimitives(kMTLPrimitiveTypeTriangle, 6, kMTLIndexTypeUInt16, m_IndexBuffer, 0);
    encoder->EndEncoding();
    encoder->Release();
    // The blit used its own encoder and set bindings on it directly, so the device must neither go
    // on with the old pass nor rely on its earlier state.
    state.passState = kPassPending;
    device.InvalidateState();
}
