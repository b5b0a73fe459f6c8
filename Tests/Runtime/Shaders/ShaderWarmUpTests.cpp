#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Runtime/Shaders/ShaderRuntimeFixtures.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/ShaderRuntimeStartup.h"

namespace
{
// A name interned by a static initialiser, before the property-name tables
// exist: the runtime initialise table must give it its index.
FastPropertyName s_EarlyName;
struct EarlyNameInit
{
    EarlyNameInit() { s_EarlyName.Init("_WarmUpEarlyName"); }
} s_EarlyNameInit;

testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ShaderRuntimeStartup());

struct PassSpec
{
    int passType;
    bool excluded;
};

// The vertex code of a pass names its subshader and pass type, so the
// application the device sees tells which pass was set up.
std::string PassCode(const std::string& tag, int lod, int passType)
{
    return tag + "lod" + std::to_string(lod) + " pass" + std::to_string(passType);
}

// Excluded passes are grab passes: they set up no programs.
Tesslar::SubShader* MakeSubShader(int lod, std::initializer_list<PassSpec> passes, const std::string& tag = "")
{
    Tesslar::SubShader* subShader = KEMRA_NEW(Tesslar::SubShader, kMemShader)();
    subShader->SetLOD(lod);
    for (const PassSpec& spec : passes)
        subShader->AddPass(MakeTestPass(spec.passType, PassCode(tag, lod, spec.passType),
            spec.excluded ? Tesslar::Pass::kGrab : Tesslar::Pass::kNormal));
    return subShader;
}

ShaderKeywordSet Keywords(std::initializer_list<int> keywords)
{
    return TestKeywords(keywords);
}

// What the device saw of each pass application and draw.
std::vector<std::string> Applications(const RecordingGfxDevice& device)
{
    std::vector<std::string> applied;
    for (const std::string& call : device.calls)
        if (call.rfind("SetShaders(", 0) == 0 || call == "DrawChunk")
            applied.push_back(call);
    return applied;
}

Matrix4x4f Filled(float base)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = base + float(i);
    return m;
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(Matrix4x4f)) == 0;
}

class ShaderWarmUpTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Program type 4 runs on an OpenGL ES 3 level device.
        m_SavedLevel = GetGraphicsCaps().gles.apiLevel;
        GetGraphicsCaps().gles.apiLevel = 2;
        m_SavedKeywords = GetShaderPassContext().keywords;
        Shader::SetGlobalMaximumLOD(INT_MAX);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        DestroyGfxDevice();
        Shader::SetGlobalMaximumLOD(INT_MAX);
        GetShaderPassContext().keywords = m_SavedKeywords;
        for (size_t i = 0; i < m_Shaders.size(); ++i)
        {
            if (Object::IDToPointer(m_ShaderIDs[i]) == m_Shaders[i])
                DeleteObject(m_Shaders[i]);
        }
        for (size_t i = 0; i < m_Parsed.size(); ++i)
        {
            if (!m_Adopted[i])
                KEMRA_DELETE(m_Parsed[i], kMemShader);
        }
        GetGraphicsCaps().gles.apiLevel = m_SavedLevel;
    }

    // A shader asset with the given runtime shader (it owns it), or none.
    Shader& MakeShader(std::initializer_list<Tesslar::SubShader*> subShaders, bool parsed = true)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
        m_Shaders.push_back(shader);
        m_ShaderIDs.push_back(shader->GetInstanceID());
        Tesslar::IntShader* form = KEMRA_NEW(Tesslar::IntShader, kMemShader)();
        for (Tesslar::SubShader* subShader : subShaders)
            form->AddSubShader(subShader);
        m_Parsed.push_back(form);
        m_Adopted.push_back(parsed);
        if (parsed)
            shader->SetParsedShader(form);
        else
            shader->SetParsedShader(nullptr);
        return *shader;
    }

    // A shader with passes 0 and 4 in one subshader.
    Shader& MakeSimpleShader(const std::string& tag = "")
    {
        return MakeShader({MakeSubShader(100, {{0, false}, {4, false}}, tag)});
    }

    std::vector<Shader*> m_Shaders;
    std::vector<int32_t> m_ShaderIDs;
    std::vector<Tesslar::IntShader*> m_Parsed;
    std::vector<bool> m_Adopted;
    ShaderKeywordSet m_SavedKeywords;
    int m_SavedLevel = 0;
};
}

