#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/gles/GLEntryPointsGLES.h"

class GLTranslationGLES;
struct ComputeUniformParam;
struct GLLayerGLES;

// The capabilities Enable and Disable take: indices of the translation
// layer's capability table (each stands for its GL_ enum there).
enum GLCapabilityGLES : int
{
    kCapBlend = 0,
    kCapCullFace = 2,
    kCapDepthTest = 6,
    kCapDither = 7,
    kCapFramebufferSRGB = 8,
    kCapLineSmooth = 9,
    kCapMultisample = 10,
    kCapPolygonOffsetFill = 11,
    kCapPolygonOffsetLine = 12,
    kCapAlphaToCoverage = 18,
    kCapScissorTest = 23,
    kCapStencilTest = 24,
    kCapSeamlessCubeMap = 25,
    kCapProgramPointSize = 26,
};

// Where entries are looked up by name. `findSymbol` answers from the process's
// own symbol namespace and is null for absent names; `findExtensionEntry` is
// asked only for names whose extension the driver advertises (the EGL lookup
// answers for any name). Tests point both at fake drivers.
struct GLEntryLookupGLES
{
    void* (*findSymbol)(const char* name);
    void* (*findExtensionEntry)(const char* name);
};
// Null restores the process lookups.
void SetGLEntryLookupGLES(const GLEntryLookupGLES* lookup);

// The call-site record handed to the driver's debug callback.
struct GLDebugCallSiteGLES
{
    const char* function;
    const char* file;
    int32_t line;
};

struct GLDebugHookGLES
{
    GLLayerGLES* layer;
    GLDebugCallSiteGLES callSite;
};

// One vertex attribute as GL last saw it.
struct GLVertexAttribGLES
{
    const void* pointer;
    GLsizei stride;
    GLuint buffer;
    uint8_t formatKey;

    bool operator==(const GLVertexAttribGLES&) const = default;
};

// A stencil description (12 bytes: enabled, read mask, write mask; front
// compare, pass, fail, depth-fail; back the same) with its GL values.
struct GLStencilRecordGLES
{
    uint8_t desc[12];
    uint16_t frontCompare, frontPass, frontFail, frontDepthFail;
    uint16_t backCompare, backPass, backFail, backDepthFail;
};

// A blend description (byte 0 write mask; 4-7 source colour, destination
// colour, source alpha, destination alpha factors; 8 colour and 9 alpha
// operation) with its GL values. Class bit 0: min or max; bit 1: advanced.
struct GLBlendRecordGLES
{
    uint8_t desc[12];
    uint16_t sourceColor, destinationColor, sourceAlpha, destinationAlpha;
    uint16_t colorOperation, alphaOperation;
    uint8_t operationClass;
};

GLStencilRecordGLES ConvertStencilDescGLES(const uint8_t desc[12]);
GLBlendRecordGLES ConvertBlendDescGLES(const uint8_t desc[12]);

// What a context table tells the reset: the current context's default
// framebuffer and vertex array. Without one, framebuffer 0 and a vertex
// array of the layer's own.
struct GLContextTableGLES
{
    GLuint (*defaultFramebuffer)();
    GLuint (*defaultVertexArray)();
};

constexpr int kGLMaxCachedAttributes = 11;
constexpr int kGLMaxCachedTextureUnits = 32;
constexpr int kGLCachedBufferTargets = 10;

// What the bound framebuffer holds, bit counts and samples; 0 where unknown.
struct FramebufferBitsGLES
{
    int red, green, blue, alpha, depth, stencil;
    int samples, sampleBuffers;
    int coverageBuffers, coverageSamples;
};

// API levels: what the layer drives.
enum GLAPILevelGLES
{
    kGLES20 = 1,
    kGLES30 = 2,
    kGLES31 = 3,
    kGLES31AEP = 4,
    kGLOtherLevel = 5,
    kGLCore32 = 6,
    kGLCore33 = 7,
    kGLCore40 = 8,
    kGLCore41 = 9,
    kGLCore42 = 10,
    kGLCore43 = 11,
    kGLCore44 = 12,
    kGLCore45 = 13,
};

// Every GL call of the OpenGL ES back end goes through this object: the entry
// table, the translation tables and the cached state. One per device; Init
// makes it the process's current layer, through which the back end's free
// functions reach GL.
// Thread safety: only on the thread that owns the current GL context.
struct GLLayerGLES
{
    GLLayerGLES();
    ~GLLayerGLES();
    GLLayerGLES(const GLLayerGLES&) = delete;
    GLLayerGLES& operator=(const GLLayerGLES&) = delete;

    // Start-up with the context current: current layer, API level, entries,
    // translation tables.
    void Init(int apiLevel);
    // Makes this the layer the back end's free functions reach GL through.
    void MakeCurrent();
    void LoadEntryPoints(int apiLevel);

