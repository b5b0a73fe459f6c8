// Shader stages on the Metal device: sub-programs of the Metal types built
// with the layout their shader data states, their values prepared from a
// material's sheet, written into the stage areas and drawn.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Metal/MTLRenderPipeline.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TesslarProgram.h"
#include "Tests/Runtime/GfxDevice/MetalTestShell.h"

namespace
{
// One 4x4 float matrix fills 16 * 4 = 64 bytes, the size SetUp gives the vertex "$Globals". The
// shader bodies return constants, so the tests judge the bytes bound for a stage, not what is
// rendered.
const char kVertexSource[] =
    "struct xlatMtlShaderUniform { float4x4 glstate_matrix_mvp; };\n"
    "vertex float4 xlatMtlMain (constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]]) { return float4(0); }\n";
// _Color takes bytes 0 to 15 and _Tint, four 2-byte halves, bytes 16 to 23. The struct's 16-byte
// alignment rounds its size up to the 32 bytes declared in SetUp.
const char kFragmentSource[] =
    "struct xlatMtlShaderUniform { float4 _Color; half4 _Tint; };\n"
    "fragment half4 xlatMtlMain (constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]]) { return half4(1); }\n";

int Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name.index;
}

// The length comes from strlen, so the terminating zero is not counted in the source size. The
// caller owns the result and has to delete it with kMemShader, as TearDown does.
Tesslar::SubProgram* NewSubProgram(int type, const char* source)
{
    return KEMRA_NEW(Tesslar::SubProgram, kMemShader)(
        type, reinterpret_cast<const uint8_t*>(source), std::strlen(source), nullptr);
}

class MetalShaderStageTests : public MetalDeviceFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the rest of SetUp already uses m_Device.
        MetalDeviceFixture::SetUp();
        // As the shader data's statements give them: the matrix at 0 of a
        // 64-byte buffer; the colour at 0 and a half tint at 16 of 32 bytes.
        m_Vertex = NewSubProgram(23, kVertexSource);
        GpuProgramParameters& vertex = m_Vertex->GetParams();
        // The returned index ties the matrix to this buffer. Parameters are added before
        // MakeReady, and the program is requested only after its layout is complete.
        const int vertexBuffer = vertex.AddConstantBuffer("$Globals", 64, -1);
        vertex.AddMatrixParam(0, 0, "glstate_matrix_mvp", 4, 4, vertexBuffer, nullptr);
        vertex.MakeReady();
        m_Vertex->EnsureGpuProgram();
        for (Tesslar::SubProgram*& fragment : m_Fragments)
        {
            // Both fragments share source and layout but are separate sub-programs, which lets the
            // test tell a pipeline per program from a pipeline per source text.
            fragment = NewSubProgram(24, kFragmentSource);
            GpuProgramParameters& params = fragment->GetParams();
            const int buffer = params.AddConstantBuffer("$Globals", 32, -1);
            params.AddVectorParam(0, 0, 4, "_Color", buffer, nullptr);
            params.AddVectorParam(16, 3, 4, "_Tint", buffer, nullptr);
            params.MakeReady();
            fragment->EnsureGpuProgram();
        }
        m_Channels.Bind(kShaderChannelVertex, 12);
        // Three floats make 12 bytes per vertex, the stride DrawMaterial passes. The nine zeros
        // uploaded below are therefore three vertices, matching its vertexCount of 3.
        m_Layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        m_Vertices = m_Device->CreateVertexBuffer();
        const float vertices[9] = {};
        m_Device->UpdateBuffer(m_Vertices, 0, 0, sizeof(vertices), vertices, 0);
    }
    void TearDown() override
    {
        // The vertex buffer is released through m_Device, so this has to happen before the base
        // fixture tears down.
        m_Device->DeleteBuffer(m_Vertices);
        KEMRA_DELETE(m_Vertex, kMemShader);
        for (Tesslar::SubProgram* fragment : m_Fragments)
            KEMRA_DELETE(fragment, kMemShader);
        MetalDeviceFixture::TearDown();
    }
    // One draw of a material: its sheet's values prepared for both stages.
    void DrawMaterial(Tesslar::SubProgram* fragment, const ShaderPropertySheet& sheet)
    {
        // The position in the array selects the stage: the vertex sub-program sits at 1 and the
        // fragment sub-program at 2. The other stages stay null.
        Tesslar::SubProgram* const subs[6] = {nullptr, m_Vertex, fragment, nullptr, nullptr, nullptr};
        GpuProgram* programs[6];
        const GpuProgramParameters* params[6];
        const uint8_t* values[6];
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        // The three arrays are uninitialised until this call fills them, so it must come before
        // SetShadersThreadable reads them.
        PrepareShaderStageParameters(buffer, programs, params, values, subs, &sheet, nullptr);
        m_Device->SetShadersThreadable(programs, params, values);
        VertexStreamSource stream = {m_Vertices, 12};
        DrawBuffersRange range;
        range.vertexCount = 3;
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(m_Layout), m_Channels);
    }
    // The floats of a stage's area as the last draw's constants bound it.
    std::vector<float> BoundFloats(const char* message, int count) const
    {
        // The constant buffers sit at index 0.
        std::vector<MTLRecordedCall> binds;
        // In these calls values[0] is the offset and values[1] the index. Recorded calls
        // accumulate over the draws of a frame, so the last match belongs to the latest draw.
        for (const MTLRecordedCall& call : Encoder()->GetCalls(message))
        {
            if (call.values[1] == 0.0)
                binds.push_back(call);
        }
        // With no matching bind the caller gets zeros of the requested length, so its indexing
        // stays in range and its comparisons with non-zero values fail.
        std::vector<float> floats(static_cast<size_t>(count), 0.0f);
        if (binds.empty())
            return floats;
        const MTLBuffer* buffer = static_cast<const MTLBuffer*>(binds.back().object);
        std::memcpy(floats.data(), static_cast<const uint8_t*>(buffer->Contents()) + size_t(binds.back().values[0]),
            size_t(count) * 4);
        return floats;
    }

    Tesslar::SubProgram* m_Vertex = nullptr;
    Tesslar::SubProgram* m_Fragments[2] = {};
    ChannelAssigns m_Channels;
    VertexChannelsLayout m_Layout;
    VertexBuffer* m_Vertices = nullptr;
};
}

