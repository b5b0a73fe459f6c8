// The deferred light volumes: the layer stencil table (which layers the
// lights exclude, the bits the first four get, and each light's bits), how a
// light's volume is drawn and tested, and the volume shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeferredLights.h"
#include "Runtime/Camera/LightVolumeShapes.h"
#include "Runtime/Core/Math/Quaternion.h"

// Checks the deferred light code with hand-built inputs and no graphics device. A table is built
// from all the lights' culling masks first, and a light's stencil bits are then looked up in that
// same table, so the two calls must share it. Separate tables of cases cover how a light is drawn
// and the stencil state of its passes. The last two tests take the volume triangles, first in
// their own space and then through the world matrix that LightVolumeOf fills in. Rows carry a text
// that is printed when they fail.
TEST(DeferredLightsTests, TheFirstFourExcludedLayersGetBitsThreeToZero)
{
    const std::vector<int32_t> masks = {-1, ~(1 << 3), ~(1 << 5)};
    LayerStencilTable table;
    BuildLayerStencilTable(masks.data(), masks.size(), table);
    // The mask -1 excludes nothing, so only layers 3 and 5 enter the table. Bits are handed out
    // from 3 downwards in layer order, and a layer without one holds -1.
    EXPECT_EQ((1u << 3) | (1u << 5), table.layerMask);
    EXPECT_EQ(2, table.layersInMask);
    EXPECT_EQ(3, table.bits[3]);
    EXPECT_EQ(2, table.bits[5]);
    EXPECT_EQ(-1, table.bits[0]);
    // The table holds bit numbers while this returns a mask: layer 3 has bit 3, giving 1 << 3 =
    // 0x08, and layer 5 has bit 2, giving 1 << 2 = 0x04.
    EXPECT_EQ(0x08u, LightStencilBits(~(1 << 3), table));
    EXPECT_EQ(0x04u, LightStencilBits(~(1 << 5), table));
    EXPECT_EQ(0u, LightStencilBits(-1, table));
    // A light that sees neither layer gets both bits.
    EXPECT_EQ(0x0Cu, LightStencilBits(~((1 << 3) | (1 << 5)), table));
}

// Excluding more than four layers must not fail: the extra layer stays in layerMask and in the
// count, and only its bit is missing. A mask of zero would exclude every layer and use up all four
// bits, so it has to be skipped when the table is built.
TEST(DeferredLightsTests, AFifthExcludedLayerGetsNoBitAndZeroMasksAreLeftOut)
{
    const struct
    {
        const char* what;
        std::vector<int32_t> masks;
        uint32_t layerMask;
        int layersInMask;
        // Seven entries reach one layer past the highest excluded one. In the last row ~0x3E
        // excludes layers 1 to 5, so layers 1 to 4 get bits 3, 2, 1, 0, while layers 5 and 6 both
        // read -1 for different reasons.
        std::vector<int> bitsOfLayers0To6;
    } cases[] = {
        {"no lights", {}, 0u, 0, {-1, -1, -1, -1, -1, -1, -1}},
        {"only zero masks", {0, 0}, 0u, 0, {-1, -1, -1, -1, -1, -1, -1}},
        {"a zero mask beside others", {0, ~(1 << 1)}, 1u << 1, 1, {-1, 3, -1, -1, -1, -1, -1}},
        {"five excluded layers", {~0x3E}, 0x3Eu, 5, {-1, 3, 2, 1, 0, -1, -1}},
    };
    for (const auto& row : cases)
    {
        LayerStencilTable table;
        BuildLayerStencilTable(row.masks.data(), row.masks.size(), table);
        EXPECT_EQ(row.layerMask, table.layerMask) << row.what;
        EXPECT_EQ(row.layersInMask, table.layersInMask) << row.what;
        for (int layer = 0; layer < 7; ++layer)
            EXPECT_EQ(row.bitsOfLayers0To6[size_t(layer)], table.bits[layer]) << row.what << " layer " << layer;
    }
    LayerStencilTable table;
    const int32_t five = ~0x3E;
    BuildLayerStencilTable(&five, 1, table);
    // Layer 5 is excluded but has no bit: a light blind to it alone gets none.
    EXPECT_EQ(0u, LightStencilBits(~(1 << 5), table));
    // Layers 1 to 4 give 8 + 4 + 2 + 1 = 0x0F, and layer 5 adds nothing. Its -1 must be skipped,
    // as it is no valid shift count.
    EXPECT_EQ(0x0Fu, LightStencilBits(five, table));
}