    EngineString GetExtensionString();
    // 0 vendor, 1 renderer, 2 version, 3 extensions.
    const char* GetDriverString(int which);
    // 0 flush, 1 finish, anything else nothing.
    void Submit(int kind);
    int GetInteger(GLenum parameterName);

    void InitDebugOutput();
    void InsertDebugMessage(GLsizei length, const char* text);
    // Kinds 0 buffer to 10 framebuffer; 0 when labels are unavailable.
    int SetObjectLabel(int kind, GLuint name, GLsizei length, const char* label);
    void GetObjectLabel(int kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* label);

    const GLTranslationGLES& GetTranslation() const { return *m_TranslationView; }

    // The cached wrappers: a call that would set what GL already holds is
    // skipped once the cache is valid (after the first ResetState).
    void Enable(int capability);
    void Disable(int capability);
    void UseProgram(GLuint program, bool hasTessellation);
    void BindFramebuffer(int target, GLuint name);
    GLuint GetFramebufferBinding(int target) const { return static_cast<GLuint>(m_Framebuffers[target]); }
    // Returns the GL target used.
    GLenum BindBuffer(GLuint name, int target);
    void UnbindBuffer(int target);
    void BindElementArrayBuffer(GLuint name);
    void BindDrawIndirectBuffer(GLuint name);
    void BindUniformBufferBase(int index, GLuint name);
    void BindTransformFeedbackBufferBase(int index, GLuint name);
    void BindShaderStorageBufferBase(int index, GLuint name);
    void BindAtomicCounterBufferBase(int index, GLuint name);
    void BindVertexArray(GLuint name);
    // Binds without recording the name in the cache: the context table's
    // remade default array.
    void BindVertexArrayUncached(GLuint name);
    GLuint GenVertexArray();
    void DeleteVertexArray(GLuint& name);
    bool IsVertexArray(GLuint name);
    void EnableVertexAttrib(int index, GLuint buffer, int kind, int componentCount, int componentType,
        GLsizei stride, const void* pointer);
    // Disables every attribute whose bit is set in `indices` (bit i for
    // index i), calling GL only for those the cache holds enabled.
    void DisableVertexAttribs(uint32_t indices);
    void SetPatchVertices(int count);
    void SetCullMode(int mode);
    void SetWireframe(bool on);
    void SetStencilState(const GLStencilRecordGLES* record, int reference);
    void ActiveTextureUnit(int unit);
    void BindTexture(GLuint name, int dimension);
    void BindTextureOnUnit(int unit, GLuint name, int dimension);
    void BindSampler(int unit, GLuint sampler);
    void ResetState(const GLContextTableGLES* contexts);

    void DrawArrays(int primitive, int first, int count, int instances);
    void DrawElements(int primitive, uintptr_t indexOffset, int indexCount, int baseVertex, int instances);
    void DrawArraysIndirect(int primitive, uintptr_t indirectOffset);
    void DrawCapture(int primitive, int vertexCount);
    void Clear(GLbitfield bits, const float color[4], float depth, int stencil);

    // Buffer calls: each binds through BindBuffer and uses the target it returns.
    GLuint CreateBuffer(int target, GLsizeiptr size, const void* data, GLenum hint);
    // Clears every cached binding holding the name first; the name becomes -1.
    void DeleteBuffer(GLuint& name);
    GLuint BufferData(GLuint name, int target, GLsizeiptr size, const void* data, GLenum hint);
    void BufferSubData(GLuint name, int target, GLintptr offset, GLsizeiptr size, const void* data);
    void* MapBufferRange(GLuint name, int target, GLintptr offset, GLsizeiptr length, GLbitfield access);
    void UnmapBuffer(GLuint name, int target);
    void FlushMappedBufferRange(GLuint name, int target, GLintptr offset, GLsizeiptr length);
    void CopyBufferSubData(GLuint source, GLuint destination, GLintptr readOffset, GLintptr writeOffset,
        GLsizeiptr size);
    void ClearBuffer(GLuint name, int target);
    void ClearBufferRange(GLuint name, int target, GLintptr offset, GLsizeiptr size);

    // Shader and program calls. Compilation and linking are checked by the
    // callers, through CheckShader and CheckProgram, which report failures
    // with the driver's log and delete the object (its name becomes -1).
    // Stage indexes: 0 vertex, 1 tessellation control, 2 tessellation
    // evaluation, 3 geometry, 4 fragment, 5 compute.
    GLuint CreateShader(int stageIndex, const char* source);
    bool CheckShader(GLuint& shader);
    // Names 0 and -1 are skipped.
    void DeleteShader(GLuint& shader);
    GLuint CreateProgram();
    // Attaches the non-zero names in this order; linking is the caller's.
    GLuint CreateGraphicsProgram(GLuint vertex, GLuint control, GLuint evaluation, GLuint geometry, GLuint fragment);
    GLuint CreateComputeProgram(GLuint compute);
    void LinkProgram(GLuint program);
    bool CheckProgram(GLuint& program);
    // A current program is unbound first, so a later program with the same
    // name is bound again.
    void DeleteProgram(GLuint& program);

