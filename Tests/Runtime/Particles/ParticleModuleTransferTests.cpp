/*
 * Writes particle modules to bytes, reads them back and checks that their settings survive. The
 * small builders at the top make curves and gradients whose parts differ from one another, and the
 * round-trip tests hand a filled-in value to ExpectRecordRoundTrips. Two tests read version-1
 * records instead: the bytes are written first, a type tree is generated from the same source, and
 * ReadRecordWithTree follows that tree. For the shape the version is patched in the tree; for the
 * collision module a struct with the old field types writes the record.
 */
#include <gtest/gtest.h>

#include "Runtime/Particles/ClampVelocityModule.h"
#include "Runtime/Particles/CollisionModule.h"
#include "Runtime/Particles/ColorModule.h"
#include "Runtime/Particles/ExternalForcesModule.h"
#include "Runtime/Particles/ForceModule.h"
#include "Runtime/Particles/InheritVelocityModule.h"
#include "Runtime/Particles/RotationModule.h"
#include "Runtime/Particles/ShapeModule.h"
#include "Runtime/Particles/SizeModule.h"
#include "Runtime/Particles/SubModule.h"
#include "Runtime/Particles/UVModule.h"
#include "Runtime/Particles/VelocityModule.h"
#include "Tests/Runtime/Particles/ParticleTransferSupport.h"

namespace
{
// The middle key lies off the straight line between the ends, so a curve that lost it would
// evaluate differently. Ramp(0.5, 2.0) has 0.75 at time 0.4, where a straight line would pass
// through 1.1.
AnimationCurve Ramp(float from, float to)
{
    const Keyframe keys[3] = {Keyframe(0.0f, from, 1.0f, 1.0f), Keyframe(0.4f, (from + to) * 0.3f), Keyframe(1.0f, to)};
    AnimationCurve curve;
    curve.Assign(keys, keys + 3);
    return curve;
}

// Both curves are filled in whatever the state, so even a kMMCScalar value carries curve data. The
// two ramps differ, 0.5 to 2.0 for the maximum and -1.0 to 0.25 for the minimum, which lets a swap
// of the two show.
MinMaxCurve Curve(float scalar, MinMaxCurveState state)
{
    MinMaxCurve curve;
    curve.SetMaxCurve(Ramp(0.5f, 2.0f));
    curve.SetMinCurve(Ramp(-1.0f, 0.25f));
    curve.SetScalar(scalar);
    curve.SetState(state);
    return curve;
}

// Changes a colour key in one gradient and a colour time in the other, and gives the two plain
// colours different bytes in each channel, so that swapped halves or channels do not compare
// equal.
MinMaxGradient TwoGradients()
{
    MinMaxGradient gradient;
    gradient.maxGradient.m_Keys[1] = ColorRGBA32(10, 20, 30, 40);
    gradient.minGradient.m_ColorTimes[1] = 0x1234;
    gradient.minColor = ColorRGBA32(1, 2, 3, 4);
    gradient.maxColor = ColorRGBA32(200, 100, 50, 25);
    gradient.minMaxState = kMMGTwoGradients;
    return gradient;
}
}

TEST(ParticleModuleTransferTests, CurvesAndGradientsRoundTrip)
{
    MinMaxCurve curve = Curve(3.5f, kMMCTwoCurves);
    ExpectRecordRoundTrips(curve);
    MinMaxGradient gradient = TwoGradients();
    ExpectRecordRoundTrips(gradient);
}

TEST(ParticleModuleTransferTests, ReadingRebuildsTheOptimizedForm)
{
    MinMaxCurve curve = Curve(2.0f, kMMCCurve);
    std::vector<uint8_t> bytes = WriteBytes(curve);
    MinMaxCurve back;
    ReadBytes<StreamedReader>(bytes, back);
    ASSERT_TRUE(back.IsOptimized());
    // The time 0.7 falls between the keys at 0.4 and 1.0, so the result depends on interpolation
    // and not on a single stored key.
    EXPECT_FLOAT_EQ(back.Evaluate(0.7f, 0.5f), curve.Evaluate(0.7f, 0.5f));
    // Equality alone would also hold if both curves evaluated to a flat 1; this rules that out.
    EXPECT_NE(back.Evaluate(0.7f, 0.5f), 1.0f);
}