TEST_F(ShaderWarmUpTest, EachVariantIsDrawnOnceWithItsKeywordsUnderThePixelMatrixThenEverythingIsRestored)
{
    // The first shader's pass 4 reads "_Color", which its declared properties hold.
    Shader& first = MakeShader({MakeSubShader(100, {{0, false}, {4, false}}, "first color ")});
    ShaderPropertySheet* declared = KEMRA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    FastPropertyName color;
    color.Init("_Color");
    declared->SetVector(color.index, Vector4f(1, 2, 3, 4));
    first.GetParsedShader()->SetDefaultProperties(declared);
    Shader& second = MakeSimpleShader("second ");
    ShaderVariantCollection collection;
    collection.AddVariant(&first, Keywords({40}), 0);
    collection.AddVariant(&first, Keywords({1, 127}), 4);
    collection.AddVariant(&second, Keywords({}), 4);

    ShaderTestDevice device(kGfxRendererOpenGLES3x);
    SetGfxDevice(&device);
    // Setting the view resets the world matrix, so the world comes after it.
    device.SetViewMatrix(Filled(100));
    device.SetWorldMatrix(Filled(1));
    device.SetProjectionMatrix(Filled(200));
    GetShaderPassContext().keywords = Keywords({5});
    device.calls.clear();

    collection.WarmUp();
    EXPECT_TRUE(collection.IsWarmedUp());

    // Map order is instance-ID order: the later-made shader has the lower ID.
    ASSERT_LT(second.GetInstanceID(), first.GetInstanceID());
    // Each pass makes its two programs on first use, hands them over, then sets its four states.
    const auto application = [](const std::string& code) {
        return std::vector<std::string>{"CreateGpuProgram(4)", "CreateGpuProgram(4)", "SetShaders(" + code + ")",
            "SetBlendState", "SetDepthState", "SetRasterState", "SetStencilState(0)", "DrawChunk"};
    };
    std::vector<std::string> expected = {
        "BeginFrame", "IsValidState", "GetChunk(60,3,0)", "ReleaseChunk(3,0)", "SetProjectionMatrix", "SetViewMatrix"};
    for (const char* code : {"second lod100 pass4", "first color lod100 pass0", "first color lod100 pass4"})
    {
        const std::vector<std::string> calls = application(code);
        expected.insert(expected.end(), calls.begin(), calls.end());
    }
    expected.insert(expected.end(), {"SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix", "EndFrame"});
    EXPECT_EQ(expected, device.calls);

    ASSERT_EQ(3u, device.appliedKeywords.size());
    Matrix4x4f pixel;
    pixel.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    const ShaderKeywordSet keywords[] = {Keywords({}), Keywords({40}), Keywords({1, 127})};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(keywords[i], device.appliedKeywords[i]) << i;
        EXPECT_TRUE(SameMatrix(pixel, device.appliedProjections[i])) << i;
        EXPECT_TRUE(SameMatrix(Matrix4x4f::Identity(), device.appliedViews[i])) << i;
    }
    // Only the last pass reads a value: the shader's declared one.
    EXPECT_TRUE(device.appliedFirstValues[0].empty());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), device.appliedFirstValues[2]);

    EXPECT_EQ(Keywords({5}), GetShaderPassContext().keywords);
    EXPECT_TRUE(SameMatrix(Filled(1), device.GetWorldMatrix()));
    EXPECT_TRUE(SameMatrix(Filled(100), device.GetViewMatrix()));
    EXPECT_TRUE(SameMatrix(Filled(200), device.GetProjectionMatrix()));
    EXPECT_FALSE(device.IsInsideFrame());

    // The triangle: three zeroed vertices, drawn with the declaration of the
    // vertex program's channels.
    DynamicVBO& vbo = device.GetDynamicVBO();
    EXPECT_EQ(3, vbo.GetDrawCount());
    EXPECT_EQ(3u, vbo.GetLastDrawVertexCount());
    EXPECT_EQ(kPrimitiveTriangles, vbo.GetLastPrimitiveType());
    const Tesslar::Pass& lastPass = *first.GetParsedShader()->GetSubShader(0).GetPass(1);
    EXPECT_EQ(&lastPass.GetState().programs[1]->GetSubProgram(0)->GetChannels(), device.lastDrawChannels);
    ASSERT_NE(nullptr, device.lastDrawDeclaration);
    EXPECT_EQ(0x9u, device.lastDrawDeclaration->channelMask);
    EXPECT_EQ((std::vector<uint8_t>{0, 3}),
        std::vector<uint8_t>(device.lastDrawDeclaration->channels.begin(), device.lastDrawDeclaration->channels.end()));

    // A second warm-up of the same collection draws nothing.
    device.calls.clear();
    collection.WarmUp();
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(3u, device.appliedKeywords.size());
}

