// The legacy renderer: its tiles, its consistency rules, its quads in view
// space and its place in the culling scene, on the fixture's objects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

using namespace particletests;

namespace
{
// The braces zero what isn't set below, rotation among it, so a test that leaves the angle alone
// gets an upright quad. Energy equals start energy, which makes the particle newborn. The four
// colour channels differ, so a swapped channel shows up in the vertices.
LegacyParticle MakeParticle(const Vector3f& position, float size)
{
    LegacyParticle p{};
    p.position = position;
    p.velocity = Vector3f(0.0f, 0.0f, 0.0f);
    p.size = size;
    p.energy = 1.0f;
    p.startEnergy = 1.0f;
    p.color = ColorRGBA32(10, 20, 30, 40);
    return p;
}

// A camera at the origin looking down -z in view space: particles in front
// have negative view z.
LegacyQuadContext IdentityContext()
{
    LegacyQuadContext context;
    context.particleToView.SetIdentity();
    // Large enough that the quads of one or two units used with this context are not cut. The
    // perspective test puts a real limit in its place.
    context.sizeLimit = 1000.0f;
    return context;
}

// Version-1 data: the tile columns alone, as "m_AnimatedTextureCount".
struct Version1ParticleRenderer
{
    // Gives the record the renderer's own type name instead of this struct's name.
    static const char* GetTypeString() { return "ParticleRenderer"; }
    float cameraVelocityScale = 0.5f;
    // Comes back as kLegacyRenderStretchedBackwards when the renderer reads the record.
    int stretchParticles = 3;
    float lengthScale = 4.0f;
    float velocityScale = 1.0f;
    float maxParticleSize = 0.5f;
    int animatedTextureCount = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version-2 form nests the tile counts in "UV Animation"; this record has one flat
        // count, so it must declare the older version to be read by the matching rule.
        transfer.SetVersion(1);
        transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(stretchParticles, "m_StretchParticles");
        transfer.Transfer(lengthScale, "m_LengthScale");
        transfer.Transfer(velocityScale, "m_VelocityScale");
        transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
        // Becomes xTile, while yTile ends up as 1: a count of 4 is a sheet of four columns and one
        // row.
        transfer.Transfer(animatedTextureCount, "m_AnimatedTextureCount");
    }
};

class LegacyRendererTests : public ParticleFixture
{
protected:
    // Builds the object with play switched off and leaves the world playing on return, whatever
    // the state was before. The emitter is optional because the tile, consistency and storage
    // tests need no particles.
    ParticleRenderer* MakeRenderer(bool withEmitter)
    {
        SetWorldPlaying(false);
        Kemra::GameObject* gameObject = withEmitter
                                            ? CreateGameObject("Legacy", "Transform", "EllipsoidParticleEmitter", "ParticleRenderer")
                                            : CreateGameObject("Legacy", "Transform", "ParticleRenderer");
        SetWorldPlaying(true);
        // The pointer and the instance ID go into the fixture's lists together, so both lists
        // describe the same objects.
        made.push_back(gameObject);
        madeIDs.push_back(gameObject->GetInstanceID());
        return gameObject->QueryComponent<ParticleRenderer>();
    }
};
}

// Samples one life at 64 even steps and keeps a tile only when it changes, which leaves the order
// of the tiles. With one cycle each of the 8 tiles lasts 8 steps, with two cycles 4 steps. The
// last sample is step 63: 63 / 64 × 8 = 7.875, still tile 7. A sample at energy 0 would wrap to
// tile 0 and add an entry.
TEST(LegacyRendererTiles, FourByTwoSheetWalksTilesOverTheLifeOncePerCycle)
{
    for (float cycles : {1.0f, 2.0f})
    {
        std::vector<int> seen;
        for (int step = 0; step < 64; ++step)
        {
            // From birth (energy = start) to just before death.
            const float energy = 4.0f * (1.0f - float(step) / 64.0f);
            const int tile = ParticleRenderer::ComputeTileIndex(energy, 4.0f, 8, cycles);
            if (seen.empty() || seen.back() != tile)
                seen.push_back(tile);
        }
        // The eight tiles in order, once per cycle. The step from 7 back to 0 between two passes
        // is a change too, so the second pass is recorded in full.
        std::vector<int> expected;
        for (int pass = 0; pass < int(cycles); ++pass)
            for (int tile = 0; tile < 8; ++tile)
                expected.push_back(tile);
        EXPECT_EQ(seen, expected) << "cycles " << cycles;
    }
}