TEST(ParticleModuleTransferTests, ShapeRoundTrips)
{
    ShapeModule shape;
    shape.SetEnabled(false);
    shape.SetType(kShapeBox);
    shape.SetRadius(2.5f);
    shape.SetAngle(40.0f);
    shape.SetLength(7.0f);
    shape.SetBoxSize(Vector3f(1.0f, 2.0f, 3.0f));
    shape.SetArc(180.0f);
    shape.SetRandomDirection(true);
    // Instance ID 0 refers to no object, so the record can be tested without creating a mesh.
    shape.m_Mesh = PPtr<Mesh>::FromInstanceID(0);
    shape.m_MeshMaterialIndex = 2;
    shape.m_MeshNormalOffset = 0.5f;
    shape.m_UseMeshMaterialIndex = true;
    shape.m_UseMeshColors = false;
    ExpectRecordRoundTrips(shape);
}

namespace
{
// The shape's bytes and tree with the tree's version set to `version`.
void ShapeWithTreeVersion(ShapeModule& source, int version, ShapeModule& out)
{
    std::vector<uint8_t> bytes = WriteBytes(source);
    TypeTree tree;
    GenerateTree(source, tree);
    // Only the root node's version changes. The bytes keep the current layout, so a difference in
    // what is read comes from the version check and not from the data.
    tree.Nodes()[0].m_Version = (int16_t)version;
    ReadRecordWithTree(tree, bytes, out);
}
}

// Random direction is switched on while reading only for the pairing of version 1 with the cone
// base type. The second row reads the same type at version 2 and gets false, and the third reads
// version 1 with a box and gets false, so neither condition is enough alone.
TEST(ParticleModuleTransferTests, VersionOneConeReadsWithRandomDirection)
{
    const struct { int version; int type; bool expected; } cases[] = {
        {1, kShapeConeBase, true},
        {2, kShapeConeBase, false},
        {1, kShapeBox, false},
    };
    for (const auto& c : cases)
    {
        // Packs the row into one number for the failure message: version 2 with type t prints as
        // 200 + t.
        SCOPED_TRACE(c.version * 100 + c.type);
        ShapeModule source;
        source.SetType(c.type);
        ShapeModule back;
        ShapeWithTreeVersion(source, c.version, back);
        EXPECT_EQ(back.GetRandomDirection(), c.expected);
        // The upgrade may change the direction flag but must leave the stored type as it was.
        EXPECT_EQ(back.GetType(), c.type);
    }
}

// The modules take turns with the scalar, two-constants, curve and two-curves states, so the curve
// record is also exercised inside its owners.
TEST(ParticleModuleTransferTests, LifetimeModulesRoundTrip)
{
    VelocityModule velocity;
    velocity.SetEnabled(true);
    velocity.m_X = Curve(1.5f, kMMCScalar);
    velocity.m_Z = Curve(-2.0f, kMMCTwoConstants);
    velocity.m_InWorldSpace = true;
    ExpectRecordRoundTrips(velocity);

    ClampVelocityModule clamp;
    clamp.SetEnabled(true);
    clamp.m_Magnitude = Curve(4.0f, kMMCCurve);
    clamp.m_SeparateAxis = true;
    clamp.m_Dampen = 0.25f;
    ExpectRecordRoundTrips(clamp);

    ForceModule force;
    force.m_Y = Curve(-9.0f, kMMCTwoCurves);
    force.m_RandomizePerFrame = true;
    ExpectRecordRoundTrips(force);

    ExternalForcesModule external;
    external.SetEnabled(true);
    external.m_Multiplier = 3.0f;
    ExpectRecordRoundTrips(external);

    InheritVelocityModule inherit;
    inherit.m_Mode = kInheritVelocityCurrent;
    inherit.m_Curve = Curve(0.5f, kMMCCurve);
    ExpectRecordRoundTrips(inherit);

    RotationModule rotation;
    rotation.m_Curve = Curve(6.0f, kMMCCurve);
    rotation.m_SeparateAxes = true;
    ExpectRecordRoundTrips(rotation);

    RotationBySpeedModule rotationBySpeed;
    rotationBySpeed.m_X = Curve(1.0f, kMMCTwoConstants);
    // The two ends of the range differ, so reading them in the wrong order would show.
    rotationBySpeed.m_Range = Vector2f(2.0f, 8.0f);
    ExpectRecordRoundTrips(rotationBySpeed);
}

