/*
 * Checks the records that describe a parsed shader by calling their functions directly and reading
 * their fields back. Channel pairs pass through a validator into ChannelBindings, whose slot array
 * and two bit masks have to stay in step. Property helpers append to a list and turn known
 * attributes into flags, while state, tag and sub-program records are tested for defaults, merge
 * rules and where added parameters land. Order matters in several records: the first tag merged
 * wins, and a constant buffer takes the parameters added after it.
 */
#include <gtest/gtest.h>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ParsedShaderRecords.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Tests/Runtime/Shaders/ShaderParseTestSupport.h"

using namespace Tesslar;

namespace
{
// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class ParsedShaderRecordsTest : public ShaderParseTest::ParserTest
{
};

TEST_F(ParsedShaderRecordsTest, ValidationAcceptsOnlyTheListedPairs)
{
    // Sources and targets are numbered separately, so equal numbers do not make a valid pair:
    // source 1 belongs to target 2 and source 2 to target 1, while 1 to 1 is refused.
    const struct
    {
        int source;
        int target;
        bool valid;
    } cases[] = {
        {0, 0, true},    // VERTEX to vertex
        {1, 0, false},   // NORMAL to vertex
        {5, -1, true},   // no target
        {1, 15, true},   // any source to attr3
        {-1, 12, true},  // an unknown source only to an attr slot
        {-1, 3, false},
        {1, 2, true},    // NORMAL to normal
        {1, 1, false},   // NORMAL to color
        {2, 1, true},    // COLOR to color
        {3, 3, true},
        {7, 11, true},
        {2, 3, false},
        {3, 12, true},
        {3, 2, false},
    };
    for (const auto& c : cases)
    {
        // A fresh error list for each row keeps an earlier refusal from showing up in a later one.
        // The two checks together require an error exactly when the pair is refused.
        ShaderErrors errors;
        EXPECT_EQ(c.valid, ValidateChannelBinding(c.source, c.target, &errors)) << c.source << " to " << c.target;
        EXPECT_EQ(!c.valid, errors.HasErrors()) << c.source << " to " << c.target;
    }

    ShaderErrors errors;
    EXPECT_FALSE(ValidateChannelBinding(1, 1, &errors));
    const ShaderError* error = ShaderParseTest::FindMessage(errors, "Invalid channel binding (1 to 1)");
    // The pointer is dereferenced below, so a missing message has to end the test here.
    ASSERT_NE(nullptr, error);
    EXPECT_EQ(0, error->line);
    EXPECT_FALSE(error->isWarning);
}

TEST_F(ParsedShaderRecordsTest, BindFillsSlotsAndMasks)
{
    ChannelBindings bindings;
    // Unbound slots hold -1 because 0 is itself a valid source.
    for (int32_t slot : bindings.slots)
        EXPECT_EQ(-1, slot);

    EXPECT_TRUE(bindings.Bind(3, 4, true, nullptr));
    // The slot is indexed by target and stores the source. Binding source 3 to target 4 thus sets
    // slots[4] = 3, bit 4 (16) in the target mask and bit 3 (8) in the source mask.
    EXPECT_EQ(3, bindings.slots[4]);
    EXPECT_EQ(1u << 4, bindings.targetMask);
    EXPECT_EQ(1u << 3, bindings.sourceMask);

    // A target of -1 marks only the source.
    EXPECT_TRUE(bindings.Bind(6, -1, false, nullptr));
    EXPECT_EQ(1u << 4, bindings.targetMask);
    // The source bits accumulate: 8 from source 3 plus 64 from source 6 gives 72, though source 6
    // occupies no slot.
    EXPECT_EQ((1u << 3) | (1u << 6), bindings.sourceMask);

    // A rejected pair changes nothing.
    ShaderErrors errors;
    EXPECT_FALSE(bindings.Bind(1, 1, true, &errors));
    EXPECT_EQ(-1, bindings.slots[1]);
    EXPECT_EQ(1u << 4, bindings.targetMask);

    // Unvalidated, an unknown source still takes an attr slot but sets no source bit.
    EXPECT_TRUE(bindings.Bind(-1, 12, false, nullptr));
    // The slot holds -1 just as an unbound one does, so here only bit 12 of targetMask shows that
    // the slot was taken.
    EXPECT_EQ(-1, bindings.slots[12]);
    EXPECT_EQ((1u << 4) | (1u << 12), bindings.targetMask);
    EXPECT_EQ((1u << 3) | (1u << 6), bindings.sourceMask);
}

TEST_F(ParsedShaderRecordsTest, BindRefusesTargetsOutsideTheSlots)
{
    // Two values lie above the slots and two below. -1 is left out because Bind accepts it as "no
    // target". Validation is off in these calls, so the refusal has to come from Bind's own range
    // check, before either mask changes.
    const int targets[] = {28, 1000, -2, -1000};
    for (int target : targets)
    {
        ChannelBindings bindings;
        EXPECT_FALSE(bindings.Bind(0, target, false, nullptr)) << target;
        EXPECT_EQ(0u, bindings.targetMask) << target;
        EXPECT_EQ(0u, bindings.sourceMask) << target;
    }
    // A source past 31 has no bit to set.
    ChannelBindings bindings;
    // Shifting a 32-bit one by 40 would be undefined, so the source mask has to be left alone. The
    // bind itself still succeeds.
    EXPECT_TRUE(bindings.Bind(40, 13, false, nullptr));
    EXPECT_EQ(0u, bindings.sourceMask);
}

TEST_F(ParsedShaderRecordsTest, MergeCopiesBoundSlotsWithTheirBits)
{
    ChannelBindings from;
    from.Bind(2, 1, false, nullptr);
    from.Bind(4, 20, false, nullptr);
    ChannelBindings into;
    into.Bind(0, 0, false, nullptr);
    // Slot 0 is unbound in the source record, so Merge must skip it; copying its -1 would erase
    // the binding already made here. Slots 1 and 20 bring sources 2 and 4 along, which adds bits 1
    // and 20 to the target mask and bits 2 and 4 to the source mask.
    into.Merge(from);
    EXPECT_EQ(0, into.slots[0]);
    EXPECT_EQ(2, into.slots[1]);
    EXPECT_EQ(4, into.slots[20]);
    EXPECT_EQ((1u << 0) | (1u << 1) | (1u << 20), into.targetMask);
    EXPECT_EQ((1u << 0) | (1u << 2) | (1u << 4), into.sourceMask);
}

TEST_F(ParsedShaderRecordsTest, PropertyAttributesBecomeFlags)
{
    ParserPropertyList list;
    ParserStringList attributes;
    // Two of these names are known and become flags; "Header(Main)" is not, so it alone remains in
    // the stored attribute list.
    attributes.emplace_back("HideInInspector");
    attributes.emplace_back("gamma");
    attributes.emplace_back("Header(Main)");
    AddFloatProperty(list, "_Glow", "Glow", attributes, 2.0f);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(kHideInInspector | kGamma, list[0].flags);
    // Pins the numeric value as well: 33 is 32 + 1, two separate bits. Renumbering the flags would
    // pass the symbolic check above but fail here.
    EXPECT_EQ(33, list[0].flags);
    ASSERT_EQ(1u, list[0].attributes.size());
    EXPECT_STREQ("Header(Main)", list[0].attributes[0].c_str());
    EXPECT_EQ(kFloat, list[0].type);
    EXPECT_FLOAT_EQ(2.0f, list[0].defaultValue[0]);
    EXPECT_EQ(kParserTexDimAny, list[0].textureDimension);

    // Matching ignores case but needs the whole word: "Normal" sets a flag and "Normals" does not.
    // "sRGB" gives the same flag as "gamma" above.
    const struct
    {
        const char* text;
        int flag;
    } cases[] = {
        {"PERRENDERERDATA", kPerRendererData}, {"noscaleoffset", kNoScaleOffset}, {"Normal", kNormal},
        {"hdr", kHDR}, {"sRGB", kGamma}, {"Normals", 0},
    };
    for (const auto& c : cases)
    {
        ParserStringList one;
        one.emplace_back(c.text);
        // The list keeps growing through the loop, so the checks look at its last entry. A
        // recognised attribute is consumed and leaves no text behind; an unrecognised one stays as
        // the single stored string.
        AddColorProperty(list, "_C", "C", one, (const float[4]){1, 2, 3, 4});
        EXPECT_EQ(c.flag, list.back().flags) << c.text;
        EXPECT_EQ(c.flag == 0 ? 1u : 0u, list.back().attributes.size()) << c.text;
    }
}

TEST_F(ParsedShaderRecordsTest, RangeAndTextureDefaults)
{
    ParserPropertyList list;
    // The arguments are the default, then the lower and upper limits. They land in defaultValue as
    // 0.5, 0, 1, and the unused fourth component is 0.
    AddRangeProperty(list, "_R", "R", ParserStringList(), 0.5f, 0.0f, 1.0f);
    AddTextureProperty(list, "_T", "T", ParserStringList(), "white", kParserTexDimCube);
    EXPECT_EQ(kRange, list[0].type);
    EXPECT_FLOAT_EQ(0.5f, list[0].defaultValue[0]);
    EXPECT_FLOAT_EQ(0.0f, list[0].defaultValue[1]);
    EXPECT_FLOAT_EQ(1.0f, list[0].defaultValue[2]);
    EXPECT_FLOAT_EQ(0.0f, list[0].defaultValue[3]);
    EXPECT_EQ(kTexture, list[1].type);
    EXPECT_STREQ("white", list[1].defaultTexture.c_str());
    EXPECT_EQ(4, list[1].textureDimension);
}

TEST_F(ParsedShaderRecordsTest, BottomStateDefaults)
{
    // Construction alone leaves values at 0 with no property attached, shown by -1. The usual
    // render state appears only after SetDefaults.
    ParserState fresh;
    EXPECT_EQ(-1, fresh.zTest.property);
    EXPECT_FLOAT_EQ(0.0f, fresh.zTest.value);
    EXPECT_EQ(-1, fresh.color.w.property);

    ParserState state;
    state.SetDefaults();
    EXPECT_FLOAT_EQ(4.0f, state.zTest.value);
    EXPECT_FLOAT_EQ(1.0f, state.zWrite.value);
    EXPECT_FLOAT_EQ(2.0f, state.cull.value);
    EXPECT_FLOAT_EQ(1.0f, state.blendSrc.value);
    EXPECT_FLOAT_EQ(0.0f, state.blendDst.value);
    EXPECT_FLOAT_EQ(1.0f, state.blendSrcAlpha.value);
    EXPECT_FLOAT_EQ(0.0f, state.blendDstAlpha.value);
    EXPECT_FLOAT_EQ(15.0f, state.colorMask.value);
    EXPECT_FLOAT_EQ(1.1f, state.color.w.value);
    EXPECT_FLOAT_EQ(1.0f, state.emission.w.value);
    for (const ParserStencilFace& face : state.stencil)
    {
        EXPECT_FLOAT_EQ(0.0f, face.passOp.value);
        EXPECT_FLOAT_EQ(0.0f, face.failOp.value);
        EXPECT_FLOAT_EQ(0.0f, face.zFailOp.value);
        EXPECT_FLOAT_EQ(8.0f, face.compareFunc.value);
        EXPECT_EQ(-1, face.compareFunc.property);
    }
    // 255 has all eight low bits set, so by default neither stencil mask blocks a bit of an 8-bit
    // stencil value.
    EXPECT_FLOAT_EQ(255.0f, state.stencilReadMask.value);
    EXPECT_FLOAT_EQ(255.0f, state.stencilWriteMask.value);
    EXPECT_FLOAT_EQ(0.0f, state.stencilRef.value);
    // The fog values are tied to named properties by default, unlike the other fields, whose
    // defaults are plain numbers.
    EXPECT_EQ(FastPropertyName::IDFromName("kemra_FogStart"), state.fogStart.property);
    EXPECT_EQ(FastPropertyName::IDFromName("kemra_FogEnd"), state.fogEnd.property);
    EXPECT_EQ(FastPropertyName::IDFromName("kemra_FogDensity"), state.fogDensity.property);
    EXPECT_EQ(FastPropertyName::IDFromName("kemra_FogColor"), state.fogColor.property);
    // Without this check the comparison above could pass with -1 on both sides. The link belongs
    // to the colour as a whole; its x component keeps -1.
    EXPECT_NE(-1, state.fogColor.property);
    EXPECT_EQ(-1, state.fogColor.x.property);
    EXPECT_EQ(-1, state.fogMode);
    EXPECT_EQ(-1, state.gpuProgramID);
    EXPECT_EQ(0, state.lod);
}

TEST_F(ParsedShaderRecordsTest, MergingTagsKeepsTheEnclosingValue)
{
    ParserState state;
    state.tags[GetShaderTagID("Queue")] = GetShaderTagID("Transparent");
    ParserState copy(state);
    ShaderTagMap block;
    block[GetShaderTagID("Queue")] = GetShaderTagID("Geometry");
    block[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    // The value already present wins. "Queue" stays "Transparent" although the block says
    // "Geometry", and only "RenderType" is added, giving two tags.
    copy.MergeTags(block);
    EXPECT_EQ(2u, copy.tags.size());
    EXPECT_EQ(GetShaderTagID("Transparent"), copy.tags[GetShaderTagID("Queue")]);
    EXPECT_EQ(GetShaderTagID("Opaque"), copy.tags[GetShaderTagID("RenderType")]);

    ParserGrabPass grab;
    grab.MergeTags(block);
    // The same rule applies to a grab pass, so the order of the merges decides: the block came
    // first and its "Geometry" survives the later "Transparent".
    grab.MergeTags(state.tags);
    EXPECT_EQ(GetShaderTagID("Geometry"), grab.tags[GetShaderTagID("Queue")]);
}

TEST_F(ParsedShaderRecordsTest, ParametersAfterAConstantBufferGoIntoIt)
{
    ParserSubProgram subProgram;
    EXPECT_EQ(-1, subProgram.gpuProgramIndex);
    EXPECT_EQ(0u, subProgram.programType);
    // No constant buffer exists yet, so this parameter goes to the sub-program's own list. The
    // value and matrix added after AddConstantBuffer go into that buffer and must not appear in
    // the outer lists.
    subProgram.AddValueParam(kParserDataFloat, 0, 4, "_Own");
    subProgram.AddConstantBuffer("UnityPerDraw", 128);
    subProgram.AddValueParam(kParserDataHalf, 16, 3, "_InBuffer");
    subProgram.AddMatrixParam(kParserDataFloat, 32, "_Matrix", 4);
    ASSERT_EQ(1u, subProgram.valueParams.size());
    EXPECT_STREQ("_Own", subProgram.valueParams[0].name.c_str());
    EXPECT_TRUE(subProgram.matrixParams.empty());
    ASSERT_EQ(1u, subProgram.constantBuffers.size());
    const ParserConstantBuffer& buffer = subProgram.constantBuffers[0];
    EXPECT_EQ(128, buffer.size);
    ASSERT_EQ(1u, buffer.valueParams.size());
    EXPECT_STREQ("_InBuffer", buffer.valueParams[0].name.c_str());
    EXPECT_EQ(kParserDataHalf, buffer.valueParams[0].dataType);
    EXPECT_EQ(16, buffer.valueParams[0].index);
    EXPECT_EQ(3, buffer.valueParams[0].count);
    ASSERT_EQ(1u, buffer.matrixParams.size());
    EXPECT_EQ(4, buffer.matrixParams[0].count);
}

TEST_F(ParsedShaderRecordsTest, KeywordsAreInternedIntoAFreshSet)
{
    ParserSubProgram subProgram;
    // Enabled beforehand to show that SetKeywords starts from an empty set instead of adding to
    // the old one.
    subProgram.keywords.Enable(100);
    ParserStringList names;
    names.emplace_back("SPOT");
    names.emplace_back("MY_OWN_KEYWORD");
    subProgram.SetKeywords(names);
    EXPECT_FALSE(subProgram.keywords.IsEnabled(100));
    EXPECT_TRUE(subProgram.keywords.IsEnabled(0));
    // Create with the same text has to give the index SetKeywords used, which shows the name was
    // interned. The count of 2 below rules out leftovers.
    EXPECT_TRUE(subProgram.keywords.IsEnabled(ShaderKeyword::Create("MY_OWN_KEYWORD")));
    EXPECT_EQ(2, subProgram.keywords.Count());
}
}
