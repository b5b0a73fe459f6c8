#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/gles/GLEntryPointsGLES.h"

class GfxDevice;
struct GLLayerGLES;

// Data types of a program's values.
enum GlslDataTypeGLES
{
    kGlslDataFloat = 0,
    kGlslDataInt = 1,
    kGlslDataBool = 2,
    kGlslDataUInt = 5,
};

// One value of the program's own list, as prepared buffers index it.
struct GlslValueSlotGLES
{
    int32_t location;
    int32_t arraySize;
    int32_t dataType;
    uint8_t rows;
    uint8_t columns;
    uint8_t isMatrix;
};
// One storage buffer of the program, as prepared buffers index it.
struct GlslBufferSlotGLES
{
    int32_t binding;
    int32_t counterBinding;
    int32_t counterOffset;
};

// What a prepared value buffer is laid out by: the program's own values and
// each constant buffer's values in prepared order, its storage buffers and
// the built-in per-object matrices the device writes. A value takes 64 bytes
// when it is a matrix or an array, else 16.
struct GlslValueLayoutGLES
{
    dynamic_array<GlslValueSlotGLES> values{kMemShader};
    std::vector<dynamic_array<GlslValueSlotGLES>> constantBuffers;
    dynamic_array<GlslBufferSlotGLES> buffers{kMemShader};
    BuiltinPerObjectMatrixParam builtinMatrices[kBuiltinPerObjectMatrixCount] = {
        {-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}};
};

// What the program reports while it reads a linked program's interface; the
// shader layer records it into the program's parameters. `constantBuffer`
// -1 is the program's own list.
class GlslParameterSinkGLES
{
public:
    virtual ~GlslParameterSinkGLES() = default;
    // Answers the block's position; `nameID` receives its property name id.
    virtual int AddConstantBuffer(const char* name, int size, int binding, int& nameID) = 0;
    virtual void AddVector(int location, int dataType, int columns, const char* name, int constantBuffer) = 0;
    virtual void AddMatrix(int location, int dataType, const char* name, int rows, int columns,
        int constantBuffer) = 0;
    virtual void SetLastArraySize(int constantBuffer, int arraySize) = 0;
    virtual void AddTexture(int unit, const char* name, int dimension) = 0;
    virtual void AddImage(const char* name, int unit) = 0;
    virtual void AddAtomicCounterBinding(int binding) = 0;
    virtual void AddBuffer(int binding, const char* name, int counterBinding, int counterOffset) = 0;
    // Makes the recorded parameters ready and answers their layout.
    virtual void Finish(GlslValueLayoutGLES& layout) = 0;
};

// What building a program needs besides its text.
struct GlslProgramSetupGLES
{
    // Null: nothing is recorded (the program still builds).
    GlslParameterSinkGLES* sink = nullptr;
    // Null: the inputs are bound in GL only.
    ChannelAssigns* channels = nullptr;
    // For messages; null or empty: "<unknown>".
    const char* shaderName = nullptr;
    // Null: the current layer.
    GLLayerGLES* layer = nullptr;
    // The device operation announcing a uniform block (property name id,
    // size in bytes); null: the current device's RegisterConstantBuffer.
    void (*registerConstantBuffer)(void* user, int nameID, int size) = nullptr;
    void* registerUser = nullptr;
};

// The OpenGL ES form of one compiled shader sub-program: its GLSL text split
// into stages, patched, compiled and linked into one program object whose
// interface fills the parameters. Immutable after construction except for
// its uniform cache.
// Thread safety: built and applied on the GL context's thread.
class GlslGpuProgramGLES : public GpuProgram
{
public:
    static constexpr int kImplKind = 6;

    // An empty source gives a supported program with no GL objects. Otherwise
    // the program stays unsupported unless every step succeeds and its
    // textures fit the units.
    GlslGpuProgramGLES(int programType, const char* source, const GlslProgramSetupGLES& setup);
    // Deletes its GL objects through the current layer; with none left (the
    // device went first) there is nothing to delete.
    ~GlslGpuProgramGLES() override;

    // The device applies values through ApplyGlslGpuProgram.
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}

    GLuint GetGLProgram() const { return m_Program; }
    GLuint GetShader(int stage) const { return m_Shaders[stage]; }
    bool UsesStage(int stage) const { return stage > 0 && stage < 6 && m_StageUsed[stage] != 0; }
    bool HasTessellation() const { return m_StageUsed[4] != 0 || m_StageUsed[5] != 0; }
    int GetPatchSize() const { return m_PatchSize; }
    int GetGeometryInputType() const { return m_GeometryInputType; }
    const GlslValueLayoutGLES& GetLayout() const { return m_Layout; }
    int GetTextureCount() const { return m_TextureCount; }

    // Makes the program current through the layer's cache.
    void MakeCurrent(GLLayerGLES& layer) const;

    // The per-location cache: 16 bytes per location, 0xFF until set.
    uint8_t* GetUniformCache() { return m_UniformCache; }
    size_t GetUniformCacheCount() const { return m_UniformCacheCount; }

private:
    friend class GlslProgramBuilderGLES;

    uint8_t* m_UniformCache = nullptr;
    size_t m_UniformCacheCount = 0;
    GLuint m_Shaders[6] = {};
    uint8_t m_StageUsed[6] = {};
    GLuint m_Program = 0;
    int m_GeometryInputType = 0;
    int m_PatchSize = 0;
    int m_TextureCount = 0;
    GlslValueLayoutGLES m_Layout;
    GLLayerGLES* m_Layer = nullptr;
};

// Reads the interface of a program linked elsewhere (a compute program)
// into `sink`, as building a program reads its own: uniform blocks, atomic
// counters, uniforms, textures, images and storage blocks. The program stays
// the caller's and is left current.
void ReflectLinkedGlslProgram(GLuint program, GlslParameterSinkGLES& sink, GLLayerGLES& layer);

// The device's storage-buffer bind (buffer handle, binding, counter binding,
// counter offset); null binds nothing.
typedef void (*GlslStorageBufferBinderGLES)(GfxDevice& device, uint32_t handle, int binding, int counterBinding,
    int counterOffset);

// Makes the program current and writes one prepared value buffer laid out by
// its parameters: own values through the uniform cache, constant-buffer
// sections passed over, textures to the device as stage 2, storage buffers
// through `bindStorageBuffer`. Nothing for a program without a GL program.
void ApplyGlslGpuProgram(GlslGpuProgramGLES& program, const uint8_t* values, GfxDevice& device,
    GLLayerGLES& layer, GlslStorageBufferBinderGLES bindStorageBuffer = nullptr);

// Uniform setters through a program's cache: the first N words compared bit
// for bit with the location's entry; only a change is written to GL (as
// integers, truncated, for every data type but float).
void SetUniform1(GLLayerGLES& layer, uint8_t* cache, int dataType, GLint location, const float values[4]);
void SetUniform2(GLLayerGLES& layer, uint8_t* cache, int dataType, GLint location, const float values[4]);
void SetUniform3(GLLayerGLES& layer, uint8_t* cache, int dataType, GLint location, const float values[4]);
void SetUniform4(GLLayerGLES& layer, uint8_t* cache, int dataType, GLint location, const float values[4]);

// The engine property name for a GLSL uniform name: the built-in table, else
// the text after "hlslcc_zcmp", else null.
const char* LookupBuiltinUniformName(const char* glslName);

// Which stage numbers the program uses (false for null).
bool DoesGlslProgramUseStage(const GpuProgram* program, int stage);
