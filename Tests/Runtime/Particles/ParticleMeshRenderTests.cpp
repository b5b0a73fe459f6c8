#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

using particletests::MakePlain;

namespace
{
// A mesh made in code, with whatever channels the test gives it.
struct TestMesh
{
    explicit TestMesh(const std::vector<Vector3f>& vertices, const std::vector<int32_t>& indices,
        int topology = kSubMeshTriangles)
    {
        mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->Reset();
        mesh->SetVertices(vertices.data(), uint32_t(vertices.size()));
        mesh->SetSubMeshCount(1, false);
        mesh->SetSubMeshIndexData(0, uint32_t(indices.size()), indices.data(), topology, 0);
        id = mesh->GetInstanceID();
    }
    ~TestMesh()
    {
        if (Object::IDToPointer(id) != nullptr)
            DeleteObject(mesh);
    }
    void Destroy()
    {
        DeleteObject(mesh);
        mesh = nullptr;
    }

    Mesh* mesh;
    int32_t id;
};

std::vector<Vector3f> Ring(int count)
{
    std::vector<Vector3f> vertices;
    for (int i = 0; i < count; ++i)
        vertices.push_back(Vector3f(std::cos(float(i)), std::sin(float(i)), 0.0f));
    return vertices;
}

// A fan over `count` ring vertices: count - 2 triangles.
std::vector<int32_t> Fan(int count)
{
    std::vector<int32_t> indices;
    for (int i = 1; i + 1 < count; ++i)
        indices.insert(indices.end(), {0, i, i + 1});
    return indices;
}

// The arrays and temp values a mesh job reads, for particles of size 1 and
// a colour that the mesh's colour (if any) tints.
struct MeshJobRig
{
    explicit MeshJobRig(size_t count)
    {
        particles.Resize(count);
        particles.EnableAxisOfRotation();
        colors.assign(count, ColorRGBA32(255, 255, 255, 255));
        sizes.assign(count, 1.0f);
        for (size_t i = 0; i < count; ++i)
        {
            particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            particles.rotation[i] = 0.0f;
            particles.axisOfRotation[i] = Vector3f(0.0f, 1.0f, 0.0f);
            particles.randomSeed[i] = uint32_t(i * 7919u + 17u);
        }
        context = ParticleGeometryContext();
        context.systemScale = Vector3f(1.0f, 1.0f, 1.0f);
        context.tilesX = 1;
        context.tilesY = 1;
        context.tileCount = 1.0f;
    }

    void Write(const MeshParticleDrawInfo& plan)
    {
        temp.color = colors.data();
        temp.size = sizes.data();
        temp.frame = frames.empty() ? nullptr : frames.data();
        temp.count = particles.array_size();
        vertices.assign(size_t(plan.GetTotalVertices()) * plan.stride, 0xCD);
        indices.assign(plan.GetTotalIndices(), 0xCDCD);
        ParticleSystemRenderer::WriteMeshParticles(
            context, settings, plan, particles, temp, vertices.data(), indices.data());
    }

    template<class T>
    T Read(const MeshParticleDrawInfo& plan, uint32_t vertex, int channel, int component = 0) const
    {
        T value;
        std::memcpy(&value,
            vertices.data() + size_t(vertex) * plan.stride + plan.layout.channels[channel].offset + component * sizeof(float),
            sizeof(T));
        return value;
    }

    ParticleSystemParticles particles;
    ParticleGeometryContext context;
    ParticleRendererSettings settings;
    ParticleTempArrays temp;
    std::vector<ColorRGBA32> colors;
    std::vector<float> sizes;
    std::vector<float> frames;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

class ParticleMeshRenderTests : public particletests::ParticleFixture
{
protected:
    void TearDown() override
    {
        particletests::ParticleFixture::TearDown();
    }

    ParticleSystemRenderer* MakeRenderer(const char* name, ParticleSystem** systemOut = nullptr)
    {
        ParticleSystem* system = MakeSystem(name);
        MakePlain(*system, 0.0f, 5.0f, 5.0f, true);
        system->GetInitialModule().SetMaxNumParticles(100000);
        if (systemOut != nullptr)
            *systemOut = system;
        return system->GetRenderer();
    }

