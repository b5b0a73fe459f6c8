/*
 * Exercises the framebuffer cache and the layer's framebuffer calls on real GL objects: lookup,
 * completeness checks, purging, blits and the keys that tell setups apart. Texture makes a GL
 * texture, registers it under an engine ID and returns a surface that refers to it; the cache
 * turns such surfaces into framebuffers. Pixel reads and raw GL queries then show what the driver
 * holds, apart from what the layer remembers. In BindFramebuffer, slot 0 is the draw binding and
 * slot 1 the read binding.
 */
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/gles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"
#include "Tests/Runtime/GfxDevice/GLMesaChecks.h"
#include "Tests/Runtime/GfxDevice/GLMesaFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Framebuffers made by the cache on real Mesa objects. Textures are
// registered in the texture map under engine IDs as the back end does.
class FramebufferMesaTests : public GLMesaFixture
{
protected:
    void SetUp() override
    {
        StartLayer(kGLES30, 3);
        m_Layer.ResetState(nullptr);
        CreateTextureMap();
    }
    void TearDown() override
    {
        // The IDs are taken out of the map so that a later test cannot find GL names that belong
        // to this one.
        for (TextureID id : m_Registered)
            GetGfxDevice().UnregisterNativeTexture(id);
        GLMesaFixture::TearDown();
    }

    // Makes a square 2D texture with one mip level. The internal format and the format row must
    // describe the same format, and nothing here checks that: the tests pair GL_RGBA8 with row 3
    // and GL_DEPTH_COMPONENT16 with row 29.
    RenderSurfaceGLES Texture(TextureID id, GLenum internalFormat, int row, int size)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat, size, size);
        glBindTexture(GL_TEXTURE_2D, 0);
        GetGfxDevice().RegisterNativeTexture(id, reinterpret_cast<void*>(static_cast<uintptr_t>(name)), 2);
        m_Registered.push_back(id);
        RenderSurfaceGLES surface = {};
        surface.textureID = id;
        surface.width = surface.height = size;
        surface.volumeDepth = 1;
        surface.samples = 1;
        surface.dim = 2;
        surface.formatRow = row;
        // The binds above went straight to GL, so the layer is brought back to a known state
        // before it is used again.
        m_Layer.ResetState(nullptr);
        return surface;
    }

    std::vector<TextureID> m_Registered;
};

// Reads the framebuffer bound for reading, so callers bind slot 1 first. With 4 bytes a pixel the
// rows meet GL's default pack alignment of 4 without padding, which makes size * size * 4 exact.
std::vector<unsigned char> ReadPixels(int size)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(size * size * 4));
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Counts pixels, not channels: a pixel with one wrong channel adds 1, and so does one with four.
// An empty vector gives 0.
int CountPixelsNot(const std::vector<unsigned char>& pixels, const unsigned char expected[4])
{
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        wrong += std::memcmp(&pixels[i], expected, 4) != 0;
    return wrong;
}
} // namespace

TEST_F(FramebufferMesaTests, ATextureAttachedThroughTheCacheClearsAndReadsBack)
{
    RenderSurfaceGLES color = Texture(501, GL_RGBA8, 3, 4);
    FramebufferCacheGLES cache(m_Layer);
    const GLuint framebuffer = cache.GetForColor(&color);
    ASSERT_NE(framebuffer, 0u);
    EXPECT_EQ(cache.GetForColor(&color), framebuffer);
    // The clear goes to the draw binding and the pixel read comes from the read binding, so both
    // slots need this framebuffer.
    m_Layer.BindFramebuffer(0, framebuffer);
    m_Layer.BindFramebuffer(1, framebuffer);
    glViewport(0, 0, 4, 4);
    const float clear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    m_Layer.Clear(GL_COLOR_BUFFER_BIT, clear, 1.0f, 0);
    // Each channel is the clear value times 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153.
    // The products are whole numbers, so an exact compare does not hang on how the driver rounds.
    const unsigned char expected[4] = {51, 102, 153, 255};
    EXPECT_EQ(CountPixelsNot(ReadPixels(4), expected), 0);
}

