// Render textures on the OpenGL ES device over Mesa: draws land in their GL
// storage, and every pixel read back is compared with the value the test
// computes from the rule it checks. Each read-back is also written as a PNG
// beside the test program.
#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"
#include "Runtime/GfxDevice/gles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/RenderSurfaceRegistry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/GLESRedProgram.h"
#include "Tests/Runtime/GfxDevice/GLTextureReadback.h"
#include "Tests/Runtime/Graphics/RenderTextureMaking.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// Samples texture unit 0 at the pixel's own place in the unit square.
const char* const kTexturedProgram = "#version 300 es\n"
                                     "#ifdef VERTEX\n"
                                     "in vec4 in_POSITION0;\nout vec2 uv;\n"
                                     "void main() { uv = in_POSITION0.xy * 0.5 + 0.5;\n"
                                     "  gl_Position = vec4(in_POSITION0.xyz, 1.0); }\n"
                                     "#endif\n"
                                     "#ifdef FRAGMENT\n"
                                     "precision mediump float;\nuniform sampler2D _MainTex;\nin vec2 uv;\n"
                                     "out vec4 color;\n"
                                     "void main() { color = texture(_MainTex, uv); }\n"
                                     "#endif\n";

// The lower-left half of the target, then the whole target as two triangles.
const float kTriangle[3][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}};
// Its first three corners repeat kTriangle; the second triangle fills the upper-right half.
const float kQuad[6][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
// As bytes this is 51, 102, 153, 255. The channels all differ, so swapped channels would show up
// in a comparison.
const float kClearColor[4] = {0.2f, 0.4f, 0.6f, 1.0f};

struct Rgba
{
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

Rgba ToBytes(const float color[4])
{
    // Adding 0.5 before the cast rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. Values
    // must lie between 0 and 1, or the cast would leave the byte's range.
    auto byte = [](float value) { return uint8_t(value * 255.0f + 0.5f); };
    return {byte(color[0]), byte(color[1]), byte(color[2]), byte(color[3])};
}

const Rgba kRed = {255, 0, 0, 255};

// Writes RGBA rows (bottom row first, as GL reads them) as a PNG, top row first.
void WritePNG(const std::string& name, const std::vector<uint8_t>& rgba, int width, int height)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    // The negative row stride tells libpng that the rows are stored bottom-up, so the image is
    // flipped without copying.
    png_image_write_to_file(&image, (name + ".png").c_str(), 0, rgba.data(), -width * 4, nullptr);
}

Rgba PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    // Row 0 is the bottom row, as in GL. The cast widens the product before the row offset is
    // computed.
    const uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// What the red triangle over the clear colour must leave at (x, y) of a
// `size` square: red below the diagonal, the clear colour above it; pixels
// whose centre the diagonal crosses (and, with `coveredOnly`, those it
// touches) are left out.
bool Expected(int x, int y, int size, bool coveredOnly, Rgba& expected)
{
    // A pixel's centre is at (x + 0.5, y + 0.5), so it lies on the diagonal when x + y + 1 equals
    // the size. With size 4, (1, 1) is red, (1, 2) lies on the diagonal and is skipped, and (2, 2)
    // keeps the clear colour. With `coveredOnly`, (1, 1) and (2, 2) are skipped as well, since
    // their corners touch the diagonal.
    const int sum = x + y;
    const int last = size - 1;
    if (sum == last || (coveredOnly && (sum == last - 1 || sum == last + 1)))
        return false;
    expected = sum < last ? kRed : ToBytes(kClearColor);
    return true;
}

// Holds two programs, one vertex buffer and one declaration for all draws. A test makes a target
// active, clears and draws, then reads the pixels back either from the active target or from the
// GL texture itself.
class RenderTextureGLES : public GLESDeviceFixture
{
protected:
    static void SetUpTestSuite() { StartObjectModel(); }
    static void TearDownTestSuite() { StopObjectModel(); }

    void SetUp() override
    {
        StartDevice(3);
        CreateRenderSurfaceRegistry();
        GlslProgramSetupGLES setup;
        // Both programs are set up with the same channel assignments, which Draw later passes
        // along with the vertices.
        setup.channels = &m_Channels;
        setup.shaderName = "Test/Red";
        m_Red = new GlslGpuProgramGLES(4, kGLESRedProgram, setup);
        ASSERT_TRUE(m_Red->IsSupported());
        setup.shaderName = "Test/Textured";
        m_Textured = new GlslGpuProgramGLES(4, kTexturedProgram, setup);
        ASSERT_TRUE(m_Textured->IsSupported());
        m_Vertices = m_Device->CreateVertexBuffer();
        // One buffer serves both shapes: vertices 0 to 2 are the triangle and 3 to 8 the quad. The
        // first-vertex arguments in DrawTriangle and DrawTexturedQuad depend on this layout.
        float positions[9][3];
        std::memcpy(positions, kTriangle, sizeof(kTriangle));
        std::memcpy(positions[3], kQuad, sizeof(kQuad));
        m_Device->UpdateBuffer(m_Vertices, 0, 0, sizeof(positions), positions, 0);
        VertexChannelsLayout layout;
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        m_Declaration = m_Device->GetVertexDeclaration(layout);
        GfxRasterState raster;
        raster.cullMode = 0;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GfxDepthState depth;
        // Draws leave the depth buffer as the clear left it.
        depth.depthWrite = false;
        depth.depthFunc = 0;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        m_Device->BeginFrame();
    }
    void TearDown() override
    {
        {
            // The order matters: leave the target, delete the textures, end the frame, unbind the
            // programs and only then delete them. The device must outlive all of this, so the base
            // class is torn down last.
            RenderTexture::SetActive(nullptr);
            for (RenderTexture* texture : m_Textures)
                DeleteObject(texture);
            m_Textures.clear();
            m_Device->EndFrame();
            m_Device->SetShadersThreadable(nullptr, nullptr, nullptr);
            m_Device->DeleteBuffer(m_Vertices);
            delete m_Red;
            delete m_Textured;
        }
        GLESDeviceFixture::TearDown();
    }

    RenderTexture* Make(int width, int height, int colorFormat = 0, int depthFormat = 2)
    {
        RenderTexture* texture = MakeAwokenRenderTexture(width, height, colorFormat, depthFormat);
        m_Textures.push_back(texture);
        return texture;
    }

    void ClearTo(const float color[4]) { m_Device->Clear(7, color, 1.0f, 0); }

    // The red triangle into the active target.
    void DrawTriangle()
    {
        // The one program object contains both the vertex and the fragment code, so a single stage
        // slot is filled and the rest are null.
        GpuProgram* programs[kShaderStageCount] = {nullptr, m_Red};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        Draw(0, 3);
    }

    // The whole target, sampling `texture` on unit 0.
    void DrawTexturedQuad(TextureID texture)
    {
        GpuProgram* programs[kShaderStageCount] = {nullptr, m_Textured};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        // The unit is bound by GL name, so the engine's texture ID is translated first.
        m_Device->BindTextureUnit(GetGLTextureName(texture), 2, 0, 4);
        Draw(3, 6);
    }

    void Draw(uint32_t first, uint32_t count)
    {
        DrawBuffersRange range;
        range.firstVertex = first;
        range.vertexCount = count;
        // Twelve bytes per vertex: three floats, matching the declaration.
        const VertexStreamSource stream = {m_Vertices, 12};
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, m_Channels);
    }

    std::vector<uint8_t> ReadTarget(int width, int height)
    {
        std::vector<ColorRGBA32> pixels(size_t(width) * height);
        // Reads whatever target is active at the time, so call it before switching away. Width and
        // height must fit that target.
        EXPECT_TRUE(m_Device->ReadPixels(0, 0, width, height, pixels.data()));
        std::vector<uint8_t> bytes(pixels.size() * 4);
        std::memcpy(bytes.data(), pixels.data(), bytes.size());
        return bytes;
    }

    // Every pixel the rule decides, compared; answers how many were checked.
    int ExpectTriangle(const std::vector<uint8_t>& rgba, int size, bool coveredOnly, const char* what)
    {
        // The count lets a caller prove that pixels were really compared; a rule that skipped
        // everything would otherwise pass unnoticed.
        int checked = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                Rgba expected;
                if (!Expected(x, y, size, coveredOnly, expected))
                    continue;
                EXPECT_EQ(expected, PixelAt(rgba, size, x, y)) << what << " at " << x << ", " << y;
                ++checked;
            }
        return checked;
    }

    ChannelAssigns m_Channels;
    GlslGpuProgramGLES* m_Red = nullptr;
    GlslGpuProgramGLES* m_Textured = nullptr;
    VertexBuffer* m_Vertices = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    std::vector<RenderTexture*> m_Textures;
};

} // namespace

