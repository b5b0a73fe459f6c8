// The framebuffer and renderbuffer calls of the GL layer.
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

namespace
{
// Manages framebuffers and renderbuffers: creation, deletion, completeness checks, blits,
// attachments and pixel reads. Framebuffer bindings go through BindFramebuffer, where target 0 is
// the draw side and target 1 the read side, so the cached names can be read back and restored
// after temporary binds. The completeness check and the blit both borrow bindings this way. The
// attachment, read and copy calls instead act on whatever the caller has bound, and renderbuffer
// bindings are not cached at all.
constexpr GLenum kScaledResolveFastest = 0x90BA;
constexpr GLenum kDrawBufferDesktop = 0;

// A status outside the list, including the 0 that GL returns when the check itself fails, still
// yields printable text.
const char* StatusName(GLenum status)
{
    switch (status)
    {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS: return "INCOMPLETE_DIMENSIONS";
        case 0x8CDA: return "INCOMPLETE_FORMATS";
        case 0x8CDB: return "INCOMPLETE_DRAW_BUFFER";
        case 0x8CDC: return "INCOMPLETE_READ_BUFFER";
        case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
        default: return "unknown error";
    }
}

const char* AttachmentTypeName(GLint type)
{
    if (type == GL_RENDERBUFFER)
        return "GL_RENDERBUFFER";
    if (type == GL_TEXTURE)
        return "GL_TEXTURE";
    return "GL_NONE";
}
} // namespace

GLuint GLLayerGLES::GenFramebuffer()
{
    GLuint name = 0;
    m_Api.glGenFramebuffers(1, &name);
    return name;
}

void GLLayerGLES::DeleteFramebuffer(GLuint& name, GLuint fallback)
{
    if (name == 0 || name == static_cast<GLuint>(-1))
        return;
    // A framebuffer cannot stand in for itself, so framebuffer 0 takes its place.
    if (fallback == name)
        fallback = 0;
    // Rebinding before the delete keeps the cache true. GL would otherwise fall back to
    // framebuffer 0 by itself while the cache still held the dead name.
    if (m_Framebuffers[0] == static_cast<int64_t>(name))
        BindFramebuffer(0, fallback);
    if (m_Framebuffers[1] == static_cast<int64_t>(name))
        BindFramebuffer(1, fallback);
    m_Api.glDeleteFramebuffers(1, &name);
    name = static_cast<GLuint>(-1);
}

// Queries the attachments of the framebuffer bound at that moment, so CheckFramebufferStatus calls
// it before putting the previous binding back.
void GLLayerGLES::ReportFramebufferStatus(GLenum status)
{
    EngineString report = FormatString("OPENGL ERROR, framebuffer fail: %s\nDetailed description:\n", StatusName(status));
    auto describe = [&](GLenum attachment, const char* format, int index) {
        GLint name = 0;
        m_Api.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        // Empty attachment points are left out of the report.
        if (name == 0)
            return;
        GLint type = GL_NONE;
        m_Api.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        // The index also selects the argument list: colour formats take a number, type and name,
        // while depth and stencil pass -1 and take only type and name.
        if (index >= 0)
            report += FormatString(format, index, AttachmentTypeName(type), name);
        else
            report += FormatString(format, AttachmentTypeName(type), name);
    };
    const int colorAttachments = GetGraphicsCaps().gles.maxColorAttachments;
    for (int i = 0; i < colorAttachments; ++i)
        describe(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), "GL_COLOR_ATTACHMENT%d Type:%s Value:%d\n", i);
    describe(GL_DEPTH_ATTACHMENT, "GL_DEPTH_ATTACHMENT Type:%s Value:%d\n", -1);
    describe(GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT Type:%s Value:%d\n", -1);
    LogError(report);
}

bool GLLayerGLES::CheckFramebufferStatus(GLuint framebuffer, bool report)
{
    const GLuint previous = GetFramebufferBinding(0);
    BindFramebuffer(0, framebuffer);
    const GLenum status = m_Api.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE && report)
        ReportFramebufferStatus(status);
    BindFramebuffer(0, previous);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