// The tile indexes an array, so whatever the energies and cycles are, the result must lie from 0
// to 7. A start energy of zero, NaN and huge cycle counts are the inputs where a plain division
// and conversion to int would go wrong.
TEST(LegacyRendererTiles, FaultyEnergiesStayInsideTheSheet)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float energy, startEnergy, cycles;
        int expected;
    } rows[] = {
        {0.0f, 0.0f, 1.0f, 0},  // 0 / 0: no age share, birth
        {2.0f, 0.0f, 1.0f, 0},  // energy over a zero start
        {9.0f, 3.0f, 1.0f, 0},  // more energy than at the start: clamped to birth
        {-1.0f, 3.0f, 1.0f, 0}, // past death: a whole sheet, tile 0 again
        {nan, 3.0f, 1.0f, 0},
        {1.0f, 2.0f, inf, 0},
        {1.0f, 2.0f, 1.0e30f, 0},
    };
    for (const auto& row : rows)
    {
        const int tile = ParticleRenderer::ComputeTileIndex(row.energy, row.startEnergy, 8, row.cycles);
        EXPECT_GE(tile, 0);
        EXPECT_LT(tile, 8);
        // With infinite or enormous cycles the test asks just for a tile within the sheet. The
        // exact tile is compared for the ordinary cycle counts, which include the NaN energy row.
        if (std::isfinite(row.cycles) && row.cycles < 10.0f)
        {
            EXPECT_EQ(tile, row.expected) << row.energy << " / " << row.startEnergy;
        }
    }
}

// Size is the full edge length: around the centre (1, 2) a size of 2 reaches 1 to each side,
// giving x from 0 to 2 and y from 1 to 3. The vertices run top left, top right, bottom right,
// bottom left, and v is 1 along the top edge.
TEST(LegacyRendererQuads, BillboardCornersUVsNormalAndColour)
{
    LegacyQuadContext context = IdentityContext();
    const LegacyParticle p = MakeParticle(Vector3f(1.0f, 2.0f, -5.0f), 2.0f);
    LegacyParticleVertex v[4];
    // The return value is the number of vertices, four per particle. The assert stops the test
    // before it reads vertices that were not written.
    ASSERT_EQ(ParticleRenderer::WriteQuads(context, &p, 1, v), 4);
    const float expected[4][4] = {{0, 3, 0, 1}, {2, 3, 1, 1}, {2, 1, 1, 0}, {0, 1, 0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].position.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].position.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].position.z, -5.0f);
        EXPECT_EQ(v[i].u, expected[i][2]);
        EXPECT_EQ(v[i].v, expected[i][3]);
        EXPECT_EQ(v[i].normal, Vector3f(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(v[i].color.r, 10);
        EXPECT_EQ(v[i].color.a, 40);
    }
}

// A size of 2 puts each corner at sqrt(1 + 1) from the centre, and turning must not change that.
// The checks hold for either direction of rotation, so they do not fix its sign.
TEST(LegacyRendererQuads, RotatedBillboardKeepsItsCentreAndHalfDiagonal)
{
    LegacyQuadContext context = IdentityContext();
    LegacyParticle p = MakeParticle(Vector3f(0.0f, 0.0f, -5.0f), 2.0f);
    p.rotation = 0.7f;
    LegacyParticleVertex v[4];
    ParticleRenderer::WriteQuads(context, &p, 1, v);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(std::sqrt(v[i].position.x * v[i].position.x + v[i].position.y * v[i].position.y),
            std::sqrt(2.0f), 1e-5f);
    // Opposite corners mirror through the centre.
    EXPECT_NEAR(v[0].position.x, -v[2].position.x, 1e-6f);
    EXPECT_NEAR(v[1].position.y, -v[3].position.y, 1e-6f);
}