TEST_F(RenderTextureGLES, DrawAndReadBack)
{
    RenderTexture* texture = Make(kSize, kSize);
    // No Create beforehand: making the texture active creates it when needed.
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(texture, RenderTexture::GetActive(0));
    ClearTo(kClearColor);
    DrawTriangle();
    const std::vector<uint8_t> drawn = ReadTarget(kSize, kSize);
    WritePNG("RenderTextureGLES_DrawAndReadBack_texture", drawn, kSize, kSize);
    // All pixels except the kSize on the diagonal are checked.
    EXPECT_EQ(kSize * kSize - kSize, ExpectTriangle(drawn, kSize, false, "render texture"));
    // Read from the texture's GL storage, not through the active target, which shows that the draw
    // landed in the texture itself.
    EXPECT_EQ(drawn, ReadGLTextureLevel(texture->GetTextureID(), 0, kSize, kSize));

    // The texture drawn over the back buffer shows the same pixels.
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    m_Device->SetViewport(RectInt(0, 0, kSize, kSize));
    // Black differs from both colours in the texture, so a pixel the quad failed to cover cannot
    // pass as a copied one.
    const float black[4] = {0, 0, 0, 1};
    ClearTo(black);
    DrawTexturedQuad(texture->GetTextureID());
    const std::vector<uint8_t> shown = ReadTarget(kSize, kSize);
    WritePNG("RenderTextureGLES_DrawAndReadBack", shown, kSize, kSize);
    EXPECT_EQ(drawn, shown);
}

