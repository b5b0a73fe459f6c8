/*
 * Keeps engine-side records of the shell's GL and Metal display buffers, makes them the render
 * target or back buffer, and draws the final picture into the display. The create entries go
 * through Prepare, which allocates a zeroed record or empties an existing one, and then fill in
 * the GL or Metal part. KemraSetRenderTargetGLES writes the framebuffer into the records, and the
 * back-buffer and present entries later read it from there, so it has to run after a record is
 * created or re-initialised. The live count, the active target and the blit program are unlocked
 * file-level state.
 */
#include "Runtime/iOS/RenderSurfaceEntries.h"

#include <cstring>

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include "Classes/Kemra/KemraApplication.h"
#include "Platform/EAGL/EAGLContext.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/iOS/GLESContext.h"
#include "Runtime/iOS/MetalDeviceEntries.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"

namespace
{
// Raised in Allocate and lowered in KemraDestroyRenderSurface; re-initialising an existing record
// leaves it alone.
int s_LiveSurfaces = 0;

bool EAGLContextIsCurrent()
{
    // Any context of the process counts: the engine's own tests draw on a
    // headless surface that is no shell context.
    return eglGetCurrentContext() != EGL_NO_CONTEXT;
}
RenderSurfaceBase* s_ActiveColor = nullptr;
RenderSurfaceBase* s_ActiveDepth = nullptr;
GLuint s_ActiveFramebuffer = 0;

// The final blit's program: one textured quad over the whole target, written
// for GLSL ES 1.00 so that it compiles on ES 2 and 3 contexts alike. Made in
// the shell's sharegroup on first use.
struct BlitProgram
{
    GLuint program = 0;
    GLuint vertexBuffer = 0;
    GLint positionLocation = -1;
    GLint textureLocation = -1;
};
BlitProgram s_Blit;

// The texture coordinate is derived from the corner position: x = -1 gives -1 * 0.5 + 0.5 = 0 and
// x = 1 gives 1, so the corner (-1, 1) samples (0, 1). The quad therefore needs only one
// attribute. The names a_position and u_texture are looked up by string in EnsureBlitProgram and
// must match there.
const char* const kBlitVertexText = "#version 100\n"
                                    "attribute vec2 a_position;\n"
                                    "varying vec2 v_uv;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    v_uv = a_position * 0.5 + 0.5;\n"
                                    "    gl_Position = vec4(a_position, 0.0, 1.0);\n"
                                    "}\n";
const char* const kBlitFragmentText = "#version 100\n"
                                      "precision mediump float;\n"
                                      "uniform sampler2D u_texture;\n"
                                      "varying vec2 v_uv;\n"
                                      "void main()\n"
                                      "{\n"
                                      "    gl_FragColor = texture2D(u_texture, v_uv);\n"
                                      "}\n";

// An unchecked downcast: the pointer has to be a record made by Allocate, not one of the device's
// own surfaces.
DisplayRenderSurface* AsDisplay(RenderSurfaceBase* surface)
{
    return static_cast<DisplayRenderSurface*>(surface);
}

// The record is raw aligned memory set to zero and no constructor runs, so zero has to be a valid
// "nothing" value for each field. A member added with another default must be set in Prepare.
// KemraDestroyRenderSurface gives the memory back under the same label.
DisplayRenderSurface* Allocate(bool color)
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(DisplayRenderSurface), 16);
    std::memset(memory, 0, sizeof(DisplayRenderSurface));
    DisplayRenderSurface* surface = static_cast<DisplayRenderSurface*>(memory);
    surface->colorSurface = color ? 1 : 0;
    ++s_LiveSurfaces;
    return surface;
}

// Takes the pointer by reference so that the record's field is cleared along with the reference it
// held; a second call then does nothing.
void ReleaseMetalTexture(MTLTexture*& texture)
{
    if (texture != nullptr)
        texture->Release();
    texture = nullptr;
}

