/*
 * Skins mesh vertices on the GPU by drawing them as points and capturing the vertex shader's
 * outputs into a destination vertex buffer. A pose buffer first receives bone matrices through
 * Update, which picks one of three ways to carry them: uniform array, uniform block or texture.
 * SkinOnGPU then finds or builds a program for that combination and queues a request, and Flush
 * draws the queue with rasterization off. Requests hold raw pointers to buffers, poses and
 * programs, so the Forget and Release functions must run before those objects go away.
 */
#include "Runtime/GfxDevice/gles/TransformFeedbackSkinningGLES.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/DataBufferGLES.h"
#include "Runtime/GfxDevice/gles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/gles/VertexDeclarationGLES.h"

namespace
{
constexpr int kTextureDimension2D = 2;
constexpr int kFormatRowRGBAFloat = 25;
constexpr int kStageVertex = 0;
constexpr int kStageFragment = 4;
constexpr int kCapRasterizerDiscard = 17;
constexpr GLbitfield kMapWriteInvalidate = 0x0A;
// Three rows of four floats; the shader supplies the fourth row as a constant.
constexpr int kFloatsPerBone = 12;

bool IsESLevel(int apiLevel)
{
    return apiLevel >= 1 && apiLevel <= 4;
}

// The returned text leaves the mat4 call open on purpose; BuildVertexShaderSource appends the last
// column and the closing parenthesis. The three fetched vectors are matrix rows placed as columns,
// which is why the shader multiplies with the vector on the left.
const char* BoneMatrixMacro(int methodKind)
{
    if (methodKind == TFMethod::kUniformBlock)
        return "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    // The texture is 3 texels wide, so 0.166, 0.5 and 0.833 hit the texel centres. Vertically,
    // bone 2 of 8 samples 2 * 0.125 + 0.0625 = 0.3125, the centre of row 2.
    if (methodKind == TFMethod::kTexture)
        return "mat4("
               "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
               "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
               "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    return "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
}

const char* BoneDeclaration(int methodKind)
{
    if (methodKind == TFMethod::kUniformBlock)
        return "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
    if (methodKind == TFMethod::kTexture)
        return "uniform sampler2D bones;\n";
    // Both the uniform array and the texture sampler are named bones, so one uniform lookup in
    // GetOrBuildProgram serves either.
    return "uniform vec4 bones[max_bone_count*3];\n";
}

// Stream 1 as the mesh keeps its influences: weights first, then indices.
uint32_t InfluenceStride(int bonesPerVertex)
{
    // One influence is a lone 4-byte index with no weight. Two take 2 floats and 2 indices, 16
    // bytes; four take 4 and 4, 32 bytes.
    return bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? 16 : 32;
}

// Stream 0 holds the tightly packed source vertex and stream 1 the influences. The offsets here
// must agree with how the mesh data is packed and with InfluenceStride.
VertexChannelsLayout SkinningLayout(uint32_t channelFlags, int bonesPerVertex)
{
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    uint8_t offset = 12;
    if (channelFlags & kTFSkinNormals)
    {
        layout.channels[kShaderChannelNormal] = {0, offset, kChannelFormatFloat, 3};
        offset += 12;
    }
    // The tangent follows whatever came before it: offset 24 with normals, 12 without.
    if (channelFlags & kTFSkinTangents)
        layout.channels[kShaderChannelTangent] = {0, offset, kChannelFormatFloat, 4};
    const uint8_t bones = uint8_t(bonesPerVertex);
    // Indices sit behind the weights, at byte 8 for two bones and 16 for four. A single bone has
    // no weights, so its index starts at 0.
    const uint8_t indexOffset = bonesPerVertex == 1 ? 0 : uint8_t(bonesPerVertex * 4);
    layout.channels[kShaderChannelTexCoord1] = {1, indexOffset, kChannelFormatUInt32, bones};
    if (bonesPerVertex > 1)
        layout.channels[kShaderChannelTexCoord2] = {1, 0, kChannelFormatFloat, bones};
    return layout;
}
} // namespace

// Uniform array.

bool UniformTFMethod::Fits(uint32_t boneCount)
{
    const int components = GetGraphicsCaps().gles.maxVertexUniformComponents;
    // Four components make one vector, ten vectors are held back, and a bone takes three. With
    // 1024 components that is (256 - 10) / 3 = 82, so 80 bones fit and 88 do not. The signed
    // 64-bit comparison keeps a negative limit negative, so a tiny capability rejects even zero
    // bones.
    return int64_t(boneCount) < int64_t((components / 4 - 10) / 3);
}

