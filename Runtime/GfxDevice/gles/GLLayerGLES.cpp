/*
 * Resolves the GL entry points of a context into a per-layer table and answers questions about the
 * driver's extensions, strings, object labels and debug messages. Init drives the work in a fixed
 * order: make the layer current, store the API level, load entries, fill the caps, build the
 * translation tables, probe formats, then hook up debug output. Extension checks go through the
 * process-wide current layer and the level held in the global caps, so both must be set before any
 * fallback entry is loaded. Later calls read the same caps to choose between the KHR and the older
 * debug entry points.
 */
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include <EGL/egl.h>

#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLCapsGLES.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

namespace
{
// One pointer for the whole process, unlike the GL context itself, which is current per thread.
// The layer is not owned here.
GLLayerGLES* g_CurrentLayer = nullptr;
// Optional replacement for both symbol lookups; while it is null, the process symbols and EGL are
// used.
const GLEntryLookupGLES* g_Lookup = nullptr;

void* FindProcessSymbol(const char* name)
{
    // Opened once for the process lifetime; the first lookup may come from any thread.
    static std::once_flag s_Once;
    static void* s_Handle = nullptr;
    // A null path opens the running program itself, so dlsym sees the symbols of the GL libraries
    // already loaded with it. Threads that arrive during the first call wait here until the handle
    // is set.
    std::call_once(s_Once, [] { s_Handle = dlopen(nullptr, RTLD_LOCAL | RTLD_LAZY); });
    return s_Handle != nullptr ? dlsym(s_Handle, name) : nullptr;
}

void* FindEGLEntry(const char* name)
{
    // EGL may return a non-null pointer even for a function the driver does not support, so a
    // result proves nothing by itself. FindEntry therefore asks for an advertised extension first.
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void* FindSymbol(const char* name)
{
    return g_Lookup != nullptr ? g_Lookup->findSymbol(name) : FindProcessSymbol(name);
}

void* FindExtensionEntry(const char* name)
{
    return g_Lookup != nullptr ? g_Lookup->findExtensionEntry(name) : FindEGLEntry(name);
}

int CurrentAPILevel()
{
    // Read from the global caps rather than from the layer, which is why Init stores the level
    // there before it loads anything.
    return GetGraphicsCaps().gles.apiLevel;
}

// The exported symbol, else, when `extension` is advertised, the extension
// lookup. A null extension means the exported symbol only.
void* FindEntry(const char* name, const char* extension)
{
    // An exported symbol is taken without looking at the extension list; callers that need the
    // extension to be advertised must test that themselves.
    if (void* entry = FindSymbol(name))
        return entry;
    if (extension != nullptr && GLESHasExtension(extension))
        return FindExtensionEntry(name);
    return nullptr;
}

template <typename T>
void LoadInto(T& slot, const char* name, const char* extension)
{
    // A filled slot is left alone, so of several LoadInto calls on one slot the first that finds
    // an entry wins. The order of the calls is the order of preference.
    if (slot == nullptr)
        slot = reinterpret_cast<T>(FindEntry(name, extension));
}

// A word of `text` equal to `name`: preceded by the start or a blank, followed
// by the end or a blank. Every occurrence counts, so a longer name listed
// earlier does not hide the exact one.
bool ExtensionListContains(const char* text, const char* name)
{
    const size_t length = std::strlen(name);
    // strstr matches an empty name at every position, so without this return the search could step
    // past the terminator.
    if (length == 0)
        return false;
    // Looking for "GL_A" in "GL_AB GL_A": the match at offset 0 is followed by 'B' and rejected,
    // the search resumes at offset 1, and the match at offset 6 ends the text, so the result is
    // true.
    for (const char* at = std::strstr(text, name); at != nullptr; at = std::strstr(at + 1, name))
    {
        // The test for the start of the text must come first, because at[-1] does not exist there.
        const bool startsWord = at == text || at[-1] == ' ';
        const char after = at[length];
        if (startsWord && (after == '\0' || after == ' '))
            return true;
    }
    return false;
}
} // namespace

void SetGLEntryLookupGLES(const GLEntryLookupGLES* lookup)
{
    // Only the pointer is kept, so the object must outlive its use here. Passing null brings back
    // the built-in lookups. Entries already loaded into a layer do not change.
    g_Lookup = lookup;
}

GLLayerGLES* GetCurrentGLLayerGLES()
{
    return g_CurrentLayer;
}

GLLayerGLES::GLLayerGLES()
{
    m_Translation = KEMRA_NEW(GLTranslationGLES, kMemGfxDevice)();
    // A second pointer to the same object, not a second owner; the destructor deletes it once,
    // through m_Translation.
    m_TranslationView = m_Translation;
    // The hook lives on the heap because the driver is later given the address of its callSite,
    // which has to stay put.
    m_DebugHook = KEMRA_NEW(GLDebugHookGLES, kMemGfxDevice)();
    *m_DebugHook = GLDebugHookGLES{this, {nullptr, nullptr, 0}};
    for (int& dimension : m_UnitDimensions)
        dimension = 2;
}

GLLayerGLES::~GLLayerGLES()
{
    KEMRA_DELETE(m_Translation, kMemGfxDevice);
    KEMRA_DELETE(m_DebugHook, kMemGfxDevice);
    // Destroying a layer that is not current must leave the current one in place. Once the pointer
    // is null, GLESHasExtension answers false.
    if (g_CurrentLayer == this)
        g_CurrentLayer = nullptr;
}

void GLLayerGLES::MakeCurrent()
{
    // Changes only the engine's own pointer; no EGL context is bound here.
    g_CurrentLayer = this;
}

void GLLayerGLES::Init(int apiLevel)
{
    // GLESHasExtension works through the current layer, so this has to precede LoadEntryPoints.
    MakeCurrent();
    GraphicsCaps& caps = GetGraphicsCaps();
    // Needed before loading: the stored level decides whether the extension list is read as one
    // string or entry by entry.
    caps.gles.apiLevel = apiLevel;
    LoadEntryPoints(apiLevel);
    // The level is passed by reference and may come back lower. Entry points were chosen with the
    // requested level, while the translation tables below get the final one.
    FillCapsGLES(*this, caps, apiLevel);
    m_Translation->Init(apiLevel, caps);
    ProbeRenderTextureFormatsGLES(*this, caps);
    if (caps.gles.debugOutputEnabled)
        InitDebugOutput();
}

void GLLayerGLES::LoadEntryPoints(int apiLevel)
{
    GLEntryPointsGLES& api = m_Api;
// Plain entries overwrite their slots whether or not the symbol is found. They must come first,
// since the fallbacks below need glGetString, and above ES 2.0 also glGetIntegerv and
// glGetStringi, to check extensions.
#define KEMRA_GLES_LOAD_ENTRY(name, type) api.name = reinterpret_cast<type>(FindSymbol(#name));
    KEMRA_GLES_PLAIN_ENTRIES(KEMRA_GLES_LOAD_ENTRY)
#undef KEMRA_GLES_LOAD_ENTRY
    LoadInto(api.glPatchParameteri, "glPatchParameteriOES", "GL_OES_tessellation_shader");
    // Takes effect only if the OES name left the slot empty; the same preference holds for the
    // next pair.
    LoadInto(api.glPatchParameteri, "glPatchParameteriEXT", "GL_EXT_tessellation_shader");
    LoadInto(api.glPatchParameterfv, "glPatchParameterfvOES", "GL_OES_tessellation_shader");
    LoadInto(api.glPatchParameterfv, "glPatchParameterfvEXT", "GL_EXT_tessellation_shader");

    // Fallback loads.
    LoadInto(api.glBufferStorage, "glBufferStorageEXT", "GL_EXT_buffer_storage");
    // The EXT multisample storage wins over the core entry whenever it exists:
    // only an exported symbol can prove that, the EGL lookup answers for any name.
    if (void* entry = FindSymbol("glRenderbufferStorageMultisampleEXT"))
        api.glRenderbufferStorageMultisample = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(entry);
    LoadInto(api.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT",
        "GL_EXT_multisampled_render_to_texture");
    // From here on the vendor variants of the multisample storage serve only when neither the core
    // nor the EXT entry was found, tried in the order IMG, APPLE, NV.
    LoadInto(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG",
        "GL_IMG_multisampled_render_to_texture");
    LoadInto(api.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG",
        "GL_IMG_multisampled_render_to_texture");
    LoadInto(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE",
        "GL_APPLE_framebuffer_multisample");
    LoadInto(api.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE",
        "GL_APPLE_framebuffer_multisample");
    LoadInto(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV",
        "GL_NV_framebuffer_multisample");
    LoadDebugEntries(apiLevel);
    LoadInto(api.glPushGroupMarkerEXT, "glPushGroupMarkerEXT", "GL_EXT_debug_marker");
    LoadInto(api.glPopGroupMarkerEXT, "glPopGroupMarkerEXT", "GL_EXT_debug_marker");
    LoadInto(api.glLabelObjectEXT, "glLabelObjectEXT", "GL_EXT_debug_label");
    LoadInto(api.glGetObjectLabelEXT, "glGetObjectLabelEXT", "GL_EXT_debug_label");
    LoadQueryFallbacks();
    LoadExtensionEntries();
}

void GLLayerGLES::LoadDebugEntries(int apiLevel)
{
    GLEntryPointsGLES& api = m_Api;
    // Both range tests depend on the numeric order of the level constants, so a new level must be
    // placed inside the range of its family.
    const bool es = apiLevel >= kGLES20 && apiLevel <= kGLES31AEP;
    const bool desktop = apiLevel >= kGLCore32 && apiLevel <= kGLCore45;
    if (es)
    {
        // On ES the KHR_debug functions carry a KHR suffix; on desktop GL the same extension uses
        // the plain names, hence the two blocks.
        LoadInto(api.glDebugMessageControl, "glDebugMessageControlKHR", "GL_KHR_debug");
        LoadInto(api.glDebugMessageCallback, "glDebugMessageCallbackKHR", "GL_KHR_debug");
        LoadInto(api.glDebugMessageInsert, "glDebugMessageInsertKHR", "GL_KHR_debug");
        LoadInto(api.glObjectLabel, "glObjectLabelKHR", "GL_KHR_debug");
        LoadInto(api.glGetObjectLabel, "glGetObjectLabelKHR", "GL_KHR_debug");
        LoadInto(api.glPushDebugGroup, "glPushDebugGroupKHR", "GL_KHR_debug");
        LoadInto(api.glPopDebugGroup, "glPopDebugGroupKHR", "GL_KHR_debug");
    }
    if (desktop)
    {
        // Here the entry name equals the slot name. The call still helps when the symbol is not
        // exported, because LoadInto can then go on to the extension lookup.
        LoadInto(api.glDebugMessageControl, "glDebugMessageControl", "GL_KHR_debug");
        LoadInto(api.glDebugMessageCallback, "glDebugMessageCallback", "GL_KHR_debug");
        LoadInto(api.glDebugMessageInsert, "glDebugMessageInsert", "GL_KHR_debug");
        LoadInto(api.glObjectLabel, "glObjectLabel", "GL_KHR_debug");
        LoadInto(api.glGetObjectLabel, "glGetObjectLabel", "GL_KHR_debug");
        LoadInto(api.glPushDebugGroup, "glPushDebugGroup", "GL_KHR_debug");
        LoadInto(api.glPopDebugGroup, "glPopDebugGroup", "GL_KHR_debug");
    }
    // Last choice for either family, filling only what KHR_debug left empty. The older extension
    // has message functions but no labels or groups, so those slots get no fallback here.
    LoadInto(api.glDebugMessageControl, "glDebugMessageControlARB", "GL_ARB_debug_output");
    LoadInto(api.glDebugMessageCallback, "glDebugMessageCallbackARB", "GL_ARB_debug_output");
    LoadInto(api.glDebugMessageInsert, "glDebugMessageInsertARB", "GL_ARB_debug_output");
}

void GLLayerGLES::LoadQueryFallbacks()
{
    GLEntryPointsGLES& api = m_Api;
    const char* timer = "GL_EXT_disjoint_timer_query";
    // These calls have no outer extension test, so an exported EXT symbol is accepted even if the
    // extension is not advertised.
    LoadInto(api.glGenQueries, "glGenQueriesEXT", timer);
    LoadInto(api.glDeleteQueries, "glDeleteQueriesEXT", timer);
    LoadInto(api.glBeginQuery, "glBeginQueryEXT", timer);
    LoadInto(api.glEndQuery, "glEndQueryEXT", timer);
    LoadInto(api.glQueryCounter, "glQueryCounterEXT", timer);
    LoadInto(api.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT", timer);
    LoadInto(api.glGetQueryObjectuiv, "glGetQueryObjectuivEXT", timer);
    // The NV names stand in only for the timestamp counter and the 64-bit result, and only if the
    // EXT names gave nothing.
    LoadInto(api.glQueryCounter, "glQueryCounterNV", "GL_NV_timer_query");
    LoadInto(api.glGetQueryObjectui64v, "glGetQueryObjectui64vNV", "GL_NV_timer_query");
}

// Each group only when its extension is advertised; the EGL lookup may then
// answer for names the process does not export.
void GLLayerGLES::LoadExtensionEntries()
{
    GLEntryPointsGLES& api = m_Api;
    auto gated = [](auto& slot, const char* name, const char* extension) { LoadInto(slot, name, extension); };
    // The outer test is not redundant with the one inside LoadInto: that one is skipped for
    // exported symbols, so without this check a library that merely exports the OES names would
    // fill the slots.
    if (GLESHasExtension("GL_OES_texture_3D"))
    {
        gated(api.glTexImage3D, "glTexImage3DOES", "GL_OES_texture_3D");
        gated(api.glTexSubImage3D, "glTexSubImage3DOES", "GL_OES_texture_3D");
    }
    if (GLESHasExtension("GL_OES_vertex_array_object"))
    {
        gated(api.glBindVertexArray, "glBindVertexArrayOES", "GL_OES_vertex_array_object");
        gated(api.glDeleteVertexArrays, "glDeleteVertexArraysOES", "GL_OES_vertex_array_object");
        gated(api.glGenVertexArrays, "glGenVertexArraysOES", "GL_OES_vertex_array_object");
    }
    if (GLESHasExtension("GL_EXT_disjoint_timer_query"))
        gated(api.glGenQueries, "glGenQueriesEXT", "GL_EXT_disjoint_timer_query");
    // The choice between EXT and NV follows the advertised extension, not the lookup. If EXT is
    // advertised but its entry is not found, NV is not tried.
    if (GLESHasExtension("GL_EXT_draw_buffers"))
        gated(api.glDrawBuffers, "glDrawBuffersEXT", "GL_EXT_draw_buffers");
    else if (GLESHasExtension("GL_NV_draw_buffers"))
        gated(api.glDrawBuffers, "glDrawBuffersNV", "GL_NV_draw_buffers");
    if (GLESHasExtension("GL_NV_read_buffer"))
        gated(api.glReadBuffer, "glReadBufferNV", "GL_NV_read_buffer");
    if (GLESHasExtension("GL_NV_framebuffer_blit"))
        gated(api.glBlitFramebuffer, "glBlitFramebufferNV", "GL_NV_framebuffer_blit");
    // The discard function takes the same target, count and attachment list as
    // glInvalidateFramebuffer, so it can sit in that slot.
    if (GLESHasExtension("GL_EXT_discard_framebuffer"))
        gated(api.glInvalidateFramebuffer, "glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer");
    if (GLESHasExtension("GL_EXT_map_buffer_range"))
    {
        gated(api.glMapBufferRange, "glMapBufferRangeEXT", "GL_EXT_map_buffer_range");
        gated(api.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT", "GL_EXT_map_buffer_range");
        // The OES name goes first because the unmap function comes from the OES mapbuffer
        // extension; the EXT name is used only if that lookup returns null.
        gated(api.glUnmapBuffer, "glUnmapBufferOES", "GL_EXT_map_buffer_range");
        gated(api.glUnmapBuffer, "glUnmapBufferEXT", "GL_EXT_map_buffer_range");
    }
    if (GLESHasExtension("GL_OES_mapbuffer"))
    {
        gated(api.glMapBufferOES, "glMapBufferOES", "GL_OES_mapbuffer");
        gated(api.glUnmapBuffer, "glUnmapBufferOES", "GL_OES_mapbuffer");
    }
    if (GLESHasExtension("GL_OES_get_program_binary"))
    {
        gated(api.glGetProgramBinary, "glGetProgramBinaryOES", "GL_OES_get_program_binary");
        gated(api.glProgramBinary, "glProgramBinaryOES", "GL_OES_get_program_binary");
    }
    LoadBaseVertexAndLaterEntries();
}

void GLLayerGLES::LoadBaseVertexAndLaterEntries()
{
    GLEntryPointsGLES& api = m_Api;
    auto gated = [](auto& slot, const char* name, const char* extension) { LoadInto(slot, name, extension); };
    // When both variants are advertised, OES is used and the EXT block is skipped entirely.
    if (GLESHasExtension("GL_OES_draw_elements_base_vertex"))
    {
        gated(api.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES", "GL_OES_draw_elements_base_vertex");
        gated(api.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES",
            "GL_OES_draw_elements_base_vertex");
    }
    else if (GLESHasExtension("GL_EXT_draw_elements_base_vertex"))
    {
        gated(api.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT", "GL_EXT_draw_elements_base_vertex");
        gated(api.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT",
            "GL_EXT_draw_elements_base_vertex");
    }
    if (GLESHasExtension("GL_ARB_sparse_texture"))
        gated(api.glTexPageCommitment, "glTexPageCommitmentARB", "GL_ARB_sparse_texture");
    else if (GLESHasExtension("GL_EXT_sparse_texture"))
        gated(api.glTexPageCommitment, "glTexPageCommitmentEXT", "GL_EXT_sparse_texture");
    if (GLESHasExtension("GL_EXT_texture_storage"))
    {
        gated(api.glTexStorage2D, "glTexStorage2DEXT", "GL_EXT_texture_storage");
        gated(api.glTexStorage3D, "glTexStorage3DEXT", "GL_EXT_texture_storage");
    }
    if (GLESHasExtension("GL_KHR_blend_equation_advanced"))
        gated(api.glBlendBarrier, "glBlendBarrierKHR", "GL_KHR_blend_equation_advanced");
    else if (GLESHasExtension("GL_NV_blend_equation_advanced"))
        gated(api.glBlendBarrier, "glBlendBarrierNV", "GL_NV_blend_equation_advanced");
}

bool GLESHasExtension(const char* name)
{
    // With this switch every query answers false, which also closes the extension lookup in
    // FindEntry. Exported symbols still load.
    if (HasCommandLineArgument("no-extensions"))
        return false;
    GLLayerGLES* layer = GetCurrentGLLayerGLES();
    if (layer == nullptr || layer->m_Api.glGetString == nullptr)
        return false;
    const GLEntryPointsGLES& api = layer->m_Api;
    // ES 2.0 has no glGetStringi and lists its extensions in one blank-separated string; the other
    // levels are read by index. Nothing is cached, so each call asks the driver again and needs a
    // current context.
    if (CurrentAPILevel() == kGLES20)
    {
        const GLubyte* text = api.glGetString(GL_EXTENSIONS);
        return text != nullptr && ExtensionListContains(reinterpret_cast<const char*>(text), name);
    }
    if (api.glGetIntegerv == nullptr || api.glGetStringi == nullptr)
        return false;
    // Starts at zero so that a failed query simply skips the loop.
    GLint count = 0;
    api.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const GLubyte* entry = api.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (entry != nullptr && std::strcmp(reinterpret_cast<const char*>(entry), name) == 0)
            return true;
    }
    return false;
}

EngineString GLLayerGLES::GetExtensionString()
{
    EngineString text;
    if (CurrentAPILevel() == kGLES20)
    {
        if (const GLubyte* all = m_Api.glGetString(GL_EXTENSIONS))
            text = reinterpret_cast<const char*>(all);
        return text;
    }
    const int count = GetInteger(GL_NUM_EXTENSIONS);
    for (int i = 0; i < count; ++i)
    {
        // The blank goes before each name, so the indexed form reads " GL_A GL_B" with a leading
        // blank, while the ES 2.0 form is the driver's text unchanged.
        text += ' ';
        if (const GLubyte* entry = m_Api.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
            text += reinterpret_cast<const char*>(entry);
    }
    return text;
}

const char* GLLayerGLES::GetDriverString(int which)
{
    // The GL string names are consecutive: 0 gives the vendor, 1 the renderer, 2 the version. The
    // text belongs to the driver and must not be freed.
    return reinterpret_cast<const char*>(m_Api.glGetString(GL_VENDOR + which));
}

namespace
{
std::atomic<bool> s_CheckContextOwner{false};
}

void SetGLContextOwnerCheckGLES(bool enabled)
{
    s_CheckContextOwner.store(enabled);
}

void CheckGLContextOwnerGLES(const char* call)
{
    // The flag is tested first, so EGL is not called while the check is off. Relaxed order is
    // enough because the flag guards no other data. A failed check is only logged; the caller
    // carries on with its GL call.
    if (s_CheckContextOwner.load(std::memory_order_relaxed) && eglGetCurrentContext() == EGL_NO_CONTEXT)
        LogError(FormatString("GL call %s on a thread that holds no GL context", call));
}

void GLLayerGLES::Submit(int kind)
{
    // Kind 0 flushes without waiting, kind 1 blocks until the GPU has finished, and other values
    // do nothing.
    CheckGLContextOwnerGLES("Submit");
    if (kind == 0)
        m_Api.glFlush();
    else if (kind == 1)
        m_Api.glFinish();
}

int GLLayerGLES::GetInteger(GLenum parameterName)
{
    // If the driver rejects the name it writes nothing, and the caller gets 0.
    GLint value = 0;
    m_Api.glGetIntegerv(parameterName, &value);
    return value;
}

void GLLayerGLES::InitDebugOutput()
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // This switch belongs to KHR_debug; the ARB extension has no such enable.
    if (gles.hasKHRDebug)
        m_Api.glEnable(GL_DEBUG_OUTPUT_KHR);
    // Synchronous output runs the callback inside the GL call that caused the message, on the same
    // thread, so callSite still describes that call.
    m_Api.glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_KHR);
    m_DebugHook->callSite = GLDebugCallSiteGLES{nullptr, nullptr, 0};
    // The driver keeps this address and passes it back as userParameter with each message.
    m_Api.glDebugMessageCallback(GLDebugMessageCallback, &m_DebugHook->callSite);
    // Everything is enabled first and the noisy groups are muted afterwards; in the opposite order
    // this call would undo the muting.
    m_Api.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    m_Api.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_OTHER_KHR, GL_DEBUG_SEVERITY_LOW_KHR, 0, nullptr, GL_FALSE);
    // The notification severity and the push and pop group types exist only with KHR_debug, so the
    // remaining filters do not apply to the ARB path.
    if (!gles.hasKHRDebug)
        return;
    const GLenum quietTypes[] = {GL_DEBUG_TYPE_OTHER_KHR, GL_DEBUG_TYPE_PUSH_GROUP_KHR, GL_DEBUG_TYPE_POP_GROUP_KHR};
    for (GLenum type : quietTypes)
        m_Api.glDebugMessageControl(GL_DONT_CARE, type, GL_DEBUG_SEVERITY_NOTIFICATION_KHR, 0, nullptr, GL_FALSE);
}

void GLLayerGLES::InsertDebugMessage(GLsizei length, const char* text)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    if (!gles.debugOutputEnabled)
        return;
    // The ARB extension knows no notification severity, so low is the mildest level left.
    const GLenum severity = gles.hasKHRDebug ? GL_DEBUG_SEVERITY_NOTIFICATION_KHR : GL_DEBUG_SEVERITY_LOW_KHR;
    m_Api.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION_KHR, GL_DEBUG_TYPE_OTHER_KHR, 0, severity, length, text);
}