TEST(LegacyRendererQuads, PerspectiveLimitKeepsParticlesWithinAQuarterOfTheViewport)
{
    // Viewport world width 2 at near 0.5: the view is 4 × depth wide at any depth.
    LegacyQuadContext context = IdentityContext();
    const float widthAtNear = 2.0f;
    const float nearPlane = 0.5f;
    // The limit is a width at the near plane, and depth × invNear scales it to the particle. At
    // depth 10 that is 0.5 × 10 × 2 = 10, a quarter of the 40 units visible there.
    context.sizeLimit = 0.25f * widthAtNear;
    context.invNear = 1.0f / nearPlane;
    for (int mode : {kLegacyRenderBillboard, kLegacyRenderHorizontalBillboard, kLegacyRenderVerticalBillboard})
        for (float depth : {0.6f, 1.0f, 10.0f, 100.0f, 2000.0f})
        {
            context.mode = mode;
            // The flat modes take their axes from the context. With these along view x and y, the
            // quad's width can be read from x alone in all three modes.
            context.flatRight = Vector3f(1.0f, 0.0f, 0.0f);
            context.flatUp = Vector3f(0.0f, 1.0f, 0.0f);
            // The size of 1000 exceeds the limit at every depth up to 100. At depth 2000 a quarter
            // of the view is 2000 units, so there the particle already fits.
            const LegacyParticle p = MakeParticle(Vector3f(0.0f, 0.0f, -depth), 1000.0f);
            LegacyParticleVertex v[4];
            ParticleRenderer::WriteQuads(context, &p, 1, v);
            const float quadWidth = v[1].position.x - v[0].position.x;
            const float viewWidth = widthAtNear * depth / nearPlane;
            // A quad collapsed to nothing would also meet the upper bound, so the width has to be
            // positive as well. The factor 1.0001 below leaves room for rounding.
            EXPECT_GT(quadWidth, 0.0f);
            EXPECT_LE(quadWidth, 0.25f * viewWidth * 1.0001f) << "mode " << mode << " depth " << depth;
        }
}

TEST(LegacyRendererQuads, StretchedWithTheCameraScaledVelocityHasZeroLength)
{
    LegacyQuadContext context = IdentityContext();
    // Scaled by 0.5 this is (2, 0, 0), exactly the particle's velocity, so the relative velocity
    // is zero. It has no direction to normalize, and a NaN from dividing by its length would fail
    // the comparisons below.
    context.cameraVelocity = Vector3f(4.0f, 0.0f, 0.0f);
    context.cameraVelocityScale = 0.5f;
    for (int mode : {kLegacyRenderStretched, kLegacyRenderStretchedBackwards})
    {
        context.mode = mode;
        LegacyParticle p = MakeParticle(Vector3f(0.0f, 0.0f, -5.0f), 1.0f);
        p.velocity = Vector3f(2.0f, 0.0f, 0.0f);
        LegacyParticleVertex v[4];
        ParticleRenderer::WriteQuads(context, &p, 1, v);
        // Head and tail meet; the quad keeps the billboard width.
        EXPECT_EQ(v[0].position, v[3].position);
        EXPECT_EQ(v[1].position, v[2].position);
        EXPECT_FLOAT_EQ(Magnitude(v[0].position - v[1].position), 1.0f);
    }
}

// The tail lies at velocity × (velocityScale + lengthScale × size / speed) from the particle. Here
// that is 2 × (0.5 + 2 × 1 / 2) = 3, so the tail is at x = 4 when stretched and at x = -2 when
// stretched backwards.
TEST(LegacyRendererQuads, StretchedRunsAlongTheVelocity)
{
    LegacyQuadContext context = IdentityContext();
    context.lengthScale = 2.0f;
    context.velocityScale = 0.5f;
    const struct
    {
        int mode;
        float tailX;
    } rows[] = {{kLegacyRenderStretched, 1.0f + 2.0f * (0.5f + 2.0f * 1.0f / 2.0f)},
        {kLegacyRenderStretchedBackwards, 1.0f - 2.0f * (0.5f + 2.0f * 1.0f / 2.0f)}};
    for (const auto& row : rows)
    {
        context.mode = row.mode;
        LegacyParticle p = MakeParticle(Vector3f(1.0f, 0.0f, -5.0f), 1.0f);
        p.velocity = Vector3f(2.0f, 0.0f, 0.0f);
        LegacyParticleVertex v[4];
        ParticleRenderer::WriteQuads(context, &p, 1, v);
        // Vertices 0 and 1 form the tail end, and vertices 2 and 3 stay at the particle's
        // position. The width across the velocity remains the particle's size.
        EXPECT_FLOAT_EQ(v[0].position.x, row.tailX);
        EXPECT_FLOAT_EQ(v[3].position.x, 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(v[0].position.y - v[1].position.y), 1.0f);
    }
}

// In front of the camera view z is negative, so farthest first means ascending z. Transparent
// quads have to be drawn in this order to blend over what lies behind them. The sort reorders the
// particles themselves, in place.
TEST(LegacyRendererQuads, SortLeavesTheArrayFarthestFirst)
{
    std::vector<LegacyParticle> particles;
    for (float z : {-3.0f, -9.0f, -1.0f, -5.0f})
        particles.push_back(MakeParticle(Vector3f(0.0f, 0.0f, z), 1.0f));
    Matrix4x4f view;
    view.SetIdentity();
    ParticleRenderer::SortByDepth(particles.data(), int(particles.size()), view);
    const float expected[] = {-9.0f, -5.0f, -3.0f, -1.0f};
    for (size_t i = 0; i < particles.size(); ++i)
        EXPECT_EQ(particles[i].position.z, expected[i]);
}