// Lets go of what the record described; the record itself stays.
void Forget(DisplayRenderSurface* surface)
{
    // These steps read the record's texture ID and Metal textures, so they come before the wipe
    // below.
    ForgetMetalViewOfSurface(surface);
    if (surface->textureID != 0)
    {
        // The native texture is unregistered while its ID is still allocated; only then is the ID
        // given back.
        GetGfxDevice().UnregisterNativeTexture(surface->textureID);
        GetGfxDevice().FreeTextureID(surface->textureID);
    }
    ReleaseMetalTexture(surface->metalTexture);
    ReleaseMetalTexture(surface->metalResolveTexture);
    ReleaseMetalTexture(surface->metalStencilTexture);
    // A record that is emptied or destroyed must not stay reachable as the active target, since
    // the getters hand these pointers out.
    if (s_ActiveColor == surface)
        s_ActiveColor = nullptr;
    if (s_ActiveDepth == surface)
        s_ActiveDepth = nullptr;
    // Only the colour/depth kind survives the wipe. The framebuffer goes to 0 too, so a
    // re-initialised record has none until KemraSetRenderTargetGLES sets it again.
    const uint8_t color = surface->colorSurface;
    std::memset(static_cast<void*>(surface), 0, sizeof(DisplayRenderSurface));
    surface->colorSurface = color;
}

// Limits the count to the range from 1 to the context's maximum: with a maximum of 4, asking for 8
// gives 4 and asking for 0 gives 1. Without a current context the maximum stays 1, so the answer
// is 1.
int ClampSamples(uint32_t samples)
{
    GLint most = 1;
    if (EAGLContextIsCurrent())
        glGetIntegerv(GL_MAX_SAMPLES, &most);
    // GL_MAX_SAMPLES is not a core ES 2 query and may raise an error there, leaving the maximum at
    // 1. The loop empties the error queue so that this error isn't blamed on a later call; errors
    // raised earlier are dropped with it.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    if (most < 1)
        most = 1;
    const int asked = samples < 1 ? 1 : int(samples);
    return asked < most ? asked : most;
}

// The common start of the create entries. An existing record keeps its address, so pointers to it
// stay valid, but loses its textures, flags and framebuffer. Without a descriptor the size is 0 x
// 0 with depth 1 and one sample; a sample count of 0 also becomes 1.
DisplayRenderSurface* Prepare(RenderSurfaceBase* existing, int color, const SurfaceSizeDesc* desc)
{
    DisplayRenderSurface* surface = existing != nullptr ? AsDisplay(existing) : Allocate(color != 0);
    if (existing != nullptr)
        Forget(surface);
    surface->colorSurface = color != 0 ? 1 : 0;
    surface->width = desc != nullptr ? int32_t(desc->width) : 0;
    surface->height = desc != nullptr ? int32_t(desc->height) : 0;
    surface->volumeDepth = desc != nullptr ? int32_t(desc->depth) : 1;
    surface->samples = desc != nullptr && desc->samples > 1 ? int32_t(desc->samples) : 1;
    surface->descriptorFlag = desc != nullptr && desc->flag != 0 ? 1 : 0;
    surface->dim = 2;
    return surface;
}

// Null when there is no device or when the device is of another kind, so callers use the result as
// the test for the OpenGL ES path.
GfxDeviceGLES* CurrentGLESDevice()
{
    return IsGfxDevicePresent() ? dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice()) : nullptr;
}

// Returns 0 on failure, after logging the compiler's message cut to fit 512 bytes; the failed
// shader is deleted here, so the caller owns only a non-zero result.
GLuint CompileStage(GLenum kind, const char* text)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE)
    {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        LogError(FormatString("The display's blit shader failed to compile: %s", log));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Builds the program once and answers true at once afterwards. s_Blit is filled only after a
// successful link, so a failure leaves it empty and the next blit tries, and logs, again.
bool EnsureBlitProgram()
{
    if (s_Blit.program != 0)
        return true;
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, kBlitVertexText);
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, kBlitFragmentText);
    if (vertex == 0 || fragment == 0)
    {
        // One of the two may have compiled and must be freed; GL ignores a delete of shader 0, so
        // neither needs a test.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion and live on until the program goes, so nothing
    // has to remember them.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        LogError("The display's blit program failed to link");
        glDeleteProgram(program);
        return false;
    }
    s_Blit.program = program;
    s_Blit.positionLocation = glGetAttribLocation(program, "a_position");
    s_Blit.textureLocation = glGetUniformLocation(program, "u_texture");
    // Four corners in triangle-strip order: bottom left, bottom right, top left, top right. The
    // count of 4 in the draw call and the two floats per vertex depend on this layout.
    const GLfloat quad[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    GLint previousBuffer = 0;
    // The array buffer binding is put back here because this runs before SavedBlitState takes its
    // copy; otherwise the blit's own buffer would be saved as the previous one.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGenBuffers(1, &s_Blit.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, s_Blit.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previousBuffer));
    return true;
}