    // Framebuffer and renderbuffer calls.
    GLuint GenFramebuffer();
    // The fallback is bound where the name was; the name becomes -1.
    void DeleteFramebuffer(GLuint& name, GLuint fallback);
    // With `report`, an incomplete framebuffer is logged with its attachments.
    bool CheckFramebufferStatus(GLuint framebuffer, bool report);
    void DrawBuffers(int count, const GLenum* buffers);
    void BlitFramebuffer(GLuint source, int readBuffer, GLuint destination, GLuint intermediate, int sourceX,
        int sourceY, int sourceWidth, int sourceHeight, int destinationX, int destinationY, int destinationWidth,
        int destinationHeight, int maskIndex);
    void BlitFramebufferSameRect(GLuint source, int readBuffer, GLuint destination, int width, int height,
        int maskIndex);
    void ReadFramebufferBits(FramebufferBitsGLES& bits);
    GLuint CreateRenderbuffer(int samples, int formatRow, int width, int height);
    void DeleteRenderbuffer(GLuint& name);

    // Texture and sampler calls. Each call that binds a texture binds the
    // active unit's previous texture again before returning.
    GLuint GenTexture();
    GLuint CreateTexture(int dimension, int formatRow, int mipCount, int width, int height, int depth);
    // Returns the mip count actually used.
    int AllocateTextureStorage(GLuint name, int dimension, int formatRow, int mipCount, int width, int height,
        int depth);
    // Unbinds the texture on every unit holding it; the name becomes -1.
    void DeleteTexture(GLuint& name);
    void SetTextureSamplerParams(GLuint name, int dimension, int filter, int wrap, int anisotropy, float mipBias,
        bool hasMipmaps, int compareMode, int sRGBDecodeMode);
    void SetTextureSwizzle(GLuint name, int dimension, int layoutCode);
    void UploadTextureLevel(GLuint name, int dimension, int cubeFace, int formatRow, int level, int width, int height,
        int depth, int imageSize, const void* data);
    void UploadTextureRegion(GLuint name, int dimension, int formatRow, int level, int x, int y, int z, int width,
        int height, int depth, int imageSize, const void* data);
    void GenerateMipmap(GLuint name, int dimension);
    // On the bound texture; false (with an error) unless the size is whole pages.
    bool CreateSparseTexture(GLuint name, int dimension, int formatRow, int mipCount, int width, int height,
        int& pageWidth, int& pageHeight, int& sparseLevels);
    void CommitTexturePages(GLuint name, int dimension, int level, int x, int y, int z, int width, int height,
        int depth, bool commit);
    // Point or bilinear only.
    GLuint CreateSampler(int filter, int wrap, int anisotropy);
    void DeleteSampler(GLuint& name);
    GLuint GetBoundTexture(int unit) const { return m_UnitTextures[unit]; }
    int GetActiveTextureUnit() const { return m_ActiveUnit; }
    // On the texture bound to the active unit of `target`: sampling compares
    // against the reference, passing when less or equal.
    void SetBoundTextureDepthCompare(GLenum target);