    Camera* MakeCamera()
    {
        Kemra::GameObject* cameraObject = CreateGameObject("Particle Camera", "Transform");
        made.push_back(cameraObject);
        madeIDs.push_back(cameraObject->GetInstanceID());
        cameraObject->GetTransformComponent()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        Camera* camera =
            static_cast<Camera*>(CreateObjectFromClassID(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        cameraObject->AddComponentAndAwake(camera);
        return camera;
    }
};

// Installs a recording device for one test and puts the previous one back.
struct RecordingDeviceScope
{
    RecordingDeviceScope() { previous = SetGfxDevice(&device); }
    ~RecordingDeviceScope()
    {
        // The jobs ended inside the preparation; the fence names this device.
        ParticleSystem::SetGeometryFence(0);
        SetGfxDevice(previous);
    }
    RecordingGfxDevice device;
    GfxDevice* previous;
};
}

// The meshes of the four slots are packed from slot 0, only those with
// exactly one sub-mesh; strips become lists; a destroyed mesh leaves its slot.
TEST_F(ParticleMeshRenderTests, CachedMeshesArePackedFromTheFirstSlot)
{
    TestMesh strip(Ring(4), {0, 1, 2, 3}, kSubMeshTriangleStrip);
    TestMesh lines(Ring(4), {0, 1, 1, 2}, kSubMeshTriangles);
    lines.mesh->SetSubMeshCount(2, false);
    ParticleSystemRenderer* renderer = MakeRenderer("Cached");
    renderer->m_Meshes[1] = PPtr<Mesh>(lines.mesh);
    renderer->m_Meshes[2] = PPtr<Mesh>(strip.mesh);
    renderer->UpdateCachedMeshes();
    EXPECT_EQ(strip.mesh, renderer->GetCachedMesh(0));
    EXPECT_EQ(nullptr, renderer->GetCachedMesh(1));
    // The second triangle keeps the first one's winding.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}),
        std::vector<uint16_t>(renderer->GetCachedMeshIndices(0).begin(), renderer->GetCachedMeshIndices(0).end()));
    EXPECT_GT(renderer->GetMaxMeshExtent(), 0.0f);