// The GL state the blit changes, put back afterwards: the engine's device
// keeps its own picture of it.
struct SavedBlitState
{
    GLint program, arrayBuffer, activeTexture, texture, viewport[4];
    GLboolean scissor, blend, depth, cull, stencil;
    GLint attribEnabled, attribSize, attribType, attribNormalized, attribStride, attribBuffer;
    void* attribPointer;

    // The active unit is read before switching to unit 0, and the 2D binding after it, so the
    // saved texture is unit 0's. Unit 0 stays active on return, and the blit relies on that when
    // it binds its texture and sets the sampler to 0. The location must be the one later given to
    // Restore.
    void Save(GLint location)
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_VIEWPORT, viewport);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        blend = glIsEnabled(GL_BLEND);
        depth = glIsEnabled(GL_DEPTH_TEST);
        cull = glIsEnabled(GL_CULL_FACE);
        stencil = glIsEnabled(GL_STENCIL_TEST);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribEnabled);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &attribSize);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &attribType);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &attribNormalized);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &attribStride);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attribBuffer);
        glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &attribPointer);
    }

    static void Enable(GLenum capability, GLboolean on)
    {
        if (on)
            glEnable(capability);
        else
            glDisable(capability);
    }

    // Puts things back in an order GL requires. glVertexAttribPointer records whichever array
    // buffer is bound, so the attribute's buffer is bound first and the general binding restored
    // after it. The texture is bound while unit 0 is still active, and only then is the former
    // unit selected. The framebuffer is not part of the saved state: the blit's destination
    // remains the target.
    void Restore(GLint location)
    {
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(attribBuffer));
        glVertexAttribPointer(location, attribSize, GLenum(attribType), GLboolean(attribNormalized), attribStride,
            attribPointer);
        // The blit enabled the array, so only an attribute that was disabled before needs a
        // change.
        if (!attribEnabled)
            glDisableVertexAttribArray(location);
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
        glUseProgram(GLuint(program));
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glActiveTexture(GLenum(activeTexture));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        Enable(GL_SCISSOR_TEST, scissor);
        Enable(GL_BLEND, blend);
        Enable(GL_DEPTH_TEST, depth);
        Enable(GL_CULL_FACE, cull);
        Enable(GL_STENCIL_TEST, stencil);
    }
};
} // namespace

// Searches the space-separated extension string for the name and accepts a hit only when a space
// or an end of the string bounds it on both sides. A search for GL_OES_depth_texture thus passes
// over GL_OES_depth_texture_cube_map and goes on one character later. Answers 0 for a null name or
// without a current context.
extern "C" int KemraHasGLESExtension(const char* name)
{
    if (name == nullptr || !EAGLContextIsCurrent())
        return 0;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions == nullptr)
        return 0;
    // Whole names only: one extension's name can begin another's.
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name))
    {
        // The test for the string's start comes first, so the character before it is never read.
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return 1;
    }
    return 0;
}

// While the device's context is current, or none is known to the shell, the binding goes through
// the device's cache, because a direct GL call would leave that cache describing the old binding.
// Layer slot 0 is the draw binding and 1 the read binding, so kind 2 sets both.
extern "C" void KemraBindGLFramebuffer(int kind, uint32_t framebuffer)
{
    // The device's cache describes the context the device renders in (the
    // main display's, or its headless surface's); another shell context
    // keeps its bindings to itself.
    EAGLContext* current = EAGLContext::GetCurrentContext();
    const bool deviceContext = current == nullptr || current == GLESGetDeviceContext();
    GfxDeviceGLES* device = deviceContext ? CurrentGLESDevice() : nullptr;
    if (device != nullptr)
    {
        // The cache knows the draw and read bindings: both for the combined target.
        if (kind == 0 || kind >= 2)
            device->GetLayer().BindFramebuffer(0, framebuffer);
        if (kind >= 1)
            device->GetLayer().BindFramebuffer(1, framebuffer);
        return;
    }
    const GLenum target = kind == 0 ? GL_DRAW_FRAMEBUFFER : (kind == 1 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER);
    glBindFramebuffer(target, framebuffer);
}

