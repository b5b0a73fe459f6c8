/*
 * Compiles small Metal shader sources into GPU programs and checks what the device makes of them:
 * the stage, the printed compile log, the bytes of the constants and the release. Program compiles
 * a source, keeps what was printed and queues the program for release in TearDown. ApplyOne goes
 * further: it gives a fragment program a layout with one constant, packs a matching value, sets
 * both on the device and hands back the bytes written to the constant buffer ring. Tests that use
 * the ring or the stage slots call StartFrame first.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MetalTestShell.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The entry point has to be called xlatMtlMain, the name looked up in the compiled library; the
// case with otherName below ends as an unsupported program.
const char kVertexSource[] =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct Out { float4 pos [[position]]; };\n"
    "vertex Out xlatMtlMain (constant float4x4& mvp [[buffer(0)]])\n"
    "{\n"
    "    Out o; o.pos = mvp[0]; return o;\n"
    "}\n";
const char kFragmentSource[] =
    "fragment half4 xlatMtlMain (constant float4& c [[buffer(0)]]) { return half4(c); }\n";

GpuProgramMetal* Create(int type, const std::string& source)
{
    // The caller owns the program and must hand it to ReleaseGpuProgram, as TearDown does for
    // those in m_Programs.
    return static_cast<GpuProgramMetal*>(
        CreateGpuProgramMetal(type, reinterpret_cast<const uint8_t*>(source.data()), source.size()));
}

// A prepared value buffer: no own values, the first constant buffer's
// records, no textures, no buffers.
struct PreparedValues
{
    std::vector<uint8_t> bytes;

    // The -1 closes the list of own values before it has an entry, so what follows is read as
    // constant buffer records.
    PreparedValues() { Word(-1); }
    void Word(int32_t word)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &word, 4);
    }
    // A record is the constant's index in the layout, then 4 floats, or 16 when wide, with the
    // unset ones zero. More floats than that would be copied past the record's end. With one
    // narrow value the finished buffer is 4 + 4 + 16 + 12 = 36 bytes.
    void Value(int index, const std::vector<float>& floats, bool wide)
    {
        Word(index);
        std::vector<float> record(wide ? 16 : 4, 0.0f);
        std::copy(floats.begin(), floats.end(), record.begin());
        const size_t at = bytes.size();
        bytes.resize(at + record.size() * 4);
        std::memcpy(bytes.data() + at, record.data(), record.size() * 4);
    }
    const uint8_t* Finish()
    {
        // This -1 ends the constant records; the two words after it leave textures and buffers
        // empty. Finish is called once, after the last Value, and its pointer holds until bytes
        // grows or goes away.
        Word(-1);
        Word(0);
        Word(-1);
        return bytes.data();
    }
};

class MetalProgramTests : public MetalDeviceFixture
{
protected:
    void TearDown() override
    {
        // Programs go before the base TearDown, which deletes the device that releases them.
        for (GpuProgram* program : m_Programs)
            m_Device->ReleaseGpuProgram(program);
        MetalDeviceFixture::TearDown();
    }
    GpuProgramMetal* Program(int type, const std::string& source)
    {
        // Output is captured around the compile alone, so m_Printed holds the log of the latest
        // program and nothing from earlier ones.
        testing::internal::CaptureStdout();
        GpuProgramMetal* program = Create(type, source);
        m_Printed = testing::internal::GetCapturedStdout();
        m_Programs.push_back(program);
        return program;
    }
    // Applies one value of `type` and `columns` (a wide record for a matrix)
    // at `offset` of a 64-byte fragment buffer; answers the stage area.
    const uint8_t* ApplyOne(int type, int columns, bool wide, const std::vector<float>& floats, int offset = 0,
        int bufferSize = 64)
    {
        GpuProgramMetal* program = Program(24, kFragmentSource);
        MetalProgramLayout layout;
        layout.constantBufferSize = bufferSize;
        layout.hasConstantBuffer = true;
        // The constant gets index 0 in the layout, which is the index the value record below
        // names.
        layout.constants.push_back({offset, type, uint8_t(columns), uint8_t(wide ? 1 : 0)});
        program->SetMetalLayout(layout);
        PreparedValues values;
        values.Value(0, floats, wide);
        values.Finish();
        // The local values object ends with this call; the copy in the fixture keeps the bytes
        // alive after it returns.
        m_Values = values.bytes;
        // Slot 2 is the fragment stage, the one a type 24 program reports; the same slot is filled
        // in all three arrays.
        GpuProgram* programs[kShaderStageCount] = {nullptr, nullptr, program, nullptr, nullptr, nullptr};
        static int s_Params = 0;
        const GpuProgramParameters* params[kShaderStageCount] = {
            nullptr, nullptr, reinterpret_cast<const GpuProgramParameters*>(&s_Params), nullptr, nullptr, nullptr};
        const uint8_t* valueSets[kShaderStageCount] = {nullptr, nullptr, m_Values.data(), nullptr, nullptr, nullptr};
        // The area the next draw block takes (the fragment stage's is its first).
        const ConstantBufferRingMetal& ring = m_Device->GetConstantBufferRing();
        // Stage area less stage offset is the start of the current block, and one block size on is
        // where the next write lands. The fill has to come before SetShadersThreadable: a byte
        // still 0xAB afterwards was not written.
        std::memset(ring.GetStageArea(2) - ring.GetStageOffset(2) + ring.GetBlockSize(), 0xAB, 64);
        m_Device->SetShadersThreadable(programs, params, valueSets);
        return m_Device->GetConstantBufferRing().GetStageArea(2);
    }

    std::vector<GpuProgram*> m_Programs;
    std::vector<uint8_t> m_Values;
    std::string m_Printed;
};

uint16_t Half(const uint8_t* at, int index)
{
    // Copied out with memcpy because a byte pointer carries no promise of alignment; index counts
    // 16-bit elements, not bytes.
    uint16_t value;
    std::memcpy(&value, at + 2 * index, 2);
    return value;
}
int32_t Int(const uint8_t* at, int index)
{
    int32_t value;
    std::memcpy(&value, at + 4 * index, 4);
    return value;
}
}

TEST_F(MetalProgramTests, ProgramsCompileTheirSourceAndTakeTheStageOfTheirType)
{
    // Types 23 and 24 give stages 1 and 2. A failed compile or a missing entry point still yields
    // a program object, but one that is unsupported and has no function.
    const struct
    {
        int type;
        std::string source;
        int stage;
        bool supported;
        std::vector<std::string> printed;
    } cases[] = {
        {23, kVertexSource, 1, true, {}},
        {24, kFragmentSource, 2, true, {}},
        {24, "fragment half4 otherName () { return half4(0); }\n", 2, false,
            {"Metal: Failed to get shader entry point 'xlatMtlMain'\n"}},
        {23, std::string("#warning \"half precision\"\n") + kVertexSource, 1, true,
            {"Compilation succeeded with warnings\n#warning \"half precision\"\n\n", "#warning \"half precision\"\n",
                "vertex Out xlatMtlMain (constant float4x4& mvp [[buffer(0)]])\n"}},
        {24, std::string("#error \"no target\"\n") + kFragmentSource, 2, false,
            {"Compilation failed\n#error \"no target\"\n\n", "fragment half4 xlatMtlMain"}},
    };
    for (const auto& c : cases)
    {
        GpuProgramMetal* program = Program(c.type, c.source);
        ASSERT_NE(nullptr, program) << c.source;
        EXPECT_EQ(c.stage, program->GetStage()) << c.source;
        EXPECT_EQ(c.stage, program->GetImplKind()) << c.source;
        EXPECT_EQ(c.supported, program->IsSupported()) << c.source;
        EXPECT_EQ(c.supported, program->GetFunction() != nullptr) << c.source;
        if (c.supported)
        {
            EXPECT_EQ(c.stage == 1 ? kMTLFunctionTypeVertex : kMTLFunctionTypeFragment,
                program->GetFunction()->GetFunctionType());
        }
        // Each expected text is looked for on its own, so further output is tolerated; a case that
        // lists none must print nothing at all.
        for (const std::string& text : c.printed)
            EXPECT_NE(std::string::npos, m_Printed.find(text)) << m_Printed;
        if (c.printed.empty())
        {
            EXPECT_EQ("", m_Printed);
        }
    }
    // The library is not kept: only the functions are.
    EXPECT_EQ(0, MTLLibrary::GetLiveCount());
}

TEST_F(MetalProgramTests, ConstantsAreWrittenInTheElementTypesTheSourceDeclares)
{
    StartFrame();
    // A non-zero float becomes 1, so 2.5 does too, and each bool takes one byte.
    const uint8_t* area = ApplyOne(kMetalConstantBool, 3, false, {1.0f, 0.0f, 2.5f});
    EXPECT_EQ(1, area[0]);
    EXPECT_EQ(0, area[1]);
    EXPECT_EQ(1, area[2]);
    EXPECT_EQ(0xAB, area[3]) << "only three bytes are written";

    // 0.7 is 1.4 times 2 to the power -1; the fraction 0.4 * 1024 = 409.6 is cut to 409 (0x199),
    // giving 0x3999. Rounding would give 0x399A.
    area = ApplyOne(kMetalConstantHalf, 2, false, {1.0f, 0.7f});
    EXPECT_EQ(0x3C00, Half(area, 0));
    EXPECT_EQ(0x3999, Half(area, 1)) << "truncated, not rounded";

    area = ApplyOne(kMetalConstantInt, 2, false, {-1.7f, 2.9f});
    EXPECT_EQ(-1, Int(area, 0));
    EXPECT_EQ(2, Int(area, 1));

    // -3 as a signed 16-bit value is 65536 - 3 = 65533, or 0xFFFD.
    area = ApplyOne(kMetalConstantShort, 1, false, {-3.0f});
    EXPECT_EQ(0xFFFD, Half(area, 0));
    // The wide path differs: -3 ends as 0, and 70000 keeps its low 16 bits, 70000 - 65536 = 4464.
    area = ApplyOne(kMetalConstantShort, 4, true, {-3.0f, 70000.0f, 5.0f});
    EXPECT_EQ(0, Half(area, 0)) << "matrix elements convert as unsigned";
    EXPECT_EQ(70000 & 0xFFFF, Half(area, 1));
    EXPECT_EQ(5, Half(area, 2));

    // Conversions C++ leaves undefined saturate, NaN giving 0.
    area = ApplyOne(kMetalConstantInt, 3, false, {3e9f, -3e9f, std::nanf("")});
    EXPECT_EQ(INT32_MAX, Int(area, 0));
    EXPECT_EQ(INT32_MIN, Int(area, 1));
    EXPECT_EQ(0, Int(area, 2));

    // Floats as they are; a type code outside the five counts as integer.
    area = ApplyOne(kMetalConstantFloat, 4, true, {1.5f, 2.5f}, 0, 64);
    float first;
    std::memcpy(&first, area, 4);
    EXPECT_EQ(1.5f, first);
    area = ApplyOne(9, 1, false, {7.9f});
    EXPECT_EQ(7, Int(area, 0));
}

TEST_F(MetalProgramTests, AValueWhoseOffsetLeavesTheConstantBufferIsSkippedAndToldOnce)
{
    StartFrame();
    LogCapture log;
    // A damaged asset: a vector at 4,096 in a 64-byte buffer.
    const uint8_t* area = ApplyOne(kMetalConstantFloat, 4, false, {1.0f, 2.0f, 3.0f, 4.0f}, 4096, 64);
    EXPECT_EQ(0xAB, area[0]);
    EXPECT_EQ(1u, log.CountContaining("lies outside its constant buffer"));
    // The last element would end at byte 68 of 64.
    area = ApplyOne(kMetalConstantFloat, 4, false, {1.0f}, 52, 64);
    // ApplyOne makes a new program each time, so the second one adds its own message to the first.
    EXPECT_EQ(2u, log.CountContaining("lies outside its constant buffer")) << "once per program";
    // The vector is skipped whole: its first three floats, bytes 52 to 63, would have fitted and
    // are still not written.
    EXPECT_EQ(0xAB, area[52]);
}

TEST_F(MetalProgramTests, ReleasingAProgramClearsEverySlotThatHoldsIt)
{
    StartFrame();
    // Made with Create and not Program, because the test releases it itself; an entry in
    // m_Programs would be released again in TearDown.
    GpuProgramMetal* vertex = Create(23, kVertexSource);
    GpuProgramMetal* fragment = Program(24, kFragmentSource);
    GpuProgram* programs[kShaderStageCount] = {nullptr, vertex, fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* params[kShaderStageCount] = {};
    const uint8_t* values[kShaderStageCount] = {};
    m_Device->SetShadersThreadable(programs, params, values);
    ASSERT_EQ(vertex, m_Device->GetStageProgram(1));
    m_Device->ReleaseGpuProgram(vertex);
    EXPECT_EQ(nullptr, m_Device->GetStageProgram(1));
    EXPECT_EQ(fragment, m_Device->GetStageProgram(2));
}

TEST_F(MetalProgramTests, TheDeviceMakesProgramsOfTheMetalTypesAndNamesThem)
{
    // The device fills nothing of the output: the layout comes with the shader data.
    alignas(8) static uint8_t s_Output[64] = {};
    CreateGpuProgramOutput& output = *reinterpret_cast<CreateGpuProgramOutput*>(s_Output);
    GpuProgram* program = m_Device->CreateGpuProgram(
        24, reinterpret_cast<const uint8_t*>(kFragmentSource), sizeof(kFragmentSource) - 1, output);
    ASSERT_NE(nullptr, program);
    m_Programs.push_back(program);
    m_Device->SetGpuProgramName(program, "Hidden/Internal-Colored");
    EXPECT_STREQ("Hidden/Internal-Colored", static_cast<GpuProgramMetal*>(program)->GetLabel());
    // The device makes no program of type 4, so the answer is null rather than an unsupported
    // program.
    EXPECT_EQ(nullptr, m_Device->CreateGpuProgram(4, nullptr, 0, output));
}