TEST_F(FramebufferMesaTests, ABrokenNewFramebufferIsReportedOnceAndStaysCached)
{
    // A depth format cannot serve as a colour attachment, so GL finds the resulting framebuffer
    // incomplete.
    RenderSurfaceGLES depthAsColor = Texture(502, GL_DEPTH_COMPONENT16, 29, 4);
    FramebufferCacheGLES cache(m_Layer);
    LogCapture log;
    const GLuint framebuffer = cache.GetForColor(&depthAsColor);
    // The incomplete framebuffer still has its cache entry, so this lookup returns the same name
    // without building or logging again.
    EXPECT_EQ(cache.GetForColor(&depthAsColor), framebuffer);
    EXPECT_EQ(log.CountContaining("OPENGL ERROR, framebuffer fail: INCOMPLETE_ATTACHMENT"), 1u);
    EXPECT_TRUE(log.Contains("GL_COLOR_ATTACHMENT0 Type:GL_TEXTURE Value:"));
    EXPECT_EQ(cache.GetCount(), 1u);
}

TEST_F(FramebufferMesaTests, ASilentCheckRestoresTheBinding)
{
    RenderSurfaceGLES depthAsColor = Texture(503, GL_DEPTH_COMPONENT16, 29, 4);
    RenderSurfaceGLES color = Texture(504, GL_RGBA8, 3, 4);
    FramebufferCacheGLES cache(m_Layer);
    LogCapture log;
    const GLuint good = cache.GetForColor(&color);
    // Built by hand, because the cache would check and report a new framebuffer itself.
    GLuint broken = m_Layer.GenFramebuffer();
    m_Layer.BindFramebuffer(0, broken);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
        GetGLTextureName(depthAsColor.textureID), 0);
    m_Layer.BindFramebuffer(0, good);
    // Drops whatever the setup logged, so the count below covers the silent check alone.
    log.Clear();
    // GL reports the status of a bound framebuffer, so the check has to bind the broken one and
    // then put the good one back. The raw query confirms this in the driver.
    EXPECT_FALSE(m_Layer.CheckFramebufferStatus(broken, false));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(GLMesaChecks::Raw(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(good));
    EXPECT_TRUE(m_Layer.CheckFramebufferStatus(good, true));
    m_Layer.DeleteFramebuffer(broken, 0);
}