TEST_F(MetalShaderStageTests, AMaterialsValuesAndTheMVPReachTheStageAreasOfItsDraw)
{
    ASSERT_TRUE(m_Vertex->HasSupportedGpuProgram());
    ASSERT_TRUE(m_Fragments[0]->HasSupportedGpuProgram());
    StartFrame();
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1.0f, 2.0f, -5.0f));
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0.0f, -1.0f, -3.0f));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(world);
    // The world matrix applies first, then the view, so the translations add up to (1, 2 - 1, -5 -
    // 3) = (1, 1, -8). The projection is read back from the device because its form may differ
    // from the matrix that was set.
    const Matrix4x4f mvp = m_Device->GetDeviceProjectionMatrix() * (view * world);

    ShaderPropertySheet red(kMemShader);
    red.SetVector(Name("_Color"), Vector4f(0.9f, 0.1f, 0.2f, 1.0f));
    red.SetVector(Name("_Tint"), Vector4f(1.0f, 0.5f, 0.25f, 2.0f));
    ShaderPropertySheet blue(kMemShader);
    blue.SetVector(Name("_Color"), Vector4f(0.1f, 0.2f, 0.8f, 0.5f));
    DrawMaterial(m_Fragments[0], red);
    const std::vector<float> vertexArea = BoundFloats("setVertexBuffer:offset:atIndex:", 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(mvp.GetPtr()[i], vertexArea[size_t(i)], 1e-5f) << i;
    // Six floats are 24 bytes: four floats of _Color, then 8 bytes that hold the four halves of
    // _Tint.
    const std::vector<float> fragmentArea = BoundFloats("setFragmentBuffer:offset:atIndex:", 6);
    EXPECT_NEAR(0.9f, fragmentArea[0], 1e-5f);
    EXPECT_NEAR(0.1f, fragmentArea[1], 1e-5f);
    EXPECT_NEAR(0.2f, fragmentArea[2], 1e-5f);
    EXPECT_NEAR(1.0f, fragmentArea[3], 1e-5f);
    uint16_t tint[4];
    // The halves are copied out as raw bits, since reading them as floats would be meaningless. As
    // half floats, 1.0 is 0x3C00, 0.5 is 0x3800 and 2.0 is 0x4000.
    std::memcpy(tint, fragmentArea.data() + 4, sizeof(tint));
    EXPECT_EQ(0x3C00, tint[0]);
    EXPECT_EQ(0x3800, tint[1]);
    EXPECT_EQ(0x4000, tint[3]);

    // Another material on another program: its own pipeline and values.
    DrawMaterial(m_Fragments[1], blue);
    const std::vector<float> second = BoundFloats("setFragmentBuffer:offset:atIndex:", 4);
    EXPECT_NEAR(0.8f, second[2], 1e-5f);
    // Going back to the first fragment must reuse its pipeline: the count stays at 2, and the
    // third recorded state object equals the first.
    DrawMaterial(m_Fragments[0], red);
    EXPECT_EQ(2u, m_Device->GetPipelineCount()) << "one pipeline per material";
    const std::vector<MTLRecordedCall> pipelines = Encoder()->GetCalls("setRenderPipelineState:");
    // This has to be an assertion that stops the test, because the lines below index three
    // entries.
    ASSERT_EQ(3u, pipelines.size());
    EXPECT_NE(nullptr, pipelines[0].object);
    EXPECT_NE(pipelines[0].object, pipelines[1].object);
    EXPECT_EQ(pipelines[0].object, pipelines[2].object);
    EXPECT_TRUE(MTLGetValidationMessages().empty());
}