namespace
{
// The braces zero every field not set here, so a test that needs a position, range or matrix has
// to fill it in afterwards.
VisibleLight MakeLight(int type, bool nearPlane, bool farPlane, int bakeState = 0)
{
    VisibleLight light{};
    light.type = type;
    light.crossesNearPlane = nearPlane;
    light.crossesFarPlane = farPlane;
    light.bakeState = bakeState;
    return light;
}
}

// Crossing both planes leaves no usable volume face, hence the quad. Crossing only the near plane
// can clip the front faces away, hence the back faces. Marking is expected only for a realtime
// point or spot light that crosses neither plane.
TEST(DeferredLightsTests, AVolumeIsAQuadMarkedOrSeenFromInsideByTheClipPlanesItCrosses)
{
    const int spot = 0, directional = 1, point = 2, area = 3;
    const struct
    {
        const char* what;
        VisibleLight light;
        bool quad, marked, backFaces;
        // This does not simply repeat bakeState: the area light is made with bakeState 0 and still
        // expects mode 2.
        int lightmapMode;
    } cases[] = {
        {"point between the planes", MakeLight(point, false, false), false, true, false, 0},
        {"spot between the planes", MakeLight(spot, false, false), false, true, false, 0},
        {"point through the near plane", MakeLight(point, true, false), false, false, true, 0},
        {"spot through the far plane", MakeLight(spot, false, true), false, false, false, 0},
        {"point through both planes", MakeLight(point, true, true), true, false, false, 0},
        {"directional", MakeLight(directional, false, false), true, false, false, 0},
        {"baked and realtime point", MakeLight(point, false, false, 1), false, false, false, 1},
        {"baked only point", MakeLight(point, false, false, 2), false, false, false, 2},
        {"area", MakeLight(area, false, false), false, false, false, 2},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(row.quad, DrawsLightAsQuad(row.light)) << row.what;
        EXPECT_EQ(row.marked, MarksLightVolume(row.light)) << row.what;
        EXPECT_EQ(row.backFaces, DrawsLightBackFaces(row.light)) << row.what;
        EXPECT_EQ(row.lightmapMode, DeferredLightmapMode(row.light)) << row.what;
    }
}

