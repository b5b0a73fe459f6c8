/*
 * Runs real cloths through the kit and checks where their particles end up. The fixture builds a
 * mesh, keeps its vertices as the skinned input, and puts a cloth on a skinned renderer's game
 * object; the tests then initialise it, feed it the skinned vertices and step the shared cloth
 * scene. Most read the written vertices, others the kit cloth, the log or the renderer. Initialize
 * comes before anything that needs the kit cloth or the vertex remap, and coefficients are set
 * after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Runtime/Graphics/SkinnedMeshRenderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Support/LogCapture.h"

namespace
{
constexpr float kStep = 1.0f / 60.0f;
// Read through TestClock by the time manager. It is shared between tests, so a test that uses it
// sets it back to zero first.
double s_Clock = 0.0;

double TestClock()
{
    return s_Clock;
}

// A skinned renderer's game object carrying a cloth; the renderer's mesh and
// the skinned vertices the renderer would hand the cloth each frame.
class ClothTest : public PhysicsSceneTest
{
protected:
    void TearDown() override
    {
        // The cloth goes first, while the meshes and the game object it was built on still exist;
        // the base class tears down last.
        m_Cloth.reset();
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
        m_Meshes.clear();
        PhysicsSceneTest::TearDown();
    }

    Mesh& NewMesh(const std::vector<Vector3f>& positions, const std::vector<int32_t>& triangles)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetName("Sheet");
        mesh->SetVertices(positions.data(), (uint32_t)positions.size());
        mesh->SetTriangles(triangles.data(), (uint32_t)triangles.size(), 0);
        m_Meshes.push_back(mesh);
        // The latest mesh decides the skinned input, so a test that makes a second mesh also
        // changes what Step feeds the cloth.
        m_Skinned = positions;
        return *mesh;
    }

    // n x n vertices over 1 m; row 0 at z = 0 (the top), rows towards +z, flat at y = 0.
    Mesh& NewSheet(int n)
    {
        std::vector<Vector3f> positions;
        for (int row = 0; row < n; ++row)
            for (int column = 0; column < n; ++column)
                positions.push_back(Vector3f((float)column / (n - 1), 0.0f, (float)row / (n - 1)));
        std::vector<int32_t> triangles;
        for (int row = 0; row + 1 < n; ++row)
            for (int column = 0; column + 1 < n; ++column)
            {
                const int a = row * n + column;
                // Both triangles of a quad wind the same way, giving normals towards +y. For n = 3
                // the first quad is 0, 3, 1 and 1, 3, 4.
                triangles.insert(triangles.end(), {a, a + n, a + 1, a + 1, a + n, a + n + 1});
            }
        return NewMesh(positions, triangles);
    }

    Cloth& MakeCloth(Mesh& mesh, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        Kemra::GameObject& gameObject = MakeObject("Cloth", position);
        SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(gameObject);
        renderer.SetMesh(&mesh);
        // Sized here because the cloth writes through a raw pointer and cannot grow the vector.
        m_Output.assign(m_Skinned.begin(), m_Skinned.end());
        m_Cloth = std::make_unique<Cloth>(gameObject);
        return *m_Cloth;
    }

    // Coefficients of every particle: max distance `free`, `pinned` for row 0.
    void SetMaxDistances(Cloth& cloth, int n, float free, float pinned)
    {
        // Needs an initialised cloth, since the remap is read at the time of the call.
        // Coefficients are stored per particle while rows are counted in mesh vertices, so each
        // vertex goes through the remap; an empty remap means the two orders agree. Vertices below
        // n form row 0.
        dynamic_array<ClothCoefficients> coefficients(kMemTempAlloc);
        coefficients.resize_initialized(size_t(n) * n, ClothCoefficients());
        const dynamic_array<uint16_t>& remap = cloth.GetRemap();
        for (size_t v = 0; v < coefficients.size(); ++v)
            coefficients[remap.empty() ? v : remap[v]].maxDistance = (int)v < n ? pinned : free;
        cloth.SetCoefficients(coefficients);
    }

    void Step(Cloth& cloth, int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            // Without normals, and tightly packed: the stride is that of a bare position. Input
            // and output are separate buffers, so the skinned positions stay at rest.
            cloth.Update(m_Output.data(), m_Skinned.data(), nullptr, sizeof(Vector3f));
            StepClothScene(*gClothScene, kStep);
        }
    }

    std::vector<Mesh*> m_Meshes;
    std::vector<Vector3f> m_Skinned;
    std::vector<Vector3f> m_Output;
    std::unique_ptr<Cloth> m_Cloth;
};
}

TEST_F(ClothTest, ASheetPinnedAlongItsTopRowHangsFromIt)
{
    Mesh& mesh = NewSheet(10);
    Cloth& cloth = MakeCloth(mesh);
    cloth.SetDamping(0.2f);
    ASSERT_TRUE(cloth.Initialize());
    ASSERT_NE(nullptr, cloth.GetKitCloth());
    // The coefficients are the mesh's: they hold from the next initialisation on.
    SetMaxDistances(cloth, 10, 3.4028235e+38f, 0.0f);
    // The first call made the remap that SetMaxDistances needs; this one builds the cloth again
    // with row 0 fixed. The largest float leaves the other rows effectively unlimited.
    ASSERT_TRUE(cloth.Initialize());
    Step(cloth, 120);
    for (int column = 0; column < 10; ++column)
    {
        const Vector3f delta = m_Output[(size_t)column] - m_Skinned[(size_t)column];
        EXPECT_LT(Magnitude(delta), 1e-4f) << "pinned particle " << column;
        // Vertex 90 + column is the same column in the last row. The sheet is 1 m long, so hanging
        // straight puts it about 1 m below, and the upper bound leaves room for some stretch.
        const float below = m_Output[(size_t)column].y - m_Output[(size_t)(90 + column)].y;
        EXPECT_GE(below, 0.9f) << "column " << column;
        EXPECT_LE(below, 1.15f) << "column " << column;
    }
}

TEST_F(ClothTest, ACollisionSphereKeepsTheParticlesOutside)
{
    Kemra::GameObject& ball = MakeObject("Ball", Vector3f(0.5f, -0.6f, 0.5f));
    SphereCollider& sphere = Add<SphereCollider>(ball);
    sphere.SetRadius(0.4f);
    Mesh& mesh = NewSheet(10);
    Cloth& cloth = MakeCloth(mesh);
    ASSERT_TRUE(cloth.Initialize());
    // The empty second half of the pair makes this a lone sphere rather than a capsule.
    cloth.SetSphereColliders({ClothSpherePair{PPtr<SphereCollider>(&sphere), PPtr<SphereCollider>()}});
    Step(cloth, 90);
    float lowest = 0.0f;
    for (const Vector3f& p : m_Output)
    {
        // The ball's top is at -0.6 + 0.4 = -0.2, so the sheet falls 0.2 m before touching it. The
        // millimetre is solver tolerance.
        EXPECT_GE(Magnitude(p - Vector3f(0.5f, -0.6f, 0.5f)), 0.4f - 1e-3f);
        lowest = std::min(lowest, p.y);
    }
    // The free corners fell past the ball's top: the sheet lies on it.
    EXPECT_LT(lowest, -0.5f);
}

TEST_F(ClothTest, AMotionRadiusKeepsEveryParticleNearItsSkinnedPosition)
{
    Mesh& mesh = NewSheet(6);
    Cloth& cloth = MakeCloth(mesh);
    ASSERT_TRUE(cloth.Initialize());
    // No second Initialize follows, so the radius has to reach the cloth that already exists.
    SetMaxDistances(cloth, 6, 0.1f, 0.1f);
    Step(cloth, 60);
    float farthest = 0.0f;
    for (size_t v = 0; v < m_Output.size(); ++v)
        farthest = std::max(farthest, Magnitude(m_Output[v] - m_Skinned[v]));
    EXPECT_LE(farthest, 0.1f + 1e-5f);
    // Shows that the particles did fall to their limit; a cloth that never moved would pass the
    // upper bound alone.
    EXPECT_GT(farthest, 0.09f);
}

TEST_F(ClothTest, ABlendFactorWritesBetweenThePreviousAndTheCurrentParticles)
{
    Mesh& mesh = NewSheet(4);
    Cloth& cloth = MakeCloth(mesh);
    ASSERT_TRUE(cloth.Initialize());
    Step(cloth, 10);
    cloth.SetBlendFactor(0.5f);
    // Takes no buffer: it writes to the vertices given in the last Update, so m_Output must not
    // have been reallocated since.
    cloth.WriteBack();
    physx::PxClothParticleData* data = cloth.GetKitCloth()->lockParticleData();
    ASSERT_NE(nullptr, data);
    for (size_t v = 0; v < m_Output.size(); ++v)
    {
        const uint16_t p = cloth.GetRemap()[v];
        const float mid = (data->previousParticles[p].pos.y + data->particles[p].pos.y) * 0.5f;
        EXPECT_NEAR(mid, m_Output[v].y, 1e-6f);
        // If the two positions were equal, their midpoint would match for any blend factor and the
        // check above would prove nothing.
        EXPECT_GT(std::fabs(data->previousParticles[p].pos.y - data->particles[p].pos.y), 1e-4f);
    }
    // The particle data is locked for reading above and has to be handed back before the cloth is
    // used again.
    data->unlock();
}

TEST_F(ClothTest, AFlatQuadsNormalsFaceItsWinding)
{
    // Both triangles run counter-clockwise seen from +z: for the first, (1, 0, 0) x (0, 1, 0) =
    // (0, 0, 1).
    Mesh& mesh = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)}, {0, 1, 2, 2, 1, 3});
    Cloth& cloth = MakeCloth(mesh);
    ASSERT_TRUE(cloth.Initialize());
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    cloth.ComputeNormals(normals);
    ASSERT_EQ(4u, normals.size());
    for (const Vector3f& n : normals)
        EXPECT_LT(Magnitude(n - Vector3f(0.0f, 0.0f, 1.0f)), 1e-6f);
}

TEST_F(ClothTest, ClothsThatCannotBeMadeSayWhy)
{
    struct Case
    {
        const char* name;
        bool renderer;
        std::vector<Vector3f> positions;
        std::vector<int32_t> triangles;
        float maxDistance;
        const char* message;
    };
    const std::vector<Vector3f> triangle = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    // In the last row each triangle repeats a vertex, so neither has any area. No particle is left
    // to simulate, and the message is that of a fully fixed cloth even though the max distance is
    // 1.
    const Case cases[] = {
        {"no renderer", false, triangle, {0, 1, 2}, 1.0f, "Cannot initialize Cloth: Missing SkinnedMeshRenderer component"},
        {"all fixed", true, triangle, {0, 1, 2}, 0.0f, "All cloth particles are fixed so the Cloth component is not initialized"},
        {"only degenerate triangles", true, triangle, {0, 0, 1, 2, 2, 1}, 1.0f,
            "All cloth particles are fixed so the Cloth component is not initialized"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh& mesh = NewMesh(c.positions, c.triangles);
        Kemra::GameObject& gameObject = MakeObject("Cloth");
        if (c.renderer)
            Add<SkinnedMeshRenderer>(gameObject).SetMesh(&mesh);
        // Local to the row, so it is destroyed before the next row makes its own object.
        Cloth cloth(gameObject);
        // The first initialisation takes the mesh; its coefficients follow.
        cloth.Initialize();
        dynamic_array<ClothCoefficients> coefficients(kMemTempAlloc);
        coefficients.resize_initialized(3, ClothCoefficients());
        for (ClothCoefficients& coefficient : coefficients)
            coefficient.maxDistance = c.maxDistance;
        cloth.SetCoefficients(coefficients);
        // Starts after the first initialisation, so only the messages of the second are searched.
        LogCapture log;
        EXPECT_FALSE(cloth.Initialize());
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(nullptr, cloth.GetKitCloth());
    }
}

TEST_F(ClothTest, SettingsReachTheKitCloth)
{
    Mesh& mesh = NewSheet(3);
    Cloth& cloth = MakeCloth(mesh);
    ASSERT_TRUE(cloth.Initialize());
    LogCapture log;
    // Every setter here runs after Initialize, so each must pass its value on to the existing kit
    // cloth as well as store it.
    cloth.SetBendingStiffness(0.0f);
    EXPECT_TRUE(log.Contains("value must be greater than 0"));
    EXPECT_EQ(0.0f, cloth.GetSettings().GetBendingStiffness());
    cloth.SetStretchingStiffness(0.25f);
    cloth.SetSolverFrequency(0);
    EXPECT_TRUE(log.Contains("value must be greater than or equal to 1"));
    cloth.SetUseGravity(false);
    cloth.SetUseVirtualParticles(true);
    // Refused, so the 0.25 set earlier must still be what the kit cloth holds.
    cloth.SetStretchingStiffness(NAN);
    physx::PxCloth& kit = *cloth.GetKitCloth();
    EXPECT_EQ(0.25f, kit.getStretchConfig(physx::PxClothFabricPhaseType::eSTRETCHING).stiffness);
    EXPECT_EQ(0.0f, kit.getStretchConfig(physx::PxClothFabricPhaseType::eBENDING).stiffness);
    EXPECT_EQ(1.0f, kit.getSolverFrequency());
    EXPECT_NE(0u, kit.getActorFlags() & physx::PxActorFlag::eDISABLE_GRAVITY);
    // One virtual particle per triangle: 3 x 3 vertices make four quads, or eight triangles.
    EXPECT_EQ(8u, kit.getNbVirtualParticles());
}

TEST_F(ClothTest, TheClothStepReleasesAnEmptyClothScene)
{
    Mesh& mesh = NewSheet(3);
    Cloth& cloth = MakeCloth(mesh);
    ASSERT_TRUE(cloth.Initialize());
    ASSERT_NE(nullptr, gClothScene);
    // Takes the only cloth out of the scene but leaves the scene itself; the next step finds it
    // empty and drops it.
    cloth.Release();
    ClothStep();
    EXPECT_EQ(nullptr, gClothScene);
}

TEST_F(ClothTest, TheClothStepSkinsSimulatesWritesBackAndUploadsTheClothsRenderers)
{
    // The test clock has to be in place before the time manager is created and reset, so that time
    // starts from 0 and each frame lasts exactly one step.
    SetPlatformTimeFunction(&TestClock);
    s_Clock = 0.0;
    TimeManager* time = NewObject<TimeManager>();
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    SetManagerInContext(kTimeManager, time);
    time->ResetTime(true);

    Mesh& mesh = NewSheet(4);
    Cloth& cloth = MakeCloth(mesh);
    SkinnedMeshRenderer& renderer = *cloth.GetGameObject().QueryComponent<SkinnedMeshRenderer>();
    ASSERT_TRUE(cloth.Initialize());
    SetMaxDistances(cloth, 4, 3.4028235e+38f, 0.0f);
    ASSERT_TRUE(cloth.Initialize());
    EXPECT_EQ(&cloth, renderer.GetCloth());
    renderer.OnVisible();
    for (int frame = 0; frame < 40; ++frame)
    {
        // The clock moves before the manager reads it; the other way round the first frame would
        // have no length.
        s_Clock += kStep;
        time->Update();
        ClothStep();
    }
    // The renderer's vertices are the particles written back after the
    // skinning that fed them: the free rows hang below the pinned one.
    const dynamic_array<uint8_t>& vertices = renderer.GetCPUSkinnedVertices();
    const dynamic_array<Vector3f>& written = cloth.GetWrittenPositions();
    ASSERT_EQ(16u, written.size());
    ASSERT_FALSE(vertices.empty());
    // The vertex layout is not assumed beyond the position coming first, so the stride is derived
    // from the buffer size and the 16 vertices. The bytes are copied out because the buffer is
    // untyped.
    const size_t stride = vertices.size() / 16;
    for (size_t v = 0; v < 16; ++v)
    {
        Vector3f p;
        std::memcpy(&p, vertices.data() + v * stride, sizeof(p));
        EXPECT_EQ(written[v], p) << "vertex " << v;
    }
    // Vertex 15 is the last of the bottom row, vertex 0 the first of the pinned one.
    EXPECT_LT(written[15].y, -0.5f);
    EXPECT_NEAR(written[0].y, 0.0f, 1e-4f);
    // The cloth's bounds became the renderer's.
    EXPECT_LT(renderer.GetLocalBounds().GetMin().y, -0.5f);
    renderer.OnInvisible();

    // The manager is taken out of the context before it is deleted, so nothing can reach a dead
    // object, and the platform clock is restored for the tests that follow.
    SetManagerInContext(kTimeManager, nullptr);
    DeleteObject(time);
    SetPlatformTimeFunction(nullptr);
}

TEST_F(ClothTest, ACapsuleBetweenTwoSpheresKeepsTheParticlesOutside)
{
    Kemra::GameObject& left = MakeObject("Left", Vector3f(0.0f, -0.5f, 0.5f));
    Kemra::GameObject& right = MakeObject("Right", Vector3f(1.0f, -0.5f, 0.5f));
    SphereCollider& a = Add<SphereCollider>(left);
    SphereCollider& b = Add<SphereCollider>(right);
    a.SetRadius(0.3f);
    b.SetRadius(0.3f);
    Mesh& mesh = NewSheet(10);
    Cloth& cloth = MakeCloth(mesh);
    ASSERT_TRUE(cloth.Initialize());
    // With both halves filled, the pair becomes two spheres and the capsule joining them, as the
    // counts below check.
    cloth.SetSphereColliders({ClothSpherePair{PPtr<SphereCollider>(&a), PPtr<SphereCollider>(&b)}});
    EXPECT_EQ(2u, cloth.GetKitCloth()->getNbCollisionSpheres());
    EXPECT_EQ(1u, cloth.GetKitCloth()->getNbCollisionCapsules());
    Step(cloth, 60);
    for (const Vector3f& p : m_Output)
    {
        // Distance to the segment between the two centres.
        const float t = std::max(0.0f, std::min(1.0f, p.x));
        EXPECT_GE(Magnitude(p - Vector3f(t, -0.5f, 0.5f)), 0.3f - 1e-3f);
    }
    // The middle of the sheet lies on the capsule's top, between the spheres.
    EXPECT_NEAR(m_Output[45].y, -0.2f, 0.05f);
}

TEST_F(ClothTest, SeparationConstraintsKeepParticlesInFrontOfTheSkinnedSurface)
{
    // The second case is the control: the coefficients are the same, but without normals there is
    // no surface side to hold the particles to, so the sheet falls freely.
    const struct
    {
        bool normals;
        bool staysInFront;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.normals ? "with normals" : "without normals");
        Mesh& mesh = NewSheet(5);
        Cloth& cloth = MakeCloth(mesh);
        ASSERT_TRUE(cloth.Initialize());
        dynamic_array<ClothCoefficients> coefficients(kMemTempAlloc);
        coefficients.resize_initialized(25, ClothCoefficients());
        for (ClothCoefficients& coefficient : coefficients)
            coefficient.collisionSphereDistance = 0.0f;
        cloth.SetCoefficients(coefficients);
        // Each skinned vertex: its position, then its normal (up).
        std::vector<Vector3f> skinned;
        for (const Vector3f& p : m_Skinned)
            skinned.insert(skinned.end(), {p, Vector3f(0.0f, 1.0f, 0.0f)});
        for (int i = 0; i < 30; ++i)
        {
            // One interleaved buffer is both input and output, so what a frame writes is the next
            // frame's skinned input. The stride covers a position and a normal, and the normals
            // start one vector in.
            cloth.Update(skinned.data(), skinned.data(), c.normals ? &skinned[1] : nullptr, 2 * sizeof(Vector3f));
            StepClothScene(*gClothScene, kStep);
        }
        float lowest = 0.0f;
        for (size_t v = 0; v < 25; ++v)
            lowest = std::min(lowest, skinned[v * 2].y);
        if (c.staysInFront)
            EXPECT_GT(lowest, -1e-3f);
        else
            EXPECT_LT(lowest, -0.5f);
        // MakeCloth builds the new cloth before its assignment drops the old one, so without this
        // the two would exist side by side in the second case.
        m_Cloth.reset();
    }
}

TEST_F(ClothTest, AnotherMeshOnTheRendererRemakesTheCloth)
{
    Mesh& small = NewSheet(3);
    Cloth& cloth = MakeCloth(small);
    ASSERT_TRUE(cloth.Initialize());
    EXPECT_EQ(9u, cloth.GetKitCloth()->getNbParticles());
    Mesh& large = NewSheet(5);
    // Grown from 9 to 25 vertices before Update, which would otherwise write past the end once the
    // cloth has the larger mesh.
    m_Output.assign(m_Skinned.begin(), m_Skinned.end());
    cloth.GetGameObject().QueryComponent<SkinnedMeshRenderer>()->SetMesh(&large);
    // Nobody calls Initialize again: Update itself has to notice the changed mesh and rebuild the
    // cloth, with a motion constraint for each particle.
    cloth.Update(m_Output.data(), m_Skinned.data(), nullptr, sizeof(Vector3f));
    ASSERT_NE(nullptr, cloth.GetKitCloth());
    EXPECT_EQ(25u, cloth.GetKitCloth()->getNbParticles());
    EXPECT_EQ(25u, cloth.GetKitCloth()->getNbMotionConstraints());
}

TEST_F(ClothTest, TheModulesClothSlotUpdatesAndWritesBackWhenAsked)
{
    // GetIPhysics is used below, so the module must exist until the last of those calls.
    CreatePhysicsModule();
    Mesh& mesh = NewSheet(4);
    Cloth& cloth = MakeCloth(mesh);
    ASSERT_TRUE(cloth.Initialize());
    Step(cloth, 20);
    const std::vector<Vector3f> fallen = m_Output;
    ASSERT_LT(fallen[15].y, -0.1f);
    // Without write-back the vertices stay as given; with it they take the particles.
    std::vector<Vector3f> vertices = m_Skinned;
    GetIPhysics()->UpdateClothFromSkin(&cloth, vertices.data(), m_Skinned.data(), nullptr, sizeof(Vector3f), 0);
    EXPECT_EQ(m_Skinned[15], vertices[15]);
    GetIPhysics()->UpdateClothFromSkin(&cloth, vertices.data(), m_Skinned.data(), nullptr, sizeof(Vector3f), 1);
    // Neither call advances the simulation, so the particles are still those of the last step and
    // can be compared exactly.
    EXPECT_EQ(fallen[15], vertices[15]);
    DestroyPhysicsModule();
}
