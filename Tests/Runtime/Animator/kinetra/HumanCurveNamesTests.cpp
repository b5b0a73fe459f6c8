/*
 * Pins the human name tables and the fixed numbering of the 155 human curves, so that a moved or
 * renamed entry fails a test. Names go to indices through a hash and come back through
 * HumanCurveName, and the two directions must agree. The bones behind the translation curves are
 * checked by number.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Runtime/Animator/kinetra/HumanCurveNames.h"
#include "Runtime/Animator/kinetra/HumanNames.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"

TEST(HumanNamesTests, GroupLookupsIndexTheirGroups)
{
    EXPECT_STREQ("Spine Front-Back", HumanNames::Muscle(0));
    EXPECT_STREQ("Right Hand In-Out", HumanNames::Muscle(51));
    EXPECT_STREQ("Hips", HumanNames::Bone(0));
    EXPECT_STREQ("Jaw", HumanNames::Bone(23));
    EXPECT_STREQ("Spread", HumanNames::FingerMotion(1));
    EXPECT_STREQ("Little", HumanNames::Finger(4));
    EXPECT_STREQ("Distal", HumanNames::Phalange(2));
    EXPECT_EQ(88, HumanNames::kNameCount);
    EXPECT_STREQ("Thumb", HumanNames::Table()[0]);
    EXPECT_STREQ("Right Hand In-Out", HumanNames::Table()[87]);
}

TEST(HumanCurveNamesTests, CurveIndicesFollowTheFixedOrder)
{
    struct Case
    {
        const char* name;
        int index;
    };
    // The order is 7 motion values (3 position, 4 rotation), 7 root values, 4 goals of 7, 52
    // muscles, 2 hands of 20 finger values and 7 bones of 3 translations. RightHandQ.w is thus 14
    // + 4 * 7 - 1 = 41.
    const Case cases[] = {
        {"MotionT.x", 0},
        {"MotionQ.w", 6},
        {"RootT.x", 7},
        {"RootQ.w", 13},
        {"LeftFootT.x", 14},
        {"RightHandQ.w", 41},
        {"Spine Front-Back", 42},
        {"Right Hand In-Out", 93},
        {"LeftHand.Thumb.1 Stretched", 94},
        {"LeftHand.Thumb.Spread", 95},
        {"RightHand.Thumb.1 Stretched", 114},
        {"RightHand.Little.3 Stretched", 133},
        {"SpineTDOF.x", 134},
        {"RightShoulderTDOF.z", 154},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.index, HumanCurveIndexFromHash(kinetra::ValueNameHash(c.name))) << c.name;
        EXPECT_STREQ(c.name, kinetra::HumanCurveName(c.index)) << c.index;
    }
    EXPECT_EQ(-1, HumanCurveIndexFromHash(kinetra::ValueNameHash("Body/Arm")));
    EXPECT_EQ(-1, HumanCurveIndexFromHash(kinetra::ValueNameHash("")));
}

TEST(HumanCurveNamesTests, TheNamesAndTheirHashesAreDistinct)
{
    kinetra::InitHumanCurveNames();
    std::set<std::string> names;
    std::set<uint32_t> hashes;
    for (int i = 0; i < kinetra::kHumanCurveCount; ++i)
    {
        const char* name = kinetra::HumanCurveName(i);
        // Strictly less, so that the terminating zero fits in the name size too.
        EXPECT_LT(std::strlen(name), (size_t)kinetra::kHumanCurveNameSize);
        names.insert(name);
        hashes.insert(kinetra::ValueNameHash(name));
        EXPECT_EQ(i, HumanCurveIndexFromHash(kinetra::ValueNameHash(name))) << name;
    }
    // A set drops duplicates, so 155 entries mean that no two curves share a name or a hash. A
    // shared hash would make the lookup ambiguous.
    EXPECT_EQ(155u, names.size());
    EXPECT_EQ(155u, hashes.size());
}

TEST(HumanCurveNamesTests, TranslationDegreesOfFreedomNameSevenBones)
{
    const int expected[7] = {7, 8, 9, 1, 2, 11, 12};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], kinetra::HumanTDoFBone(i)) << i;
    // Indices just outside either end give -1 instead of a bone.
    EXPECT_EQ(-1, kinetra::HumanTDoFBone(7));
    EXPECT_EQ(-1, kinetra::HumanTDoFBone(-1));
}