int GLLayerGLES::SetObjectLabel(int kind, GLuint name, GLsizei length, const char* label)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // Returns 0 when labels are off and 1 once the label has been handed to GL; a GL error from
    // the call is not reported.
    if (!gles.debugLabels)
        return 0;
    const GLenum identifier = GetTranslation().GetObjectLabelKind(kind);
    if (gles.hasKHRDebug)
    {
        m_Api.glObjectLabel(identifier, name, length, label);
        return 1;
    }
    m_Api.glLabelObjectEXT(identifier, name, length, label);
    return 1;
}

void GLLayerGLES::GetObjectLabel(int kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* label)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // With labels off, neither length nor label is written, so the caller must give them usable
    // values beforehand.
    if (!gles.debugLabels)
        return;
    const GLenum identifier = GetTranslation().GetObjectLabelKind(kind);
    if (gles.hasKHRDebug)
        m_Api.glGetObjectLabel(identifier, name, bufferSize, length, label);
    else
        m_Api.glGetObjectLabelEXT(identifier, name, bufferSize, length, label);
}

namespace
{
const char* DebugSourceName(GLenum source)
{
    static const char* const kNames[] = {"OpenGL", "Windows", "Shader Compiler", "Third Party", "Application", "Other"};
    // The source constants are consecutive and the table follows their order:
    // GL_DEBUG_SOURCE_APPLICATION_KHR is 0x824A, minus 0x8246 gives index 4, "Application". Values
    // outside the range give null.
    if (source >= GL_DEBUG_SOURCE_API_KHR && source <= GL_DEBUG_SOURCE_OTHER_KHR)
        return kNames[source - GL_DEBUG_SOURCE_API_KHR];
    return nullptr;
}

const char* DebugTypeName(GLenum type)
{
    static const char* const kNames[] = {"error", "deprecated behavior", "undefined behavior", "portability",
        "performance", "message"};
    if (type >= GL_DEBUG_TYPE_ERROR_KHR && type <= GL_DEBUG_TYPE_OTHER_KHR)
        return kNames[type - GL_DEBUG_TYPE_ERROR_KHR];
    // Marker and group types form a second block of constants, apart from the first, so they need
    // their own table: push group is 0x8269, minus 0x8268 gives index 1.
    static const char* const kGroupNames[] = {"marker", "push group", "pop group"};
    if (type >= GL_DEBUG_TYPE_MARKER_KHR && type <= GL_DEBUG_TYPE_POP_GROUP_KHR)
        return kGroupNames[type - GL_DEBUG_TYPE_MARKER_KHR];
    return nullptr;
}

const char* DebugSeverityName(GLenum severity)
{
    // The notification constant does not follow the other three, so a switch is used instead of an
    // indexed table.
    switch (severity)
    {
        case GL_DEBUG_SEVERITY_HIGH_KHR: return "high";
        case GL_DEBUG_SEVERITY_MEDIUM_KHR: return "medium";
        case GL_DEBUG_SEVERITY_LOW_KHR: return "low";
        case GL_DEBUG_SEVERITY_NOTIFICATION_KHR: return "notification";
        default: return nullptr;
    }
}
} // namespace

void GL_APIENTRY GLDebugMessageCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei,
    const GLchar* message, const void* userParameter)
{
    // This is the callSite address registered by InitDebugOutput. The unnamed length parameter can
    // be ignored because GL terminates the message with a null character.
    const auto* callSite = static_cast<const GLDebugCallSiteGLES*>(userParameter);
    const char* function = callSite != nullptr ? callSite->function : nullptr;
    // A known, harmless report of that driver about clears.
    if (id == 131222 && GetGraphicsCaps().gles.isRendererTegra && function != nullptr &&
        std::strcmp(function, "glClear") == 0)
        return;
    // InitDebugOutput leaves the call site empty, so missing file and function names become empty
    // strings; with nothing recorded the line ends in "(:0, )".
    const char* file = callSite != nullptr && callSite->file != nullptr ? callSite->file : "";
    const long line = callSite != nullptr ? callSite->line : 0;
    ConsolePrintf("OPENGL DEBUG: %s: %s(%s) %d: %s (%s:%ld, %s)\n", DebugSourceName(source), DebugTypeName(type),
        DebugSeverityName(severity), static_cast<int>(id), message, file, line, function != nullptr ? function : "");
}
