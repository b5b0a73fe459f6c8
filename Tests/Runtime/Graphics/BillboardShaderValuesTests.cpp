// The billboard vectors the camera sets, their save and restore around a
// pass from another view, and what the billboard code registers at start-up.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/BillboardShaderValues.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/Support/ShaderRuntimeStartup.h"

namespace
{
// The variable is there only so that the call runs before main. GoogleTest sets the environment up
// before the first test and deletes it at the end.
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ShaderRuntimeStartup);

// A view matrix with the given first and third rows (second row their cross product).
Matrix4x4f ViewWithRows(const Vector3f& right, const Vector3f& forward)
{
    Matrix4x4f view;
    view.SetIdentity();
    // With right along x and forward along z this gives z cross x = y. The rows are used as given,
    // so callers pass unit vectors at right angles.
    const Vector3f up = Cross(forward, right);
    const Vector3f rows[3] = {right, up, forward};
    // Only the upper 3 x 3 part is written; the rest stays as in the identity, so the view has no
    // translation. The inner index reads x, y and z as three floats in a row.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            view.Get(r, c) = (&rows[r].x)[c];
    return view;
}

void ExpectVector(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-6f);
    EXPECT_NEAR(expected.y, actual.y, 1e-6f);
    EXPECT_NEAR(expected.z, actual.z, 1e-6f);
}
}

TEST(BillboardShaderValuesTests, VectorsFollowTheViewAxes)
{
    const float kPi = 3.14159265f;
    struct Case
    {
        const char* name;
        Vector3f right, forward;
        Vector3f tangent, normal;
        float angle;
    };
    // About 0.7071, which makes (s, 0, s) a unit vector.
    const float s = std::sqrt(0.5f);
    // In each case the angle is that of the normal in the xz plane, counted from +x towards +z and
    // brought into 0 to 2 pi. For the last one, (s, 0, -s) lies at -pi/4, which becomes 7 pi/4. In
    // the level views the tangent is the right axis negated.
    const Case cases[] = {
        {"looking along z", Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), kPi / 2},
        {"looking along -z", Vector3f(-1, 0, 0), Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 0, -1), 3 * kPi / 2},
        {"looking along x", Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), 0.0f},
        // Straight down: the tangent is the view's right axis as it stands.
        {"looking down", Vector3f(s, 0, s), Vector3f(0, -1, 0), Vector3f(s, 0, s), Vector3f(s, 0, -s), 7 * kPi / 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector3f tangent, normal;
        // Outside the allowed range, so an angle that is never written fails the checks below.
        float angle = -1.0f;
        CalculateBillboardVectors(ViewWithRows(c.right, c.forward), tangent, normal, angle);
        ExpectVector(c.tangent, tangent);
        ExpectVector(c.normal, normal);
        EXPECT_NEAR(c.angle, angle, 1e-5f);
        EXPECT_GE(angle, 0.0f);
        // The upper end is excluded: a full turn has to come out as 0.
        EXPECT_LT(angle, 6.2831855f);
    }
}

TEST(BillboardShaderValuesTests, TheCameraValuesGoIntoTheBlockAndTheKeyword)
{
    BuiltinShaderParams block;
    InitBuiltinShaderValues(block);
    ShaderKeywordSet keywords;
    const int keyword = GetBillboardFaceCameraKeyword();
    EXPECT_EQ(keyword, ShaderKeyword::Create("BILLBOARD_FACE_CAMERA_POS"));
    SetBillboardShaderProps(keywords, block, true, ViewWithRows(Vector3f(1, 0, 0), Vector3f(0, 0, 1)), Vector3f(1, 2, 3));
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    // Slot 115 holds the normal, 116 the tangent and 117 the camera position with the angle in w.
    // These are references into the block, so they would show later writes as well.
    const Vector4f& tangent = block.GetVectorParam(116);
    const Vector4f& normal = block.GetVectorParam(115);
    const Vector4f& camera = block.GetVectorParam(117);
    // Compared exactly, as a view along the axes gives whole numbers.
    EXPECT_EQ(-1.0f, tangent.x);
    EXPECT_EQ(0.0f, tangent.w);
    EXPECT_EQ(1.0f, normal.z);
    EXPECT_EQ(Vector3f(1, 2, 3), Vector3f(camera.x, camera.y, camera.z));
    EXPECT_NEAR(3.14159265f / 2, camera.w, 1e-6f);
    // The block's names agree with the slots written.
    int index = -1;
    // Fatal, since the index means nothing when the name is not found.
    ASSERT_TRUE(FindBuiltinVectorParam("kemra_BillboardTangent", index));
    EXPECT_EQ(116, index);
    ASSERT_TRUE(FindBuiltinVectorParam("kemra_BillboardNormal", index));
    EXPECT_EQ(115, index);
    SetBillboardShaderProps(keywords, block, false, ViewWithRows(Vector3f(1, 0, 0), Vector3f(0, 0, 1)), Vector3f());
    EXPECT_FALSE(keywords.IsEnabled(keyword));
}