TEST_F(RenderTextureGLES, MultisampledTargetsResolveWhenLeft)
{
    for (int antiAliasing : {4, 8})
    {
        RenderTexture* texture = Make(kSize, kSize);
        texture->SetAntiAliasing(antiAliasing);
        ASSERT_TRUE(RenderTexture::SetActive(texture)) << antiAliasing;
        ASSERT_NE(nullptr, texture->GetResolvedColorSurfaceHandle()) << antiAliasing;
        // The driver's limit caps the request: with a limit of 4, the round with 8 gets four
        // samples.
        EXPECT_EQ(std::min(antiAliasing, GetGraphicsCaps().gles.maxSamples), texture->GetColorSurfaceHandle()->samples);
        EXPECT_NE(0u, static_cast<RenderSurfaceGLES*>(texture->GetColorSurfaceHandle())->renderbuffer);
        ClearTo(kClearColor);
        DrawTriangle();
        // Leaving the target triggers the resolve, so the texture is read after this line and not
        // before.
        ASSERT_TRUE(RenderTexture::SetActive(nullptr));
        const std::vector<uint8_t> resolved = ReadGLTextureLevel(texture->GetTextureID(), 0, kSize, kSize);
        WritePNG("RenderTextureGLES_Resolve" + std::to_string(antiAliasing), resolved, kSize, kSize);
        // Edge pixels blend red with the clear colour, so those touching the diagonal are left out
        // too. For a square of side n that leaves (n - 1) * (n - 2) pixels; a side of 8 would give
        // 42.
        EXPECT_GT(ExpectTriangle(resolved, kSize, true, "resolved"), 40) << antiAliasing;
    }
}