TEST(LegacyRendererQuads, StretchedBackwardsBoundsReachTheTails)
{
    std::vector<LegacyParticle> particles = {MakeParticle(Vector3f(1.0f, 0.0f, 0.0f), 1.0f),
        MakeParticle(Vector3f(0.0f, 5.0f, 0.0f), 1.0f)};
    particles[0].velocity = Vector3f(2.0f, 0.0f, 0.0f);
    // The second one barely moves: no tail.
    particles[1].velocity = Vector3f(0.0f, 0.001f, 0.0f);
    MinMaxAABB box;
    // The call extends an existing box, so the positions go in first: x from 0 to 1 and y from 0
    // to 5. The first particle's tail then moves the minimum x, and the other sides stay.
    for (const LegacyParticle& p : particles)
        box.Encapsulate(p.position);
    ParticleRenderer::ExtendBoundsForStretch(particles.data(), 2, 0.5f, 2.0f, box);
    // Tail of the first: 1 - 2 × (0.5 + 2 × 1 / 2) = -2.
    EXPECT_FLOAT_EQ(box.m_Min.x, -2.0f);
    EXPECT_FLOAT_EQ(box.m_Max.x, 1.0f);
    EXPECT_FLOAT_EQ(box.m_Max.y, 5.0f);
    EXPECT_FLOAT_EQ(box.m_Min.y, 0.0f);
}