// Which pass, if any, a variant of each pass type applies in one fixture
// shader, with the maximum LOD at 200:
//   subshader 0, LOD 300: passes 0, 3 (above the limit: never used)
//   subshader 1, LOD 150: pass 1 (excluded), pass 3
//   subshader 2, LOD 100: passes 0, 1, 5, 11, 12
TEST_F(ShaderWarmUpTest, TheFirstSubShaderWithinTheLODLimitThatHasThePassDecides)
{
    const struct
    {
        int passType;
        const char* applied;  // the applied pass's code, or null for nothing
    } cases[] = {
        {0, "lod100 pass0"},   // subshader 0 is above the LOD limit
        {3, "lod150 pass3"},   // subshader 1 is the first within it
        {1, nullptr},          // excluded in subshader 1, which decides
        {5, "lod100 pass5"},
        {11, "lod100 pass11"}, // the last pass type
        {12, nullptr},           // beyond the pass types, though a pass has it
        {7, nullptr},            // no subshader has it
        {-1, nullptr},
    };
    Shader::SetGlobalMaximumLOD(200);
    Shader& shader = MakeShader({
        MakeSubShader(300, {{0, false}, {3, false}}),
        MakeSubShader(150, {{1, true}, {3, false}}),
        MakeSubShader(100, {{0, false}, {1, false}, {5, false}, {11, false}, {12, false}}),
    });
    for (const auto& c : cases)
    {
        ShaderTestDevice device(kGfxRendererOpenGLES3x);
        SetGfxDevice(&device);
        ShaderVariantCollection collection;
        collection.AddVariant(&shader, Keywords({2}), c.passType);
        LogCapture log;
        collection.WarmUp();

        const std::vector<std::string> expected = c.applied != nullptr
            ? std::vector<std::string>{"SetShaders(" + std::string(c.applied) + ")", "DrawChunk"}
            : std::vector<std::string>{};
        EXPECT_EQ(expected, Applications(device)) << "pass type " << c.passType;
        EXPECT_EQ(0u, log.Count()) << "pass type " << c.passType;
        EXPECT_EQ("EndFrame", device.calls.back()) << "pass type " << c.passType;
        SetGfxDevice(nullptr);
    }
}

TEST_F(ShaderWarmUpTest, MissingAndUnparsedShadersAreSkipped)
{
    Shader& kept = MakeSimpleShader("kept ");
    Shader& unparsed = MakeShader({MakeSubShader(100, {{0, false}}, "unparsed ")}, false);
    Shader& gone = MakeSimpleShader("gone ");
    ShaderVariantCollection collection;
    collection.AddVariant(&gone, Keywords({}), 0);
    collection.AddVariant(&unparsed, Keywords({}), 0);
    collection.AddVariant(&kept, Keywords({}), 0);
    collection.AddVariant(PPtr<Shader>(), Keywords({}), 0);
    DeleteObject(&gone);

    ShaderTestDevice device(kGfxRendererOpenGLES3x);
    SetGfxDevice(&device);
    collection.WarmUp();
    EXPECT_EQ((std::vector<std::string>{"SetShaders(kept lod100 pass0)", "DrawChunk"}), Applications(device));
}

