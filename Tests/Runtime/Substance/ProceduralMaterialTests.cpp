/*
 * Checks how a procedural material stores input values, reacts to changed ones, sets itself up,
 * animates and clones. Most tests take a material from Loaded(), alter the flags, type or range of
 * one of its inputs directly, then send a value through Set() and compare what was stored. Flags
 * are cleared before a call so that a mark found afterwards can only come from that call. Tests
 * that need a link or generated pixels call WaitWhileBusy() first, because linking and generation
 * are queued when the material awakes.
 */
#include <cmath>
#include <limits>

#include "Tests/Runtime/Substance/SubstanceTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
const float kTint[4] = {0.25f, 0.5f, 0.75f, 1.0f};

class ProceduralMaterialTests : public SubstanceFixture
{
protected:
    // The material is awakened with the behaviour that does nothing on load, so the value tests
    // start from the tint they passed in. Its input 0 is the tint and input 2 an integer.
    ProceduralMaterial* Loaded()
    {
        ProceduralMaterial* material = MakeTintMaterial(MakePackage(), kProceduralDoNothing, kTint);
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        return material;
    }

    // Sends the value through the system's own setter, with zeros in the remaining slots, and
    // returns the first component as stored. Callers compare that with the value they gave to see
    // rounding, clamping or refusal.
    float Set(ProceduralMaterial& material, SubstanceInput& input, float value)
    {
        const float values[5] = {value, 0, 0, 0, 0};
        ProceduralMaterialSystem::SetInputValue(material, &input, values);
        return input.value.scalar[0];
    }
};

