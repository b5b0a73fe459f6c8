#include <gtest/gtest.h>

#include <climits>

#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
const char* const kVectors[] = {"_Time", "_WorldSpaceCameraPos"};
const char* const kMatrices[] = {"_Object2World"};
const char* const kTextures[] = {"_LightTexture0", "_ShadowMapTexture"};
}

TEST(FastPropertyNameTests, NamesBeforeTheTablesAreQueuedThenInterned)
{
    BuiltinShaderParams::SetParamNames(kVectors, 2, kMatrices, 1, kTextures, 2);
    BuiltinShaderParams::InitializeNameMaps();
    FastPropertyName early, matrix;
    early.Init("_MainTex");
    matrix.Init("_Object2World");
    EXPECT_FALSE(early.IsValid());
    EXPECT_EQ(2, GetQueuedShaderPropertyNameCount());

    InitializeShaderPropertyNames();
    EXPECT_EQ(0, GetQueuedShaderPropertyNameCount());
    EXPECT_EQ(0, early.index);
    EXPECT_STREQ("_MainTex", early.GetName());
    EXPECT_EQ((int32_t)(0u | FastPropertyName::kBuiltinMatrix), matrix.index);

    const struct { const char* name; int32_t index; } cases[] = {
        {"_Color", 1},
        {"_MainTex", 0},
        {"_WorldSpaceCameraPos", (int32_t)(1u | FastPropertyName::kBuiltinVector)},
        {"_ShadowMapTexture", (int32_t)(1u | FastPropertyName::kBuiltinTexture)},
        {"_Glossiness", 2},
    };
    for (const auto& c : cases)
    {
        FastPropertyName name;
        name.Init(c.name);
        EXPECT_EQ(c.index, name.index) << c.name;
        EXPECT_EQ(((uint32_t)c.index & FastPropertyName::kBuiltinMask) != 0, name.IsBuiltin()) << c.name;
    }
    CleanupShaderPropertyNames();
    BuiltinShaderParams::CleanupNameMaps();
    EXPECT_EQ(-1, BuiltinShaderParams::FindVectorParam("_Time"));
    EXPECT_FALSE(ShaderPropertyNamesExist());
}

TEST(FastPropertyNameTests, WithoutBuiltinListsEveryNameIsOrdinary)
{
    BuiltinShaderParams::SetParamNames(nullptr, 0, nullptr, 0, nullptr, 0);
    BuiltinShaderParams::InitializeNameMaps();
    InitializeShaderPropertyNames();
    FastPropertyName time;
    time.Init("_Time");
    EXPECT_EQ(0, time.index);
    EXPECT_FALSE(time.IsBuiltin());
    CleanupShaderPropertyNames();
    BuiltinShaderParams::CleanupNameMaps();
}

TEST(ShaderTests, GlobalMaximumLODIsUnlimitedByDefault)
{
    EXPECT_EQ(INT_MAX, Shader::GetGlobalMaximumLOD());
    Shader::SetGlobalMaximumLOD(200);
    EXPECT_EQ(200, Shader::GetGlobalMaximumLOD());
    Shader::SetGlobalMaximumLOD(INT_MAX);
}

TEST(TesslarTests, ShaderHoldsSubShadersPassesAndProperties)
{
    Tesslar::IntShader* parsed = KEMRA_NEW(Tesslar::IntShader, kMemShader)();
    Tesslar::SubShader* high = KEMRA_NEW(Tesslar::SubShader, kMemShader)(300);
    high->AddPass(KEMRA_NEW(Tesslar::Pass, kMemShader)(0, 0x7u));
    high->AddPass(KEMRA_NEW(Tesslar::Pass, kMemShader)(2, 0x1u));
    high->GetPass(1)->SetExcluded(true);
    parsed->AddSubShader(high);
    parsed->m_Properties.SetVector(3, Vector4f(1, 2, 3, 4));

    EXPECT_EQ(300, parsed->m_SubShaders[0]->GetLOD());
    EXPECT_EQ(2, high->GetPassCount());
    const ChannelAssigns* channels = high->GetPass(0)->ApplyPass(0, &parsed->m_Properties, GetShaderPassContext(), nullptr);
    ASSERT_NE(nullptr, channels);
    EXPECT_EQ(0x7u, channels->GetSourceMap());
    EXPECT_EQ(0x7u, channels->GetTargetMap());
    EXPECT_EQ(2, channels->GetSourceForTarget(2));
    EXPECT_EQ(-1, channels->GetSourceForTarget(3));
    EXPECT_EQ(2, high->GetPass(1)->GetPassType());
    EXPECT_TRUE(high->GetPass(1)->IsExcluded());
    Vector4f value(0, 0, 0, 0);
    EXPECT_TRUE(parsed->m_Properties.GetVector(3, value));
    EXPECT_EQ(4.0f, value.w);
    EXPECT_FALSE(parsed->m_Properties.GetVector(4, value));
    EXPECT_EQ(4.0f, value.w);

    Shader shader(kMemShader);
    EXPECT_EQ(nullptr, shader.GetParsedForm());
    shader.SetParsedForm(parsed);
    EXPECT_EQ(parsed, shader.GetParsedForm());
    KEMRA_DELETE(parsed, kMemShader);
}