float* UniformTFMethod::GetWritePointer(uint32_t floatCount)
{
    // Sized exactly to the request, because Bind derives the vector count from the array's size.
    m_Floats.resize_initialized(floatCount, 0.0f);
    return m_Floats.data();
}

void UniformTFMethod::Bind(GLint location)
{
    GLLayerGLES* layer = GetCurrentGLLayerGLES();
    // Writes to the program current at that moment, so DrawRequest has to set the program before
    // it calls Bind.
    layer->m_Api.glUniform4fv(location, GLsizei(m_Floats.size() / 4), m_Floats.data());
}

bool UniformTFMethod::CanHandle(uint32_t boneCount) const
{
    return Fits(boneCount);
}

// Uniform block.

UniformBufferTFMethod::~UniformBufferTFMethod()
{
    if (m_Buffer != nullptr)
        m_Buffer->Release();
}

float* UniformBufferTFMethod::GetWritePointer(uint32_t floatCount)
{
    // Each pose update gives the old buffer back and takes another from the pool, so the returned
    // mapping belongs to the new one and must be closed by Upload.
    if (m_Buffer != nullptr)
        m_Buffer->Release();
    // Bytes, at four per float: 8 bones are 96 floats, or 384 bytes.
    const uint32_t size = floatCount * 4;
    m_Buffer = GetDataBufferPool().Get(size, kDataBufferUsageOther, false);
    return static_cast<float*>(m_Buffer->Map(0, size, kMapWriteInvalidate));
}

void UniformBufferTFMethod::Upload()
{
    if (m_Buffer == nullptr)
        return;
    m_Buffer->Unmap();
    m_Buffer->MarkWritten();
}

void UniformBufferTFMethod::Bind(GLint)
{
    // Binding point 0 matches the one GetOrBuildProgram assigns to the program's block, so the
    // location argument is not needed.
    if (m_Buffer != nullptr)
        GetCurrentGLLayerGLES()->BindUniformBufferBase(0, m_Buffer->GetName());
}

void UniformBufferTFMethod::AfterDraw()
{
    if (m_Buffer != nullptr)
        m_Buffer->MarkUsed();
}

bool UniformBufferTFMethod::CanHandle(uint32_t boneCount) const
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // A bone takes 48 bytes, three vectors of 16. A limit of 16384 bytes gives 341 bones, so 336
    // passes and 344 does not.
    return gles.hasUniformBufferSkinning && uint32_t(gles.maxUniformBlockSize / 48) >= boneCount;
}

// Texture.

TextureTFMethod::TextureTFMethod() : TFMethod(kTexture)
{
    GLLayerGLES* layer = GetCurrentGLLayerGLES();
    for (GLuint& texture : m_Textures)
        texture = layer->GenTexture();
}

TextureTFMethod::~TextureTFMethod()
{
    GLLayerGLES* layer = GetCurrentGLLayerGLES();
    for (GLuint& texture : m_Textures)
    {
        // Skips names that do not stand for a texture: zero and the all-ones value.
        if (texture != 0 && texture != GLuint(-1))
            layer->DeleteTexture(texture);
    }
}

float* TextureTFMethod::GetWritePointer(uint32_t floatCount)
{
    m_RowCount = floatCount / kFloatsPerBone;
    // The array only grows, so its size may exceed the current pose; m_RowCount tells Upload how
    // much of it counts.
    if (m_Floats.size() < floatCount)
        m_Floats.resize_initialized(floatCount, 0.0f);
    return m_Floats.data();
}

