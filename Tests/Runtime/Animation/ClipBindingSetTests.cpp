/*
 * Builds binding sets from small hand-made clips and checks what merging the clips' bindings
 * yields: the ordered binding lists, the value slots, the shared constants and each clip's curve
 * maps. A test makes SourceClip objects, passes their sources to the fixture's Build, then reads
 * the set directly or through Value and Maps. Curves are numbered by walking a clip's bindings in
 * order, so the expected indices follow from the widths: 3 for a position, scale or Euler
 * rotation, 4 for a quaternion, 1 for a float or reference. The fixture holds one set and one heap
 * for each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"
#include "Tests/Runtime/Animation/ClipBindingTestSupport.h"
#include "Tests/Support/LogCapture.h"

using namespace clipbinding;

namespace
{
class ClipBindingSetTest : public testing::Test
{
protected:
    // Runs after a failed ASSERT as well, so the last set goes back to the heap while the heap
    // still exists.
    void TearDown() override { DestroyBoundValues(set, heap); }

    // Replaces the current set, so a reference returned by an earlier call must not be used
    // afterwards. On the first call the set handed to DestroyBoundValues is still null.
    ClipBindingSet& Build(std::vector<ClipBindingSource> sources, const kinetra::ValueArrayConstant* controller = nullptr)
    {
        DestroyBoundValues(set, heap);
        set = CreateClipBindingSet(sources.data(), (uint32_t)sources.size(), 1, controller, heap);
        EXPECT_NE(nullptr, set);
        return *set;
    }
    const kinetra::ValueConstant& Value(uint32_t i) const { return set->clipTable->m_Values->m_ValueArray[i]; }
    // Maps belong to one clip, numbered in the order the sources were passed, while the slots that
    // index them are shared by the whole set.
    const kinetra::ClipBindings& Maps(uint32_t clip) const { return set->clipTable->m_ClipArray[clip].m_Bindings; }

    kinetra::memory::KinetraAllocator heap{kMemAnimation};
    ClipBindingSet* set = nullptr;
};

// All 15 curves are dense, so no transform is constant. In clip order the bindings start at curves
// 0, 1, 4, 7, 11 and 14, and the maps must still name these starts after the bindings are sorted.
TEST_F(ClipBindingSetTest, OrdersTransformsByKindThenPathAndGivesEachValueItsSlotAndCurve)
{
    const uint32_t path = Crc("Body");
    // Clip order: float on class 23, Euler, position, quaternion, scale, reference.
    SourceClip clip(15, {},
        {FloatBinding(path, Crc("m_Color.r"), 23), TransformBinding(path, 4, 14), TransformBinding(path, 1),
            TransformBinding(path, 2), TransformBinding(path, 3), ReferenceBinding(path, Crc("m_Sprite"))});
    ClipBindingSet& s = Build({clip.Source()});

    ASSERT_EQ(4u, s.transformCount);
    EXPECT_EQ(4u, s.animatedTransformCount);
    // The order is not numeric: kind 4, the Euler rotation, comes before kind 3, the scale, which
    // keeps the rotations together.
    const uint32_t kinds[] = {1, 2, 4, 3};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(kinds[i], s.transformBindings[i].kind) << i << ": a quaternion before an Euler rotation of its path";
        EXPECT_EQ(path, s.transformBindings[i].path);
    }
    ASSERT_EQ(1u, s.floatCount);
    EXPECT_EQ(23, s.floatBindings[0].classID);
    ASSERT_EQ(1u, s.referenceCount);
    EXPECT_EQ(0u, s.constantValueCount);

    struct Expected
    {
        uint32_t id, type, index;
    };
    // Floats come first, then references, then transforms. Both rotations have type 7 and share
    // one index sequence, so the quaternion gets index 0 and the Euler rotation index 1.
    const Expected values[] = {{Crc("m_Color.r"), 1, 0}, {Crc("m_Sprite"), 3, 0}, {path, 6, 0}, {path, 7, 0}, {path, 7, 1}, {path, 8, 0}};
    ASSERT_EQ(6u, GetBoundValueCount(s));
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(values[i].id, Value(i).m_ID) << i;
        EXPECT_EQ(i, Value(i).m_TypeID) << i;
        EXPECT_EQ(values[i].type, Value(i).m_Type) << i;
        EXPECT_EQ(values[i].index, Value(i).m_Index) << i;
    }

    const kinetra::ClipBindings& maps = Maps(0);
    EXPECT_EQ(0, maps.m_FloatCurves[0]);
    // The quaternion and Euler maps are both indexed by rotation slot; -1 marks a slot whose
    // rotation is stored in the other form.
    EXPECT_EQ(-1, maps.m_EulerCurves[0]);
    EXPECT_EQ(1, maps.m_EulerCurves[1]);
    EXPECT_EQ(4, maps.m_RotationOrders[1]) << "customType minus 10";
    EXPECT_EQ(4, maps.m_PositionCurves[0]);
    EXPECT_EQ(7, maps.m_QuaternionCurves[0]);
    EXPECT_EQ(-1, maps.m_QuaternionCurves[1]);
    EXPECT_EQ(11, maps.m_ScaleCurves[0]);
    EXPECT_EQ(14, maps.m_IntCurves[0]);
    EXPECT_EQ(15u, maps.m_CurveCount);
}

// In clip a, `moving` has the sampled curves 0 to 2 and `still` the constant curves 3 to 5; in
// clip b, `still` has 0 to 2. Both clips hold 1, 2, 3 for it, so it is constant across the set and
// sorts last although its path 1 is below 9.
TEST_F(ClipBindingSetTest, AConstantPositionGoesAfterTheAnimatedOnesUntilOneClipAnimatesIt)
{
    const uint32_t still = 1, moving = 9;
    SourceClip a(3, {1.0f, 2.0f, 3.0f}, {TransformBinding(moving, 1), TransformBinding(still, 1)});
    SourceClip b(0, {1.0f, 2.0f, 3.0f}, {TransformBinding(still, 1)});
    ClipBindingSet& s = Build({a.Source(), b.Source()});
    ASSERT_EQ(2u, s.transformCount);
    EXPECT_EQ(1u, s.animatedTransformCount);
    EXPECT_EQ(moving, s.transformBindings[0].path);
    EXPECT_EQ(still, s.transformBindings[1].path);
    ASSERT_EQ(3u, s.constantValueCount);
    EXPECT_EQ(2.0f, s.constantValues[1]);
    EXPECT_EQ(6u, Maps(0).m_CurveCount) << "the constant's curves are named by the position map, so they are sampled";
    EXPECT_EQ(3, Maps(0).m_PositionCurves[1]);
    EXPECT_EQ(0, Maps(1).m_PositionCurves[1]);
    EXPECT_EQ(3u, Maps(1).m_CurveCount);

    // Here the curves of `still` are dense, and one such clip is enough to make the binding
    // animated for the whole set.
    SourceClip c(3, {}, {TransformBinding(still, 1)});
    ClipBindingSet& t = Build({a.Source(), b.Source(), c.Source()});
    EXPECT_EQ(2u, t.animatedTransformCount);
    EXPECT_EQ(0u, t.constantValueCount);
    EXPECT_EQ(1u, t.transformBindings[0].path) << "both varying: by path";
    EXPECT_EQ(6u, Maps(0).m_CurveCount) << "the varying binding's constant is sampled from clip a";
    EXPECT_EQ(3u, Maps(2).m_CurveCount);
}

// 0.0f and -0.0f are equal as floats but differ in the sign bit, so the second row must count as
// animated. Comparing with == would give 0 for both rows.
TEST_F(ClipBindingSetTest, ConstantsAreComparedByteByByte)
{
    struct Row
    {
        float x;
        uint32_t animated;
    };
    for (const Row& row : {Row{0.0f, 0}, Row{-0.0f, 1}})
    {
        SourceClip a(0, {0.0f, 0.0f, 0.0f, 1.0f}, {TransformBinding(5, 2)});
        SourceClip b(0, {row.x, 0.0f, 0.0f, 1.0f}, {TransformBinding(5, 2)});
        EXPECT_EQ(row.animated, Build({a.Source(), b.Source()}).animatedTransformCount) << row.x;
    }
}

// The muscle binding is left out of the float list but still uses up curve 0, so Speed maps to
// curve 1.
TEST_F(ClipBindingSetTest, HumanoidMuscleCurvesTakeNoSlotButKeepTheirCurve)
{
    SourceClip clip(2, {}, {FloatBinding(0, 12, 95, kHumanoidMuscleCustomType), FloatBinding(0, Crc("Speed"), 95)});
    ClipBindingSet& s = Build({clip.Source()});
    ASSERT_EQ(1u, s.floatCount);
    EXPECT_EQ(Crc("Speed"), s.floatBindings[0].attribute);
    EXPECT_EQ(1u, GetBoundValueCount(s));
    EXPECT_EQ(1, Maps(0).m_FloatCurves[0]);
}

TEST_F(ClipBindingSetTest, AnEmptyClipListGivesAnEmptySet)
{
    ClipBindingSet& s = Build({});
    EXPECT_EQ(0u, s.floatCount + s.referenceCount + s.transformCount + s.animatedTransformCount + s.constantValueCount);
    EXPECT_EQ(0u, s.clipTable->m_ClipCount);
    EXPECT_EQ(0u, GetBoundValueCount(s));
}

TEST_F(ClipBindingSetTest, ControllerValuesGravityWeightAndMotionCurvesAreRecorded)
{
    SourceClip clip(5, {}, {FloatBinding(0, Crc("Blend"), 95), FloatBinding(0, Crc("GravityWeight"), 95), FloatBinding(0, Crc("Other"), 95)});
    // The bindings cover only curves 0 to 2; the entry 4 in slot 40 is what raises the curve count
    // to 5.
    clip.data.Constant().m_IndexArray[3] = 2;
    clip.data.Constant().m_IndexArray[40] = 4;
    kinetra::memory::KinetraAllocator scratch{kMemAnimation};
    kinetra::ValueArrayConstant* controller = kinetra::CreateValueArrayConstant(kinetra::kFloatType, 2, scratch);
    controller->m_ValueArray[0].m_ID = Crc("Missing");
    controller->m_ValueArray[1].m_ID = Crc("Blend");
    ClipBindingSet& s = Build({clip.Source()}, controller);
    // Destroyed before the checks, which therefore see only what the set itself recorded.
    kinetra::DestroyValueArrayConstant(controller, scratch);

    const kinetra::AnimationSet& table = *s.clipTable;
    ASSERT_EQ(2u, table.m_IndexCount);
    // The index array has one entry for each controller value, in controller order: the matching
    // float binding, or -1 when no clip binds that ID.
    EXPECT_EQ(-1, table.m_IndexArray[0]);
    ASSERT_GE(table.m_IndexArray[1], 0);
    EXPECT_EQ(Crc("Blend"), s.floatBindings[table.m_IndexArray[1]].attribute);
    const int32_t gravity = table.m_GravityWeightIndex;
    ASSERT_GE(gravity, 0);
    EXPECT_EQ(Crc("GravityWeight"), s.floatBindings[gravity].attribute);
    EXPECT_TRUE(table.m_HasRootMotion) << "slot 3 is MotionQ.x";
    EXPECT_EQ(5u, Maps(0).m_CurveCount) << "raised past the humanoid slot's curve 4";
}

// Each skipped binding still consumes one curve, so "a" stays at curve 1 and "b" at curve 3.
TEST_F(ClipBindingSetTest, ABindingEqualToTheTablesEmptyKeyIsSkippedWithOneError)
{
    GenericBinding empty;
    empty.path = 0xFFFFFFFFu;
    empty.attribute = 0xFFFFFFFFu;
    SourceClip clip(4, {}, {empty, FloatBinding(0, Crc("a"), 23), empty, FloatBinding(0, Crc("b"), 23)});
    LogCapture log;
    ClipBindingSet& s = Build({clip.Source("Broken")});
    ASSERT_EQ(2u, s.floatCount);
    EXPECT_EQ(1u, log.CountContaining("'Broken'"));
    // The float list may hold "a" and "b" in either order, so the slot is found by attribute.
    EXPECT_EQ(1, Maps(0).m_FloatCurves[s.floatBindings[0].attribute == Crc("a") ? 0 : 1]);
    EXPECT_EQ(3, Maps(0).m_FloatCurves[s.floatBindings[0].attribute == Crc("a") ? 1 : 0]);
}

// A refused clip is left out as a whole, but its entry stays in the clip table with a curve count
// of 0 and -1 in its map, so clip indices still match the sources.
TEST_F(ClipBindingSetTest, AClipWhoseDataReachPastItsCurvesIsRefused)
{
    struct Row
    {
        const char* name;
        uint32_t curves;
        int32_t humanSlot;
        std::vector<GenericBinding> bindings;
    };
    // In the second row a quaternion needs curves 0 to 3 and the clip has only 0 to 2; its
    // humanSlot of -1 names no curve.
    const Row rows[] = {
        {"index entry 500 in 20 curves", 20, 500, {FloatBinding(0, Crc("x"), 23)}},
        {"a rotation at 0 of 3 curves", 3, -1, {TransformBinding(0, 2)}},
    };
    for (const Row& row : rows)
    {
        SourceClip good(1, {}, {FloatBinding(0, Crc("kept"), 23)});
        SourceClip bad(row.curves, {}, row.bindings);
        bad.data.Constant().m_IndexArray[10] = row.humanSlot;
        LogCapture log;
        ClipBindingSet& s = Build({good.Source("Good"), bad.Source("Bad")});
        EXPECT_EQ(1u, log.CountContaining("'Bad'")) << row.name;
        EXPECT_EQ(0u, log.CountContaining("'Good'")) << row.name;
        ASSERT_EQ(1u, s.floatCount) << row.name;
        EXPECT_EQ(Crc("kept"), s.floatBindings[0].attribute) << row.name;
        EXPECT_EQ(0u, s.transformCount) << row.name;
        EXPECT_EQ(0u, Maps(1).m_CurveCount) << row.name;
        EXPECT_EQ(-1, Maps(1).m_FloatCurves[0]) << row.name;
        EXPECT_EQ(0, Maps(0).m_FloatCurves[0]) << row.name;
    }
}

// The last of 32769 one-curve bindings starts at curve 32768, one more than a signed 16-bit entry
// can hold. The attributes are made distinct so that no two bindings merge.
TEST_F(ClipBindingSetTest, APositionBeyondASixteenBitMapIsRefused)
{
    std::vector<GenericBinding> bindings(32769, FloatBinding(0, 0, 23));
    for (uint32_t i = 0; i < bindings.size(); ++i)
        bindings[i].attribute = i + 1;
    SourceClip huge(32769, {}, bindings, 1 << 20);
    LogCapture log;
    ClipBindingSet& s = Build({huge.Source("Huge")});
    EXPECT_EQ(1u, log.CountContaining("'Huge'"));
    EXPECT_EQ(0u, s.floatCount);
}
}