    // Uncached state: the device keeps these in its own state objects and
    // calls only on a change. `colorMask` bits: 8 red, 4 green, 2 blue, 1 alpha.
    void SetColorMask(uint8_t colorMask);
    void SetBlendFactors(GLenum sourceColor, GLenum destinationColor, GLenum sourceAlpha, GLenum destinationAlpha);
    void SetBlendEquation(GLenum operation);
    void SetBlendEquations(GLenum colorOperation, GLenum alphaOperation);
    // Nothing where the driver has no blend barrier.
    void BlendBarrier();
    void SetPolygonOffset(float factor, float units);
    void SetDepthFunc(GLenum function);
    void SetDepthMask(bool write);
    void SetFrontFace(GLenum winding);
    void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height);
    void SetScissor(GLint x, GLint y, GLsizei width, GLsizei height);
    // The viewport GL holds: x, y, width, height.
    void GetViewport(GLint viewport[4]);

    // Framebuffer attachments, on the framebuffer bound to `target`.
    void AttachTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture, GLint level);
    void AttachTexture2DMultisample(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture,
        GLint level, GLsizei samples);
    void AttachRenderbuffer(GLenum target, GLenum attachment, GLuint renderbuffer);
    // Nothing where the driver cannot invalidate.
    void InvalidateFramebuffer(GLsizei count, const GLenum* attachments);
    // Draws into the one named buffer; nothing where the driver lacks
    // glDrawBuffers (unlike DrawBuffers, never through glDrawBuffer).
    void SelectDrawBuffer(GLenum buffer);
    // RGBA bytes from the bound read framebuffer.
    void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, void* pixels);
    // Into level 0 of the bound 2D texture, from the bound read framebuffer.
    void CopyToBoundTexture2D(GLint x, GLint y, GLsizei width, GLsizei height);
    // The OpenGL ES 2 multisample resolve, from the read to the draw
    // framebuffer; only where the driver has it.
    bool HasResolveMultisampleAPPLE() const { return m_Api.glResolveMultisampleFramebufferAPPLE != nullptr; }
    void ResolveMultisampleAPPLE();

    // Program values and compute.
    GLuint GetProgram() const { return m_Program; }
    bool IsProgramLinked(GLuint program);
    // A plain 4x4 float uniform of the current program.
    void SetUniformMatrix4(GLint location, const float* matrix);
    // A compute uniform of `program`: vectors of 1 to 4 components, or
    // matrices of 2 to 4 columns and rows; other shapes are skipped.
    void SetProgramUniformValues(GLuint program, const ComputeUniformParam& param, const void* data);
    void MemoryBarrier(GLbitfield barriers);
    void DispatchCompute(GLuint x, GLuint y, GLuint z);
    // Write-only, level 0, all layers when `layered`.
    void BindWriteImageTexture(GLuint unit, GLuint texture, bool layered, GLenum format);

    // Borrows `bits`, the device's dirty bits, which the element-array bind
    // marks (the low three); null when the device goes.
    void SetDeviceStateDirtyBits(uint32_t* bits) { m_DeviceStateDirty = bits; }

    // The device's dirty bits; the element-array bind marks the low three.
    uint32_t* m_DeviceStateDirty = nullptr;

    GLEntryPointsGLES m_Api;
    GLTranslationGLES* m_Translation = nullptr;
    const GLTranslationGLES* m_TranslationView = nullptr;
    GLDebugHookGLES* m_DebugHook = nullptr;
    bool m_CacheValid = false;

    // Cached GL state.
    GLuint m_Program = 0;
    bool m_ProgramHasTessellation = false;
    int64_t m_Framebuffers[2] = {};
    int64_t m_Buffers[14] = {};
    int64_t m_UniformBuffers[64] = {};
    int64_t m_TransformFeedbackBuffers[4] = {};
    int64_t m_StorageBuffers[24] = {};
    int64_t m_AtomicCounterBuffers[8] = {};
    int64_t m_VertexArray = 0;
    GLVertexAttribGLES m_Attributes[kGLMaxCachedAttributes] = {};
    GLuint m_DefaultVertexArray = 0;
    GLuint m_OwnVertexArray = 0;
    uint32_t m_EnabledAttributes = 0;
    int m_CullMode = 0;
    int m_PatchVertices = 0;
    const GLStencilRecordGLES* m_StencilRecord = nullptr;
    int m_StencilReference = 0;
    uint64_t m_Capabilities = 0;
    bool m_Wireframe = false;
    int m_ActiveUnit = 0;
    GLuint m_UnitTextures[kGLMaxCachedTextureUnits] = {};
    int m_UnitDimensions[kGLMaxCachedTextureUnits] = {};
    int64_t m_UnitSamplers[kGLMaxCachedTextureUnits] = {};

private:
    void ReportFramebufferStatus(GLenum status);
    void UnbindAfterUpload(int target);
    void ForgetBufferBinding(int64_t& cached, GLenum target, GLuint name);
    void ResetFixedFunctionState();
    void ResetBufferBindings();
    void ResetTexturesAndFramebuffers(const GLContextTableGLES* contexts);
    void ResetVertexInput(const GLContextTableGLES* contexts);
    GLenum DrawMode(int primitive) const;
    void LoadDebugEntries(int apiLevel);
    void LoadQueryFallbacks();
    void LoadExtensionEntries();
    void LoadBaseVertexAndLaterEntries();
};

// The layer that the last Init made current, or null.
GLLayerGLES* GetCurrentGLLayerGLES();

// Whether the driver advertises `name`; false for every name with the
// command-line switch "no-extensions".
bool GLESHasExtension(const char* name);

// The callback handed to the driver.
void GL_APIENTRY GLDebugMessageCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
    const GLchar* message, const void* userParameter);

// A check for the threaded device: with it on, the layer's draws, clears and
// submits log an error when the calling thread holds no GL context (the
// render thread owns it, and only a borrow lends it to another thread).
// Off by default; the threaded tests turn it on.
void SetGLContextOwnerCheckGLES(bool enabled);
void CheckGLContextOwnerGLES(const char* call);