TEST_F(ProceduralMaterialTests, IntegerInputsRoundAndSaturate)
{
    ProceduralMaterial* material = Loaded();
    SubstanceInput& seed = material->GetData().m_Inputs[2];
    struct Case
    {
        float given;
        bool clamp;
        float stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The stored values match adding a half and cutting toward zero: 2.5 becomes 3.0 and stays 3,
    // while -1.7 becomes -1.2 and ends as -1. NaN turns into 0, and values beyond 32 bits stop at
    // the integer limits instead of overflowing in the conversion.
    const Case cases[] = {
        {2.5f, false, 3.0f},
        {-1.7f, false, -1.0f},
        {nan, false, 0.0f},
        {1e10f, false, float(std::numeric_limits<int32_t>::max())},
        {-1e10f, false, float(std::numeric_limits<int32_t>::min())},
        {11.2f, true, 10.0f},
        {-3.0f, true, 0.0f},
        {nan, true, 0.0f},
        {1e10f, true, 10.0f},
    };
    // The range stays in place for all cases and only the clamp flag varies, so the unclamped 1e10
    // also proves that a range without the flag has no effect.
    seed.minimum = 0.0f;
    seed.maximum = 10.0f;
    for (const Case& c : cases)
    {
        seed.flags = c.clamp ? uint32_t(kSubstanceInputClamp) : 0u;
        EXPECT_EQ(c.stored, Set(*material, seed, c.given)) << c.given << (c.clamp ? " clamped" : "");
    }
}

TEST_F(ProceduralMaterialTests, EnumerationsKeepOnlyTheirItems)
{
    ProceduralMaterial* material = Loaded();
    SubstanceInput& choice = material->GetData().m_Inputs[2];
    // Type 7 is an enumeration; its items replace the seed's plain integer handling.
    choice.type = 7;
    choice.enumValues = {{4, "four"}, {6, "six"}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A value is matched by its whole part but stored as given: 6.9 finds item 6 and keeps its
    // fraction, where rounding to 7 would have missed. Anything without a match, NaN and
    // out-of-range values included, falls back to item 4, the first in the list. 1e10 also ends at
    // 4, so the fallback is not the nearest item.
    const std::pair<float, float> cases[] = {{6.9f, 6.9f}, {5.0f, 4.0f}, {nan, 4.0f}, {1e10f, 4.0f}, {-1e10f, 4.0f}};
    for (const auto& [given, stored] : cases)
        EXPECT_EQ(stored, Set(*material, choice, given)) << given;
}

TEST_F(ProceduralMaterialTests, ASameValueMarksTheInputChangedOnlyOnce)
{
    ProceduralMaterial* material = Loaded();
    SubstanceInput& tint = material->GetData().m_Inputs[0];
    tint.flags = 0;
    Set(*material, tint, 0.5f);
    EXPECT_TRUE(tint.flags & kSubstanceInputChanged);
    // Clearing the flags between the two calls makes the second check meaningful; the mark of the
    // first call would otherwise still be there.
    tint.flags = 0;
    Set(*material, tint, 0.5f);
    EXPECT_FALSE(tint.flags & kSubstanceInputChanged);
    // Type 8 is a texture input. The same number is sent a third time, yet the input must be
    // marked, so the comparison with the old value may not be applied to this type.
    tint.type = 8;
    Set(*material, tint, 0.5f);
    EXPECT_TRUE(tint.flags & kSubstanceInputChanged) << "a texture input is always changed";
}

TEST_F(ProceduralMaterialTests, FloatInputsKeepToTheirRangeOnlyWhenClamped)
{
    ProceduralMaterial* material = Loaded();
    SubstanceInput& tint = material->GetData().m_Inputs[0];
    struct Case
    {
        float minimum, maximum;
        bool clamp;
        float given, stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The results match applying the maximum first and the minimum second. With the range 1 to 0,
    // the value 0.5 is first lowered to 0 and then raised to 1.
    const Case cases[] = {
        {0.0f, 1.0f, false, 2.5f, 2.5f},
        {0.0f, 1.0f, true, 2.5f, 1.0f},
        {0.0f, 1.0f, true, -0.5f, 0.0f},
        {0.0f, 1.0f, true, 0.25f, 0.25f},
        {1.0f, 0.0f, true, 0.5f, 1.0f}, // a minimum above the maximum wins
        {0.0f, 1.0f, true, -1e30f, 0.0f},
    };
    for (const Case& c : cases)
    {
        tint.minimum = c.minimum;
        tint.maximum = c.maximum;
        tint.flags = c.clamp ? uint32_t(kSubstanceInputClamp) : 0u;
        EXPECT_EQ(c.stored, Set(*material, tint, c.given)) << c.given << " in [" << c.minimum << ", " << c.maximum
                                                           << "]" << (c.clamp ? " clamped" : "");
    }
    // NaN is tested apart from the table because it compares unequal to itself, so EXPECT_EQ could
    // not confirm it.
    tint.flags = 0;
    EXPECT_TRUE(std::isnan(Set(*material, tint, nan))) << "an unclamped float is stored as given";
}

TEST_F(ProceduralMaterialTests, AnEnumerationWithoutItemsIsAPlainValue)
{
    ProceduralMaterial* material = Loaded();
    SubstanceInput& seed = material->GetData().m_Inputs[2];
    seed.type = 7;
    // With no items there is nothing to match or fall back to, so 2.5 is rounded to 3 as for an
    // ordinary integer, whereas an enumeration with items keeps the fraction.
    seed.enumValues.clear();
    EXPECT_EQ(3.0f, Set(*material, seed, 2.5f)) << "an integer kind still rounds";
}

TEST_F(ProceduralMaterialTests, SettingAValueOnABrokenMaterialOrANullInputDoesNothing)
{
    ProceduralMaterial* material = Loaded();
    SubstanceInput& tint = material->GetData().m_Inputs[0];
    tint.flags = 0;
    // The broken flag has to stop the call before anything is written: the old 0.25 remains and no
    // changed mark appears.
    material->GetData().m_Flags |= kProceduralBroken;
    EXPECT_EQ(kTint[0], Set(*material, tint, 0.9f));
    EXPECT_EQ(0u, tint.flags);
    const float values[5] = {1, 1, 1, 1, 0};
    // There is no result to compare here; the test passes if the call returns without touching the
    // null input.
    ProceduralMaterialSystem::SetInputValue(*material, nullptr, values);
}

TEST_F(ProceduralMaterialTests, ACachedMaterialWithAChangedInputRegeneratesEveryOutputUncached)
{
    struct Case
    {
        int behavior;
        bool uncached;
    };
    // Only the two cache behaviours react. Their stored results belong to the old inputs, so after
    // a change the material must be treated as if it had never been generated.
    const Case cases[] = {{kProceduralDoNothing, false}, {kProceduralGenerate, false}, {kProceduralCacheOnLoad, true},
        {kProceduralCacheOnRequest, true}};
    for (const Case& c : cases)
    {
        ProceduralMaterial* material = MakeTintMaterial(MakePackage(), c.behavior, kTint);
        ProceduralMaterialData& data = material->GetData();
        // Material and input flags are wiped so that the three checks below see only what Set()
        // adds.
        data.m_Flags = 0;
        for (SubstanceInput& input : data.m_Inputs)
            input.flags = 0;
        Set(*material, data.m_Inputs[0], 0.5f);
        EXPECT_EQ(c.uncached, (data.m_Flags & kProceduralInputsChanged) != 0) << c.behavior;
        EXPECT_EQ(c.uncached, (data.m_Flags & kProceduralFirstGeneration) != 0) << c.behavior;
        // Input 1 was not set itself. Finding it dirty shows that the change of input 0 spread to
        // the other inputs, which brings in outputs that do not depend on the tint.
        EXPECT_EQ(c.uncached, (data.m_Inputs[1].flags & kSubstanceInputDirty) != 0) << c.behavior;
    }
}

TEST_F(ProceduralMaterialTests, ChangingTheSeedOfAFixedSeedMaterialRelinksIt)
{
    ProceduralMaterial* material = MakeTintMaterial(MakePackage(), kProceduralGenerate, kTint);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    ProceduralMaterialSystem& system = GetSubstanceSystemForLoad();
    system.WaitWhileBusy();
    ProceduralMaterialData& data = material->GetData();
    ASSERT_NE(nullptr, data.m_LinkedData);
    // The flag is put on by hand after the first link has finished, so the material is linked and
    // counts as having a fixed seed. The pending count taken next is compared at the end, since a
    // relink may not leave an extra generation behind.
    data.m_Flags |= kProceduralConstSizeAndSeed;
    const int pending = material->GetPendingGenerations();
    Set(*material, data.m_Inputs[0], 0.5f);
    EXPECT_NE(nullptr, data.m_LinkedData) << "another input keeps the link";
    // A new seed cannot be applied to a link made with the seed fixed. The flag and the linked
    // data are therefore dropped, the package data is fetched again and the material is queued;
    // the link exists again only after the wait.
    Set(*material, *material->FindInput("$randomseed"), 7.0f);
    EXPECT_FALSE(data.m_Flags & kProceduralConstSizeAndSeed);
    EXPECT_EQ(nullptr, data.m_LinkedData);
    EXPECT_NE(nullptr, data.m_PackageData) << "the package data is taken again";
    EXPECT_TRUE(system.IsBusy()) << "queued for linking";
    system.WaitWhileBusy();
    EXPECT_NE(nullptr, data.m_LinkedData);
    EXPECT_EQ(pending, material->GetPendingGenerations());
}

TEST_F(ProceduralMaterialTests, SetupBreaksAMaterialWithoutTexturesOrPackage)
{
    // This material has no textures at all. It must end broken with no generation pending, as
    // nothing would ever bring that count down.
    ProceduralMaterial* empty = Create<ProceduralMaterial>();
    empty->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(empty->IsBroken());
    EXPECT_EQ(0, empty->GetPendingGenerations());

    ProceduralMaterial* noPackage = MakeTintMaterial(nullptr, kProceduralGenerate, kTint);
    noPackage->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(noPackage->IsBroken());

    // A baked material brings its own pixels, so the same null package that broke the one above is
    // accepted. SetupOutputs() is called directly and still builds the single output.
    ProceduralMaterial* baked = MakeTintMaterial(nullptr, kProceduralBaked, kTint);
    baked->SetupOutputs();
    EXPECT_FALSE(baked->IsBroken()) << "a baked material needs no package";
    EXPECT_EQ(1u, baked->GetData().m_Outputs.size());
}

TEST_F(ProceduralMaterialTests, AnimationFollowsItsRate)
{
    ProceduralMaterial* material = Loaded();
    // The material has no time input of its own, so one is appended for UpdateAnimation() to find
    // by name.
    SubstanceInput time;
    time.name = "$time";
    time.internalType = 0;
    material->GetData().m_Inputs.push_back(time);
    struct Step
    {
        float time;
        float stored;
    };
    // A time is stored only when it is far enough from the last stored one: 0.08 is 0.03 after
    // 0.05 and is skipped, while 0.1 is 0.05 after it and is taken. A time that runs backwards,
    // 0.02 after 0.1, is taken at once, or the animation would stand still until the old time was
    // reached again.
    const Step steps[] = {{0.01f, 0.0f}, {0.05f, 0.05f}, {0.08f, 0.05f}, {0.1f, 0.1f}, {0.02f, 0.02f}};
    for (const Step& step : steps)
    {
        material->UpdateAnimation(step.time);
        EXPECT_FLOAT_EQ(step.stored, material->FindInput("$time")->value.scalar[0]) << step.time;
    }
    // A rate of zero switches the animation off, so even a jump to 5 seconds leaves the last
    // stored time.
    material->GetData().m_AnimationUpdateRate = 0;
    material->UpdateAnimation(5.0f);
    EXPECT_FLOAT_EQ(0.02f, material->FindInput("$time")->value.scalar[0]);
    DestroyProceduralMaterialSystem();
}

TEST_F(ProceduralMaterialTests, AFrozenMaterialRefusesClone)
{
    ProceduralMaterial* material = Loaded();
    // Setting the flag is enough for the refusal; the source data itself is still present here.
    // The caller gets null and the log names the material.
    material->GetData().m_Flags |= kProceduralFrozen;
    LogCapture log;
    EXPECT_EQ(nullptr, material->Clone());
    EXPECT_TRUE(log.Contains("ProceduralMaterial Tinted has been frozen with FreezeAndReleaseSourceData() and Clone() "
                             "cannot be used anymore."));
}
} // namespace

namespace
{
class ProceduralCloneTests : public SubstanceFixture
{
};

// A clone shares its source's textures until its first generation request,
// which gives it copies of its own, generated with its own inputs.
TEST_F(ProceduralCloneTests, ACloneGetsItsOwnTexturesAtItsFirstGeneration)
{
    ProceduralMaterial* source = MakeTintMaterial(MakePackage(), kProceduralGenerate, kTint);
    source->AwakeFromLoad(kDefaultAwakeFromLoad);
    GetSubstanceSystemForLoad().WaitWhileBusy();
    ProceduralMaterial* clone = source->Clone();
    ASSERT_NE(nullptr, clone);
    m_Objects.push_back(clone->GetInstanceID());
    // Equal instance IDs mean the clone refers to the very same texture objects. The clone flag
    // records that copies are still owed.
    EXPECT_EQ(source->GetTextures()[0].GetInstanceID(), clone->GetTextures()[0].GetInstanceID());
    EXPECT_TRUE(clone->GetData().m_Flags & kProceduralCloneTextures);
    EXPECT_TRUE(clone->GetData().m_Flags & kProceduralStoreBinary);
    const float red[4] = {1, 0, 0, 1};
    clone->SetInputByName("tint", red);
    // Setting the input alone does not separate the two; the rebuild request is what gives the
    // clone its own textures, so the texture is looked up only after the wait.
    clone->RebuildTextures();
    GetSubstanceSystemForLoad().WaitWhileBusy();
    ProceduralTexture* own = clone->GetTextures()[0].Dereference();
    ASSERT_NE(nullptr, own);
    m_Objects.push_back(own->GetInstanceID());
    EXPECT_NE(source->GetTextures()[0].GetInstanceID(), own->GetInstanceID());
    EXPECT_FALSE(clone->GetData().m_Flags & kProceduralCloneTextures);
    ASSERT_NE(nullptr, LastUpload(own));
    // The first byte is red: 255 from the clone's 1.0 and 64 from the source's 0.25. If both still
    // shared a texture, the two checks could not hold together.
    EXPECT_EQ(255, LastUpload(own)->bytes[0]);
    EXPECT_EQ(64, LastUpload(TextureOf(source))->bytes[0]) << "the source keeps its own pixels";
}
} // namespace
