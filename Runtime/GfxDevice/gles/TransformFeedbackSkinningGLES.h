#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/gles/GLEntryPointsGLES.h"

class DataBufferGLES;
class GfxDeviceGLES;
struct GLLayerGLES;

// How the bone matrices reach the skinning program: kinds 0 uniform array,
// 1 uniform block, 2 float texture. Each bone is three vec4 rows.
class TFMethod
{
public:
    enum Kind
    {
        kUniformArray = 0,
        kUniformBlock = 1,
        kTexture = 2,
    };

    explicit TFMethod(int kind) : m_Kind(kind) {}
    virtual ~TFMethod() {}
    // Storage for `floatCount` floats, to be written before Upload.
    virtual float* GetWritePointer(uint32_t floatCount) = 0;
    virtual void Upload() = 0;
    virtual void Bind(GLint location) = 0;
    virtual void AfterDraw() = 0;
    virtual bool CanHandle(uint32_t boneCount) const = 0;

    int GetKind() const { return m_Kind; }

private:
    int m_Kind;
};

class UniformTFMethod : public TFMethod
{
public:
    UniformTFMethod() : TFMethod(kUniformArray) {}
    float* GetWritePointer(uint32_t floatCount) override;
    void Upload() override {}
    void Bind(GLint location) override;
    void AfterDraw() override {}
    bool CanHandle(uint32_t boneCount) const override;
    // Whether a uniform array of `boneCount` bones fits the vertex stage.
    static bool Fits(uint32_t boneCount);
    const dynamic_array<float>& GetFloats() const { return m_Floats; }

private:
    dynamic_array<float> m_Floats{kMemGfxDevice};
};

// A new pool buffer every update, so an update never waits for the GPU.
class UniformBufferTFMethod : public TFMethod
{
public:
    UniformBufferTFMethod() : TFMethod(kUniformBlock) {}
    ~UniformBufferTFMethod() override;
    float* GetWritePointer(uint32_t floatCount) override;
    void Upload() override;
    void Bind(GLint location) override;
    void AfterDraw() override;
    bool CanHandle(uint32_t boneCount) const override;
    const DataBufferGLES* GetBuffer() const { return m_Buffer; }

private:
    DataBufferGLES* m_Buffer = nullptr;
};

// A ring of three RGBA float textures, 3 texels wide and one row per bone, so
// a texture the GPU may still read is not rewritten the next frame.
class TextureTFMethod : public TFMethod
{
public:
    TextureTFMethod();
    ~TextureTFMethod() override;
    float* GetWritePointer(uint32_t floatCount) override;
    void Upload() override;
    void Bind(GLint location) override;
    void AfterDraw() override;
    bool CanHandle(uint32_t boneCount) const override;
    int GetCurrentIndex() const { return m_Current; }
    uint32_t GetHeight(int index) const { return m_Heights[index]; }

private:
    dynamic_array<float> m_Floats{kMemGfxDevice};
    GLuint m_Textures[3] = {};
    uint32_t m_Heights[3] = {};
    int m_Current = 0;
    uint32_t m_RowCount = 0;
};

// The device's handle for a skinned renderer's bones; the threaded device
// wraps its own around it.
class GPUSkinPoseBuffer
{
public:
    virtual uint32_t GetBoneCount() const = 0;
    virtual ~GPUSkinPoseBuffer() {}
};

class TransformFeedbackSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    ~TransformFeedbackSkinPoseBuffer() override;
    uint32_t GetBoneCount() const override { return m_BoneCount; }
    TFMethod* GetMethod() const { return m_Method; }
    // Column-major matrices; the bone count is rounded up to a multiple of 8.
    void Update(const Matrix4x4f* matrices, int boneCount);

private:
    uint32_t m_BoneCount = 0;
    TFMethod* m_Method = nullptr;
};

// Channel flags of a skinning request.
enum TransformFeedbackSkinFlags : uint32_t
{
    kTFSkinPositions = 0x01,
    kTFSkinNormals = 0x02,
    kTFSkinTangents = 0x80,
};

// The generated skinning programs and the requests waiting for a flush. The
// GLES device owns one: its programs and the shared fragment shader live in
// that device's context and go with it.
// Thread safety: the GL context's thread.
class TransformFeedbackSkinningGLES
{
public:
    struct Program
    {
        GLuint program;
        GLuint vertexShader;
        GLint boneLocation;
    };

    explicit TransformFeedbackSkinningGLES(GfxDeviceGLES& device) : m_Device(device) {}
    ~TransformFeedbackSkinningGLES() { ReleaseTransformFeedbackPrograms(); }

    static uint64_t ProgramKey(uint32_t channelFlags, int bonesPerVertex, int methodKind, uint32_t boneCount);
    static EngineString BuildVertexShaderSource(int apiLevel, uint32_t channelFlags, int bonesPerVertex,
        int methodKind, uint32_t boneCount);

    // Queues one request; with `flush`, draws every pending one.
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* influences,
        TransformFeedbackSkinPoseBuffer* poseBuffer, VertexBuffer* destination, int vertexCount, int bonesPerVertex,
        uint32_t channelFlags, bool flush);
    void Flush();
    // Requests naming a buffer about to be freed are dropped.
    void ForgetVertexBuffer(const VertexBuffer* buffer);
    void ForgetPoseBuffer(const TransformFeedbackSkinPoseBuffer* poseBuffer);
    // Deletes every program, its vertex shader and the fragment shader, and
    // drops the pending requests. Without `deleteGLObjects` the names are
    // only forgotten: after a lost context they may name new objects.
    void ReleaseTransformFeedbackPrograms(bool deleteGLObjects = true);

    size_t GetProgramCount() const { return m_Programs.size(); }
    size_t GetPendingCount() const { return m_Requests.size(); }
    const Program* FindProgram(uint64_t key) const;

private:
    struct Request
    {
        VertexStreamSource source;
        const Program* program;
        VertexBuffer* destination;
        TransformFeedbackSkinPoseBuffer* poseBuffer;
        VertexBuffer* influences;
        int vertexCount;
        int bonesPerVertex;
        uint32_t channelFlags;
    };
    using ProgramMap = std::map<uint64_t, Program, std::less<uint64_t>,
        stl_allocator<std::pair<const uint64_t, Program>, kMemGfxDevice>>;
    using RequestMap = std::multimap<GLuint, Request, std::less<GLuint>,
        stl_allocator<std::pair<const GLuint, Request>, kMemGfxDevice>>;

    const Program* GetOrBuildProgram(uint64_t key, uint32_t channelFlags, int bonesPerVertex, int methodKind,
        uint32_t boneCount);
    bool EnsureFragmentShader(GLLayerGLES& layer, int apiLevel);
    void DrawRequest(const Request& request);

    GfxDeviceGLES& m_Device;
    ProgramMap m_Programs;
    RequestMap m_Requests;
    GLuint m_FragmentShader = 0;
};