// The sample count is clamped before either path uses it. With an OpenGL ES device, the device
// sets up the record itself; otherwise the renderbuffer name is stored directly and the texture is
// registered under a fresh ID. Forget later unregisters and frees whatever ID the record holds.
extern "C" RenderSurfaceBase* KemraCreateRenderSurfaceGLES(RenderSurfaceBase* existing, int color, uint32_t texture,
    uint32_t renderbuffer, uint32_t format, const SurfaceSizeDesc* desc)
{
    DisplayRenderSurface* surface = Prepare(existing, color, desc);
    surface->samples = ClampSamples(uint32_t(surface->samples));
    surface->glTexture = texture;
    surface->glFormat = format;
    if (GfxDeviceGLES* device = CurrentGLESDevice())
    {
        // The device's own record form: its texture map, format row and sample limit.
        const TextureID id = device->BindNativeTextureGLES(surface, texture);
        const uint32_t description[5] = {uint32_t(surface->width), uint32_t(surface->height),
            uint32_t(surface->volumeDepth), uint32_t(surface->samples), 0};
        device->SetupExternalRenderSurfaceGLESWithInternalFormat(
            surface, color != 0, 2, id, renderbuffer, format, surface->flags, description);
        return surface;
    }
    surface->renderbuffer = renderbuffer;
    if (texture != 0)
    {
        GfxDevice& device = GetGfxDevice();
        surface->textureID = device.CreateTextureID();
        device.RegisterNativeTexture(surface->textureID, reinterpret_cast<void*>(uintptr_t(texture)), 2);
    }
    return surface;
}

extern "C" RenderSurfaceBase* KemraCreateOrResetRenderSurface(
    RenderSurfaceBase* existing, int color, const SurfaceSizeDesc* desc)
{
    DisplayRenderSurface* surface = Prepare(existing, color, desc);
    // Added after Prepare, which has cleared the flags of a reused record.
    surface->flags |= kSurfaceEmpty;
    return surface;
}

// Forget has to run first, as it drops the texture references and the active-target pointers that
// would outlive the memory. The shell's GL objects themselves are not deleted.
extern "C" void KemraDestroyRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    Forget(AsDisplay(surface));
    KEMRA_FREE(kMemGfxDevice, surface);
    --s_LiveSurfaces;
}

// Both records remember the framebuffer, which is how MakeDisplayBackBuffer and
// KemraSetPresentBlitTarget find it later. Either record may be null. Only the draw binding
// changes; the read binding stays as it was.
extern "C" void KemraSetRenderTargetGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    if (color != nullptr)
        AsDisplay(color)->framebuffer = framebuffer;
    if (depth != nullptr)
        AsDisplay(depth)->framebuffer = framebuffer;
    s_ActiveColor = color;
    s_ActiveDepth = depth;
    s_ActiveFramebuffer = framebuffer;
    KemraBindGLFramebuffer(0, framebuffer);
}

void MakeDisplayBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color == nullptr || !IsGfxDevicePresent())
        return;
    // Drawn through the display's framebuffer: the records describe the
    // display's own texture or renderbuffer, which only it attaches.
    const uint32_t framebuffer = AsDisplay(color)->framebuffer;
    GfxDeviceGLES* device = CurrentGLESDevice();
    EAGLContext* current = EAGLContext::GetCurrentContext();
    // The framebuffer path needs an OpenGL ES device, a framebuffer already set on the colour
    // record, and a context that is the device's own. If one of these is missing, the plain pair
    // is handed to the device instead.
    if (device != nullptr && framebuffer != 0 && (current == nullptr || current == GLESGetDeviceContext()))
        device->SetBackBufferSurfacesOfFramebuffer(color, depth, framebuffer);
    else
        GetGfxDevice().SetBackBufferColorDepthSurface(color, depth);
}

