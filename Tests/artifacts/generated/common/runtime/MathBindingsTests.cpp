// The bounds, plane, rectangle-offset and curve natives, and the clean-up of
// the handle classes' records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <functional>
#include <vector>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/GfxDevice/ClippingPlanes.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineMathBindings.h"

namespace
{
using MathBindingsTests = BindingsTest;

// Runs the math natives on values small enough to work out by hand, and checks that bad input
// raises without side effects. Bounds and planes go in as plain structs or script arrays.
// Rectangle offsets, curves and gradients are instead script objects holding a handle to a native
// record, which Init creates and Cleanup frees. This helper makes such an object without a record,
// so Init has to run before any member is used.
ScriptingObjectPtr NewHandleObject(const char* className)
{
    return ScriptingNewObject(covane::ClassFromFullName(className));
}

// The script side's planes are four floats each, as Vector4's are; the
// engine assembly declares no Plane class of its own yet.
ScriptingArrayPtr NewPlaneArray(int length)
{
    return ScriptingNewArray(covane::ClassFromFullName("KemraEngine.Vector4"), length);
}

// Elements lie one after another, so the address of element 0 serves as a plain Plane pointer.
// This holds only while Plane has the size of the array's element, four floats.
Plane* Planes(ScriptingArrayPtr array)
{
    return static_cast<Plane*>(ScriptingArrayElementAddress(array, 0, sizeof(Plane)));
}

// Copies the keys in the order given, unsorted and unfiltered, so a test can hand the curve
// disordered or invalid ones.
ScriptingArrayPtr NewKeys(const std::vector<Keyframe>& keys)
{
    ScriptingArrayPtr array = ScriptingNewArray(covane::ClassFromFullName("KemraEngine.Keyframe"), (int)keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        *static_cast<Keyframe*>(ScriptingArrayElementAddress(array, (int)i, sizeof(Keyframe))) = keys[i];
    return array;
}

// One shared view volume: the plane test compares against it, and the box test places its boxes in
// front of and behind it.
Matrix4x4f Perspective()
{
    Matrix4x4f matrix;
    matrix.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    return matrix;
}
}

TEST_F(MathBindingsTests, BoundsMeasureTheSquaredDistanceToThePoint)
{
    // Centre and half size, so the box spans -1 to 1 on each axis.
    AABB box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    Vector3f inside(0.5f, -0.5f, 0.0f);
    Vector3f outside(4.0f, 0.0f, -3.0f);
    EXPECT_EQ(0.0f, Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(&box, &inside));
    // Only the part beyond the box counts: x is 4 - 1 = 3 over, y is inside, z is 3 - 1 = 2 over,
    // giving 9 + 0 + 4 = 13.
    EXPECT_FLOAT_EQ(9.0f + 4.0f, Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(&box, &outside));
}

TEST_F(MathBindingsTests, ExtractedPlanesNeedAnArrayOfSixAndWriteNothingElse)
{
    Matrix4x4f matrix = Perspective();
    // The engine's own extraction supplies the expected planes, so this test checks how the native
    // copies them and not the plane arithmetic.
    Plane expected[kPlaneCount];
    ExtractProjectionPlanes(matrix, expected);
    const struct
    {
        int length;
        // An empty string means that nothing is raised.
        const char* raised;
    } rows[] = {{0, "System.ArgumentException"}, {5, "System.ArgumentException"}, {6, ""}, {7, ""}};
    for (const auto& row : rows)
    {
        ScriptingArrayPtr planes = NewPlaneArray(row.length);
        // Nine marks an untouched plane, in the refused arrays and in the seventh element of the
        // longer one.
        for (int i = 0; i < row.length; ++i)
            Planes(planes)[i] = Plane(9.0f, 9.0f, 9.0f, 9.0f);
        const Raised raised = RaisedBy([&] { GeometryUtility_CUSTOM_INTERNAL_CALL_Internal_ExtractPlanes(planes, &matrix); });
        EXPECT_EQ(row.raised, raised.className) << row.length;
        if (row.raised[0] != '\0')
        {
            // The message has to name the length that was passed, such as 5.
            EXPECT_NE(std::string::npos, raised.message.find(std::to_string(row.length))) << raised.message;
            for (int i = 0; i < row.length; ++i)
                EXPECT_EQ(9.0f, Planes(planes)[i].distance) << "nothing written";
            continue;
        }
        for (int i = 0; i < kPlaneCount; ++i)
        {
            EXPECT_EQ(expected[i].distance, Planes(planes)[i].distance) << row.length << " plane " << i;
            // The planes come out normalised, so their distances can be compared with real
            // lengths.
            EXPECT_FLOAT_EQ(1.0f, Magnitude(Planes(planes)[i].normal));
        }
        if (row.length == 7)
        {
            EXPECT_EQ(9.0f, Planes(planes)[6].distance) << "the seventh stays";
        }
    }
    // A null array is refused with a different exception than a short one.
    const Raised null = RaisedBy([&] { GeometryUtility_CUSTOM_INTERNAL_CALL_Internal_ExtractPlanes(nullptr, &matrix); });
    EXPECT_EQ("System.NullReferenceException", null.className);
    EXPECT_EQ("(null)", null.message);
}

TEST_F(MathBindingsTests, BoxesBehindAPlaneFailAndNoPlanesPass)
{
    AABB box(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // With no planes to fail against, a box passes; a null array is treated like an empty one and
    // does not raise.
    EXPECT_TRUE(GeometryUtility_CUSTOM_INTERNAL_CALL_TestPlanesAABB(NewPlaneArray(0), &box));
    EXPECT_TRUE(GeometryUtility_CUSTOM_INTERNAL_CALL_TestPlanesAABB(nullptr, &box));
    ScriptingArrayPtr planes = NewPlaneArray(kPlaneCount);
    Matrix4x4f matrix = Perspective();
    GeometryUtility_CUSTOM_INTERNAL_CALL_Internal_ExtractPlanes(planes, &matrix);
    // The perspective looks down -z: a box at +5 lies behind the near plane.
    EXPECT_FALSE(GeometryUtility_CUSTOM_INTERNAL_CALL_TestPlanesAABB(planes, &box));
    // Spans -11 to -9 on z, well between the near and far distances and close to the axis, so it
    // is inside all six planes.
    AABB seen(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(GeometryUtility_CUSTOM_INTERNAL_CALL_TestPlanesAABB(planes, &seen));
}

TEST_F(MathBindingsTests, RectOffsetsSumTheirSidesAndGrowRectangles)
{
    ScriptingObjectPtr offset = NewHandleObject("KemraEngine.RectOffset");
    RectOffset_CUSTOM_Init(offset);
    // Four different values, so that a mixed-up side changes a sum: left 1 and right 2 give 3, top
    // 3 and bottom 4 give 7.
    RectOffset_Set_Custom_PropLeft(offset, 1);
    RectOffset_Set_Custom_PropRight(offset, 2);
    RectOffset_Set_Custom_PropTop(offset, 3);
    RectOffset_Set_Custom_PropBottom(offset, 4);
    EXPECT_EQ(3, RectOffset_Get_Custom_PropHorizontal(offset));
    EXPECT_EQ(7, RectOffset_Get_Custom_PropVertical(offset));
    Rectf rect(10.0f, 10.0f, 100.0f, 50.0f);
    Rectf grown;
    // The origin moves out by left and top, 10 - 1 = 9 and 10 - 3 = 7, while the size grows by
    // both sides, 100 + 3 = 103 and 50 + 7 = 57.
    RectOffset_CUSTOM_INTERNAL_CALL_Add(offset, &rect, &grown);
    EXPECT_EQ(9.0f, grown.x);
    EXPECT_EQ(7.0f, grown.y);
    EXPECT_EQ(103.0f, grown.width);
    EXPECT_EQ(57.0f, grown.height);
    RectOffset_CUSTOM_Cleanup(offset);
}

TEST_F(MathBindingsTests, CurvesEvaluateCountAndHandOutTheirKeys)
{
    ScriptingObjectPtr curve = NewHandleObject("KemraEngine.AnimationCurve");
    const float nan = std::nanf("");
    // Keys at times 2, NaN and 1: the NaN key is dropped and the rest are sorted by time, so index
    // 0 holds time 1 and index 1 holds value 20.
    AnimationCurve_CUSTOM_Init(curve, NewKeys({{2.0f, 20.0f, 0.0f, 0.0f}, {nan, 1.0f, 0.0f, 0.0f}, {1.0f, 10.0f, 0.0f, 0.0f}}));
    ASSERT_EQ(2, AnimationCurve_Get_Custom_PropLength(curve));
    Keyframe key{};
    AnimationCurve_CUSTOM_INTERNAL_CALL_GetKey_Internal(curve, 0, &key);
    EXPECT_EQ(1.0f, key.time);
    AnimationCurve_CUSTOM_INTERNAL_CALL_GetKey_Internal(curve, 1, &key);
    EXPECT_EQ(20.0f, key.value);
    // Evaluated exactly at the key times, so the results are the key values and do not depend on
    // the interpolation between them.
    EXPECT_EQ(10.0f, AnimationCurve_CUSTOM_Evaluate(curve, 1.0f));
    EXPECT_EQ(20.0f, AnimationCurve_CUSTOM_Evaluate(curve, 2.0f));
    // With two keys, 2 is the first index past the end and -1 the first below the start.
    for (int32_t index : {2, -1})
    {
        const Raised raised = RaisedBy([&] { AnimationCurve_CUSTOM_INTERNAL_CALL_GetKey_Internal(curve, index, &key); });
        EXPECT_EQ("System.IndexOutOfRangeException", raised.className) << index;
        EXPECT_EQ("GetKey", raised.message) << index;
    }
    // A negative index raises before the curve is looked at.
    const Raised early = RaisedBy([&] { AnimationCurve_CUSTOM_INTERNAL_CALL_GetKey_Internal(nullptr, -1, &key); });
    EXPECT_EQ("GetKey", early.message);
    // Index 0 passes the check for negatives, so here the missing curve is what raises, with the
    // message GetRef. Together the two calls fix the order of the checks.
    const Raised late = RaisedBy([&] { AnimationCurve_CUSTOM_INTERNAL_CALL_GetKey_Internal(nullptr, 0, &key); });
    EXPECT_EQ("GetRef", late.message);
    AnimationCurve_CUSTOM_Cleanup(curve);
}

TEST_F(MathBindingsTests, CleanupTwiceFreesOnceAndLaterMembersRaiseGetRef)
{
    // One row for each handle class. The small lambdas adapt natives that take more arguments or
    // return a value, and the curve is created from a null key array, which Init accepts.
    const struct
    {
        const char* className;
        std::function<void(ScriptingObjectPtr)> init;
        std::function<void(ScriptingObjectPtr)> cleanup;
        std::function<void(ScriptingObjectPtr)> member;
    } rows[] = {
        {"KemraEngine.RectOffset", RectOffset_CUSTOM_Init, RectOffset_CUSTOM_Cleanup,
            [](ScriptingObjectPtr self) { RectOffset_Get_Custom_PropHorizontal(self); }},
        {"KemraEngine.AnimationCurve", [](ScriptingObjectPtr self) { AnimationCurve_CUSTOM_Init(self, nullptr); },
            AnimationCurve_CUSTOM_Cleanup, [](ScriptingObjectPtr self) { AnimationCurve_CUSTOM_Evaluate(self, 0.5f); }},
        // The gradient's record has no member natives: its clean-up alone shows the cleared handle.
        {"KemraEngine.Gradient", Gradient_CUSTOM_Init, Gradient_CUSTOM_Cleanup, nullptr},
    };
    for (const auto& row : rows)
    {
        ScriptingObjectPtr self = NewHandleObject(row.className);
        row.init(self);
        row.cleanup(self);
        // The second call finds the handle already cleared and has nothing left to free; otherwise
        // the record would be freed twice.
        row.cleanup(self);
        // Reads the handle straight from the object's memory: it is the first field, directly
        // after the object header. The natives offer no way to read it.
        void* handle = *reinterpret_cast<void**>(reinterpret_cast<char*>(self) + covane::kObjectHeaderSize);
        EXPECT_EQ(nullptr, handle) << row.className;
        // An empty std::function tests false, and calling it would throw, so the gradient row
        // stops here.
        if (!row.member)
            continue;
        const Raised raised = RaisedBy([&] { row.member(self); });
        EXPECT_EQ("System.NullReferenceException", raised.className) << row.className;
        EXPECT_EQ("GetRef", raised.message) << row.className;
    }
}