TEST_F(RenderTextureGLES, MipsAreGeneratedOnceAnotherTargetIsBound)
{
    RenderTexture* texture = Make(16, 16);
    texture->SetMipMap(true);
    RenderTexture* other = Make(kSize, kSize);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    ClearTo(kClearColor);
    // Switching targets ends the rendering into `texture`, which is when its smaller levels can be
    // built from the finished level 0.
    ASSERT_TRUE(RenderTexture::SetActive(other));
    const float black[4] = {0, 0, 0, 1};
    // The other target is cleared to a different colour, so a mip chain built from the wrong
    // surface would come out black.
    ClearTo(black);
    EXPECT_EQ(0u, m_Device->GetPendingMipSurfaceCount());
    // 16, 8, 4, 2, 1: level 4 is the single last pixel. Averaging a uniform colour gives that
    // colour back, so it must equal the clear exactly.
    const std::vector<uint8_t> level4 = ReadGLTextureLevel(texture->GetTextureID(), 4, 1, 1);
    EXPECT_EQ(ToBytes(kClearColor), PixelAt(level4, 1, 0, 0));
}

TEST_F(RenderTextureGLES, EachCubeFaceKeepsItsOwnClear)
{
    RenderTexture* cube = Make(16, 16);
    cube->SetDimension(4);
    for (int face = 0; face < 6; ++face)
    {
        ASSERT_TRUE(RenderTexture::SetActive(cube, 0, face));
        // Red rises and green falls by a fifth per face, so no two faces share a colour. Face 2,
        // for example, is 0.4, 0.6, 0.5, which reads back as 102, 153, 128. Faces that were mixed
        // up, or all drawn into one, would fail.
        const float color[4] = {face / 5.0f, 1.0f - face / 5.0f, 0.5f, 1.0f};
        ClearTo(color);
    }
    RenderTexture::SetActive(nullptr);
    for (int face = 0; face < 6; ++face)
    {
        const float color[4] = {face / 5.0f, 1.0f - face / 5.0f, 0.5f, 1.0f};
        const std::vector<uint8_t> pixels = ReadGLCubeFace(cube->GetTextureID(), face, 16);
        // One pixel is enough, because a clear fills the face evenly.
        EXPECT_EQ(ToBytes(color), PixelAt(pixels, 16, 3, 11)) << face;
    }
}

TEST_F(RenderTextureGLES, AShadowMapComparesAndADepthTextureWithoutDepthIsWarned)
{
    RenderTexture* shadow = Make(16, 16, 3, 1);
    ASSERT_TRUE(shadow->Create());
    glBindTexture(GL_TEXTURE_2D, GetGLTextureName(shadow->GetTextureID()));
    GLint mode = 0, function = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &function);
    EXPECT_EQ(GL_COMPARE_REF_TO_TEXTURE, mode);
    EXPECT_EQ(GL_LEQUAL, function);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The test has changed a GL binding behind the device's back. The device must forget what it
    // believes is bound, or it could skip a bind it needs.
    m_Device->ResetBoundState();
    LogCapture log;
    RenderTexture* depth = Make(16, 16, 1, 0);
    ASSERT_TRUE(depth->Create());
    EXPECT_TRUE(log.Contains("Depth|ShadowMap RenderTexture requested without a depth buffer"));
    EXPECT_NE(0u, GetGLTextureName(depth->GetTextureID()));
}