// The program samples row (i + 0.5) / rows: a texture taller than the row
// count would give every bone another's row, so any other height is made anew.
void TextureTFMethod::Upload()
{
    GLLayerGLES* layer = GetCurrentGLLayerGLES();
    GLuint& texture = m_Textures[m_Current];
    if (m_Heights[m_Current] != m_RowCount)
    {
        layer->DeleteTexture(texture);
        texture = layer->CreateTexture(kTextureDimension2D, kFormatRowRGBAFloat, 1, 3, int(m_RowCount), 1);
        // Point sampling of the one level, no comparison: the parameters go to the bound texture.
        layer->ActiveTextureUnit(0);
        layer->BindTexture(texture, kTextureDimension2D);
        layer->SetTextureSamplerParams(texture, kTextureDimension2D, 0, 1, 0, 0.0f, false, -1, -1);
        layer->BindTexture(0, kTextureDimension2D);
        m_Heights[m_Current] = m_RowCount;
    }
    // Three RGBA float texels of 16 bytes per row, one row per bone: 8 bones upload 384 bytes.
    layer->UploadTextureLevel(texture, kTextureDimension2D, -1, kFormatRowRGBAFloat, 0, 3, int(m_RowCount), 1,
        int(m_RowCount * 3 * 16), m_Floats.data());
}

void TextureTFMethod::Bind(GLint)
{
    GLLayerGLES* layer = GetCurrentGLLayerGLES();
    // Unit 0 is the unit the sampler uniform was set to when the program was built.
    layer->ActiveTextureUnit(0);
    layer->BindTexture(m_Textures[m_Current], kTextureDimension2D);
}

void TextureTFMethod::AfterDraw()
{
    GetCurrentGLLayerGLES()->BindTexture(0, kTextureDimension2D);
    // Steps through 0, 1, 2 and back to 0, so the next Upload writes a different texture from the
    // one this draw sampled.
    m_Current = (m_Current + 1) % 3;
}

bool TextureTFMethod::CanHandle(uint32_t boneCount) const
{
    // Each bone is one texture row, so the height limit is the bone limit.
    return uint32_t(GetGraphicsCaps().maxTextureSize) >= boneCount;
}

// Pose buffer.

TransformFeedbackSkinPoseBuffer::~TransformFeedbackSkinPoseBuffer()
{
    KEMRA_DELETE(m_Method, kMemGfxDevice);
}

// Stores a new pose. The existing carrier is kept as long as it can hold the rounded count, even
// if a fresh choice would now differ; otherwise it is replaced, in the order uniform array,
// uniform block, texture.
void TransformFeedbackSkinPoseBuffer::Update(const Matrix4x4f* matrices, int boneCount)
{
    if (boneCount < 0)
        boneCount = 0;
    // Rounds up to a multiple of 8: 1 gives 8, 8 stays 8, 9 gives 16. The rounded count is
    // compiled into the shader and is part of its key, so poses of 9 to 16 bones can share a
    // program.
    const uint32_t rounded = (uint32_t(boneCount) + 7u) & ~7u;
    if (rounded != m_BoneCount && m_Method != nullptr && !m_Method->CanHandle(rounded))
    {
        KEMRA_DELETE(m_Method, kMemGfxDevice);
        m_Method = nullptr;
    }
    m_BoneCount = rounded;
    if (m_Method == nullptr)
    {
        // Created only to ask whether a uniform block would hold the bones; it never gets a
        // buffer.
        UniformBufferTFMethod probe;
        if (UniformTFMethod::Fits(rounded))
            m_Method = KEMRA_NEW(UniformTFMethod, kMemGfxDevice)();
        else if (probe.CanHandle(rounded))
            m_Method = KEMRA_NEW(UniformBufferTFMethod, kMemGfxDevice)();
        else
            m_Method = KEMRA_NEW(TextureTFMethod, kMemGfxDevice)();
    }
    float* out = m_Method->GetWritePointer(kFloatsPerBone * rounded);
    if (out == nullptr)
        return;
    // Copies only the real bones; the count added by rounding gets no matrix from here.
    for (int bone = 0; bone < boneCount; ++bone)
    {
        const float* m = matrices[bone].GetPtr();
        float* rows = out + kFloatsPerBone * bone;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                rows[row * 4 + column] = m[column * 4 + row];
    }
    m_Method->Upload();
}

// Programs.

uint64_t TransformFeedbackSkinningGLES::ProgramKey(
    uint32_t channelFlags, int bonesPerVertex, int methodKind, uint32_t boneCount)
{
    // Packs the values into separate bit ranges: flags below bit 16, bones per vertex from 16,
    // method kind from 19, bone count from 25. Bones per vertex is at most 4, which fits its three
    // bits. A flag at bit 16 or above would collide with it.
    return uint64_t(channelFlags) + uint64_t(bonesPerVertex) * (uint64_t(1) << 16) +
        uint64_t(methodKind) * (uint64_t(1) << 19) + uint64_t(boneCount) * (uint64_t(1) << 25);
}