TEST(BillboardShaderValuesTests, APassFromAnotherViewPutsTheCameraValuesBack)
{
    BuiltinShaderParams block;
    InitBuiltinShaderValues(block);
    ShaderKeywordSet keywords;
    SetBillboardShaderProps(keywords, block, true, ViewWithRows(Vector3f(1, 0, 0), Vector3f(0, 0, 1)), Vector3f(5, 5, 5));
    // Full copies, so later writes to the block and the keywords do not reach them.
    const BuiltinShaderParams before = block;
    const ShaderKeywordSet keywordsBefore = keywords;

    // Restoring a record that was never set changes nothing, even after others wrote.
    BillboardState untouched;
    // Saved but never set for a view, so Restore has nothing to undo and the 9 written below has
    // to stay.
    BillboardStateSave(untouched, keywords, block);
    block.GetVectorParam(116) = Vector4f(9, 9, 9, 9);
    BillboardStateRestore(untouched);
    EXPECT_EQ(9.0f, block.GetVectorParam(116).x);
    // Puts the camera's tangent back, so the second half starts from the same values as the copy.
    block.GetVectorParam(116) = before.GetVectorParam(116);

    BillboardState state;
    BillboardStateSave(state, keywords, block);
    // This view looks along x from another position, with the keyword off, so it differs from the
    // camera's in the keyword and in all three vectors. It gets neither block nor keywords: the
    // record reaches the ones given to Save, so they have to outlive it.
    BillboardStateSetForView(state, false, ViewWithRows(Vector3f(0, 0, -1), Vector3f(1, 0, 0)), Vector3f(-7, 0, 0));
    EXPECT_FALSE(keywords.IsEnabled(GetBillboardFaceCameraKeyword()));
    EXPECT_EQ(-7.0f, block.GetVectorParam(117).x);
    BillboardStateRestore(state);
    EXPECT_TRUE(keywords == keywordsBefore);
    for (int v : {115, 116, 117})
    {
        const Vector4f& a = before.GetVectorParam(v);
        const Vector4f& b = block.GetVectorParam(v);
        // Exact comparison, because restoring should bring back the saved values and not calculate
        // them again.
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) << v;
    }
}

TEST(BillboardShaderValuesTests, StartUpMakesTheBillboardVertexFormat)
{
    MeshVertexFormat* format = GetBillboardVertexFormat();
    ASSERT_NE(nullptr, format);
    const VertexChannelsLayout& layout = format->GetLayout();
    EXPECT_EQ(kChannelFormatFloat, layout.channels[kShaderChannelTexCoord1].format);
    EXPECT_EQ(4, layout.channels[kShaderChannelTexCoord1].dimension);
    EXPECT_EQ(2, layout.channels[kShaderChannelTexCoord0].dimension);
    EXPECT_EQ(3, layout.channels[kShaderChannelVertex].dimension);
    // Dimension 0 means the channel is absent: billboard vertices carry a position and two sets of
    // texture coordinates, but no normal.
    EXPECT_EQ(0, layout.channels[kShaderChannelNormal].dimension);
}
