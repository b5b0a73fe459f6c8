/*
 * Checks the vertices, draw order and indices that the renderer makes for particle quads, without
 * a graphics device. A rig holds the particles and a render job that points at them; a test
 * adjusts these, calls Generate and reads four vertices per particle. Generate first prepares the
 * frame and then writes the vertices, so changes have to be made before it. Sorting and index
 * writing are called directly, with no rig. Most expected values follow from a camera at z = -10
 * and particles of size 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

namespace
{
// A camera at (0, 0, -10) looking along +z: camera space looks down -z.
Matrix4x4f CameraAtMinusTen()
{
    Matrix4x4f m = Matrix4x4f::Identity();
    // Camera z becomes -z - 10: the camera's own place at z = -10 gives 0, and the origin gives
    // -10, ten units in front.
    m.Get(2, 2) = -1.0f;
    m.Get(2, 3) = -10.0f;
    return m;
}

// Owns all that the job points to. A copied rig would still have a job that points at the first
// one's particles, so each test builds its own.
struct GeometryRig
{
    explicit GeometryRig(size_t count, uint16_t mode = kParticleRenderBillboard)
    {
        particles.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            particles.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            particles.rotation[i] = 0.0f;
            particles.size[i] = 1.0f;
            particles.color[i] = ColorRGBA32(10, 20, 30, 40);
            particles.agePercent[i] = 0.0f;
        }
        // The job is not initialized by its declaration, so the parts the calls may read are set
        // here one by one.
        std::memset(&job.output, 0, sizeof(job.output));
        job.indexCount = 0;
        job.particles = &particles;
        job.settings = ParticleRendererSettings();
        job.settings.renderMode = mode;
        job.settings.lengthScale = 2.0f;
        job.context = ParticleGeometryContext();
        ParticleGeometryContext& c = job.context;
        c.worldToCamera = CameraAtMinusTen();
        c.systemMatrix = Matrix4x4f::Identity();
        c.localAlignment = Matrix4x4f::Identity();
        c.cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        // Orthographic, a 20-unit-wide view, no clamping below half of it.
        c.sizeClampBMax = 10.0f;
        c.systemScale = Vector3f(1.0f, 1.0f, 1.0f);
        // A single tile means that the texture coordinates of a quad span the whole texture.
        c.tilesX = 1;
        c.tilesY = 1;
    }

    // The job's work without the device: context, modules, vertices.
    const std::vector<ParticleBillboardVertex>& Generate(bool keepFrames = false)
    {
        // The colour and size buffers need one element per particle before the job gets their
        // addresses, as resizing them later could move them.
        const size_t count = particles.array_size();
        colors.resize(count);
        sizes.resize(count);
        job.temp.color = colors.data();
        job.temp.size = sizes.data();
        // The frame pointer stays null unless a test has filled the frames.
        job.temp.frame = frames.empty() ? nullptr : frames.data();
        job.temp.count = count;
        // Preparing the frame may write new sheet frames over those the test set; the copy allows
        // them to be put back before the vertices are made.
        std::vector<float> kept = frames;
        ParticleSystemRenderer::PrepareGeometryFrame(job);
        if (keepFrames)
            frames = kept;
        // Starts from fresh vertices in each call. The returned reference goes to the rig's own
        // vector, so it holds only while the rig lives and shows the latest call.
        vertices.assign(4 * count, ParticleBillboardVertex());
        ParticleSystemRenderer::GenerateVertices(job.context, job.settings, particles, job.temp, vertices.data());
        return vertices;
    }

    ParticleSystemParticles particles;
    ParticleRenderJobData job;
    std::vector<ColorRGBA32> colors;
    std::vector<float> sizes;
    std::vector<float> frames;
    std::vector<ParticleBillboardVertex> vertices;
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
}

TEST(ParticleGeometryTests, ViewAlignedBillboardCornersUVsNormalsAndColour)
{
    GeometryRig rig(1);
    rig.particles.position[0] = Vector3f(1.0f, 2.0f, 0.0f);
    const auto& v = rig.Generate();
    // The corners run top left, top right, bottom right, bottom left, each half the size of 1 away
    // from the centre (1, 2) in x and y.
    ExpectNear(v[0].position, Vector3f(0.5f, 2.5f, 0.0f));
    ExpectNear(v[1].position, Vector3f(1.5f, 2.5f, 0.0f));
    ExpectNear(v[2].position, Vector3f(1.5f, 1.5f, 0.0f));
    ExpectNear(v[3].position, Vector3f(0.5f, 1.5f, 0.0f));
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(v[k].u, uv[k][0]);
        EXPECT_EQ(v[k].v, uv[k][1]);
        // The tangent's first two components carry the texture coordinates of the next sheet
        // frame. Without a sheet they equal the present ones.
        EXPECT_EQ(v[k].tangent[0], uv[k][0]);
        EXPECT_EQ(v[k].tangent[1], uv[k][1]);
        EXPECT_EQ(v[k].tangent[2], 0.0f);
        EXPECT_EQ(v[k].tangent[3], 0.0f);
        // Flat normals face the camera (its z axis in world space).
        ExpectNear(v[k].normal, Vector3f(0.0f, 0.0f, -1.0f), 1e-6f);
        EXPECT_EQ(v[k].color.r, 10);
        EXPECT_EQ(v[k].color.a, 40);
    }
}

TEST(ParticleGeometryTests, RotationAndPivotMoveTheCorners)
{
    struct Case
    {
        // A quarter turn takes the top left corner (-0.5, 0.5) to the top right, so positive
        // rotation runs clockwise on screen. A pivot of 1 in x moves the corner from -0.5 to 0.5,
        // and a pivot of 1 in y moves it down from 0.5 to -0.5.
        float rotation;
        Vector3f pivot;
        Vector3f corner0;
    } cases[] = {
        {0.0f, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(-0.5f, 0.5f, 0.0f)},
        {1.5707964f, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f)},
        // x toward increasing u, y toward decreasing v.
        {0.0f, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f)},
        {0.0f, Vector3f(0.0f, 1.0f, 0.0f), Vector3f(-0.5f, -0.5f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        // Two equal particles: vertex 4 is the first corner of the second one and has to match
        // vertex 0, which shows that nothing carries over from one particle to the next.
        GeometryRig rig(2);
        rig.particles.rotation[0] = rig.particles.rotation[1] = c.rotation;
        rig.job.settings.pivotOffset = c.pivot;
        const auto& v = rig.Generate();
        ExpectNear(v[0].position, c.corner0);
        ExpectNear(v[4].position, c.corner0);
    }
}

TEST(ParticleGeometryTests, StretchedQuadRunsBehindTheParticle)
{
    GeometryRig rig(1, kParticleRenderStretched);
    rig.particles.velocity[0] = Vector3f(2.0f, 0.0f, 0.0f);
    const auto& v = rig.Generate();
    // Two long behind (length scale 2 × size 1), one wide.
    EXPECT_NEAR(v[1].position.x - v[0].position.x, -2.0f, 1e-5f);
    EXPECT_NEAR(v[2].position.x - v[3].position.x, -2.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(v[0].position - v[3].position), 1.0f, 1e-5f);
    // Corner 0 stays at the particle and corner 1 lies at x = -2, so the quad trails against the
    // motion along +x.
    EXPECT_NEAR(v[0].position.x, 0.0f, 1e-5f);
}

TEST(ParticleGeometryTests, StretchedWithoutSpeedIsStretchedOnlyByVelocityScale)
{
    GeometryRig rig(1, kParticleRenderStretched);
    const auto& v = rig.Generate();
    // At rest there is no direction to stretch along, so the near and far corners fall together
    // although the length scale is 2.
    ExpectNear(v[0].position, v[1].position);
}

TEST(ParticleGeometryTests, FlatBillboardCornersLieAtTheHalfSize)
{
    for (uint16_t mode : {uint16_t(kParticleRenderHorizontalBillboard), uint16_t(kParticleRenderVerticalBillboard)})
    {
        GeometryRig rig(1, mode);
        rig.particles.position[0] = Vector3f(1.0f, -2.0f, 3.0f);
        // For these modes the half size is the distance from centre to corner, not half a side:
        // size 2 puts the corners 1 away, where a view-aligned quad would have them about 1.41
        // away.
        rig.particles.size[0] = 2.0f;
        // An odd angle, because turning the quad in its plane must change neither the corner
        // distance nor the plane.
        rig.particles.rotation[0] = 0.3f;
        const auto& v = rig.Generate();
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(Magnitude(v[k].position - rig.particles.position[0]), 1.0f, 1e-5f) << mode << " " << k;
        // The horizontal quad stays in the plane y = -2 of its particle, the vertical one in z =
        // 3, as the camera looks along z.
        if (mode == kParticleRenderHorizontalBillboard)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(v[k].position.y, -2.0f, 1e-5f);
        else
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(v[k].position.z, 3.0f, 1e-5f);
    }
}

TEST(ParticleGeometryTests, PerspectiveSizeIsClampedToTheMaximum)
{
    GeometryRig rig(1);
    rig.particles.size[0] = 100.0f;
    // Half the viewport at depth 10 of a camera whose width at near 1 is 1.
    rig.job.context.sizeClampAMax = -0.5f;
    // The largest size is the first factor times camera z plus the second: -0.5 * -10 + 0 = 5. So
    // the size of 100 is cut to 5, and the rig's orthographic 10 has to be cleared for that.
    rig.job.context.sizeClampBMax = 0.0f;
    const auto& v = rig.Generate();
    EXPECT_NEAR(v[1].position.x - v[0].position.x, 5.0f, 1e-4f);
}

TEST(ParticleGeometryTests, LastSheetFrameGivesANextFrameBelowTheSheet)
{
    GeometryRig rig(1);
    rig.job.context.tilesX = 2;
    rig.job.context.tilesY = 2;
    // The frame is a fraction of the sheet: 0.75 of 4 tiles is frame 3.
    rig.frames = {0.75f};
    const auto& v = rig.Generate(true);
    // Frame 3: row 1, column 1; the next frame 4 is row 2, one past the last.
    EXPECT_FLOAT_EQ(v[3].u, 0.5f);
    // Rows count from the top while v counts from the bottom, so row 1 of 2 spans v from 0 to 0.5.
    EXPECT_FLOAT_EQ(v[3].v, 0.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.5f);
    EXPECT_FLOAT_EQ(v[3].tangent[0], 0.0f);
    // Row 2 would start at 1 - 3 * 0.5 = -0.5. The coordinate is not wrapped back to the first
    // row; frame 3 is hit exactly, so the third component is 0.
    EXPECT_FLOAT_EQ(v[3].tangent[1], -0.5f);
    EXPECT_FLOAT_EQ(v[3].tangent[2], 0.0f);
}

TEST(ParticleGeometryTests, SortModesOrderByKeyBitsDescending)
{
    struct Case
    {
        // Camera z is -z - 10, so the inputs -9, -5 and -7 give the keys -1, -5 and -3. Compared
        // as bits, a negative float with a larger magnitude ranks higher, so descending order puts
        // -5 first. Comparing them as numbers would draw the nearest particle first.
        int mode;
        std::vector<float> input;
        std::vector<float> expected;
    } cases[] = {
        // Distance keys -1, -5, -3 (camera-space depth offsets): farthest first.
        {kParticleSortDistance, {-9.0f, -5.0f, -7.0f}, {-5.0f, -7.0f, -9.0f}},
        {kParticleSortOldestLast, {10.0f, 90.0f, 50.0f}, {10.0f, 50.0f, 90.0f}},
        {kParticleSortYoungestLast, {10.0f, 90.0f, 50.0f}, {90.0f, 50.0f, 10.0f}},
        // A mode without a key rule sorts nothing.
        {7, {10.0f, 90.0f, 50.0f}, {10.0f, 90.0f, 50.0f}},
    };
    const Matrix4x4f worldToCamera = CameraAtMinusTen();
    Matrix4x4f cameraToWorld;
    // The inverse comes from the same matrix, so the two passed to the sort always agree.
    Matrix4x4f::InvertGeneral3D(worldToCamera, cameraToWorld);
    for (const Case& c : cases)
    {
        ParticleArrays particles;
        particles.Resize(c.input.size());
        for (size_t i = 0; i < c.input.size(); ++i)
        {
            particles.position[i] = Vector3f(float(i), 0.0f, c.mode == kParticleSortDistance ? c.input[i] : 0.0f);
            particles.agePercent[i] = c.input[i];
            // The seed records the particle's place in the input, to be traced after the sort.
            particles.randomSeed[i] = uint32_t(i);
        }
        ParticleSystemRenderer::SortParticles(particles, c.mode, worldToCamera, cameraToWorld);
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            const float got = c.mode == kParticleSortDistance ? particles.position[i].z : particles.agePercent[i];
            EXPECT_EQ(got, c.expected[i]) << "mode " << c.mode << " at " << i;
            // Every array moves with its particle.
            const size_t original = size_t(std::find(c.input.begin(), c.input.end(), c.expected[i]) - c.input.begin());
            // The input values within a case differ, so the search finds exactly one original
            // place.
            EXPECT_EQ(particles.randomSeed[i], original);
        }
    }
}

TEST(ParticleGeometryTests, QuadIndicesMakeTwoTrianglesPerQuad)
{
    uint16_t indices[12] = {};
    // The count is in indices, not quads: 12 make two quads. Each quad uses four vertices and
    // shares the diagonal from its first to its third corner, and the second quad adds 4 to each
    // index.
    ParticleSystemRenderer::WriteQuadIndices(indices, 12);
    const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(indices[i], expected[i]);
}
