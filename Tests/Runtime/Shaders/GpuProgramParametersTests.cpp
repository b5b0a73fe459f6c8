/*
 * Checks how a program's parameter lists are turned into one flat byte buffer of values.
 * Parameters are added by name, sorted by name id when made ready, and then filled from a local
 * sheet, a global sheet or zeros. The buffer holds the values, a -1 that ends them, the texture
 * bindings with their count, and a closing -1. Patches note where values that did not come from
 * the local sheet lie. Further tests cover which program types a renderer accepts and how array
 * names are recognised.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TesslarProgram.h"
#include "Tests/Runtime/Shaders/ShaderRuntimeFixtures.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Adds the text to the name table if it is new. Ids follow the order of first use, and the sorting
// tests depend on that.
int Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name.index;
}

// Views the buffer as 32-bit words for comparison with a list. The copy avoids any demand on
// alignment, and up to three bytes left at the end are dropped.
std::vector<int32_t> Words(const dynamic_array<uint8_t>& buffer)
{
    std::vector<int32_t> words(buffer.size() / 4);
    std::memcpy(words.data(), buffer.data(), words.size() * 4);
    return words;
}

int32_t FloatBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Each test runs with its own device as the current one. The pointer is cleared afterwards because
// the device dies with the fixture.
class GpuProgramParametersTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override { SetGfxDevice(nullptr); }
    ShaderTestDevice m_Device{kGfxRendererOpenGLES3x};
};
}

TEST_F(GpuProgramParametersTest, AProgramWithoutParametersPreparesTwelveBytes)
{
    GpuProgramParameters params;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    params.PrepareValues(nullptr, nullptr, buffer, 0, nullptr, nullptr);
    // The three words are the end of the values, a texture count of 0 and the closing -1.
    EXPECT_EQ((std::vector<int32_t>{-1, 0, -1}), Words(buffer));
    // Nothing was ever added, so nothing was made ready.
    EXPECT_EQ(GpuProgramParameters::kEmpty, params.GetStatus());
}

TEST_F(GpuProgramParametersTest, ValuesComeFromTheLocalSheetThenTheGlobalSheetWithPatchesForAllButLocal)
{
    GpuProgramParameters params;
    params.AddVectorParam(7, 0, 1, "_PrepMissing", -1, nullptr);
    params.AddVectorParam(8, 0, 4, "_PrepGlobal", -1, nullptr);
    params.AddVectorParam(9, 0, 4, "_PrepLocal", -1, nullptr);
    ShaderPropertySheet local(kMemShader), global(kMemShader);
    local.SetVector(Name("_PrepLocal"), Vector4f(1, 2, 3, 4));
    global.SetVector(Name("_PrepGlobal"), Vector4f(5, 6, 7, 8));

    GpuProgramPatchCollector patches;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // The 100 is a base offset that is added to the patch positions; the buffer itself still
    // starts at 0.
    params.PrepareValues(&local, &global, buffer, 100, &patches, nullptr);

    // Sorted by name id: missing, global, local (interned in that order).
    const std::vector<int32_t> expected = {0, 0, 0, 0, 0, 1, FloatBits(5), FloatBits(6), FloatBits(7), FloatBits(8), 2,
        FloatBits(1), FloatBits(2), FloatBits(3), FloatBits(4), -1, 0, -1};
    // Each value is its place in the sorted list, not the index given to AddVectorParam, followed
    // by four floats. That holds for the one-column parameter too, which is filled with zeros
    // because neither sheet has it.
    EXPECT_EQ(expected, Words(buffer));
    // The missing value has one column, so it is noted among the floats, with offset -1 because
    // the global sheet lacks it. Its data follow the first word, at 100 + 4 = 104.
    ASSERT_EQ(1u, patches.floats.size());
    EXPECT_EQ(-1, patches.floats[0].valueOffset);
    EXPECT_EQ(Name("_PrepMissing"), patches.floats[0].nameID);
    EXPECT_EQ(104, patches.floats[0].position);
    ASSERT_EQ(1u, patches.vectors.size());
    EXPECT_EQ(global.FindPropertyIndex(Name("_PrepGlobal"), ShaderPropertySheet::kVector),
        patches.vectors[0].valueOffset);
    // The first value takes 20 bytes and the second one's place word 4 more, so its data start at
    // 100 + 24 = 124.
    EXPECT_EQ(124, patches.vectors[0].position);
}

// Each stage with a program gets its layout made ready and a pointer to its
// own values, formed after the last append: the buffer starts too small to
// hold them all, so the appends move it.
TEST_F(GpuProgramParametersTest, StageParametersPointIntoTheBufferAfterItsLastMove)
{
    const std::string code = "stage";
    Tesslar::SubProgram vertex(4, reinterpret_cast<const uint8_t*>(code.data()), code.size(), nullptr);
    Tesslar::SubProgram hull(4, reinterpret_cast<const uint8_t*>(code.data()), code.size(), nullptr);
    vertex.GetParams().AddVectorParam(0, 0, 4, "_StageFirst", -1, nullptr);
    hull.GetParams().AddVectorParam(0, 0, 4, "_StageSecond", -1, nullptr);
    ShaderPropertySheet local(kMemShader);
    local.SetVector(Name("_StageFirst"), Vector4f(1, 2, 3, 4));
    local.SetVector(Name("_StageSecond"), Vector4f(5, 6, 7, 8));

    // Only stages 1 and 3 have a program; the null entries must come out as null in all three
    // output arrays.
    Tesslar::SubProgram* stages[6] = {nullptr, &vertex, nullptr, &hull, nullptr, nullptr};
    GpuProgram* programs[6];
    const GpuProgramParameters* params[6];
    const uint8_t* values[6];
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // One byte already in the buffer shows that values are appended. It also puts them at an odd
    // offset, which is why they are read with memcpy below.
    buffer.push_back(0xEE);
    buffer.reserve(1);
    PrepareShaderStageParameters(buffer, programs, params, values, stages, &local, nullptr);

    for (int stage : {0, 2, 4, 5})
    {
        EXPECT_EQ(nullptr, programs[stage]) << stage;
        EXPECT_EQ(nullptr, params[stage]) << stage;
        EXPECT_EQ(nullptr, values[stage]) << stage;
    }
    EXPECT_EQ(&vertex.GetParams(), params[1]);
    EXPECT_EQ(&hull.GetParams(), params[3]);
    EXPECT_EQ(GpuProgramParameters::kReady, vertex.GetParams().GetStatus());
    EXPECT_EQ(GpuProgramParameters::kReady, hull.GetParams().GetStatus());
    EXPECT_EQ(vertex.GetGpuProgram(), programs[1]);
    // What was there before stays first; each stage's values begin with its one vector.
    EXPECT_EQ(0xEE, buffer[0]);
    ASSERT_NE(nullptr, values[1]);
    ASSERT_NE(nullptr, values[3]);
    EXPECT_EQ(buffer.data() + 1, values[1]);
    ASSERT_GT(values[3], values[1]);
    ASSERT_LE(values[3], buffer.data() + buffer.size());
    float first[4], second[4];
    // The first four bytes are the word that tells which parameter follows; the vector comes after
    // it.
    std::memcpy(first, values[1] + 4, sizeof(first));
    std::memcpy(second, values[3] + 4, sizeof(second));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), std::vector<float>(first, first + 4));
    EXPECT_EQ((std::vector<float>{5, 6, 7, 8}), std::vector<float>(second, second + 4));
}

TEST_F(GpuProgramParametersTest, MatricesAndArraysTakeSixtyFourBytesFromAMatrix)
{
    GpuProgramParameters params;
    params.AddVectorParam(3, 0, 4, "_PrepArray", -1, nullptr);
    // Applies to the parameter added last, so it must directly follow that AddVectorParam call.
    params.SetLastValueArraySize(-1, 3);
    ShaderPropertySheet local(kMemShader);
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i + 1);
    local.SetMatrix(Name("_PrepArray"), matrix);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    params.PrepareValues(&local, nullptr, buffer, 0, nullptr, nullptr);
    // Three vectors would need 48 bytes, but the sheet holds a matrix under this name and all 64
    // of its bytes are written. With the leading word and the three closing ones the total is 80.
    ASSERT_EQ(4u + 64u + 12u, buffer.size());
    EXPECT_EQ(0, std::memcmp(buffer.data() + 4, matrix.GetPtr(), 64));
}

// A per-object matrix goes into a fixed slot by name, "_Object2World" into slot 2, and never into
// the value list. The status therefore stays kEmpty, and a slot without a matrix keeps index -1.
TEST_F(GpuProgramParametersTest, PerObjectMatricesFillTheirSlotAndNothingElse)
{
    GpuProgramParameters params;
    params.AddMatrixParam(12, 0, "_Object2World", 4, 4, -1, nullptr);
    EXPECT_TRUE(params.GetValueParams().empty());
    EXPECT_EQ(GpuProgramParameters::kEmpty, params.GetStatus());
    EXPECT_EQ(12, params.GetBuiltinMatrix(2).index);
    EXPECT_EQ(4, params.GetBuiltinMatrix(2).rowCount);
    EXPECT_EQ(-1, params.GetBuiltinMatrix(0).index);

    const int cb = params.AddConstantBuffer("PrepBlock", 64, 1);
    params.AddMatrixParam(0, 0, "glstate_matrix_mvp", 4, 4, cb, nullptr);
    // The reference packs two numbers: the size of the constant buffer in the upper 16 bits and
    // the low 16 bits of its name id below. Size 64 with id 5 would give 0x00400005.
    const int32_t ref = params.GetBuiltinMatrix(0).bufferRef;
    EXPECT_EQ(64, ref >> 16);
    EXPECT_EQ(Name("PrepBlock") & 0xFFFF, ref & 0xFFFF);
}

TEST_F(GpuProgramParametersTest, BuffersAreIndexedByBindingOnOpenGLAndAppendedElsewhere)
{
    GpuProgramParameters gl;
    gl.AddBufferParam(3, "_PrepBuffer", nullptr, -1, -1);
    // On OpenGL the binding is the position in the list, so binding 3 makes four entries and the
    // unused ones before it are marked with -1. On Metal the same call adds a single entry.
    ASSERT_EQ(4u, gl.GetBufferParams().size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(-1, gl.GetBufferParams()[size_t(i)].nameID) << i;
        EXPECT_EQ(-1, gl.GetBufferParams()[size_t(i)].counterBinding) << i;
    }
    EXPECT_EQ(3, gl.GetBufferParams()[3].binding);

    ShaderTestDevice metal(kGfxRendererMetal);
    SetGfxDevice(&metal);
    GpuProgramParameters other;
    other.AddBufferParam(3, "_PrepBuffer", nullptr, -1, -1);
    EXPECT_EQ(1u, other.GetBufferParams().size());
    // The local device is about to go out of scope and must not stay the current one.
    SetGfxDevice(&m_Device);
}

TEST_F(GpuProgramParametersTest, MakeReadySortsEveryValueListByNameAndNamesAreCollected)
{
    // B is asked for first and so gets the smaller id. The order checked below is that of the ids,
    // not of the alphabet.
    const int b = Name("_PrepSortB");
    const int a = Name("_PrepSortA");
    ShaderPropertyNameSet names;
    GpuProgramParameters params;
    params.AddVectorParam(0, 0, 4, "_PrepSortB", -1, &names);
    params.AddVectorParam(1, 0, 4, "_PrepSortA", -1, &names);
    params.AddVectorParam(2, 0, 4, "_Time", -1, &names);
    const int cb = params.AddConstantBuffer("PrepSortBlock", 32, -1);
    // These two pass no name set, so what the set holds comes from the three calls above.
    params.AddVectorParam(0, 0, 4, "_PrepSortB", cb, nullptr);
    params.AddVectorParam(16, 0, 4, "_PrepSortA", cb, nullptr);
    EXPECT_EQ(GpuProgramParameters::kChanged, params.GetStatus());
    params.MakeReady();
    EXPECT_EQ(GpuProgramParameters::kReady, params.GetStatus());
    ASSERT_LT(b, a);
    EXPECT_EQ(b, params.GetValueParams()[0].nameID);
    EXPECT_EQ(a, params.GetValueParams()[1].nameID);
    EXPECT_EQ(b, params.GetConstantBuffers()[0].valueParams[0].nameID);
    // Built-in names stay out of the set.
    EXPECT_EQ(2u, names.size());
    EXPECT_TRUE(names.Contains(a));
}

TEST_F(GpuProgramParametersTest, OverrideValuesHoldOnlyWhatTheSheetHas)
{
    GpuProgramParameters params;
    params.AddVectorParam(0, 0, 4, "_PrepOverride", -1, nullptr);
    const int cb = params.AddConstantBuffer("PrepOverrideBlock", 16, -1);
    params.AddVectorParam(0, 0, 1, "_PrepOverrideFloat", cb, nullptr);
    params.AddTextureParam(0, 0, "_PrepOverrideTex", kTexDim2D, nullptr);
    ShaderPropertySheet empty(kMemShader);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    params.PrepareOverrideValues(empty, buffer);
    // Nothing is filled with zeros here, unlike in PrepareValues: what the sheet lacks is left
    // out. The constant buffer adds an end marker of its own, so there are four words instead of
    // three.
    EXPECT_EQ((std::vector<int32_t>{-1, -1, 0, -1}), Words(buffer));

    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(Name("_PrepOverrideFloat"), 2.5f);
    sheet.SetTextureID(Name("_PrepOverrideTex"), 9, kTexDim2D);
    // Emptied so that the second layout can be compared on its own.
    buffer.clear();
    params.PrepareOverrideValues(sheet, buffer);
    // The plain vector is still missing, so -1 comes first. The float of the constant buffer is
    // padded to four words and ended by -1. One texture follows with its two indices and the id 9.
    EXPECT_EQ((std::vector<int32_t>{-1, 0, FloatBits(2.5f), 0, 0, 0, -1, 1, 0, 0, 9, -1}), Words(buffer));
}

TEST_F(GpuProgramParametersTest, TexturesBindTheirRecordOrTheDefaultAndNoteIt)
{
    GpuProgramParameters params;
    params.AddTextureParam(2, 5, "_PrepTexLocal", kTexDim2D, nullptr);
    params.AddTextureParam(3, 6, "_PrepTexNone", kTexDim2D, nullptr);
    ShaderPropertySheet local(kMemShader);
    local.SetTextureID(Name("_PrepTexLocal"), 41, kTexDim2D);
    bool usesDefault = false;
    GpuProgramPatchCollector patches;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    params.PrepareValues(&local, nullptr, buffer, 0, &patches, &usesDefault);
    // After the end of the values and the count of 2, each texture takes three words: the two
    // indices it was added with and the texture id. The one found in no sheet gets id 0 and sets
    // the default flag, but no patch is recorded for it.
    EXPECT_EQ((std::vector<int32_t>{-1, 2, 2, 5, 41, 3, 6, 0, -1}), Words(buffer));
    EXPECT_TRUE(usesDefault);
    EXPECT_TRUE(patches.textures.empty());

    // ApplyPreparedTextures hands the bindings to the device and steps past them.
    const uint8_t* after = ApplyPreparedTextures(buffer.data() + 4, m_Device, 1);
    // The call starts at the count, past the first -1. It moves on by 4 bytes for the count and 2
    // * 12 for the bindings, which leaves it at the closing -1.
    EXPECT_EQ(buffer.data() + 4 + 4 + 24, after);
}

// On ES 3 each higher level adds one type: level 2 accepts 4 and 5, level 3 also 3, and level 4
// also 2. The level is read from the global capabilities, so it is saved first and put back after
// the loop.
TEST(GpuProgramTypeTests, UsableTypesFollowTheRendererAndLevel)
{
    const struct
    {
        GfxDeviceRenderer renderer;
        int level;
        std::vector<int> usable;  // of types 1-24
    } cases[] = {
        {kGfxRendererOpenGLES20, 1, {5}},
        {kGfxRendererOpenGLES3x, 2, {4, 5}},
        {kGfxRendererOpenGLES3x, 3, {3, 4, 5}},
        {kGfxRendererOpenGLES3x, 4, {2, 3, 4, 5}},
        {kGfxRendererOpenGLCoreDesktop, 11, {6, 7, 8}},
        {kGfxRendererMetal, 0, {23, 24}},
    };
    const int savedLevel = GetGraphicsCaps().gles.apiLevel;
    for (const auto& c : cases)
    {
        NullGfxDevice device(c.renderer);
        SetGfxDevice(&device);
        GetGraphicsCaps().gles.apiLevel = c.level;
        std::vector<int> usable;
        for (int type = 1; type <= 24; ++type)
            if (IsGpuProgramTypeUsable(type))
                usable.push_back(type);
        EXPECT_EQ(c.usable, usable) << c.renderer << " level " << c.level;
        // Types outside 1-24 are left to creation, which reports them.
        EXPECT_TRUE(IsGpuProgramTypeUsable(0));
        EXPECT_TRUE(IsGpuProgramTypeUsable(25));
        // The device lives for one round only, so it is taken out before it is destroyed.
        SetGfxDevice(nullptr);
    }
    GetGraphicsCaps().gles.apiLevel = savedLevel;
    NullGfxDevice none;
    SetGfxDevice(&none);
    // Type 1 is in none of the lists above, yet a default null device accepts it.
    EXPECT_TRUE(IsGpuProgramTypeUsable(1));
    SetGfxDevice(nullptr);
}

TEST(GpuProgramTypeTests, UnrecognisedTypesLogAndMakeNothing)
{
    ShaderTestDevice device(kGfxRendererNull);
    SetGfxDevice(&device);
    // The two values just outside the range 1-24. No code is passed, since the type is refused
    // before a program is made.
    for (int type : {0, 25})
    {
        // A new capture for each type, so that the message for 0 can't satisfy the check for 25.
        LogCapture log;
        CreateGpuProgramOutput output;
        EXPECT_EQ(nullptr, CreateGpuProgramForType(type, nullptr, 0, output)) << type;
        EXPECT_TRUE(log.Contains("GpuProgram creation error: shader program type is unrecognised. You might have a "
                                 "precompiled shader asset from an old Kemra version."))
            << type;
    }
    // The counter shows that the device was never asked to make a program for the refused types.
    EXPECT_EQ(0, device.createdPrograms);
    CreateGpuProgramOutput output;
    GpuProgram* program = CreateGpuProgramForType(5, reinterpret_cast<const uint8_t*>("x"), 1, output);
    EXPECT_NE(nullptr, program);
    device.ReleaseGpuProgram(program);
    SetGfxDevice(nullptr);
}

TEST(GpuProgramTypeTests, ArrayNamesAreThoseWithAnArraySizeOrAnIndexSuffix)
{
    // An index suffix counts only after a name: "_A[0]" is an array even with size 1, while a bare
    // "[0]" is not. A size of 4 makes "_A" an array without a suffix.
    const struct
    {
        const char* name;
        int arraySize;
        bool array;
        bool suffix;
    } cases[] = {{"_A[0]", 1, true, true}, {"[0]", 1, false, false}, {"_A", 4, true, false}, {"_A", 1, false, false}};
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected result, so the check fails if the function leaves
        // the flag unwritten.
        bool suffix = !c.suffix;
        EXPECT_EQ(c.array, IsArrayParamName(c.name, int(std::strlen(c.name)), c.arraySize, &suffix)) << c.name;
        EXPECT_EQ(c.suffix, suffix) << c.name;
    }
}