void GLLayerGLES::DrawBuffers(int count, const GLenum* buffers)
{
    const int level = GetGraphicsCaps().gles.apiLevel;
    // Levels 1 to 4, the OpenGL ES ones, use glDrawBuffers even for one buffer. At level 7, a
    // count of 1 goes to glDrawBuffer if that entry was loaded. That path reads the first element
    // whatever the count, so the array must not be empty.
    if (count > 1 || (level >= 1 && level <= 4) || m_Api.glDrawBuffer == nullptr)
        m_Api.glDrawBuffers(count, buffers);
    else
        m_Api.glDrawBuffer(buffers[kDrawBufferDesktop]);
}

// Copies a rectangle between framebuffers, resolving samples and scaling as needed, and leaves
// both bindings as it found them. The intermediate is used only when a multisampled source must be
// scaled and the driver cannot do both in one blit.
void GLLayerGLES::BlitFramebuffer(GLuint source, int readBuffer, GLuint destination, GLuint intermediate,
    int sourceX, int sourceY, int sourceWidth, int sourceHeight, int destinationX, int destinationY,
    int destinationWidth, int destinationHeight, int maskIndex)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    const GLuint previousDraw = GetFramebufferBinding(0);
    const GLuint previousRead = GetFramebufferBinding(1);
    // GL_SAMPLES describes the draw framebuffer, so the source is bound there briefly just to
    // learn whether it is multisampled.
    BindFramebuffer(0, source);
    const bool multisampled = GetInteger(GL_SAMPLES) > 1;
    if (gles.hasAMD45Path)
    {
        BindFramebuffer(0, previousDraw);
        BindFramebuffer(1, previousRead);
    }
    // glBlitFramebuffer takes corners and not sizes: x 10 with width 20 becomes 10 and 30.
    const int s0x = sourceX, s0y = sourceY, s1x = sourceX + sourceWidth, s1y = sourceY + sourceHeight;
    const int d0x = destinationX, d0y = destinationY;
    const int d1x = destinationX + destinationWidth, d1y = destinationY + destinationHeight;
    const bool sameSize = sourceWidth == destinationWidth && sourceHeight == destinationHeight;
    // Going from 1920x1080 to 960x540 picks GL_LINEAR for a single-sampled source and the scaled
    // resolve filter for a multisampled one. The latter reaches GL only in the direct blit, as the
    // two-step path names its own filters.
    const GLenum filter = sameSize ? GL_NEAREST : (multisampled ? kScaledResolveFastest : GL_LINEAR);
    const GLbitfield mask = GLTranslationTablesGLES::ClearMask(maskIndex);
    // The read buffer is state of each framebuffer, so it is queried before the source is bound
    // for reading and put back only after the previous read framebuffer returns.
    const GLint previousReadBuffer = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(1, source);
    // A readBuffer of 1 keeps the current selection and skips the restore too. For framebuffer 0
    // the table's entry 2 is used, whatever the caller passed.
    if (readBuffer != 1)
        m_Api.glReadBuffer(GLTranslationTablesGLES::ColorBuffer(source == 0 ? 2 : readBuffer));
    if (sameSize || !multisampled || gles.hasScaledMultisampleBlit)
    {
        BindFramebuffer(0, destination);
        m_Api.glBlitFramebuffer(s0x, s0y, s1x, s1y, d0x, d0y, d1x, d1y, mask, filter);
    }
    else
    {
        // Resolve at the source size first, then scale the resolved copy.
        BindFramebuffer(0, intermediate);
        // The resolve lands on the source's own coordinates, so the intermediate must reach at
        // least to s1x and s1y.
        m_Api.glBlitFramebuffer(s0x, s0y, s1x, s1y, s0x, s0y, s1x, s1y, mask, GL_NEAREST);
        BindFramebuffer(1, intermediate);
        BindFramebuffer(0, destination);
        m_Api.glBlitFramebuffer(s0x, s0y, s1x, s1y, d0x, d0y, d1x, d1y, mask, GL_LINEAR);
    }
    BindFramebuffer(1, previousRead);
    if (readBuffer != 1)
        m_Api.glReadBuffer(static_cast<GLenum>(previousReadBuffer));
    BindFramebuffer(0, previousDraw);
}