TEST_F(RenderTextureGLES, GrabPixelsCopiesTheClippedRegionAndNothingWhenClippedAway)
{
    const float green[4] = {0, 1, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    RenderTexture* destination = Make(128, 128);
    // The destination is filled first and the source made active afterwards, because GrabPixels
    // copies from the active target.
    ASSERT_TRUE(RenderTexture::SetActive(destination));
    ClearTo(green);
    RenderTexture* source = Make(128, 128);
    ASSERT_TRUE(RenderTexture::SetActive(source));
    ClearTo(blue);
    // The region ends at x = -200, left of the source, so the green must remain.
    destination->GrabPixels(-300, 0, 100, 100);
    const std::vector<uint8_t> untouched = ReadGLTextureLevel(destination->GetTextureID(), 0, 128, 128);
    EXPECT_EQ(ToBytes(green), PixelAt(untouched, 128, 0, 0));
    // Ten columns are cut off, which leaves 90 x 100 pixels placed at the destination's origin.
    destination->GrabPixels(-10, 0, 100, 100);
    RenderTexture::SetActive(nullptr);
    const std::vector<uint8_t> grabbed = ReadGLTextureLevel(destination->GetTextureID(), 0, 128, 128);
    WritePNG("RenderTextureGLES_Grab", grabbed, 128, 128);
    for (int y = 0; y < 128; y += 7)
        for (int x = 0; x < 128; x += 7)
        {
            // Steps of 7 fall on both sides of each edge: 84 is copied and 91 is not in x, 98 is
            // copied and 105 is not in y.
            const bool copied = x < 90 && y < 100;
            EXPECT_EQ(ToBytes(copied ? blue : green), PixelAt(grabbed, 128, x, y)) << x << ", " << y;
        }
}

TEST_F(RenderTextureGLES, AGrabReadBackKeepsTheDestinationsSize)
{
    // No copy path fits: a half-float back buffer row, no framebuffer blit.
    GetGraphicsCaps().gles.hasFramebufferBlit = false;
    GetGraphicsCaps().gles.defaultRenderTextureFormat = 2;
    const float green[4] = {0, 1, 0, 1};
    RenderTexture* destination = Make(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(destination));
    ClearTo(green);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    // The viewport is set by hand after switching to the back buffer, which is the source of this
    // grab.
    m_Device->SetViewport(RectInt(0, 0, kSize, kSize));
    ClearTo(kClearColor);
    destination->GrabPixels(0, 0, kSize, kSize);
    // GL is asked for the size directly. If the grab had defined the texture anew instead of
    // updating part of it, the width would be that of the grabbed region.
    glBindTexture(GL_TEXTURE_2D, GetGLTextureName(destination->GetTextureID()));
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    m_Device->ResetBoundState();
    EXPECT_EQ(32, width);
    const std::vector<uint8_t> pixels = ReadGLTextureLevel(destination->GetTextureID(), 0, 32, 32);
    // (2, 2) lies inside the grabbed square and (20, 20) outside it, so both checks need kSize to
    // be between 3 and 20.
    EXPECT_EQ(ToBytes(kClearColor), PixelAt(pixels, 32, 2, 2));
    EXPECT_EQ(ToBytes(green), PixelAt(pixels, 32, 20, 20));
}

TEST_F(RenderTextureGLES, TheFullClearForcesEveryWriteMaskOnForTheClearOnly)
{
    RenderTexture* texture = Make(kSize, kSize);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    // Default-constructed, this state writes no colour, as the mask read from GL below confirms.
    // An ordinary clear would leave the target unchanged.
    GfxBlendState noColor;
    m_Device->SetBlendState(m_Device->CreateBlendState(noColor));
    const DeviceBlendStateGLES* masked = m_Device->GetCurrentBlendState();
    // Pushes the masked state into GL before the clear, so the clear has a closed mask to override
    // and to restore.
    m_Device->GetCurrentContext()->FlushPendingSetup();
    m_Device->ClearWithWriteMasks(kClearColor, 1.0f, 0, true, true, true);
    // Both views of the state are compared: the device's current object here and GL's own write
    // mask next. A difference between them would spoil the following draw.
    EXPECT_EQ(masked, m_Device->GetCurrentBlendState());
    GLboolean writes[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, writes);
    EXPECT_FALSE(writes[0]);
    const std::vector<uint8_t> pixels = ReadTarget(kSize, kSize);
    for (int i = 0; i < kSize * kSize; ++i)
        ASSERT_EQ(ToBytes(kClearColor), PixelAt(pixels, kSize, i % kSize, i / kSize)) << i;
}

TEST_F(RenderTextureGLES, ATextureTheTestMadeIsWrappedAndDrawnInto)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    // Texture and storage are made with plain GL calls; the device learns of them through the ID
    // returned by BindNativeTextureGLES.
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    const TextureID id = m_Device->BindNativeTextureGLES(nullptr, name);
    ASSERT_NE(0, id);
    const uint32_t description[5] = {kSize, kSize, 1, 1, 0};
    RenderSurfaceGLES* color =
        m_Device->SetupExternalRenderSurfaceGLESWithInternalFormat(nullptr, true, 2, id, 0, GL_RGBA8, 0, description);
    // Row 0 would mean that GL_RGBA8 was not matched to a known format.
    ASSERT_NE(0, color->formatRow);
    RenderSurfaceHandle colors[1] = {color};
    // Just the colour is external. The depth surface comes from the device and has the same size,
    // so the two can be used together.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, kSize, kSize, 1, 2, 2, 0);
    ASSERT_TRUE(RenderTexture::SetActiveSurfaces(1, colors, depth, nullptr, 0, -1, 0));
    ClearTo(kClearColor);
    DrawTriangle();
    const std::vector<uint8_t> pixels = ReadTarget(kSize, kSize);
    RenderTexture::SetActive(nullptr);
    // What was read through the wrapped surface must be what the test's own texture contains, so
    // no copy stands between them.
    EXPECT_EQ(pixels, ReadGLTextureLevel(id, 0, kSize, kSize));
    WritePNG("RenderTextureGLES_Wrapped", pixels, kSize, kSize);
    EXPECT_EQ(kSize * kSize - kSize, ExpectTriangle(pixels, kSize, false, "wrapped"));
    // DestroyRenderSurface takes its handle by reference, and `color` has the derived pointer
    // type, so a variable of the handle type is needed.
    RenderSurfaceHandle handle = color;
    m_Device->DestroyRenderSurface(handle);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(RenderTextureGLES, StorageFollowsTheSurfaceKind)
{
    // A multisampled colour surface without a texture is a multisampled renderbuffer.
    RenderSurfaceHandle msaa = m_Device->CreateRenderColorSurface(0, 16, 16, 4, 1, 2, 0, 0);
    const RenderSurfaceGLES* gles = static_cast<const RenderSurfaceGLES*>(msaa);
    ASSERT_NE(0u, gles->renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, gles->renderbuffer);
    GLint samples = 0;
    // The count is taken from GL and not from the surface's own field, which would merely repeat
    // the request.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_EQ(4, samples);
    EXPECT_EQ(0u, GetGLTextureName(msaa->textureID));
    // Depth with stencil where they cannot be packed: a stencil renderbuffer of its own.
    GetGraphicsCaps().gles.hasPackedDepthStencil = false;
    GetGraphicsCaps().hasDepthStencilAttachment = true;
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 16, 16, 1, 2, 2, 0);
    const RenderSurfaceGLES* depthGLES = static_cast<const RenderSurfaceGLES*>(depth);
    const bool packedRow = m_Device->GetLayer().GetTranslation().GetFormatRow(depthGLES->formatRow).IsDepthWithStencil();
    // The stencil renderbuffer must exist exactly when the chosen format row has stencil; a row
    // with depth alone must not get one.
    EXPECT_EQ(packedRow, depthGLES->stencilRenderbuffer != 0);
    // Eight samples are clamped to what the driver allows.
    RenderSurfaceHandle many = m_Device->CreateRenderColorSurface(0, 16, 16, 64, 1, 2, 0, 0);
    // The call asks for 64 samples, and the surface must report the count it really got.
    EXPECT_EQ(GetGraphicsCaps().gles.maxSamples, many->samples);
    // A shadow map with four samples on a device without texture multisampling compares nothing.
    GetGraphicsCaps().gles.hasTextureMultisample = false;
    const TextureID id = m_Device->CreateTextureID();
    // The same 0x08 flag is passed for both shadow surfaces. With one sample it turns comparison
    // on, so the GL_NONE further down comes from the sample count and not from the flag.
    RenderSurfaceHandle shadow = m_Device->CreateRenderDepthSurface(id, 16, 16, 1, 2, 1, 0x08);
    glBindTexture(GL_TEXTURE_2D, GetGLTextureName(id));
    GLint mode = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    EXPECT_EQ(GL_COMPARE_REF_TO_TEXTURE, mode);
    const TextureID multisampledID = m_Device->CreateTextureID();
    RenderSurfaceHandle multisampledShadow = m_Device->CreateRenderDepthSurface(multisampledID, 16, 16, 4, 2, 1, 0x08);
    glBindTexture(GL_TEXTURE_2D, GetGLTextureName(multisampledID));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    EXPECT_EQ(GL_NONE, mode);
    glBindTexture(GL_TEXTURE_2D, 0);
    m_Device->ResetBoundState();
    // The loop goes over pointers because destroying needs the handle variables themselves, not
    // copies.
    for (RenderSurfaceHandle* handle : {&msaa, &depth, &many, &shadow, &multisampledShadow})
        m_Device->DestroyRenderSurface(*handle);
}