// Texture v grows upwards, so the first row of a two-row sheet starts at y = 0.5. Tile 3 ends that
// row and tile 4 starts the lower one at y = 0.
TEST_F(LegacyRendererTests, TilesAreRowMajorFromTheTopLeft)
{
    ParticleRenderer* renderer = MakeRenderer(false);
    renderer->m_UVAnimation.xTile = 4;
    renderer->m_UVAnimation.yTile = 2;
    renderer->SetupUVTiles();
    const Rectf* tiles = renderer->GetUVTiles();
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles[0], Rectf(0.0f, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(tiles[3], Rectf(0.75f, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(tiles[4], Rectf(0.0f, 0.0f, 0.25f, 0.5f));
    for (int bad : {0, -3})
    {
        // A count below one is corrected to 1 in the field itself. The sheet is then a single
        // tile, for which there is no tile array, so users of GetUVTiles must accept null.
        renderer->m_UVAnimation.xTile = bad;
        renderer->m_UVAnimation.yTile = 1;
        renderer->SetupUVTiles();
        EXPECT_EQ(renderer->m_UVAnimation.xTile, 1);
        EXPECT_EQ(renderer->GetUVTiles(), nullptr);
        // SetupUVTiles has already repaired the count, so the bad value is put back to show that
        // CheckConsistency repairs it on its own.
        renderer->m_UVAnimation.xTile = bad;
        renderer->CheckConsistency();
        EXPECT_EQ(renderer->m_UVAnimation.xTile, 1);
    }
}

TEST_F(LegacyRendererTests, HugeSheetsAreCutWithOneWarning)
{
    ParticleRenderer* renderer = MakeRenderer(false);
    // The product of the two counts, 10,000,000,000, does not fit in a 32-bit int, so each side
    // has to be cut before a tile count is formed. Cutting both still logs a single warning.
    renderer->m_UVAnimation.xTile = 100000;
    renderer->m_UVAnimation.yTile = 100000;
    renderer->m_UVAnimation.cycles = -2.0f;
    renderer->m_MaxParticleSize = -1.0f;
    LogCapture log;
    renderer->CheckConsistency();
    EXPECT_EQ(log.CountContaining("texture sheet"), 1u);
    EXPECT_EQ(renderer->m_UVAnimation.xTile, 256);
    EXPECT_EQ(renderer->m_UVAnimation.yTile, 256);
    // Negative cycles and sizes are raised to zero.
    EXPECT_EQ(renderer->m_UVAnimation.cycles, 0.0f);
    EXPECT_EQ(renderer->m_MaxParticleSize, 0.0f);
    renderer->SetupUVTiles();
    ASSERT_NE(renderer->GetUVTiles(), nullptr);
    // The last index, 65535, is column 255 of row 255: the bottom right tile, whose y is 0.
    EXPECT_EQ(renderer->GetUVTiles()[256 * 256 - 1], Rectf(255.0f / 256.0f, 0.0f, 1.0f / 256.0f, 1.0f / 256.0f));
}

TEST_F(LegacyRendererTests, WithoutParticlesTheRendererIsOutOfTheSceneWithEmptyBounds)
{
    ParticleRenderer* renderer = MakeRenderer(true);
    ParticleEmitter* emitter = renderer->GetGameObject().QueryComponent<ParticleEmitter>();
    // Equal minimum and maximum take the random spread out. A life of 5 easily outlasts the 0.02
    // steps, so no particle dies during the test.
    emitter->m_MinEnergy = emitter->m_MaxEnergy = 5.0f;
    emitter->m_MinSize = emitter->m_MaxSize = 1.0f;
    emitter->SetEmit(false);
    emitter->UpdateEmitter(0.02f);
    EXPECT_TRUE(renderer->IsInUpdateList());
    // Membership of the scene is checked after this pass, which follows the emitter's update. The
    // second half repeats the order: emitter, update list, then transform info.
    Renderer::UpdateRenderersInUpdateList(false);
    EXPECT_FALSE(renderer->ShouldBeInScene());
    renderer->UpdateTransformInfo();
    EXPECT_EQ(renderer->GetTransformInfo().worldAABB, AABB::zero);

    // Emission is still switched off; the explicit call alone supplies the particles.
    emitter->EmitNow(3);
    emitter->UpdateEmitter(0.02f);
    Renderer::UpdateRenderersInUpdateList(false);
    EXPECT_TRUE(renderer->ShouldBeInScene());
    // Half the diagonal of a quad of size 1 is 0.7071, the reach of a corner at any rotation. The
    // bound therefore holds even if all three particles share one position.
    renderer->UpdateTransformInfo();
    // The particles' box grown by maxParticleSize × 0.70710677 on each side.
    EXPECT_GE(renderer->GetTransformInfo().worldAABB.m_Extent.x, 0.70710677f * 0.999f);
}

TEST_F(LegacyRendererTests, StoredFormIsVersionTwoAndRoundTrips)
{
    ParticleRenderer* source = MakeRenderer(false);
    source->m_CameraVelocityScale = 0.5f;
    source->m_StretchParticles = kLegacyRenderVerticalBillboard;
    source->m_LengthScale = 3.0f;
    source->m_VelocityScale = 0.25f;
    source->m_MaxParticleSize = 0.75f;
    source->m_UVAnimation.xTile = 4;
    source->m_UVAnimation.yTile = 2;
    source->m_UVAnimation.cycles = 3.0f;
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    TypeTreeIterator root(tree);
    EXPECT_EQ(2, root.GetNode().m_Version);
    TypeTreeIterator sheet = FindTreeChild(root, "UV Animation");
    ASSERT_FALSE(sheet.IsNull());
    EXPECT_STREQ("UVAnimation", sheet.GetTypeName());
    EXPECT_STREQ("x Tile", sheet.FirstChild().GetName());

    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    ParticleRenderer* streamed = MakeRenderer(false);
    // The reader must use up every byte; a smaller count would mean that it skipped a stored
    // field.
    EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(*streamed, bytes));
    EXPECT_EQ(bytes, WriteObjectBytes(*streamed));
    // A fresh object, so values left by the streamed read cannot hide a field that the type tree
    // read misses.
    ParticleRenderer* typed = MakeRenderer(false);
    ReadObjectWithTypeTree(tree, bytes, *typed);
    EXPECT_EQ(bytes, WriteObjectBytes(*typed));
    // Byte equality cannot reveal a field left out of the transfer altogether, since both sides
    // would lack it. These direct checks do.
    EXPECT_EQ(typed->m_UVAnimation.yTile, 2);
    EXPECT_EQ(typed->m_UVAnimation.cycles, 3.0f);
    EXPECT_EQ(typed->m_StretchParticles, kLegacyRenderVerticalBillboard);
}

TEST_F(LegacyRendererTests, VersionOneDataReadsTheTextureCountIntoTheColumns)
{
    Version1ParticleRenderer stored;
    TypeTree tree;
    GenerateRecordTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteBytes(stored);
    ParticleRenderer* renderer = MakeRenderer(false);
    // The record's own tree goes in with its bytes, which is how version 1 and the old field name
    // reach the renderer.
    ReadObjectWithTypeTree(tree, bytes, *renderer);
    EXPECT_EQ(renderer->m_UVAnimation.xTile, 4);
    EXPECT_EQ(renderer->m_UVAnimation.yTile, 1);
    EXPECT_EQ(renderer->m_StretchParticles, kLegacyRenderStretchedBackwards);
    EXPECT_EQ(renderer->m_MaxParticleSize, 0.5f);
}