    // Destroying the mesh tells its users: the slot is cleared.
    strip.Destroy();
    EXPECT_EQ(nullptr, renderer->GetCachedMesh(0));
    EXPECT_TRUE(renderer->GetCachedMeshIndices(0).empty());
}

TEST_F(ParticleMeshRenderTests, CheckConsistencyClampsTheSizesAndTheNormalDirection)
{
    const struct
    {
        float minSize, maxSize, normalDirection;
        float expectedMin, expectedMax, expectedNormal;
    } cases[] = {
        {-1.0f, 0.5f, 1.5f, 0.0f, 0.5f, 1.0f},
        {0.3f, 0.1f, -0.2f, 0.3f, 0.3f, 0.0f},
        {0.1f, 0.4f, 0.5f, 0.1f, 0.4f, 0.5f},
    };
    ParticleSystemRenderer* renderer = MakeRenderer("Consistency");
    for (const auto& c : cases)
    {
        renderer->m_MinParticleSize = c.minSize;
        renderer->m_MaxParticleSize = c.maxSize;
        renderer->m_NormalDirection = c.normalDirection;
        renderer->CheckConsistency();
        EXPECT_EQ(c.expectedMin, renderer->GetMinParticleSize());
        EXPECT_EQ(c.expectedMax, renderer->GetMaxParticleSize());
        EXPECT_EQ(c.expectedNormal, renderer->GetNormalDirection());
    }
}

// 40,000 particles of a 10-vertex mesh: 3,276 per chunk (32,760 vertices;
// one more would reach 32,770), eight chunks, 26,208 drawn, one warning.
TEST_F(ParticleMeshRenderTests, FortyThousandParticlesFillEightChunks)
{
    TestMesh mesh(Ring(10), Fan(10));
    ParticleSystemRenderer* renderer = MakeRenderer("Forty");
    renderer->m_Meshes[0] = PPtr<Mesh>(mesh.mesh);
    renderer->UpdateCachedMeshes();
    MeshJobRig rig(40000);
    LogCapture log;
    MeshParticleDrawInfo plan;
    ParticleSystemRenderer::PrepareMeshParticleDraw(*renderer, plan, rig.particles, 40000);
    EXPECT_EQ(1u, log.CountContaining("Mesh particle system has too many vertices - some particles will be ignored"));
    ASSERT_EQ(1, plan.meshCount);
    ASSERT_EQ(8, plan.chunkCount);
    for (int j = 0; j < 8; ++j)
    {
        EXPECT_EQ(3276u * uint32_t(j + 1), plan.chunkParticle[j]);
        EXPECT_EQ(32760u * uint32_t(j + 1), plan.chunkVertices[j]);
        EXPECT_EQ(3276u * 24u * uint32_t(j + 1), plan.chunkIndices[j]);
    }
    EXPECT_EQ(26208u * 10u, plan.GetTotalVertices());

    // The job restarts the indices at each chunk's first vertex.
    rig.Write(plan);
    EXPECT_EQ(0u, rig.indices[0]);
    EXPECT_EQ(uint16_t(3275 * 10 + 9), rig.indices[3276 * 24 - 1]);
    EXPECT_EQ(0u, rig.indices[3276 * 24]);
    EXPECT_EQ(uint16_t(3275 * 10 + 9), rig.indices.back());
    ParticleSystemRenderer::ReleaseMeshPlan(plan);
}

// The plan's channel mask: normal and tangent (130), normal (2) or neither,
// with position and colour, and one texture-coordinate bit per channel up
// to the highest any mesh has.
TEST_F(ParticleMeshRenderTests, ThePlanMaskFollowsTheFirstMesh)
{
    RecordingDeviceScope scope;
    TestMesh full(Ring(3), Fan(3));
    std::vector<Vector3f> normals(3, Vector3f(0.0f, 0.0f, 1.0f));
    std::vector<Vector4f> tangents(3, Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    std::vector<Vector2f> uvs(3, Vector2f(0.5f, 0.5f));
    full.mesh->SetNormals(normals.data(), 3);
    full.mesh->SetTangents(tangents.data(), 3);
    full.mesh->SetUV2D(0, uvs.data(), 3);
    TestMesh normal(Ring(3), Fan(3));
    normal.mesh->SetNormals(normals.data(), 3);
    normal.mesh->SetUV2D(1, uvs.data(), 3);
    TestMesh bare(Ring(3), Fan(3));

    const struct
    {
        Mesh* mesh;
        uint32_t mask;
        uint32_t stride;
    } cases[] = {
        {full.mesh, 130u | 5u | 8u, 12 + 12 + 4 + 8 + 16},
        // TexCoord1 alone still counts TexCoord0 (zeros, one float).
        {normal.mesh, 2u | 5u | 8u | 16u, 12 + 12 + 4 + 4 + 8},
        {bare.mesh, 5u, 12 + 4},
    };
    MeshJobRig rig(4);
    for (const auto& c : cases)
    {
        ParticleSystemRenderer* renderer = MakeRenderer("Mask");
        renderer->m_Meshes[0] = PPtr<Mesh>(c.mesh);
        renderer->UpdateCachedMeshes();
        MeshParticleDrawInfo plan;
        ParticleSystemRenderer::PrepareMeshParticleDraw(*renderer, plan, rig.particles, 4);
        EXPECT_EQ(c.mask, plan.channelMask);
        EXPECT_EQ(c.stride, plan.stride);
        EXPECT_EQ(1, plan.chunkCount);
        EXPECT_EQ(12u, plan.GetTotalVertices());
        EXPECT_NE(nullptr, plan.declaration);
        ParticleSystemRenderer::ReleaseMeshPlan(plan);
    }
}

// One particle's copy of the mesh: position M' (v + o) with the pivot
// offset (px s, -pz s, py s) and the columns scaled by s x systemScale,
// normal and tangent turned (not scaled), colour ((mesh + 1) x particle) >> 8.
TEST_F(ParticleMeshRenderTests, MeshVerticesFollowTheParticle)
{
    TestMesh mesh({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2});
    const std::vector<Vector3f> normals = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::vector<Vector4f> tangents(3, Vector4f(0.0f, 1.0f, 0.0f, -1.0f));
    const std::vector<ColorRGBA32> colors(3, ColorRGBA32(255, 127, 0, 0));
    const std::vector<Vector2f> uvs(3, Vector2f(0.25f, 0.5f));
    mesh.mesh->SetNormals(normals.data(), 3);
    mesh.mesh->SetTangents(tangents.data(), 3);
    mesh.mesh->SetColors32(colors.data(), 3);
    mesh.mesh->SetUV2D(0, uvs.data(), 3);
    ParticleSystemRenderer* renderer = MakeRenderer("Formulas");
    renderer->m_Meshes[0] = PPtr<Mesh>(mesh.mesh);
    renderer->UpdateCachedMeshes();

    MeshJobRig rig(2);
    rig.particles.position[0] = Vector3f(1.0f, 2.0f, 3.0f);
    rig.particles.rotation[0] = 1.5707964f;
    // Not unit length: normalized first.
    rig.particles.axisOfRotation[0] = Vector3f(0.0f, 0.0f, 2.0f);
    rig.sizes[0] = 2.0f;
    rig.colors[0] = ColorRGBA32(200, 100, 50, 255);
    rig.context.systemScale = Vector3f(1.0f, 2.0f, 1.0f);
    rig.settings.pivotOffset = Vector3f(0.5f, 0.0f, 0.25f);
    MeshParticleDrawInfo plan;
    ParticleSystemRenderer::PrepareMeshParticleDraw(*renderer, plan, rig.particles, 2);
    ASSERT_EQ(130u | 5u | 8u, plan.channelMask);
    rig.Write(plan);

    // v0 + o = (2, -0.5, 0); scaled (4, -2, 0); turned 90 degrees about z
    // (2, 4, 0); moved to (3, 6, 3).
    ExpectNear(rig.Read<Vector3f>(plan, 0, kShaderChannelVertex), Vector3f(3.0f, 6.0f, 3.0f));
    // v1 + o = (1, 0.5, 0) -> (2, 2, 0) -> (-2, 2, 0) -> (-1, 4, 3).
    ExpectNear(rig.Read<Vector3f>(plan, 1, kShaderChannelVertex), Vector3f(-1.0f, 4.0f, 3.0f));
    ExpectNear(rig.Read<Vector3f>(plan, 0, kShaderChannelNormal), Vector3f(0.0f, 1.0f, 0.0f));
    ExpectNear(rig.Read<Vector3f>(plan, 1, kShaderChannelNormal), Vector3f(-1.0f, 0.0f, 0.0f));
    ExpectNear(rig.Read<Vector3f>(plan, 0, kShaderChannelTangent), Vector3f(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(-1.0f, rig.Read<float>(plan, 0, kShaderChannelTangent, 3));
    const ColorRGBA32 c = rig.Read<ColorRGBA32>(plan, 0, kShaderChannelColor);
    EXPECT_EQ(200, c.r);
    EXPECT_EQ(50, c.g);
    EXPECT_EQ(0, c.b);
    EXPECT_EQ(0, c.a);
    EXPECT_EQ(0.25f, rig.Read<float>(plan, 0, kShaderChannelTexCoord0, 0));
    EXPECT_EQ(0.5f, rig.Read<float>(plan, 0, kShaderChannelTexCoord0, 1));
    // The second particle: unit size at the origin, not turned: (1.5, -0.25, 0) scaled by (1, 2, 1).
    ExpectNear(rig.Read<Vector3f>(plan, 3, kShaderChannelVertex), Vector3f(1.5f, -0.5f, 0.0f));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5}), rig.indices);
    ParticleSystemRenderer::ReleaseMeshPlan(plan);
}

// With the texture-sheet frame array every texture coordinate is moved
// into frame J's tile (row 0 at the top), the blend goes into the third
// component of a three-component channel; no normals: the mask-0 variant.
TEST_F(ParticleMeshRenderTests, SheetFramesMoveTheMeshUVsIntoTheirTile)
{
    TestMesh mesh(Ring(3), Fan(3));
    const float uvw[9] = {0.25f, 0.5f, 7.0f, 0.0f, 0.0f, 7.0f, 1.0f, 1.0f, 7.0f};
    mesh.mesh->SetUVImpl(0, uvw, 3, 3);
    ParticleSystemRenderer* renderer = MakeRenderer("Sheet");
    renderer->m_Meshes[0] = PPtr<Mesh>(mesh.mesh);
    renderer->UpdateCachedMeshes();
    MeshJobRig rig(1);
    rig.context.tilesX = 4;
    rig.context.tilesY = 2 | 0x8000;
    rig.context.tileCount = 8.0f;
    rig.frames = {0.7f};
    MeshParticleDrawInfo plan;
    ParticleSystemRenderer::PrepareMeshParticleDraw(*renderer, plan, rig.particles, 1);
    ASSERT_EQ(5u | 8u, plan.channelMask);
    ASSERT_EQ(12u + 4u + 12u, plan.stride);
    rig.Write(plan);
    // 0.7 x 8 = 5.6: frame 5 is row 1, column 1; blend 0.6.
    EXPECT_FLOAT_EQ((0.25f + 1.0f) / 4.0f, rig.Read<float>(plan, 0, kShaderChannelTexCoord0, 0));
    EXPECT_FLOAT_EQ((0.5f + 2.0f - 1.0f - 1.0f) / 2.0f, rig.Read<float>(plan, 0, kShaderChannelTexCoord0, 1));
    EXPECT_NEAR(0.6f, rig.Read<float>(plan, 0, kShaderChannelTexCoord0, 2), 1e-5f);
    const ColorRGBA32 white = rig.Read<ColorRGBA32>(plan, 0, kShaderChannelColor);
    EXPECT_EQ(255, white.r);
    EXPECT_EQ(255, white.a);
    ParticleSystemRenderer::ReleaseMeshPlan(plan);
}

// Two meshes: each particle's choice depends only on its seed, so it is the
// same from frame to frame, and both meshes are used.
TEST_F(ParticleMeshRenderTests, TheMeshChoiceDependsOnlyOnTheSeed)
{
    int chosen[2] = {0, 0};
    for (uint32_t seed = 0; seed < 1000; ++seed)
    {
        const int m = MeshParticleDrawInfo::ChooseMesh(seed, 2);
        EXPECT_EQ(m, MeshParticleDrawInfo::ChooseMesh(seed, 2));
        ASSERT_TRUE(m == 0 || m == 1);
        ++chosen[m];
        EXPECT_EQ(0, MeshParticleDrawInfo::ChooseMesh(seed, 1));
    }
    EXPECT_GT(chosen[0], 400);
    EXPECT_GT(chosen[1], 400);

    TestMesh small(Ring(3), Fan(3));
    TestMesh large(Ring(5), Fan(5));
    ParticleSystemRenderer* renderer = MakeRenderer("Two");
    renderer->m_Meshes[0] = PPtr<Mesh>(small.mesh);
    renderer->m_Meshes[3] = PPtr<Mesh>(large.mesh);
    renderer->UpdateCachedMeshes();
    MeshJobRig rig(50);
    MeshParticleDrawInfo plan;
    ParticleSystemRenderer::PrepareMeshParticleDraw(*renderer, plan, rig.particles, 50);
    ASSERT_EQ(2, plan.meshCount);
    uint32_t vertices = 0;
    for (size_t i = 0; i < 50; ++i)
        vertices += MeshParticleDrawInfo::ChooseMesh(rig.particles.randomSeed[i], 2) == 0 ? 3u : 5u;
    EXPECT_EQ(vertices, plan.GetTotalVertices());
    ParticleSystemRenderer::ReleaseMeshPlan(plan);
}

// Mode 4 through the preparation and the draw: one chunk draw per plan
// chunk with the plan's stride, the system matrix as world matrix; a
// billboard renderer in the same list shares the chunk and draws with 52.
TEST_F(ParticleMeshRenderTests, MeshAndBillboardRenderersDrawFromOnePreparation)
{
    RecordingDeviceScope scope;
    Camera* camera = MakeCamera();
    TestMesh mesh(Ring(4), Fan(4));
    ParticleSystem* meshSystem = nullptr;
    ParticleSystemRenderer* meshRenderer = MakeRenderer("MeshParticles", &meshSystem);
    meshRenderer->m_RenderMode = kParticleRenderMesh;
    meshRenderer->m_Meshes[0] = PPtr<Mesh>(mesh.mesh);
    meshRenderer->UpdateCachedMeshes();
    meshSystem->Emit(5);
    for (size_t i = 0; i < 5; ++i)
    {
        meshSystem->GetParticles()->position[i] = Vector3f(float(i), 0.0f, 0.0f);
        meshSystem->GetParticles()->rotation[i] = 0.0f;
    }
    ParticleSystem* quadSystem = nullptr;
    ParticleSystemRenderer* quadRenderer = MakeRenderer("Quads", &quadSystem);
    quadSystem->Emit(3);

    BaseRenderer* list[2] = {meshRenderer, quadRenderer};
    ParticleSystemRenderer::PrepareGeometry(list, 2, *camera);
    DynamicVBO& vbo = scope.device.GetDynamicVBO();
    ASSERT_TRUE(vbo.IsChunkHandleValid(meshRenderer->GetChunkHandle()));
    ASSERT_TRUE(vbo.IsChunkHandleValid(quadRenderer->GetChunkHandle()));
    EXPECT_EQ(meshRenderer->GetChunkHandle().id, quadRenderer->GetChunkHandle().id);
    const MeshParticleDrawInfo& plan = meshRenderer->GetMeshPlan();
    ASSERT_EQ(1, plan.chunkCount);
    EXPECT_EQ(20u, plan.GetTotalVertices());
    EXPECT_EQ(30u, plan.GetTotalIndices());
    // The quad indices come first (18), then the mesh indices.
    EXPECT_EQ(2u * 18u, meshRenderer->GetIndexByteOffset());
    EXPECT_EQ(0u, meshRenderer->GetVertexByteOffset());
    EXPECT_EQ(0u, quadRenderer->GetVertexByteOffset() % ParticleSystemRenderer::kBillboardStride);
    EXPECT_GE(quadRenderer->GetVertexByteOffset(), 20u * plan.stride);
    // The job wrote each particle's copy of the ring where the plan put it.
    const std::vector<uint8_t>& bytes = scope.device.lastReleasedVertices;
    ASSERT_GE(bytes.size(), size_t(20) * plan.stride);
    const std::vector<Vector3f> ring = Ring(4);
    for (uint32_t v = 0; v < 20; ++v)
    {
        Vector3f position;
        std::memcpy(&position, bytes.data() + size_t(v) * plan.stride, sizeof(position));
        ExpectNear(position, ring[v % 4] + Vector3f(float(v / 4), 0.0f, 0.0f));
    }

    ChannelAssigns channels;
    ParticleSystemRenderer* draw[2] = {meshRenderer, quadRenderer};
    ParticleSystemRenderer::DrawMeshes(draw, 2, channels);
    ASSERT_EQ(1u, scope.device.lastDrawRanges.size());
    EXPECT_EQ(plan.stride, scope.device.lastDrawStride);
    EXPECT_EQ(plan.channelMask, scope.device.lastDrawChannelMask);
    EXPECT_EQ(30u, scope.device.lastDrawRanges[0].indexCount);
    EXPECT_EQ(36u, scope.device.lastDrawRanges[0].firstIndexByte);
    EXPECT_EQ(20u, scope.device.lastDrawRanges[0].vertexCount);
    ParticleSystemRenderer::DrawBillboards(draw, 2, channels);
    ASSERT_EQ(1u, scope.device.lastDrawRanges.size());
    EXPECT_EQ(ParticleSystemRenderer::kBillboardStride, scope.device.lastDrawStride);
    EXPECT_EQ(quadRenderer->GetVertexByteOffset() / 52u, scope.device.lastDrawRanges[0].baseVertex);
    EXPECT_EQ(18u, scope.device.lastDrawRanges[0].indexCount);
}

// 16,384 particles make one draw item; 16,385 make two (16,384 and 1).
TEST_F(ParticleMeshRenderTests, BillboardsAreDrawnInBatchesOf16384)
{
    const struct
    {
        size_t particles;
        std::vector<uint32_t> indexCounts;
    } cases[] = {
        {16384, {6u * 16384u}},
        {16385, {6u * 16384u, 6u}},
    };
    for (const auto& c : cases)
    {
        RecordingDeviceScope scope;
        Camera* camera = MakeCamera();
        ParticleSystem* system = nullptr;
        ParticleSystemRenderer* renderer = MakeRenderer("Batches", &system);
        system->Emit(c.particles);
        BaseRenderer* list[1] = {renderer};
        ParticleSystemRenderer::PrepareGeometry(list, 1, *camera);
        EXPECT_EQ(98304u, scope.device.GetDynamicVBO().GetChunkIndexCapacity());
        ChannelAssigns channels;
        ParticleSystemRenderer::DrawBillboards(&renderer, 1, channels);
        ASSERT_EQ(c.indexCounts.size(), scope.device.lastDrawRanges.size());
        uint32_t baseVertex = 0;
        for (size_t i = 0; i < c.indexCounts.size(); ++i)
        {
            EXPECT_EQ(c.indexCounts[i], scope.device.lastDrawRanges[i].indexCount);
            EXPECT_EQ(c.indexCounts[i] / 6 * 4, scope.device.lastDrawRanges[i].vertexCount);
            EXPECT_EQ(baseVertex, scope.device.lastDrawRanges[i].baseVertex);
            baseVertex += scope.device.lastDrawRanges[i].vertexCount;
        }
    }
}

// A renderer that kept an earlier chunk for this view and one that needs a
// new one: the list is built again so that both draw from the same chunk and
// each reads its own particles. A chunk the device could not give draws nothing.
TEST_F(ParticleMeshRenderTests, AListMixingAKeptChunkAndNewWorkDrawsBothRight)
{
    RecordingDeviceScope scope;
    Camera* camera = MakeCamera();
    ParticleSystem* systemA = nullptr;
    ParticleSystem* systemB = nullptr;
    ParticleSystemRenderer* a = MakeRenderer("A", &systemA);
    ParticleSystemRenderer* b = MakeRenderer("B", &systemB);
    systemA->Emit(2);
    systemB->Emit(3);
    for (size_t i = 0; i < 2; ++i)
        systemA->GetParticles()->position[i] = Vector3f(-4.0f, float(i), 0.0f);
    for (size_t i = 0; i < 3; ++i)
        systemB->GetParticles()->position[i] = Vector3f(4.0f, float(i), 0.0f);

    BaseRenderer* alone[1] = {a};
    ParticleSystemRenderer::PrepareGeometry(alone, 1, *camera);
    const int32_t first = a->GetChunkHandle().id;
    BaseRenderer* both[2] = {a, b};
    ParticleSystemRenderer::PrepareGeometry(both, 2, *camera);
    DynamicVBO& vbo = scope.device.GetDynamicVBO();
    ASSERT_TRUE(vbo.IsChunkHandleValid(a->GetChunkHandle()));
    ASSERT_TRUE(vbo.IsChunkHandleValid(b->GetChunkHandle()));
    EXPECT_NE(first, a->GetChunkHandle().id);

    // Each renderer's vertices in the released chunk are its own particles.
    const std::vector<uint8_t>& bytes = scope.device.lastReleasedVertices;
    auto cornerCentre = [&](const ParticleSystemRenderer& renderer, size_t particle) {
        const ParticleBillboardVertex* quad =
            reinterpret_cast<const ParticleBillboardVertex*>(bytes.data() + renderer.GetVertexByteOffset()) + 4 * particle;
        return (quad[0].position + quad[2].position) * 0.5f;
    };
    ASSERT_GE(bytes.size(), size_t(b->GetVertexByteOffset()) + 3 * 208);
    for (size_t i = 0; i < 2; ++i)
        ExpectNear(cornerCentre(*a, i), Vector3f(-4.0f, float(i), 0.0f));
    for (size_t i = 0; i < 3; ++i)
        ExpectNear(cornerCentre(*b, i), Vector3f(4.0f, float(i), 0.0f));

    ChannelAssigns channels;
    ParticleSystemRenderer* draw[2] = {a, b};
    const int before = vbo.GetDrawCount();
    ParticleSystemRenderer::DrawBillboards(draw, 2, channels);
    EXPECT_EQ(before + 1, vbo.GetDrawCount());
    ASSERT_EQ(2u, scope.device.lastDrawRanges.size());
    EXPECT_EQ(a->GetVertexByteOffset() / 52u, scope.device.lastDrawRanges[0].baseVertex);
    EXPECT_EQ(b->GetVertexByteOffset() / 52u, scope.device.lastDrawRanges[1].baseVertex);

    // More than the buffer's largest chunk: GetChunk fails, nothing is drawn.
    ParticleSystem* huge = nullptr;
    ParticleSystemRenderer* hugeRenderer = MakeRenderer("Huge", &huge);
    huge->Emit(DynamicVBO::kMaxChunkBytes / 208 + 1);
    BaseRenderer* hugeList[1] = {hugeRenderer};
    ParticleSystemRenderer::PrepareGeometry(hugeList, 1, *camera);
    EXPECT_EQ(nullptr, hugeRenderer->GetChunkHandle().vbPtr);
    const int beforeHuge = vbo.GetDrawCount();
    ParticleSystemRenderer::DrawBillboards(&hugeRenderer, 1, channels);
    EXPECT_EQ(beforeHuge, vbo.GetDrawCount());
}

// Indices come with the mesh: one past its vertices makes the mesh unusable
// for mesh particles (nothing is planned, nothing read); a changed mesh
// tells its users, which copy its new triangles.
TEST_F(ParticleMeshRenderTests, MeshIndicesPastTheVerticesPlanNothingAndChangesAreCopied)
{
    TestMesh bad(Ring(4), {0, 1, 9});
    TestMesh good(Ring(4), Fan(4));
    ParticleSystemRenderer* renderer = MakeRenderer("Indices");
    renderer->m_Meshes[0] = PPtr<Mesh>(bad.mesh);
    renderer->UpdateCachedMeshes();
    MeshJobRig rig(3);
    MeshParticleDrawInfo plan;
    ParticleSystemRenderer::PrepareMeshParticleDraw(*renderer, plan, rig.particles, 3);
    EXPECT_EQ(0, plan.meshCount);
    EXPECT_EQ(0, plan.chunkCount);

    renderer->m_Meshes[0] = PPtr<Mesh>(good.mesh);
    renderer->UpdateCachedMeshes();
    ASSERT_EQ(6u, renderer->GetCachedMeshIndices(0).size());
    const int32_t one[3] = {3, 2, 1};
    good.mesh->SetIndicesChecked(one, 3, 0, kSubMeshTriangles, 0);
    EXPECT_EQ((std::vector<uint16_t>{3, 2, 1}),
        std::vector<uint16_t>(renderer->GetCachedMeshIndices(0).begin(), renderer->GetCachedMeshIndices(0).end()));
    EXPECT_EQ(good.mesh, renderer->GetCachedMesh(0));
}

// A job holds one reference of the render copy, its modules and each mesh's
// data: the system and the mesh may go before it runs; the job reads only
// what it holds and its release frees the last of it.
TEST_F(ParticleMeshRenderTests, AJobOutlivesTheSystemAndTheMeshItDraws)
{
    TestMesh mesh(Ring(4), Fan(4));
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = MakeRenderer("Outlived", &system);
    renderer->m_RenderMode = kParticleRenderMesh;
    renderer->m_Meshes[0] = PPtr<Mesh>(mesh.mesh);
    renderer->UpdateCachedMeshes();
    system->Emit(6);
    ParticleSystemParticles* particles = system->GetParticles();

    void* memory = KEMRA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ParticleRenderJobData), 16);
    ParticleRenderJobData* job = new (memory) ParticleRenderJobData;
    std::memset(&job->output, 0, sizeof(job->output));
    job->indexCount = 0;
    particles->Retain();
    job->particles = particles;
    job->settings = ParticleRendererSettings();
    job->settings.renderMode = kParticleRenderMesh;
    job->context = ParticleGeometryContext();
    job->context.worldToCamera = Matrix4x4f::Identity();
    job->context.systemMatrix = Matrix4x4f::Identity();
    job->context.systemScale = Vector3f(1.0f, 1.0f, 1.0f);
    job->context.tilesX = 1;
    job->context.tilesY = 1;
    uint8_t* block = static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(kMemTempJobAlloc, 64 * 6, 16));
    job->temp.color = reinterpret_cast<ColorRGBA32*>(block);
    job->temp.size = reinterpret_cast<float*>(block + 32 * 6);
    job->temp.count = 6;
    ParticleSystemRenderer::PrepareMeshParticleDraw(*renderer, job->meshPlan, *particles, 6);
    ASSERT_EQ(24u, job->meshPlan.GetTotalVertices());
    std::vector<uint8_t> vertices(size_t(24) * job->meshPlan.stride, 0xCD);
    std::vector<uint16_t> indices(job->meshPlan.GetTotalIndices(), 0xCDCD);
    job->output.vertexData = vertices.data();
    job->output.indexData = indices.data();

    // Both go first.
    Kemra::GameObject* owner = system->GetGameObjectPtr();
    DestroyObjectImmediate(owner, false);
    mesh.Destroy();

    GeometryJobTask task = {};
    task.output = &job->output;
    task.data[0] = reinterpret_cast<uintptr_t>(job);
    ParticleSystemRenderer::GeometryJob(&task);
    // The system emptied the shared copy as it went: nothing is written, the
    // reserved triangles stay degenerate, and nothing past the arrays is read.
    EXPECT_TRUE(std::all_of(vertices.begin(), vertices.end(), [](uint8_t b) { return b == 0xCD; }));
    EXPECT_TRUE(std::all_of(indices.begin(), indices.end(), [](uint16_t i) { return i == 0; }));
}