// The layer bits widen the read mask but stay out of the reference: 0x80 | 0x0C = 0x8C is read
// against 0x80, so a pixel carrying either layer bit differs from the reference. With marking,
// 0x10 joins both values and the write mask shrinks to 0x10, which keeps the pass from changing
// the other stencil bits.
TEST(DeferredLightsTests, LightPassesTestTheStencilBitsOfTheirLightmapMode)
{
    const struct
    {
        const char* what;
        int mode, pass;
        uint32_t layerBits;
        bool marked;
        int reference;
        uint8_t readMask, writeMask, compare, passOp;
    } cases[] = {
        {"realtime", 0, 0, 0, false, 0x80, 0x80, 0xFF, 3, 0},
        {"realtime, layer bits read", 0, 0, 0x0C, false, 0x80, 0x8C, 0xFF, 3, 0},
        {"realtime, marked: the mark is read and cleared", 0, 0, 0, true, 0x90, 0x90, 0x10, 3, 1},
        {"baked and realtime: unlightmapped pixels only", 1, 0, 0, false, 0xC0, 0xC0, 0xFF, 3, 0},
        {"baked only, first pass", 2, 0, 0, false, 0xC0, 0x80, 0xFF, 3, 0},
        {"baked only, second pass", 2, 1, 0, false, 0x80, 0x80, 0xFF, 3, 0},
    };
    for (const auto& row : cases)
    {
        // For mode 2 the first pass has reference 0xC0 but read mask 0x80, so the 0x40 bit drops
        // out of the comparison.
        const LightPassStencil stencil = DeferredLightPassStencil(row.mode, row.pass, row.layerBits, row.marked);
        EXPECT_TRUE(stencil.state.stencilEnable) << row.what;
        EXPECT_EQ(row.reference, stencil.reference) << row.what;
        EXPECT_EQ(row.readMask, stencil.state.readMask) << row.what;
        EXPECT_EQ(row.writeMask, stencil.state.writeMask) << row.what;
        EXPECT_EQ(row.compare, stencil.state.stencilFuncFront) << row.what;
        EXPECT_EQ(row.compare, stencil.state.stencilFuncBack) << row.what;
        // One expected value serves the front faces' pass operation and the back faces' depth-fail
        // operation, so the two have to agree in every row.
        EXPECT_EQ(row.passOp, stencil.state.stencilPassOpFront) << row.what;
        EXPECT_EQ(row.passOp, stencil.state.stencilZFailOpBack) << row.what;
    }
}

TEST(DeferredLightsTests, VolumeShapesEncloseTheUnitShapeAndFaceOutward)
{
    const struct
    {
        LightVolumeShape shape;
        size_t triangles;
        // A point strictly within the shape, used to tell outward from inward. The pyramid cannot
        // use the origin: that is its apex and lies in the planes of its side faces, where the dot
        // product below would be zero and fail the strict test.
        Vector3f inside;
    } cases[] = {
        {kLightVolumeIcosphere, 80, Vector3f(0, 0, 0)},
        {kLightVolumeIcosahedron, 20, Vector3f(0, 0, 0)},
        {kLightVolumePyramid, 6, Vector3f(0, 0, 0.75f)},
    };
    for (const auto& row : cases)
    {
        // The corners come as a plain list without indices, three in a row per triangle, so the
        // pyramid's four sides and two base triangles make 18 entries.
        const dynamic_array<Vector3f>& corners = GetLightVolumeTriangles(row.shape);
        ASSERT_EQ(row.triangles * 3, corners.size()) << row.shape;
        for (size_t i = 0; i < corners.size(); i += 3)
        {
            // The cross product follows the corner order, so swapping two corners of a triangle
            // flips its sign and fails the test.
            const Vector3f normal = Cross(corners[i + 1] - corners[i], corners[i + 2] - corners[i]);
            EXPECT_GT(Dot(normal, corners[i] - row.inside), 0.0f) << row.shape << " triangle " << i / 3;
        }
        float far = 0.0f;
        for (const Vector3f& corner : corners)
            far = std::max(far, Magnitude(corner));
        if (row.shape == kLightVolumePyramid)
        {
            // Apex at the origin, base at z = 1 with half-extent 1.
            for (const Vector3f& corner : corners)
            {
                EXPECT_TRUE(corner.z == 0.0f || corner.z == 1.0f) << corner.z;
                EXPECT_LE(std::fabs(corner.x), 1.0f);
            }
            // The distance checks below measure from the origin, which the pyramid does not
            // surround.
            continue;
        }
        // Every face at least the unit distance out, and not much more.
        EXPECT_NEAR(1.0f, LightVolumeInradius(corners), 1e-5f) << row.shape;
        // An icosahedron whose faces lie at distance 1 has its corners at about 1.26, so 1.3
        // leaves little slack.
        EXPECT_LT(far, 1.3f) << row.shape;
    }
}