// On Metal the engine works with views of the records rather than the records themselves, hence
// the translation. A null colour surface changes nothing, not even the screen size.
extern "C" void KemraReplaceMainDisplaySurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color == nullptr)
        return;
    if (IsMetalDeviceCurrent())
        SetBackBufferSurfaces(GetMetalViewOfSurface(color), GetMetalViewOfSurface(depth));
    else
        MakeDisplayBackBuffer(color, depth);
    SetScreenSizeAndUpdateCameras(color->width, color->height);
}

extern "C" void KemraDetachSurfaceFromCameras(RenderSurfaceBase*, RenderSurfaceBase*)
{
    if (KemraSelectedRenderingAPI() != 4 && EAGLContextIsCurrent())
        glFinish();
}

// Metal is used only when a Metal device exists and the selected interface is neither OpenGL ES 2
// nor 3. On the GL path a null colour surface selects framebuffer 0.
extern "C" int KemraSetPresentBlitTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDeviceMetal* metal = GetCurrentMetalDevice();
    if (KemraSelectedRenderingAPI() != 2 && KemraSelectedRenderingAPI() != 3 && metal != nullptr)
    {
        RenderTargetSetup setup = {};
        setup.color[0] = GetMetalViewOfSurface(color);
        setup.colorCount = color != nullptr ? 1 : 0;
        setup.depth = GetMetalViewOfSurface(depth);
        setup.cubemapFace = -1;
        metal->SetRenderTargetsMetal(setup);
        return 0;
    }
    const uint32_t framebuffer = color != nullptr ? AsDisplay(color)->framebuffer : 0;
    KemraSetRenderTargetGLES(color, depth, framebuffer);
    return 0;
}

namespace
{
// Points the screen manager's blit texture at the source's picture, so that the texture's ID leads
// to it. On Metal the surface's second texture is preferred and the first serves when there is
// none. Returns null without a screen manager or a source; a GL source without a texture leaves
// the earlier registration in place.
LowerResBlitTexture* BindBlitSource(RenderSurfaceBase* source, bool metal)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr || source == nullptr)
        return nullptr;
    LowerResBlitTexture* blit = screen->GetLowerResBlitTexture();
    // The screen manager's blit texture stands for the source: Metal stores
    // its pictures top row first, so its vertical texel size is negative.
    blit->SetBlitSourceSize(source->width, source->height, metal);
    if (metal)
    {
        RenderSurfaceBase* engine = GetMetalViewOfSurface(source);
        MTLTexture* texture = AsMetalSurface(engine)->secondTexture != nullptr ? AsMetalSurface(engine)->secondTexture
                                                                               : AsMetalSurface(engine)->texture;
        GetGfxDevice().RegisterNativeTexture(blit->GetTextureID(), texture, 2);
    }
    else if (AsDisplay(source)->glTexture != 0)
        GetGfxDevice().RegisterNativeTexture(
            blit->GetTextureID(), reinterpret_cast<void*>(uintptr_t(AsDisplay(source)->glTexture)), 2);
    return blit;
}
} // namespace