TEST_F(FramebufferMesaTests, DeletingTheBoundFramebufferWithItselfAsFallbackBindsZero)
{
    GLuint framebuffer = m_Layer.GenFramebuffer();
    m_Layer.BindFramebuffer(0, framebuffer);
    // The second argument names the framebuffer to bind in place of a bound one that is deleted.
    // Here it is the deleted one itself, so the layer uses 0, and both the driver and the layer's
    // own record must say so.
    m_Layer.DeleteFramebuffer(framebuffer, framebuffer);
    // The name is passed by reference and set to all ones, which cannot be mistaken for 0, the
    // default framebuffer.
    EXPECT_EQ(framebuffer, static_cast<GLuint>(-1));
    EXPECT_EQ(GLMesaChecks::Raw(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(m_Layer.GetFramebufferBinding(0), 0u);
}

TEST_F(FramebufferMesaTests, PurgingATextureDeletesEveryFramebufferUsingItAndRestoresTheBinding)
{
    RenderSurfaceGLES color = Texture(505, GL_RGBA8, 3, 4);
    RenderSurfaceGLES other = Texture(506, GL_RGBA8, 3, 4);
    RenderSurfaceGLES depth = Texture(507, GL_DEPTH_COMPONENT16, 29, 4);
    FramebufferCacheGLES cache(m_Layer);
    LogCapture log;
    FramebufferSetupGLES withDepth;
    withDepth.Init(&other, &depth);
    // The depth texture is a depth attachment here and a colour attachment in the next
    // framebuffer, so the purge has to search both kinds.
    const GLuint depthUser = cache.FindOrCreate(withDepth);
    // The same texture as colour of another framebuffer.
    const GLuint colorUser = cache.GetForColor(&depth);
    const GLuint survivor = cache.GetForColor(&color);
    ASSERT_EQ(cache.GetCount(), 3u);
    // Bound before the purge so that the last check can tell whether deleting the others disturbed
    // the binding.
    m_Layer.BindFramebuffer(0, survivor);
    cache.PurgeWithTexture(depth.textureID);
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_EQ(glIsFramebuffer(depthUser), GL_FALSE);
    EXPECT_EQ(glIsFramebuffer(colorUser), GL_FALSE);
    EXPECT_EQ(cache.GetForColor(&color), survivor);
    EXPECT_EQ(GLMesaChecks::Raw(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(survivor));
}

TEST_F(FramebufferMesaTests, AScaledMultisampleBlitResolvesThroughTheIntermediateFirst)
{
    // The intermediate step is needed only where the driver cannot resolve and scale in one blit,
    // so the test insists on that case.
    ASSERT_FALSE(GetGraphicsCaps().gles.hasScaledMultisampleBlit);
    // The arguments are samples, format row, width and height: 4 samples a pixel on an 8 x 8
    // target.
    GLuint samples = m_Layer.CreateRenderbuffer(4, 3, 8, 8);
    GLuint source = m_Layer.GenFramebuffer();
    m_Layer.BindFramebuffer(0, source);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, samples);
    ASSERT_TRUE(m_Layer.CheckFramebufferStatus(source, true));
    glViewport(0, 0, 8, 8);
    const float clear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    m_Layer.Clear(GL_COLOR_BUFFER_BIT, clear, 1.0f, 0);
    // ES 3 resolves a multisampled source only between rectangles of the same size. The middle
    // surface therefore matches the source at 8 x 8, and a second blit scales it down to 4 x 4.
    RenderSurfaceGLES middle = Texture(508, GL_RGBA8, 3, 8);
    RenderSurfaceGLES small = Texture(509, GL_RGBA8, 3, 4);
    FramebufferCacheGLES cache(m_Layer);
    const GLuint intermediate = cache.GetForColor(&middle);
    const GLuint destination = cache.GetForColor(&small);
    m_Layer.BindFramebuffer(0, 0);
    m_Layer.BlitFramebuffer(source, 3, destination, intermediate, 0, 0, 8, 8, 0, 0, 4, 4, 0);
    // GL refuses an illegal blit by setting its error flag and nothing else, so the flag has to be
    // read.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(GLMesaChecks::Raw(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    // The source has one uniform colour, which neither averaging samples nor scaling can change,
    // so both targets must match exactly.
    const unsigned char expected[4] = {51, 102, 153, 255};
    m_Layer.BindFramebuffer(1, intermediate);
    EXPECT_EQ(CountPixelsNot(ReadPixels(8), expected), 0) << "the resolve step";
    m_Layer.BindFramebuffer(1, destination);
    EXPECT_EQ(CountPixelsNot(ReadPixels(4), expected), 0) << "the scaling step";
    m_Layer.DeleteFramebuffer(source, 0);
    m_Layer.DeleteRenderbuffer(samples);
}

TEST(FramebufferKeyTests, FacesAndMipLevelsMakeDistinctKeysAndAnEmptyColourKeysLikeDepthOnly)
{
    // Keys are built from the fields of the surfaces alone, so IDs 9 and 10 need no texture behind
    // them and the test needs no context.
    RenderSurfaceGLES cube = {};
    cube.textureID = 9;
    cube.dim = 4;
    RenderSurfaceGLES depth = {};
    depth.textureID = 10;
    RenderSurfaceGLES empty = {};
    empty.flags = kSurfaceEmpty;
    // Keys are compared here by their less-than order alone: two are the same when neither comes
    // before the other.
    auto same = [](const FramebufferKeyGLES& a, const FramebufferKeyGLES& b) { return !(a < b) && !(b < a); };

    FramebufferSetupGLES face0, face1, mip1;
    face0.Init(&cube, nullptr);
    face0.cubeFace = 0;
    // Each variant differs from face0 in one field, so a different key can come only from that
    // field.
    face1 = face0;
    face1.cubeFace = 1;
    mip1 = face0;
    mip1.mipLevel = 1;
    const FramebufferKeyGLES k0 = FramebufferKeyGLES::FromSetup(face0);
    EXPECT_FALSE(same(k0, FramebufferKeyGLES::FromSetup(face1)));
    EXPECT_FALSE(same(k0, FramebufferKeyGLES::FromSetup(mip1)));
    EXPECT_TRUE(same(k0, FramebufferKeyGLES::FromSetup(face0)));

    FramebufferSetupGLES emptyWithDepth, depthOnly;
    emptyWithDepth.Init(&empty, &depth);
    depthOnly.Init(nullptr, &depth);
    // A colour surface flagged as empty counts as no colour at all, so both setups lead to one key
    // and can share a framebuffer.
    EXPECT_TRUE(same(FramebufferKeyGLES::FromSetup(emptyWithDepth), FramebufferKeyGLES::FromSetup(depthOnly)));
    EXPECT_EQ(FramebufferKeyGLES::FromSetup(emptyWithDepth).colorCount, 0u);
}

TEST_F(FramebufferMesaTests, TheDefaultFramebufferHoldsThePbufferConfig)
{
    // The bits are read from the bound framebuffer, so the default one has to be bound first.
    m_Layer.BindFramebuffer(0, 0);
    FramebufferBitsGLES bits;
    m_Layer.ReadFramebufferBits(bits);
    EXPECT_EQ(bits.red, 8);
    EXPECT_EQ(bits.green, 8);
    EXPECT_EQ(bits.blue, 8);
    EXPECT_EQ(bits.alpha, 8);
    EXPECT_EQ(bits.depth, 24);
    EXPECT_EQ(bits.stencil, 8);
    EXPECT_EQ(bits.coverageBuffers, 0);
}

TEST_F(FramebufferMesaTests, PurgingARenderbufferLeavesOtherFramebuffersAndRegisteredOnesReplaceNames)
{
    RenderSurfaceGLES color = {};
    color.width = color.height = 4;
    color.samples = 1;
    color.dim = 2;
    color.renderbuffer = m_Layer.CreateRenderbuffer(1, 3, 4, 4);
    RenderSurfaceGLES depth = {};
    depth.width = depth.height = 4;
    depth.samples = 1;
    depth.dim = 2;
    depth.formatRow = 30;
    depth.renderbuffer = m_Layer.CreateRenderbuffer(1, 30, 4, 4);
    RenderSurfaceGLES texture = Texture(510, GL_RGBA8, 3, 4);
    FramebufferCacheGLES cache(m_Layer);
    LogCapture log;
    FramebufferSetupGLES both;
    both.Init(&color, &depth);
    const GLuint withDepth = cache.FindOrCreate(both);
    const GLuint other = cache.GetForColor(&texture);
    EXPECT_EQ(log.Count(), 0u) << "both framebuffers are complete";
    // The framebuffer that combines this depth buffer with the colour one goes; the one made from
    // the texture has no part in it and keeps its entry.
    cache.PurgeWithRenderbuffer(depth.renderbuffer);
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_EQ(glIsFramebuffer(withDepth), GL_FALSE);
    EXPECT_EQ(cache.GetForColor(&texture), other);

    FramebufferSetupGLES display;
    display.Init(&color, nullptr);
    cache.Register(display, 0);
    // Here 0 is a proper answer and not a failure: it is the name just registered for this colour
    // surface, so the cache makes no framebuffer of its own.
    EXPECT_EQ(cache.GetForColor(&color), 0u);
    // DeleteRenderbuffer overwrites the name it is given, so it gets a copy and the surface keeps
    // its value.
    GLuint name = color.renderbuffer;
    m_Layer.DeleteRenderbuffer(name);
    EXPECT_EQ(name, static_cast<GLuint>(-1));
    name = depth.renderbuffer;
    m_Layer.DeleteRenderbuffer(name);
}