void GLLayerGLES::BlitFramebufferSameRect(GLuint source, int readBuffer, GLuint destination, int width, int height,
    int maskIndex)
{
    if (!GetGraphicsCaps().gles.hasFramebufferBlit)
        return;
    // An intermediate of 0 is fine here: equal sizes always take the direct blit.
    BlitFramebuffer(source, readBuffer, destination, 0, 0, 0, width, height, 0, 0, width, height, maskIndex);
}

GLuint GLLayerGLES::CreateRenderbuffer(int samples, int formatRow, int width, int height)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool direct = caps.gles.hasDirectStateAccess;
    GLuint name = 0;
    m_Api.glGenRenderbuffers(1, &name);
    if (!direct)
        m_Api.glBindRenderbuffer(GL_RENDERBUFFER, name);
    const GLenum internal = GetTranslation().GetFormatRow(formatRow).internalFormat;
    // A request for 4 samples without multisample support falls back to plain single-sampled
    // storage.
    if (samples > 1 && caps.hasMultiSample)
        m_Api.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width, height);
    else
        m_Api.glRenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
    if (!direct)
        m_Api.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void GLLayerGLES::DeleteRenderbuffer(GLuint& name)
{
    if (name == 0 || name == static_cast<GLuint>(-1))
        return;
    // With no cached renderbuffer binding to compare against, the target is cleared
    // unconditionally.
    m_Api.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    m_Api.glDeleteRenderbuffers(1, &name);
    name = static_cast<GLuint>(-1);
}

void GLLayerGLES::ReadFramebufferBits(FramebufferBitsGLES& bits)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Zeroing first makes the fields behind the caps tests below read 0 when their queries are
    // skipped.
    bits = FramebufferBitsGLES{};
    bits.red = GetInteger(GL_RED_BITS);
    bits.green = GetInteger(GL_GREEN_BITS);
    bits.blue = GetInteger(GL_BLUE_BITS);
    bits.alpha = GetInteger(GL_ALPHA_BITS);
    bits.depth = GetInteger(GL_DEPTH_BITS);
    if (caps.hasStencil)
        bits.stencil = GetInteger(GL_STENCIL_BITS);
    if (caps.hasMultiSample)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (caps.gles.hasCoverageSample)
    {
        bits.coverageBuffers = GetInteger(GL_COVERAGE_BUFFERS_NV);
        bits.coverageSamples = GetInteger(GL_COVERAGE_SAMPLES_NV);
    }
}

void GLLayerGLES::AttachTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture, GLint level)
{
    m_Api.glFramebufferTexture2D(target, attachment, textureTarget, texture, level);
}

void GLLayerGLES::AttachTexture2DMultisample(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture,
    GLint level, GLsizei samples)
{
    // The entry is called without a test, so the caller must already know that the driver has it.
    m_Api.glFramebufferTexture2DMultisample(target, attachment, textureTarget, texture, level, samples);
}

void GLLayerGLES::AttachRenderbuffer(GLenum target, GLenum attachment, GLuint renderbuffer)
{
    m_Api.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, renderbuffer);
}

void GLLayerGLES::InvalidateFramebuffer(GLsizei count, const GLenum* attachments)
{
    // Invalidation only tells the driver that the contents may be dropped, so skipping it changes
    // no result that callers may rely on.
    if (m_Api.glInvalidateFramebuffer != nullptr)
        m_Api.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void GLLayerGLES::SelectDrawBuffer(GLenum buffer)
{
    if (m_Api.glDrawBuffers != nullptr)
        m_Api.glDrawBuffers(1, &buffer);
}

void GLLayerGLES::ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, void* pixels)
{
    // Each pixel takes 4 bytes, so with the default pack alignment a 3x2 read needs 24 bytes at
    // `pixels`.
    m_Api.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void GLLayerGLES::CopyToBoundTexture2D(GLint x, GLint y, GLsizei width, GLsizei height)
{
    // Writes from texel 0, 0 into existing storage, so level 0 must already be at least width by
    // height.
    m_Api.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

void GLLayerGLES::ResolveMultisampleAPPLE()
{
    // Callers test HasResolveMultisampleAPPLE first and bind the multisampled source for reading
    // and the target for drawing.
    m_Api.glResolveMultisampleFramebufferAPPLE();
}