// Assembles the skinning shader as text. Whatever changes the text, apart from the API level, is
// also part of ProgramKey, so a new option here needs room in the key or differing programs would
// be mixed up.
EngineString TransformFeedbackSkinningGLES::BuildVertexShaderSource(
    int apiLevel, uint32_t channelFlags, int bonesPerVertex, int methodKind, uint32_t boneCount)
{
    const bool es = IsESLevel(apiLevel);
    const char* precision = es ? " highp " : " ";
    const bool normals = (channelFlags & kTFSkinNormals) != 0;
    const bool tangents = (channelFlags & kTFSkinTangents) != 0;
    EngineString s = "#version ";
    s += es ? "300 es\n" : "150\n";
    s += "\n";
    // GLSL 1.50 has no layout locations on vertex inputs without this extension; ES 3.00 has them
    // built in.
    if (!es)
        s += "#extension GL_ARB_explicit_attrib_location : enable\n";
    s += "const int max_bone_count = ";
    s += std::to_string(boneCount).c_str();
    s += ";\nconst";
    s += precision;
    s += "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst";
    s += precision;
    s += "float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=0) in vec3 in_vertex;\n";
    if (normals)
        s += "layout(location=2) in vec3 in_normal;\n";
    if (tangents)
        s += "layout(location=3) in vec4 in_tangent;\n";
    if (bonesPerVertex == 2)
        s += "layout(location=4) in ivec2 in_boneIndices;\nlayout(location=5) in vec2  in_boneWeights;\n";
    else if (bonesPerVertex == 4)
        s += "layout(location=4) in ivec4 in_boneIndices;\nlayout(location=5) in vec4  in_boneWeights;\n";
    else
        s += "layout(location=4) in int in_boneIndices;\n";
    s += "out vec3 out_pos;\n";
    if (normals)
        s += "out vec3 out_normal;\n";
    if (tangents)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    s += BoneDeclaration(methodKind);
    s += "#define GET_MATRIX(idx) ";
    // Joins with the literal that follows, which adds the last column and closes the mat4 left
    // open by the macro text.
    s += BoneMatrixMacro(methodKind);
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
        // Later influences are added only when their weight is above zero, which saves fetching a
        // matrix that would contribute nothing. The first is applied unconditionally.
        s += "\tif(in_boneWeights[1] > 0.0)\n";
        s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
        {
            s += "\tif(in_boneWeights[2] > 0.0)\n";
            s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ";
            s += "\tif(in_boneWeights[3] > 0.0)\n";
            s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
        }
    }
    else
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    // A vector on the left of the product is dotted with each matrix column, and those columns
    // hold the bone's rows, so this equals the usual matrix times vector.
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // With w at 0 the translation drops out, and the product's w stays 0, so normalizing all four
    // components gives the same result as normalizing xyz.
    if (normals)
        s += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    // Only the direction is transformed; the tangent's own w passes through unchanged.
    if (tangents)
        s += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n";
    s += "}\n";
    return s;
}

// Compiles the one fragment shader that all programs share. On failure the member stays 0, so the
// next request tries again. Its colour is never seen, as Flush draws with rasterization discarded.
bool TransformFeedbackSkinningGLES::EnsureFragmentShader(GLLayerGLES& layer, int apiLevel)
{
    if (m_FragmentShader != 0)
        return true;
    const bool es = IsESLevel(apiLevel);
    EngineString s = "#version ";
    s += es ? "300 es" : "150";
    s += "\n\n";
    // ES fragment shaders have no default float precision, so the output declaration would not
    // compile without this.
    if (es)
        s += "precision lowp float;\n";
    s += "out vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    GLuint shader = layer.CreateShader(kStageFragment, s.c_str());
    if (!layer.CheckShader(shader))
    {
        ConsolePrintf("ERROR: Unable to compile Transform Feedback fragment shader!\n");
        return false;
    }
    m_FragmentShader = shader;
    return true;
}

const TransformFeedbackSkinningGLES::Program* TransformFeedbackSkinningGLES::FindProgram(uint64_t key) const
{
    const auto found = m_Programs.find(key);
    return found != m_Programs.end() ? &found->second : nullptr;
}