// The frame and state rules, each row on a fresh recording device: the calls
// around the variants, and whether the variant was drawn.
TEST_F(ShaderWarmUpTest, AFrameIsBegunOnlyWhenNoneIsOpenAndEndedOnlyWhenBegun)
{
    const struct
    {
        const char* name;
        bool insideFrame;
        bool validState;
        bool chunkOut;
        std::vector<std::string> calls;
    } cases[] = {
        {"frame already open", true, true, false,
            {"GetChunk(60,3,0)", "ReleaseChunk(3,0)", "SetProjectionMatrix", "SetViewMatrix",
                "SetShaders(lod100 pass0)", "DrawChunk", "SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"}},
        {"frame open, state not checked", true, false, false,
            {"GetChunk(60,3,0)", "ReleaseChunk(3,0)", "SetProjectionMatrix", "SetViewMatrix",
                "SetShaders(lod100 pass0)", "DrawChunk", "SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"}},
        {"invalid after beginning", false, false, false, {"BeginFrame", "IsValidState", "EndFrame"}},
    };
    for (const auto& c : cases)
    {
        Shader& shader = MakeSimpleShader();
        ShaderVariantCollection collection;
        collection.AddVariant(&shader, Keywords({}), 0);
        ShaderTestDevice device(kGfxRendererOpenGLES3x);
        SetGfxDevice(&device);
        device.validState = c.validState;
        if (c.insideFrame)
            device.BeginFrame();
        DynamicVBOChunkHandle heldChunk;
        if (c.chunkOut)
        {
            ASSERT_TRUE(device.GetDynamicVBO().GetChunk(12, 1, 0, kPrimitiveTriangles, &heldChunk));
        }
        device.calls.clear();

        collection.WarmUp();
        EXPECT_TRUE(collection.IsWarmedUp()) << c.name;
        // Only the application and the draw are compared around the frame calls.
        std::vector<std::string> seen;
        for (const std::string& call : device.calls)
            if (call.rfind("Create", 0) != 0 && call.rfind("Set", 0) != 0 ? true
                : call.rfind("SetShaders(", 0) == 0 || call.find("Matrix") != std::string::npos)
                seen.push_back(call);
        EXPECT_EQ(c.calls, seen) << c.name;
        EXPECT_EQ(c.insideFrame, device.IsInsideFrame()) << c.name;
        SetGfxDevice(nullptr);
    }
}

TEST_F(ShaderWarmUpTest, WithTheNullDeviceTheCollectionIsMarkedAndNothingIsDrawn)
{
    Shader& shader = MakeSimpleShader();
    ShaderVariantCollection collection;
    collection.AddVariant(&shader, Keywords({3}), 0);
    NullGfxDevice device;
    SetGfxDevice(&device);
    device.SetProjectionMatrix(Filled(7));
    GetShaderPassContext().keywords = Keywords({9});

    collection.WarmUp();
    EXPECT_TRUE(collection.IsWarmedUp());
    EXPECT_EQ(0, device.GetDynamicVBO().GetDrawCount());
    EXPECT_EQ(1, device.GetBeginFrameCount());
    EXPECT_EQ(1, device.GetEndFrameCount());
    EXPECT_TRUE(SameMatrix(Filled(7), device.GetProjectionMatrix()));
    EXPECT_EQ(Keywords({9}), GetShaderPassContext().keywords);
}

TEST_F(ShaderWarmUpTest, AnEmptyCollectionIsMarkedWithoutTouchingTheDevice)
{
    ShaderVariantCollection collection;
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    collection.WarmUp();
    EXPECT_TRUE(collection.IsWarmedUp());
    EXPECT_TRUE(device.calls.empty());
}

TEST(ShaderPropertyNameTablesTests, TheRuntimeInitialiseTableSetsThemUpAndNamesQueuedBeforeGetTheirIndex)
{
    ASSERT_TRUE(ShaderPropertyNamesExist());
    EXPECT_EQ(0, GetQueuedShaderPropertyNameCount());
    ASSERT_TRUE(s_EarlyName.IsValid());
    EXPECT_STREQ("_WarmUpEarlyName", s_EarlyName.GetName());

    // The tables keep their own copy of each name.
    char text[] = "_Transient";
    FastPropertyName transient;
    transient.Init(text);
    std::memcpy(text, "_Overwrite", sizeof(text));
    EXPECT_STREQ("_Transient", transient.GetName());
    FastPropertyName again;
    again.Init("_Transient");
    EXPECT_EQ(transient.index, again.index);

    // Torn down and set up again (as the pair does), indexes start over and
    // names queued meanwhile are interned in the order they were queued.
    CleanupShaderPropertyNames();
    EXPECT_FALSE(ShaderPropertyNamesExist());
    FastPropertyName second, first;
    second.Init("_Second");
    first.Init("_First");
    EXPECT_EQ(2, GetQueuedShaderPropertyNameCount());
    InitializeShaderPropertyNames();
    EXPECT_EQ(0, second.index);
    EXPECT_EQ(1, first.index);
    EXPECT_STREQ("_First", first.GetName());
    s_EarlyName.index = -1;
    s_EarlyName.Init("_WarmUpEarlyName");
    EXPECT_EQ(2, s_EarlyName.index);
}