TEST(ParticleModuleTransferTests, RenderTimeModulesRoundTrip)
{
    ColorModule color;
    color.SetEnabled(true);
    color.m_Gradient = TwoGradients();
    ExpectRecordRoundTrips(color);

    ColorBySpeedModule colorBySpeed;
    colorBySpeed.m_Gradient = TwoGradients();
    colorBySpeed.m_Range = Vector2f(1.0f, 3.0f);
    ExpectRecordRoundTrips(colorBySpeed);

    SizeModule size;
    size.m_Curve = Curve(2.0f, kMMCTwoCurves);
    ExpectRecordRoundTrips(size);

    SizeBySpeedModule sizeBySpeed;
    sizeBySpeed.m_Curve = Curve(0.5f, kMMCCurve);
    sizeBySpeed.m_Range = Vector2f(-1.0f, 5.0f);
    ExpectRecordRoundTrips(sizeBySpeed);

    UVModule uv;
    uv.SetEnabled(true);
    uv.m_FrameOverTime = Curve(0.75f, kMMCCurve);
    // Tile counts, row and cycles are set to values that make X and Y distinguishable: 4 by 3
    // tiles, row 2.
    uv.m_TilesX = 4;
    uv.m_TilesY = 3;
    uv.m_AnimationType = kUVSingleRow;
    uv.m_RowIndex = 2;
    uv.m_Cycles = 3.0f;
    uv.m_RandomRow = false;
    ExpectRecordRoundTrips(uv);
}

TEST(ParticleModuleTransferTests, CollisionAndSubEmittersRoundTrip)
{
    CollisionModule collision;
    collision.SetEnabled(true);
    collision.m_Type = 1;
    collision.m_CollisionMode = 1;
    collision.m_Dampen = Curve(0.5f, kMMCScalar);
    collision.m_Bounce = Curve(1.5f, kMMCCurve);
    collision.m_MinKillSpeed = 2.0f;
    collision.m_RadiusScale = 0.5f;
    // A mask with bits set in several bytes, not symmetric from end to end, so a truncated or
    // byte-reversed value would differ.
    collision.m_CollidesWith.m_Bits = 0x00F0F0F0u;
    collision.m_MaxCollisionShapes = 64;
    collision.m_Quality = 2;
    collision.m_VoxelSize = 0.25f;
    collision.m_CollisionMessages = true;
    collision.m_InteriorCollisions = false;
    ExpectRecordRoundTrips(collision);

    SubModule sub;
    sub.SetEnabled(true);
    // Different IDs in slots 1 and 4, with empty slots around them, make a shifted or merged slot
    // visible.
    sub.m_SubEmitters[1] = PPtr<ParticleSystem>::FromInstanceID(0x1234);
    sub.m_SubEmitters[4] = PPtr<ParticleSystem>::FromInstanceID(0x5678);
    ExpectRecordRoundTrips(sub);
}

namespace
{
// A version-1 collision record: the plain floats where curves are now.
struct LegacyCollision
{
    // The root of the generated tree carries the real module's type name; the version and the
    // field types are what mark the record as old.
    static const char* GetTypeString() { return "CollisionModule"; }
    CollisionModule current;
    float dampen = 0.4f, bounce = 1.25f, energyLoss = 0.3f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is declared before the fields, and GenerateTree runs this same function, so
        // bytes and tree agree on version 1.
        transfer.SetVersion(1);
        current.TransferEnabled(transfer);
        transfer.Transfer(dampen, "dampen");
        transfer.Transfer(bounce, "bounce");
        // The stored name is what the module's reader has to look up, so it must stay as it is
        // here even though the member is called energyLoss.
        transfer.Transfer(energyLoss, "energyLossOnCollision");
        transfer.Transfer(current.m_RadiusScale, "radiusScale");
    }
};
}

TEST(ParticleModuleTransferTests, CollisionVersionOneFloatsBecomeScalars)
{
    LegacyCollision legacy;
    legacy.current.m_RadiusScale = 3.0f;
    std::vector<uint8_t> bytes = WriteBytes(legacy);
    TypeTree tree;
    // The tree must come from the legacy struct. One generated from CollisionModule would describe
    // curves where these bytes hold plain floats.
    GenerateTree(legacy, tree);
    CollisionModule back;
    ReadRecordWithTree(tree, bytes, back);
    EXPECT_FLOAT_EQ(back.m_Dampen.GetScalar(), 0.4f);
    EXPECT_FLOAT_EQ(back.m_Bounce.GetScalar(), 1.25f);
    EXPECT_FLOAT_EQ(back.m_EnergyLossOnCollision.GetScalar(), 0.3f);
    // This value is a float in both layouts and follows the three converted ones, so it also shows
    // that reading stayed in step after them.
    EXPECT_FLOAT_EQ(back.m_RadiusScale, 3.0f);
}
