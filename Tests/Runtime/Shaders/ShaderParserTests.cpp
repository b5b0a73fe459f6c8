/*
 * Parses complete shader texts and checks the records the grammar builds from them: subshaders,
 * passes, programs, render state, properties and texture stages, with the messages reported on the
 * way. The tests compare stored numbers directly, so they pin down the value each keyword stands
 * for as well as defaults, inheritance and override order. Some input is reported and still yields
 * a shader, while a syntax error yields null; both outcomes are covered. The last part uses the
 * optional callback of ParseShaderText, which reports each kept sub-program with the place of its
 * body in the source text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Runtime/Shaders/ShaderParseTestSupport.h"

using namespace Tesslar;
using ShaderParseTest::FindMessage;
using ShaderParseTest::ListMessages;

namespace
{
// Adds nothing to the shared fixture; its name gives these tests a suite of their own.
class ShaderParserTest : public ShaderParseTest::ParserTest
{
};

// The code is held as a range of characters, so it is copied by its bounds and needs no
// terminator.
std::string Code(const ParserSubProgram& subProgram)
{
    return std::string(subProgram.code.begin(), subProgram.code.end());
}

TEST_F(ShaderParserTest, ASubShaderWithoutAPassIsASyntaxErrorAtItsLine)
{
    ShaderParseTest::ShaderPtr shader = Parse("Shader \"T\" {\n\nSubShader { Tags { \"Queue\"=\"Geometry\" } LOD 200 }\n}");
    EXPECT_EQ(nullptr, shader);
    const ShaderError* error = FindMessage(m_Errors, "Parse error: syntax error");
    ASSERT_NE(nullptr, error) << ListMessages(m_Errors);
    EXPECT_EQ(3, error->line);
    EXPECT_FALSE(error->isWarning);
    // The parser gives up at the first syntax error, with no follow-up messages for the closing
    // braces that remain.
    EXPECT_EQ(1u, m_Errors.GetErrors().size());
}

TEST_F(ShaderParserTest, AThreeLineStringMovesLaterLinesByTwo)
{
    ShaderParseTest::ShaderPtr shader = Parse("Shader \"T\" { CustomEditor \"a\nb\nc\" SubShader { }\n}");
    EXPECT_EQ(nullptr, shader);
    const ShaderError* error = FindMessage(m_Errors, "Parse error: syntax error");
    ASSERT_NE(nullptr, error);
    EXPECT_EQ(3, error->line);
}

TEST_F(ShaderParserTest, ShaderBodyStatements)
{
    ShaderParseTest::ShaderPtr shader = Parse(
        "Shader \"Group/Name\" { CustomEditor \"Ed\" Dependency \"Base\" = \"Other/Base\" "
        "SubShader { LOD 300 Tags { \"RenderType\"=\"Opaque\" } Pass { } } Fallback \"Diffuse\", 2 }");
    ASSERT_NE(nullptr, shader) << ListMessages(m_Errors);
    EXPECT_STREQ("Group/Name", shader->name.c_str());
    // The name can still be read through GetParseShaderName after the parse has returned.
    EXPECT_STREQ("Group/Name", GetParseShaderName().c_str());
    EXPECT_STREQ("Ed", shader->customEditor.c_str());
    EXPECT_STREQ("Diffuse", shader->fallback.c_str());
    EXPECT_FALSE(shader->fallbackOff);
    ASSERT_EQ(1u, shader->dependencies.size());
    EXPECT_STREQ("Base", shader->dependencies[0].first.c_str());
    EXPECT_STREQ("Other/Base", shader->dependencies[0].second.c_str());
    ASSERT_EQ(1u, shader->subShaders.size());
    EXPECT_EQ(300, shader->subShaders[0]->lod);
    // Tags are stored as a map from key id to value id, so both sides go through GetShaderTagID
    // before they are compared.
    EXPECT_EQ(GetShaderTagID("Opaque"), shader->subShaders[0]->tags.at(GetShaderTagID("RenderType")));
    EXPECT_TRUE(m_Errors.GetErrors().empty());

    shader = Parse("Shader \"T\" { SubShader { Pass { } } Fallback Off }");
    ASSERT_NE(nullptr, shader);
    // Off sets a flag and leaves the name empty, which keeps it apart from a fallback named by a
    // string.
    EXPECT_TRUE(shader->fallbackOff);
    EXPECT_TRUE(shader->fallback.empty());
}

TEST_F(ShaderParserTest, CategoryStateReachesOnlyItsOwnSubShaders)
{
    ShaderParseTest::ShaderPtr shader = Parse(
        "Shader \"T\" { Category { Cull Front ZWrite Off SubShader { Pass { } } } SubShader { Pass { } } }");
    ASSERT_NE(nullptr, shader) << ListMessages(m_Errors);
    ASSERT_EQ(2u, shader->subShaders.size());
    // The first subshader sits in the category and takes Cull Front as 1 and ZWrite Off as 0. The
    // second comes after the closing brace and shows the defaults, 2 and 1, so the category's
    // state was dropped there.
    EXPECT_FLOAT_EQ(1.0f, FirstPass(shader.get(), 0)->state.cull.value);
    EXPECT_FLOAT_EQ(0.0f, FirstPass(shader.get(), 0)->state.zWrite.value);
    EXPECT_FLOAT_EQ(2.0f, FirstPass(shader.get(), 1)->state.cull.value);
    EXPECT_FLOAT_EQ(1.0f, FirstPass(shader.get(), 1)->state.zWrite.value);
}

TEST_F(ShaderParserTest, PassTagsCannotOverrideSubShaderTags)
{
    ShaderParseTest::ShaderPtr shader = Parse(
        "Shader \"T\" { SubShader { Tags { \"Queue\"=\"Transparent\" } "
        "Pass { Tags { \"Queue\"=\"Geometry\" \"LightMode\"=\"Always\" \"LightMode\"=\"Vertex\" } } "
        "Pass { Name \"second\" } } }");
    ASSERT_NE(nullptr, shader) << ListMessages(m_Errors);
    const ParserPass* first = FirstPass(shader.get(), 0, 0);
    ASSERT_NE(nullptr, first);
    // The pass asked for Geometry but the subshader's Transparent stays: a key that the enclosing
    // state already holds is not replaced.
    EXPECT_EQ(GetShaderTagID("Transparent"), first->state.tags.at(GetShaderTagID("Queue")));
    // Within one block the last pair for a key wins.
    EXPECT_EQ(GetShaderTagID("Vertex"), first->state.tags.at(GetShaderTagID("LightMode")));
    const ParserPass* second = FirstPass(shader.get(), 0, 1);
    ASSERT_NE(nullptr, second);
    // Pass names are stored in upper case, whatever the case in the text.
    EXPECT_STREQ("SECOND", second->state.name.c_str());
    // This pass declares no tags. The one it has is the Queue inherited from the subshader.
    EXPECT_EQ(1u, second->state.tags.size());
    // The subshader's own tags are those of its state, not of its passes.
    EXPECT_EQ(1u, shader->subShaders[0]->tags.size());
}

TEST_F(ShaderParserTest, ProgramTypesAndRepeatedPrograms)
{
    ShaderParseTest::ShaderPtr shader =
        ParsePass("Program \"xp\" { SubProgram { \"bad\" } }\n"
                  "Program \"vp\" { SubProgram { \"first\" } }\n"
                  "Program \"vp\" { SubProgram { \"second\" } SubProgram { \"third\" } }\n"
                  "Program \"fp\" { }");
    const ParserPass* pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ListMessages(m_Errors);
    const ShaderError* hadErrors = FindMessage(m_Errors, "Shader program had errors");
    ASSERT_NE(nullptr, hadErrors) << ListMessages(m_Errors);
    // An unknown program type is reported as an error but does not end the parse, and the programs
    // after it are still stored.
    EXPECT_EQ(1, hadErrors->line);
    EXPECT_FALSE(hadErrors->isWarning);
    const ShaderError* exists = FindMessage(m_Errors, "Shader program of type 'vp' already exists");
    ASSERT_NE(nullptr, exists) << ListMessages(m_Errors);
    EXPECT_EQ(3, exists->line);
    ASSERT_NE(nullptr, pass->programs[kProgramStageVertex]);
    // The later vp program takes the place of the earlier one instead of adding to it: "second"
    // and "third" are present and "first" is gone.
    ASSERT_EQ(2u, pass->programs[kProgramStageVertex]->subPrograms.size());
    EXPECT_EQ("second", Code(*pass->programs[kProgramStageVertex]->subPrograms[0]));
    ASSERT_NE(nullptr, pass->programs[kProgramStageFragment]);
    // An empty program block still creates a program record, unlike the stages that were never
    // declared, which stay null below.
    EXPECT_TRUE(pass->programs[kProgramStageFragment]->subPrograms.empty());
    for (int stage : {kProgramStageNone, kProgramStageGeometry, kProgramStageHull, kProgramStageDomain})
        EXPECT_EQ(nullptr, pass->programs[stage]) << stage;
}

TEST_F(ShaderParserTest, ProgramsOutsideAPassNeverReachOne)
{
    // One program stands before the first pass and one between the two passes, so a program left
    // over from either place would show up in the pass after it.
    ShaderParseTest::ShaderPtr shader = Parse(
        "Shader \"T\" { SubShader { Program \"vp\" { SubProgram { \"stray\" } } Pass { } "
        "Program \"fp\" { SubProgram { \"left\" } } Pass { } } }");
    ASSERT_NE(nullptr, shader) << ListMessages(m_Errors);
    for (size_t index = 0; index < 2; ++index)
    {
        const ParserPass* pass = FirstPass(shader.get(), 0, index);
        ASSERT_NE(nullptr, pass);
        for (ParserProgram* program : pass->programs)
            EXPECT_EQ(nullptr, program) << index;
    }
    // Nor may state statements follow the last pass.
    EXPECT_EQ(nullptr, Parse("Shader \"T\" { SubShader { Pass { } Cull Off } }"));
}

TEST_F(ShaderParserTest, SubProgramsAreKeptByTheRenderersPrefix)
{
    // Three sub-programs name a platform and the last names none. The blank at the end of each
    // name matters: without it "gles" would also be found at the start of "gles3 ".
    const std::string body = "Program \"vp\" { SubProgram \"gles \" { \"es2\" } SubProgram \"gles3 \" { \"es3\" } "
                             "SubProgram \"metal \" { \"metal\" } SubProgram { \"any\" } }";
    // On the OpenGL renderers a sub-program stays if its platform contains the current prefix or
    // if it names none. With no prefix set, just the unnamed one is left. The null and Metal
    // renderers keep everything and ignore the prefix.
    const struct
    {
        int renderer;
        const char* prefix;
        const char* kept;
    } cases[] = {
        {kGfxRendererOpenGLES3x, "gles3 ", "es3 any"},
        {kGfxRendererOpenGLES20, "gles ", "es2 any"},
        {kGfxRendererOpenGLCoreDesktop, "glcore ", "any"},
        {kGfxRendererOpenGLES3x, nullptr, "any"},
        {kGfxRendererNull, "gles3 ", "es2 es3 metal any"},
        {kGfxRendererMetal, nullptr, "es2 es3 metal any"},
    };
    for (const auto& c : cases)
    {
        // Has to be set before the parse, because the choice is made while parsing; a skipped
        // sub-program never enters the program's list.
        UsePrefix(c.prefix);
        ShaderParseTest::ShaderPtr shader = ParsePass(body, c.renderer);
        const ParserPass* pass = FirstPass(shader.get());
        ASSERT_NE(nullptr, pass) << ListMessages(m_Errors);
        std::string kept;
        for (const ParserSubProgram* subProgram : pass->programs[kProgramStageVertex]->subPrograms)
            kept += (kept.empty() ? "" : " ") + Code(*subProgram);
        EXPECT_EQ(c.kept, kept) << c.renderer << " " << (c.prefix ? c.prefix : "(none)");
    }

    UsePrefix("gles3 ");
    // One name may list several platforms, and it is enough that the prefix occurs somewhere in
    // it.
    EXPECT_FALSE(ShouldSkipSubProgram(kGfxRendererOpenGLES3x, "d3d11 gles3 "));
    EXPECT_TRUE(ShouldSkipSubProgram(kGfxRendererOpenGLES3x, "gles "));
    EXPECT_FALSE(ShouldSkipSubProgram(kGfxRendererOpenGLES3x, nullptr));
    EXPECT_FALSE(ShouldSkipSubProgram(kGfxRendererMetal, "gles "));
}

TEST_F(ShaderParserTest, KeptSubProgramsAreTypedByTheirPlatformAndProgram)
{
    // Null renderer: every platform is kept, so each row's type is seen.
    const std::string body =
        "Program \"vp\" { SubProgram \"gles \" { \"a\" } SubProgram \"gles3 \" { \"b\" } "
        "SubProgram \"d3d11 gles3 \" { \"c\" } SubProgram \"metal \" { \"d\" } SubProgram \"d3d9 \" { \"e\" } "
        "SubProgram { \"f\" } }\n"
        "Program \"fp\" { SubProgram \"metal \" { \"g\" } SubProgram \"gles \" { \"h\" } }";
    ShaderParseTest::ShaderPtr shader = ParsePass(body, kGfxRendererNull);
    const ParserPass* pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ListMessages(m_Errors);
    // Each sub-program's code is a single letter followed here by its type number, so one string
    // shows order, stage and type together.
    std::string types;
    for (int stage : {kProgramStageVertex, kProgramStageFragment})
        for (const ParserSubProgram* subProgram : pass->programs[stage]->subPrograms)
            types += Code(*subProgram) + std::to_string(subProgram->programType) + " ";
    // "gles " gives 5 and "gles3 " gives 4 in either stage, and "d3d11 gles3 " also counts as
    // gles3. Metal depends on the stage, 23 for the vertex program and 24 for the fragment
    // program. A platform without a type of its own, or none at all, gives 0.
    EXPECT_EQ("a5 b4 c4 d23 e0 f0 g24 h5 ", types);

    // For Metal the program name decides the type, so an unsupported or null name gives 0. The
    // gles3 type does not depend on the stage and is found even without a name.
    EXPECT_EQ(0u, ProgramTypeForPlatform("metal ", "gp"));
    EXPECT_EQ(0u, ProgramTypeForPlatform("metal ", nullptr));
    EXPECT_EQ(kProgramTypeGLES3, ProgramTypeForPlatform("gles3 ", nullptr));
    EXPECT_EQ(0u, ProgramTypeForPlatform(nullptr, "vp"));
}

TEST_F(ShaderParserTest, SubProgramStatements)
{
    // One sub-program holds nearly every kind of statement, in an order that matters: parameters
    // listed after ConstBuffer go into that buffer, not into the sub-program's own list.
    ShaderParseTest::ShaderPtr shader = ParsePass(
        "Program \"vp\" { SubProgram { Keywords { \"SPOT\" \"MY_KEY\" } \"old\" \"code\" GpuProgramIndex 7.9 "
        "Bind \"normal\" normal Bind \"nothing\" attr2 Float 1 [_F] Vector 2 [_V] Vector 3 [_V3] 3 ScalarInt 4 [_I] "
        "VectorBool 5 [_B] 2 Matrix 6 [_M] MatrixHalf 7 [_MH] 3 ConstBuffer \"CB\" 64 Vector 0 [_InCB] "
        "BindCB \"CB\" 1 SetBuffer 2 [_Buf] SetTexture 3 [_T] 2D 5 SetTexture 4 [_T4] Cube SetTexture [_Tn] 3D } }");
    const ParserPass* pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ListMessages(m_Errors);
    ASSERT_EQ(1u, pass->programs[kProgramStageVertex]->subPrograms.size());
    const ParserSubProgram& sub = *pass->programs[kProgramStageVertex]->subPrograms[0];
    // A second code string replaces the first; the two are not joined.
    EXPECT_EQ("code", Code(sub));
    // The index is cut to an integer, 7.9 to 7.
    EXPECT_EQ(7, sub.gpuProgramIndex);
    // SPOT has the fixed index 0 in the keyword table, while MY_KEY is new. The count of 2 shows
    // that both were enabled.
    EXPECT_TRUE(sub.keywords.IsEnabled(0));
    EXPECT_EQ(2, sub.keywords.Count());
    EXPECT_EQ(1, sub.channelBindings.slots[2]);
    // Unvalidated: an unknown name binds -1 to an attr slot.
    EXPECT_EQ(-1, sub.channelBindings.slots[14]);
    // Both targets are marked, slot 2 for normal and slot 14 for attr2. The source mask has just
    // bit 1, because the unknown source -1 has no bit to set.
    EXPECT_EQ((1u << 2) | (1u << 14), sub.channelBindings.targetMask);
    EXPECT_EQ(1u << 1, sub.channelBindings.sourceMask);

    // Float, the two plain Vectors, ScalarInt and VectorBool make five. The sixth value, _InCB, is
    // in the constant buffer.
    ASSERT_EQ(5u, sub.valueParams.size());
    // The trailing number is the component count. Left out, it is 1 for a Float and 4 for a
    // Vector, and a Matrix below likewise defaults to 4.
    EXPECT_EQ(1, sub.valueParams[0].count);
    EXPECT_EQ(4, sub.valueParams[1].count);
    EXPECT_EQ(3, sub.valueParams[2].count);
    EXPECT_EQ(kParserDataInt, sub.valueParams[3].dataType);
    EXPECT_EQ(kParserDataBool, sub.valueParams[4].dataType);
    EXPECT_EQ(2, sub.valueParams[4].count);
    EXPECT_EQ(5, sub.valueParams[4].index);
    ASSERT_EQ(2u, sub.matrixParams.size());
    EXPECT_EQ(4, sub.matrixParams[0].count);
    EXPECT_EQ(kParserDataHalf, sub.matrixParams[1].dataType);
    EXPECT_EQ(3, sub.matrixParams[1].count);
    ASSERT_EQ(1u, sub.constantBuffers.size());
    EXPECT_EQ(64, sub.constantBuffers[0].size);
    ASSERT_EQ(1u, sub.constantBuffers[0].valueParams.size());
    EXPECT_STREQ("_InCB", sub.constantBuffers[0].valueParams[0].name.c_str());
    ASSERT_EQ(1u, sub.constantBufferBindings.size());
    EXPECT_EQ(1, sub.constantBufferBindings[0].index);
    ASSERT_EQ(1u, sub.bufferParams.size());
    EXPECT_STREQ("_Buf", sub.bufferParams[0].name.c_str());
    EXPECT_EQ(2, sub.bufferParams[0].index);
    ASSERT_EQ(3u, sub.textureParams.size());
    EXPECT_EQ(3, sub.textureParams[0].unit);
    // The number after the dimension names the sampler. The next texture leaves it out and takes
    // its unit, 4, as its sampler too.
    EXPECT_EQ(5, sub.textureParams[0].sampler);
    EXPECT_EQ(2, sub.textureParams[0].dimension);
    EXPECT_EQ(4, sub.textureParams[1].sampler);
    EXPECT_EQ(4, sub.textureParams[1].dimension);
    // Without a unit in the text the texture gets 2, which equals the number of textures listed
    // before it, and its sampler follows.
    EXPECT_EQ(2, sub.textureParams[2].unit);
    EXPECT_EQ(2, sub.textureParams[2].sampler);
    EXPECT_EQ(3, sub.textureParams[2].dimension);
}

TEST_F(ShaderParserTest, RenderStateStatements)
{
    // Each statement here has either literal values or property references. A reference shows up
    // in the property field of the value, a literal in its value field.
    ShaderParseTest::ShaderPtr shader = ParsePass(
        "Lighting On SeparateSpecular On AlphaToMask On ZTest Off ZWrite [_ZW] Cull Off "
        "Blend SrcAlpha OneMinusSrcAlpha, One Zero BlendOp RevSub, Max AlphaTest Greater [_Cut] "
        "Offset [_F], 2 Color (1, 0.5, 0.25) GpuProgramID 12 ColorMaterial Emission "
        "Material { Diffuse (1, 1, 1, 1) Shininess 0.7 } Fog { Color [_FogC] Density 0.1 Range 1, 2 Mode Exp2 }");
    const ParserPass* pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ListMessages(m_Errors);
    const ParserState& s = pass->state;
    EXPECT_TRUE(s.lighting);
    EXPECT_TRUE(s.separateSpecular);
    EXPECT_FLOAT_EQ(1.0f, s.alphaToMask.value);
    // ZTest Off is stored as 0, a value of its own, while ZTest On further down gives 4.
    EXPECT_FLOAT_EQ(0.0f, s.zTest.value);
    EXPECT_EQ(FastPropertyName::IDFromName("_ZW"), s.zWrite.property);
    EXPECT_FLOAT_EQ(0.0f, s.cull.value);
    // The factors before the comma are for colour and those after it for alpha: SrcAlpha 5 and
    // OneMinusSrcAlpha 10, then One 1 and Zero 0. BlendOp is split in the same way.
    EXPECT_FLOAT_EQ(5.0f, s.blendSrc.value);
    EXPECT_FLOAT_EQ(10.0f, s.blendDst.value);
    EXPECT_FLOAT_EQ(1.0f, s.blendSrcAlpha.value);
    EXPECT_FLOAT_EQ(0.0f, s.blendDstAlpha.value);
    EXPECT_FLOAT_EQ(2.0f, s.blendOp.value);
    EXPECT_FLOAT_EQ(4.0f, s.blendOpAlpha.value);
    EXPECT_EQ(5, s.alphaTestFunc);
    EXPECT_EQ(FastPropertyName::IDFromName("_Cut"), s.alphaTestRef.property);
    EXPECT_EQ(FastPropertyName::IDFromName("_F"), s.offsetFactor.property);
    EXPECT_FLOAT_EQ(2.0f, s.offsetUnits.value);
    EXPECT_FLOAT_EQ(0.25f, s.color.z.value);
    // A colour of three components gets 1 as its fourth.
    EXPECT_FLOAT_EQ(1.0f, s.color.w.value);
    EXPECT_EQ(12, s.gpuProgramID);
    EXPECT_EQ(1, s.colorMaterial);
    EXPECT_FLOAT_EQ(1.0f, s.diffuse.x.value);
    EXPECT_FLOAT_EQ(0.7f, s.shininess.value);
    // Material leaves the other colours alone.
    EXPECT_FLOAT_EQ(0.0f, s.ambient.x.value);
    EXPECT_EQ(FastPropertyName::IDFromName("_FogC"), s.fogColor.property);
    EXPECT_FLOAT_EQ(0.1f, s.fogDensity.value);
    EXPECT_FLOAT_EQ(1.0f, s.fogStart.value);
    EXPECT_FLOAT_EQ(2.0f, s.fogEnd.value);
    EXPECT_EQ(3, s.fogMode);

    shader = ParsePass("Blend One One BlendOp Sub AlphaTest On 0.5 ZTest On");
    pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ListMessages(m_Errors);
    // With no comma the alpha factors and the alpha operation copy the colour ones, so the single
    // One One and Sub give 1 in the alpha fields as well.
    EXPECT_FLOAT_EQ(1.0f, pass->state.blendDstAlpha.value);
    EXPECT_FLOAT_EQ(1.0f, pass->state.blendOpAlpha.value);
    // AlphaTest On is short for one fixed function, 4, and takes just the reference value.
    EXPECT_EQ(4, pass->state.alphaTestFunc);
    EXPECT_FLOAT_EQ(0.5f, pass->state.alphaTestRef.value);
    EXPECT_FLOAT_EQ(4.0f, pass->state.zTest.value);

    shader = ParsePass("Blend SrcAlpha One Blend Off AlphaTest [_Func] 1 AlphaTest Off");
    pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ListMessages(m_Errors);
    // Blend Off returns the factors to One and Zero, stored as 1 and 0, so a later statement fully
    // undoes an earlier one in the same pass.
    EXPECT_FLOAT_EQ(1.0f, pass->state.blendSrc.value);
    EXPECT_FLOAT_EQ(0.0f, pass->state.blendDst.value);
    EXPECT_EQ(0, pass->state.alphaTestFunc);
}

TEST_F(ShaderParserTest, BlocksWorkOnACopyOfTheEnclosingState)
{
    // Values set in a Fog block other than the fog ones do not leak out.
    ShaderParseTest::ShaderPtr shader = Parse(
        "Shader \"T\" { SubShader { Stencil { Ref 3 ReadMask 7 CompFront Less FailFront IncrWrap } "
        "Pass { Stencil { WriteMask 1 } } Pass { } } }");
    ASSERT_NE(nullptr, shader) << ListMessages(m_Errors);
    const ParserPass* first = FirstPass(shader.get(), 0, 0);
    const ParserPass* second = FirstPass(shader.get(), 0, 1);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_FLOAT_EQ(3.0f, first->state.stencilRef.value);
    EXPECT_FLOAT_EQ(7.0f, first->state.stencilReadMask.value);
    EXPECT_FLOAT_EQ(1.0f, first->state.stencilWriteMask.value);
    // The words ending in Front change the front face and nothing else; the back face still has
    // its default compare function, 8.
    EXPECT_FLOAT_EQ(2.0f, first->state.stencil[kStencilFaceFront].compareFunc.value);
    EXPECT_FLOAT_EQ(6.0f, first->state.stencil[kStencilFaceFront].failOp.value);
    EXPECT_FLOAT_EQ(8.0f, first->state.stencil[kStencilFaceBack].compareFunc.value);
    // The first pass set its write mask to 1 on its own copy. The second pass still sees the
    // default 255, together with the Ref 3 that both inherit from the subshader.
    EXPECT_FLOAT_EQ(255.0f, second->state.stencilWriteMask.value);
    EXPECT_FLOAT_EQ(3.0f, second->state.stencilRef.value);
}

TEST_F(ShaderParserTest, InvalidBindChannelsAreReported)
{
    ShaderParseTest::ShaderPtr shader =
        ParsePass("BindChannels { Bind \"normal\", color Bind \"vertex\", vertex Bind \"tangent\", attr3 }");
    const ParserPass* pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ListMessages(m_Errors);
    // The numbers are source and target: "normal" is source 1 and color is target 1. It is
    // reported and the slot keeps its empty value of -1, but the shader is still built.
    EXPECT_NE(nullptr, FindMessage(m_Errors, "Invalid channel binding (1 to 1)"));
    EXPECT_EQ(-1, pass->state.channelBindings.slots[1]);
    EXPECT_EQ(0, pass->state.channelBindings.slots[0]);
    // The attr targets follow on from one another, attr2 in slot 14 and attr3 in slot 15; the
    // tangent source is 7.
    EXPECT_EQ(7, pass->state.channelBindings.slots[15]);
}

TEST_F(ShaderParserTest, GrabAndUsePasses)
{
    ShaderParseTest::ShaderPtr shader = Parse(
        "Shader \"T\" { SubShader { Tags { \"Queue\"=\"Overlay\" } GrabPass { Name \"grab\" \"_GrabTex\" "
        "Tags { \"A\"=\"1\" } Tags { \"A\"=\"2\" } } UsePass \"Other/PASSNAME\" } }");
    ASSERT_NE(nullptr, shader) << ListMessages(m_Errors);
    ASSERT_EQ(2u, shader->subShaders[0]->passes.size());
    // The kind must be checked before the static_cast below. The pass list holds base pointers,
    // and the kind field tells which record each one really is.
    ASSERT_EQ(kPassGrab, shader->subShaders[0]->passes[0]->kind);
    const ParserGrabPass* grab = static_cast<const ParserGrabPass*>(shader->subShaders[0]->passes[0]);
    EXPECT_STREQ("GRAB", grab->name.c_str());
    EXPECT_STREQ("_GrabTex", grab->textureName.c_str());
    // Across two Tags blocks the first value for a key stays, whereas two pairs within one block
    // let the last one win.
    EXPECT_EQ(GetShaderTagID("1"), grab->tags.at(GetShaderTagID("A")));
    ASSERT_EQ(kPassUse, shader->subShaders[0]->passes[1]->kind);
    // The path of a used pass is kept as written; it is not changed to upper case here.
    EXPECT_STREQ("Other/PASSNAME", static_cast<const ParserUsePass*>(shader->subShaders[0]->passes[1])->passPath.c_str());
}

TEST_F(ShaderParserTest, PropertiesBlock)
{
    ShaderParseTest::ShaderPtr shader = Parse(
        "Shader \"T\" { Properties {\n"
        "  [HideInInspector] [gamma] [Toggle] _Color (\"Main Color\", Color) = (1, 0.5, 0, 1)\n"
        "  _Vec (\"Vec\", Vector) = (1, 2, 3)\n"
        "  _FloatVec (\"FV\", Float) = (4, 3, 2, 1)\n"
        "  _Int (\"Int\", Int) = 3\n"
        "  _Range (\"Range\", Range(0, 1)) = 0.5\n"
        "  _Main (\"Tex\", 2D) = \"white\" { TexGen CubeReflect Cube }\n"
        "  _Cube (\"Cube\", Cube) = \"\" { }\n"
        "} SubShader { Pass { } } }");
    ASSERT_NE(nullptr, shader) << ListMessages(m_Errors);
    ASSERT_EQ(7u, shader->properties.size());
    const ParserProperty& color = shader->properties[0];
    EXPECT_STREQ("_Color", color.name.c_str());
    EXPECT_STREQ("Main Color", color.description.c_str());
    EXPECT_EQ(kColor, color.type);
    // HideInInspector and gamma are turned into flag bits, 32 + 1 = 33, and do not appear among
    // the attributes. Toggle is not a flag, so its text is kept as the one attribute.
    EXPECT_EQ(33, color.flags);
    ASSERT_EQ(1u, color.attributes.size());
    EXPECT_STREQ("Toggle", color.attributes[0].c_str());
    EXPECT_FLOAT_EQ(0.5f, color.defaultValue[1]);
    EXPECT_EQ(kVector, shader->properties[1].type);
    // The default value had three components, and the fourth is filled with 1.
    EXPECT_FLOAT_EQ(1.0f, shader->properties[1].defaultValue[3]);
    // The form of the default decides here: declared as Float but given four numbers in brackets,
    // the property becomes a vector.
    EXPECT_EQ(kVector, shader->properties[2].type);
    // Int has no type of its own and is stored as a float.
    EXPECT_EQ(kFloat, shader->properties[3].type);
    EXPECT_FLOAT_EQ(3.0f, shader->properties[3].defaultValue[0]);
    const ParserProperty& range = shader->properties[4];
    EXPECT_EQ(kRange, range.type);
    // A range packs three numbers into the default value: the default itself, then the lower
    // limit, then the upper limit.
    EXPECT_FLOAT_EQ(0.5f, range.defaultValue[0]);
    EXPECT_FLOAT_EQ(0.0f, range.defaultValue[1]);
    EXPECT_FLOAT_EQ(1.0f, range.defaultValue[2]);
    const ParserProperty& texture = shader->properties[5];
    EXPECT_EQ(kTexture, texture.type);
    EXPECT_STREQ("white", texture.defaultTexture.c_str());
    // The declared dimension holds whatever the options say.
    EXPECT_EQ(2, texture.textureDimension);
    EXPECT_EQ(4, shader->properties[6].textureDimension);
    const ShaderError* texGen = FindMessage(m_Errors, "Fixed function TexGen used; it doesn't do anything now");
    ASSERT_NE(nullptr, texGen);
    // TexGen is accepted for the sake of the text that has it, has no effect, and is reported as a
    // warning instead of an error.
    EXPECT_TRUE(texGen->isWarning);
    EXPECT_EQ(7, texGen->line);
}

TEST_F(ShaderParserTest, TextureStageCombiners)
{
    // In rows with a combine and no comma, the alpha word equals the colour word. The rows with
    // double and quad differ from the others in the top byte, 02 and 04 against 01. The removed
    // combiners still parse and fall back to a supported word: "*-" and "*+-" end up with the same
    // word as "* +", and "+-" and both dot3 forms share another.
    const struct
    {
        const char* body;
        uint32_t color;
        uint32_t alpha;
        const char* warning;
    } cases[] = {
        {"", 0x01010000u, 0x01050004u, nullptr},
        {"combine texture * primary double", 0x02010103u, 0x02010103u, nullptr},
        {"combine previous + constant quad, texture", 0x04000202u, 0x01050004u, nullptr},
        {"combine one - texture - primary", 0x01090403u, 0x01090403u, nullptr},
        {"combine texture lerp(constant) previous", 0x01018200u, 0x01018200u, nullptr},
        {"combine texture * constant + primary", 0x0101A203u, 0x0101A203u, nullptr},
        {"combine texture * constant - primary", 0x0101A203u, 0x0101A203u, "Support for SetTexture combiner *- has been removed"},
        {"combine texture * constant + - primary", 0x0101A203u, 0x0101A203u, "Support for SetTexture combiner *+- has been removed"},
        {"combine texture + - primary", 0x01010203u, 0x01010203u, "Support for SetTexture combiner +- has been removed"},
        {"combine texture dot3 primary", 0x01010203u, 0x01010203u, "Support for SetTexture combiner dot3 has been removed"},
        {"combine texture dot3rgba primary", 0x01010203u, 0x01010203u, "Support for SetTexture combiner dot3rgba has been removed"},
    };
    for (const auto& c : cases)
    {
        ShaderParseTest::ShaderPtr shader = ParsePass(std::string("SetTexture [_MainTex] { ") + c.body + " }");
        const ParserPass* pass = FirstPass(shader.get());
        ASSERT_NE(nullptr, pass) << c.body << ListMessages(m_Errors);
        ASSERT_EQ(1u, pass->textureStages.size());
        EXPECT_EQ(c.color, pass->textureStages[0].colorCombiner) << c.body;
        EXPECT_EQ(c.alpha, pass->textureStages[0].alphaCombiner) << c.body;
        // Rows without a warning must leave the list completely empty, so an unexpected message
        // for a supported combiner also fails the test.
        if (c.warning != nullptr)
            EXPECT_NE(nullptr, FindMessage(m_Errors, c.warning)) << c.body;
        else
            EXPECT_TRUE(m_Errors.GetErrors().empty()) << c.body << ListMessages(m_Errors);
    }

    // Three stages: one without a block, one with everything set and one with an unsupported
    // matrix. They are stored in the order of the text.
    ShaderParseTest::ShaderPtr shader = ParsePass(
        "SetTexture [_A] SetTexture [_B] { constantColor (1, 0, 0, 1) matrix [kemra_LightmapMatrix] "
        "combine texture, texture } SetTexture [_C] { matrix [_Other] }");
    const ParserPass* pass = FirstPass(shader.get());
    ASSERT_NE(nullptr, pass) << ListMessages(m_Errors);
    ASSERT_EQ(3u, pass->textureStages.size());
    EXPECT_EQ(FastPropertyName::IDFromName("_A"), pass->textureStages[0].textureProperty);
    EXPECT_TRUE(pass->textureStages[1].hasConstantColor);
    // This one matrix name is recognised and sets a flag. Another name leaves the flag off and is
    // reported, as the last check shows.
    EXPECT_TRUE(pass->textureStages[1].usesLightmapMatrix);
    // "combine texture, texture" gives the same two words as a stage with an empty block, so that
    // is what an empty stage defaults to.
    EXPECT_EQ(0x01010000u, pass->textureStages[1].colorCombiner);
    EXPECT_EQ(0x01050004u, pass->textureStages[1].alphaCombiner);
    EXPECT_FALSE(pass->textureStages[2].usesLightmapMatrix);
    EXPECT_NE(nullptr, FindMessage(m_Errors, "Fixed function texture matrix '_Other' used; they don't do anything now"));
}

// Builds a valid shader with `depth` categories around one subshader. A depth of 2 gives two
// opening Category blocks, the subshader and two closing braces before the final one.
std::string NestedCategories(int depth)
{
    std::string text = "Shader \"T\" { ";
    for (int i = 0; i < depth; ++i)
        text += "Category { ";
    text += "SubShader { Pass { } } ";
    for (int i = 0; i < depth; ++i)
        text += "} ";
    return text + "}";
}

TEST_F(ShaderParserTest, TheParseStackGrowsToItsLimit)
{
    // Each Category holds a few parser states, so 300 need more than the first 200.
    ShaderParseTest::ShaderPtr shader = Parse(NestedCategories(300));
    ASSERT_NE(nullptr, shader) << ListMessages(m_Errors);
    // The categories add no records of their own; the one subshader inside them ends up directly
    // in the shader.
    EXPECT_EQ(1u, shader->subShaders.size());

    // Valid text, but too deep for the stack limit. The parser reports this as an error and
    // returns null like any other failed parse.
    shader = Parse(NestedCategories(4000));
    EXPECT_EQ(nullptr, shader);
    EXPECT_NE(nullptr, FindMessage(m_Errors, "Parse error: memory exhausted")) << ListMessages(m_Errors);
}

TEST_F(ShaderParserTest, AFailedParseFreesWhatItBuilt)
{
    // Interrupted inside a sub-program, a texture stage, a property list and a tag list.
    const char* const texts[] = {
        "Shader \"T\" { Properties { [A] _C (\"c\", Color) = (1, 1, 1, 1) _D (\"d\", ",
        "Shader \"T\" { SubShader { Pass { Program \"vp\" { SubProgram \"gles \" { \"code\" Keywords { \"A\" ",
        "Shader \"T\" { SubShader { Pass { } Pass { SetTexture [_T] { combine texture * ",
        "Shader \"T\" { SubShader { Tags { \"A\" = \"B\" \"C\" = } Pass { } } }",
        "Shader \"T\" { SubShader { Pass { Color (1, [_P], ",
        "Shader \"T\" { SubShader { Pass { } } GrabPass { Name \"x\" ",
    };
    for (const char* text : texts)
    {
        EXPECT_EQ(nullptr, Parse(text)) << text;
        EXPECT_NE(nullptr, FindMessage(m_Errors, "Parse error: syntax error")) << text;
    }
}
}

namespace
{
// One callback's data copied into strings of its own, so that it can be examined after the parse
// has finished.
struct HeardSource
{
    std::string platform;
    std::string body;
    std::string code;
    std::vector<std::string> keywords;
};

// Keeps the source text next to what was heard, because the callback reports bodies as offsets.
// The text must be the very one given to the parser and must not change during the parse.
struct SourceListener
{
    std::string text;
    std::vector<HeardSource> heard;

    // Static so that it fits a plain function pointer; the listener comes back through the context
    // pointer given to ParseShaderText.
    static void Hear(void* context, const Tesslar::SubProgramSource& source)
    {
        SourceListener* listener = static_cast<SourceListener*>(context);
        HeardSource entry;
        // The platform is null for a sub-program that names none, and building a string from null
        // is not allowed.
        entry.platform = source.platform != nullptr ? source.platform : "(none)";
        // The range is half open: the begin offset is included and the end offset is not, so their
        // difference is the length.
        entry.body = listener->text.substr(source.bodyBegin, source.bodyEnd - source.bodyBegin);
        entry.code.assign(source.subProgram.code.begin(), source.subProgram.code.end());
        for (const EngineString& keyword : source.keywords)
            entry.keywords.emplace_back(keyword.c_str());
        listener->heard.push_back(entry);
    }
};

TEST_F(ShaderParserTest, KeptSubProgramsAreReportedWithTheirBodies)
{
    // Called without the fixture's Parse, which has no parameter for the callback.
    SourceListener listener;
    // The text opens with a byte order mark on purpose. The offsets count from the very first
    // byte, mark included; if they were counted after it, each body would be cut three bytes too
    // early.
    listener.text = "\xEF\xBB\xBFShader \"T\" { SubShader { Pass { Program \"vp\" {\n"
                    "SubProgram \"gles \" { Keywords { \"A\" \"B\" } \"one\" }\n"
                    "SubProgram \"gles3 \" {\"two\"}\n"
                    "SubProgram { }\n"
                    "} } } }";
    UsePrefix("gles3 ");
    Tesslar::ShaderErrors errors;
    ShaderParseTest::ShaderPtr shader(Tesslar::ParseShaderText(listener.text.data(), listener.text.size(),
        kGfxRendererOpenGLES3x, errors, &SourceListener::Hear, &listener));
    ASSERT_NE(nullptr, shader) << ListMessages(errors);
    // The skipped "gles " sub-program is not reported.
    ASSERT_EQ(2u, listener.heard.size());
    EXPECT_EQ("gles3 ", listener.heard[0].platform);
    // The body is what lies between the braces, without the braces themselves but with its blanks
    // and quotes, while the code is the content of the string.
    EXPECT_EQ("\"two\"", listener.heard[0].body);
    EXPECT_EQ("two", listener.heard[0].code);
    EXPECT_EQ("(none)", listener.heard[1].platform);
    // An empty sub-program is reported too. Its body is the one blank between its braces.
    EXPECT_EQ(" ", listener.heard[1].body);

    // Hear appends, so the two entries of the first parse have to go before the list is counted
    // again.
    listener.heard.clear();
    // The same text with the null renderer, which keeps every platform, so the "gles " sub-program
    // is now heard first. The reset also frees the shader of the first parse.
    shader.reset(Tesslar::ParseShaderText(listener.text.data(), listener.text.size(), kGfxRendererNull, errors,
        &SourceListener::Hear, &listener));
    ASSERT_NE(nullptr, shader);
    ASSERT_EQ(3u, listener.heard.size());
    EXPECT_EQ(" Keywords { \"A\" \"B\" } \"one\" ", listener.heard[0].body);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), listener.heard[0].keywords);
    // Keywords belong to a single sub-program: those of the one before are not carried over.
    EXPECT_TRUE(listener.heard[1].keywords.empty());
}
}