// The destination becomes the render target before the checks, so it is selected even when nothing
// can be drawn. The viewport then takes the destination's size while the quad covers the whole of
// it, so a 960 x 640 source is stretched over a 1920 x 1280 display.
extern "C" void KemraBlitToSystemBuffer(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    KemraSetPresentBlitTarget(color, depth);
    GfxDeviceMetal* metal = GetCurrentMetalDevice();
    if (KemraSelectedRenderingAPI() != 2 && KemraSelectedRenderingAPI() != 3 && metal != nullptr)
    {
        if (source == nullptr || color == nullptr)
            return;
        // The engine's colour surface, through the blit texture, is drawn into the drawable's texture.
        RenderSurfaceBase* engine = GetMetalViewOfSurface(source);
        MTLTexture* fallback = AsMetalSurface(engine)->secondTexture != nullptr ? AsMetalSurface(engine)->secondTexture
                                                                                : AsMetalSurface(engine)->texture;
        LowerResBlitTexture* blitTexture = BindBlitSource(source, true);
        FinalBlitMetal& blit = GetFinalBlitMetal();
        // Without a screen manager there is no blit texture, and the engine surface's own texture
        // ID is used.
        if (blit.Create(*metal, GetMetalViewOfSurface(color)))
            blit.Draw(*metal, blitTexture != nullptr ? blitTexture->GetTextureID() : engine->textureID, fallback);
        return;
    }
    if (source == nullptr || color == nullptr || AsDisplay(source)->glTexture == 0 || !EnsureBlitProgram())
        return;
    BindBlitSource(source, false);
    SavedBlitState saved;
    saved.Save(s_Blit.positionLocation);
    // A leftover scissor, blend, depth, cull or stencil setting could hide or alter parts of the
    // quad, so all five are off for this draw.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glViewport(0, 0, color->width, color->height);
    glUseProgram(s_Blit.program);
    glBindTexture(GL_TEXTURE_2D, AsDisplay(source)->glTexture);
    glUniform1i(s_Blit.textureLocation, 0);
    glBindBuffer(GL_ARRAY_BUFFER, s_Blit.vertexBuffer);
    glEnableVertexAttribArray(s_Blit.positionLocation);
    // The null pointer means offset 0 into the bound array buffer, so the vertex buffer must be
    // bound before this call.
    glVertexAttribPointer(s_Blit.positionLocation, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    saved.Restore(s_Blit.positionLocation);
}

extern "C" void KemraPrepareOrientationChange(int)
{
    if (IsGfxDevicePresent())
        GetGfxDevice().FinishRendering();
}

extern "C" EAGLContext* GLESGetMasterContext(void)
{
    return static_cast<EAGLContext*>(KemraGetInitialGLESContext());
}

extern "C" void* KemraCurrentMetalCommandBuffer(void)
{
    if (IsMetalDeviceCurrent())
        return GetCurrentCommandBuffer();
    return GetGfxDevice().CurrentMetalCommandBuffer();
}

extern "C" RenderSurfaceBase* KemraCreateColorSurfaceMTL(
    RenderSurfaceBase* existing, MTLTexture* texture, MTLTexture* resolveTexture, const SurfaceSizeDesc* desc)
{
    // Held first: re-initialising may let go of the same textures.
    if (texture != nullptr)
        texture->Retain();
    if (resolveTexture != nullptr)
        resolveTexture->Retain();
    DisplayRenderSurface* surface = Prepare(existing, 1, desc);
    surface->metalTexture = texture;
    surface->metalResolveTexture = resolveTexture;
    return surface;
}

// As for colour, the new references are taken before Prepare drops the old ones; passing a texture
// the record already holds would otherwise risk freeing it. The depth texture goes into the same
// field as a colour surface's main texture.
extern "C" RenderSurfaceBase* KemraCreateDepthSurfaceMTL(
    RenderSurfaceBase* existing, MTLTexture* depthTexture, MTLTexture* stencilTexture, const SurfaceSizeDesc* desc)
{
    if (depthTexture != nullptr)
        depthTexture->Retain();
    if (stencilTexture != nullptr)
        stencilTexture->Retain();
    DisplayRenderSurface* surface = Prepare(existing, 0, desc);
    surface->metalTexture = depthTexture;
    surface->metalStencilTexture = stencilTexture;
    return surface;
}

RenderSurfaceBase* GetActiveDisplayColorSurface()
{
    return s_ActiveColor;
}

RenderSurfaceBase* GetActiveDisplayDepthSurface()
{
    return s_ActiveDepth;
}

uint32_t GetActiveDisplayFramebuffer()
{
    return s_ActiveFramebuffer;
}

int GetLiveDisplayRenderSurfaceCount()
{
    return s_LiveSurfaces;
}

// GL objects can be deleted only with a context current. The names are forgotten in either case,
// so the next EnsureBlitProgram builds a new program rather than using names from a context that
// may be gone.
void ReleaseDisplayBlitProgram()
{
    if (s_Blit.program != 0 && EAGLContextIsCurrent())
    {
        glDeleteProgram(s_Blit.program);
        glDeleteBuffers(1, &s_Blit.vertexBuffer);
    }
    s_Blit = BlitProgram();
}