// Null, after the failing step's message, when the program cannot be built.
const TransformFeedbackSkinningGLES::Program* TransformFeedbackSkinningGLES::GetOrBuildProgram(
    uint64_t key, uint32_t channelFlags, int bonesPerVertex, int methodKind, uint32_t boneCount)
{
    // Only successful builds are stored, so a key that failed is compiled again at its next
    // request.
    if (const Program* found = FindProgram(key))
        return found;
    GLLayerGLES& layer = m_Device.GetLayer();
    const int apiLevel = GetGraphicsCaps().gles.apiLevel;
    if (!EnsureFragmentShader(layer, apiLevel))
        return nullptr;
    const EngineString source = BuildVertexShaderSource(apiLevel, channelFlags, bonesPerVertex, methodKind, boneCount);
    GLuint vertex = layer.CreateShader(kStageVertex, source.c_str());
    if (!layer.CheckShader(vertex))
    {
        ConsolePrintf("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    GLuint program = layer.CreateGraphicsProgram(vertex, 0, 0, 0, m_FragmentShader);
    // The order of the names is the order in the captured vertex: position, normal, tangent. With
    // all three, a vertex is 3 + 3 + 4 floats, 40 bytes, and the destination must be laid out the
    // same way.
    const char* varyings[3];
    GLsizei varyingCount = 0;
    if (channelFlags & kTFSkinPositions)
        varyings[varyingCount++] = "out_pos";
    if (channelFlags & kTFSkinNormals)
        varyings[varyingCount++] = "out_normal";
    if (channelFlags & kTFSkinTangents)
        varyings[varyingCount++] = "out_tangent";
    // Must precede LinkProgram, because GL applies the varyings list only when the program is
    // linked.
    layer.m_Api.glTransformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    layer.LinkProgram(program);
    if (!layer.CheckProgram(program))
    {
        ConsolePrintf("ERROR: Unable to link Transform Feedback shader!\n");
        layer.DeleteShader(vertex);
        return nullptr;
    }
    GLint location = -1;
    if (methodKind == TFMethod::kUniformBlock)
    {
        // For a block this is a block index, not a uniform location.
        location = GLint(layer.m_Api.glGetUniformBlockIndex(program, "MtxBlock"));
        layer.m_Api.glUniformBlockBinding(program, GLuint(location), 0);
    }
    else
    {
        location = layer.m_Api.glGetUniformLocation(program, "bones");
        if (methodKind == TFMethod::kTexture)
        {
            // glUniform1i acts on the current program, so it is made current first. The sampler
            // keeps unit 0 from then on, and Bind need not set it again.
            m_Device.SetProgram(program, false, 0);
            layer.m_Api.glUniform1i(location, 0);
        }
    }
    // Queued requests keep this pointer, so a stored program must not move or be erased while
    // requests are pending.
    return &m_Programs.emplace(key, Program{program, vertex, location}).first->second;
}

// Requests.

void TransformFeedbackSkinningGLES::SkinOnGPU(const VertexStreamSource& source, VertexBuffer* influences,
    TransformFeedbackSkinPoseBuffer* poseBuffer, VertexBuffer* destination, int vertexCount, int bonesPerVertex,
    uint32_t channelFlags, bool flush)
{
    const bool usable = poseBuffer != nullptr && poseBuffer->GetMethod() != nullptr && destination != nullptr &&
        source.buffer != nullptr && influences != nullptr &&
        (bonesPerVertex == 1 || bonesPerVertex == 2 || bonesPerVertex == 4);
    if (usable)
    {
        const int kind = poseBuffer->GetMethod()->GetKind();
        const uint32_t bones = poseBuffer->GetBoneCount();
        const uint64_t key = ProgramKey(channelFlags, bonesPerVertex, kind, bones);
        // A request whose program failed is dropped: its message is printed once per attempt.
        if (const Program* program = GetOrBuildProgram(key, channelFlags, bonesPerVertex, kind, bones))
            m_Requests.emplace(program->program, Request{source, program, destination, poseBuffer, influences,
                                                     vertexCount, bonesPerVertex, channelFlags});
    }
    // Applies even when this request was rejected, so the earlier ones are still drawn.
    if (flush)
        Flush();
}

void TransformFeedbackSkinningGLES::DrawRequest(const Request& request)
{
    GLLayerGLES& layer = m_Device.GetLayer();
    VertexBufferGLES* destination = static_cast<VertexBufferGLES*>(request.destination);
    // The storage has to exist before its GL name is bound as the capture target.
    destination->EnsureBuffer(uint32_t(request.destination->size));
    layer.BindTransformFeedbackBufferBase(0, destination->GetGLName());
    m_Device.SetProgram(request.program->program, false, 0);
    // Fetched after SetProgram, since the uniform array's Bind writes into the current program.
    TFMethod* method = request.poseBuffer->GetMethod();
    method->Bind(request.program->boneLocation);

    ChannelAssigns assigns;
    assigns.Bind(kShaderChannelVertex, 0);
    if (request.channelFlags & kTFSkinNormals)
        assigns.Bind(kShaderChannelNormal, 2);
    if (request.channelFlags & kTFSkinTangents)
        assigns.Bind(kShaderChannelTangent, 4);
    assigns.Bind(kShaderChannelTexCoord1, 5);
    if (request.bonesPerVertex > 1)
        assigns.Bind(kShaderChannelTexCoord2, 6);
    const VertexDeclarationGLES declaration(SkinningLayout(request.channelFlags, request.bonesPerVertex));
    const VertexStreamSource streams[2] = {
        request.source, {request.influences, InfluenceStride(request.bonesPerVertex)}};
    SetVertexAttributes(layer, m_Device, assigns, declaration, streams, 0, 2, 0);
    // Drawn as points so that each input vertex yields exactly one captured vertex, in order.
    layer.DrawCapture(kPrimitivePoints, request.vertexCount);
    // Must follow the draw: the block marks its buffer as used and the texture method moves to its
    // next texture.
    method->AfterDraw();
    if (DataBufferGLES* written = destination->GetDataBuffer())
        written->MarkWritten();
}

// Draws all queued requests, empties the queue and undoes the bindings. An empty queue returns
// before any GL state is touched.
void TransformFeedbackSkinningGLES::Flush()
{
    if (m_Requests.empty())
        return;
    GLLayerGLES& layer = m_Device.GetLayer();
    layer.Enable(kCapRasterizerDiscard);
    for (const auto& entry : m_Requests)
        DrawRequest(entry.second);
    m_Requests.clear();
    layer.Disable(kCapRasterizerDiscard);
    // Skipped where the device reports no uniform buffer bindings, as there is then no binding
    // point to reset.
    if (GetGraphicsCaps().gles.maxUniformBufferBindings > 0)
        layer.BindUniformBufferBase(0, 0);
    // Detaches the last destination, so it is no longer the capture target when it is read as
    // vertex data.
    layer.BindTransformFeedbackBufferBase(0, 0);
}

// To be called before a vertex buffer is destroyed. Pending requests that use it as source,
// destination or influences are dropped, not drawn.
void TransformFeedbackSkinningGLES::ForgetVertexBuffer(const VertexBuffer* buffer)
{
    std::erase_if(m_Requests, [buffer](const auto& entry) {
        const Request& r = entry.second;
        return r.source.buffer == buffer || r.destination == buffer || r.influences == buffer;
    });
}

// The same for a pose buffer, whose method DrawRequest would otherwise reach through a dangling
// pointer.
void TransformFeedbackSkinningGLES::ForgetPoseBuffer(const TransformFeedbackSkinPoseBuffer* poseBuffer)
{
    std::erase_if(m_Requests, [poseBuffer](const auto& entry) { return entry.second.poseBuffer == poseBuffer; });
}

void TransformFeedbackSkinningGLES::ReleaseTransformFeedbackPrograms(bool deleteGLObjects)
{
    // Requests go first because they point into the program table cleared below.
    m_Requests.clear();
    // Here the names are merely forgotten, without a GL call. The zeroed fragment shader makes the
    // next request compile it anew.
    if (!deleteGLObjects)
    {
        m_Programs.clear();
        m_FragmentShader = 0;
        return;
    }
    GLLayerGLES& layer = m_Device.GetLayer();
    for (auto& entry : m_Programs)
    {
        layer.DeleteProgram(entry.second.program);
        layer.DeleteShader(entry.second.vertexShader);
    }
    m_Programs.clear();
    layer.DeleteShader(m_FragmentShader);
    m_FragmentShader = 0;
}