TEST(DeferredLightsTests, ASpotVolumeIsItsConeAlongTheLightWithOutwardFaces)
{
    // A spot light at (0, 5, 0) shining down -y (its forward axis), as the
    // light culling records it: light space is its local frame seen down -z.
    // A quarter turn about x takes +z to -y.
    const Quaternionf down(0.707106781f, 0.0f, 0.0f, 0.707106781f);
    Matrix4x4f localToWorld, worldToLocal;
    localToWorld.SetTRS(Vector3f(0, 5, 0), down, Vector3f(1, 1, 1));
    Matrix4x4f::InvertFull(localToWorld, worldToLocal);
    VisibleLight spot = MakeLight(0, false, false);
    spot.position = Vector3f(0, 5, 0);
    spot.range = 4.0f;
    spot.spotAngle = 90.0f;
    spot.worldToLight = worldToLocal;
    // Negating the third row flips z after the inverse: a point 4 ahead of the light has local z =
    // 4 and light space z = -4. This makes the matrix a mirroring one, so a volume built from it
    // without care would turn inside out.
    for (int column = 0; column < 4; ++column)
        spot.worldToLight.Get(2, column) = -spot.worldToLight.Get(2, column);
    Matrix4x4f world;
    ASSERT_EQ(kLightVolumePyramid, LightVolumeOf(spot, world));
    // A direction, so the translation stays out of it: the result is (0, -1, 0), which puts the
    // expected base centre at (0, 5, 0) + 4 * (0, -1, 0) = (0, 1, 0).
    const Vector3f forward = localToWorld.MultiplyVector3(Vector3f(0, 0, 1));
    const Vector3f apex = world.MultiplyPoint3(Vector3f(0, 0, 0));
    const Vector3f baseCentre = world.MultiplyPoint3(Vector3f(0, 0, 1));
    EXPECT_NEAR(0.0f, Magnitude(apex - spot.position), 1e-4f);
    EXPECT_NEAR(0.0f, Magnitude(baseCentre - (spot.position + forward * spot.range)), 1e-4f);
    // A 90 degree cone: the base reaches out as far as it lies ahead.
    EXPECT_NEAR(spot.range, Magnitude(world.MultiplyPoint3(Vector3f(1, 0, 1)) - baseCentre), 1e-4f);
    const dynamic_array<Vector3f>& corners = GetLightVolumeTriangles(kLightVolumePyramid);
    const Vector3f inside = world.MultiplyPoint3(Vector3f(0, 0, 0.75f));
    for (size_t i = 0; i < corners.size(); i += 3)
    {
        // The winding is tested again after the transform, because a world matrix with a negative
        // determinant would reverse it even though the shape itself is right.
        const Vector3f a = world.MultiplyPoint3(corners[i]), b = world.MultiplyPoint3(corners[i + 1]),
                       c = world.MultiplyPoint3(corners[i + 2]);
        EXPECT_GT(Dot(Cross(b - a, c - a), a - inside), 0.0f) << "triangle " << i / 3;
    }

    // The unit shape is scaled by the range and moved to the light: (0, 0, 1) becomes (1, 2, 3 +
    // 2) = (1, 2, 5).
    VisibleLight point = MakeLight(2, false, false);
    point.position = Vector3f(1, 2, 3);
    point.range = 2.0f;
    point.screenRect[3] = 0.5f;
    EXPECT_EQ(kLightVolumeIcosphere, LightVolumeOf(point, world));
    EXPECT_NEAR(0.0f, Magnitude(world.MultiplyPoint3(Vector3f(0, 0, 1)) - Vector3f(1, 2, 5)), 1e-5f);
    // Only this entry of the screen rectangle changes between the two calls, so it alone makes the
    // light drop from 80 triangles to 20; the switch lies somewhere between 0.25 and 0.5.
    point.screenRect[3] = 0.25f;
    EXPECT_EQ(kLightVolumeIcosahedron, LightVolumeOf(point, world));
}
