/*
 * Checks how RenderMeshBatch groups renderers, by reading back the calls, chunk contents and frame
 * counters that the fixture's device records. A test describes its meshes with a MeshRecipe, turns
 * them into renderers and batch entries, draws them, then counts "DrawChunk" calls for geometry
 * merged at run time and "DrawBuffers" calls for draws from a mesh's own buffers. Entries pile up
 * in m_Entries until a test clears them, so a test with several cases must clear between them. The
 * last test takes the same entries through the batch callback of a render node queue instead.
 */
#include "Runtime/Graphics/MeshBatching.h"

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Mesh/MeshRenderNodeData.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Runtime/Graphics/GameObjectFixture.h"

namespace
{
constexpr uint32_t kVertexBit = 1u << kShaderChannelVertex;
constexpr uint32_t kNormalBit = 1u << kShaderChannelNormal;
constexpr uint32_t kColorBit = 1u << kShaderChannelColor;
constexpr uint32_t kTexCoord0Bit = 1u << kShaderChannelTexCoord0;
constexpr uint32_t kTexCoord1Bit = 1u << kShaderChannelTexCoord1;
constexpr uint32_t kTangentBit = 1u << kShaderChannelTangent;

// Binds each channel in the mask to the slot of the same number, which stands in for the inputs of
// a real shader.
ChannelAssigns ShaderReading(uint32_t channels)
{
    ChannelAssigns assigns;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (channels & (1u << channel))
            assigns.Bind(channel, channel);
    return assigns;
}

// The defaults give the smallest mesh that can be drawn: one triangle with positions alone.
struct MeshRecipe
{
    int vertices = 3;
    uint32_t channels = kVertexBit;
    int topology = kSubMeshTriangles;
    // Index counts of the sub-meshes; each index names vertex i % vertices.
    std::vector<int> subMeshIndices = {3};
    // Floats per vertex in the first coordinate set; NewMesh always gives the second set two.
    int texCoord0Dimension = 2;
};

class MeshBatchingTest : public GameObjectFixture
{
protected:
    Mesh& NewMesh(const MeshRecipe& recipe)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(mesh);
        mesh->Reset();
        mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        const uint32_t n = uint32_t(recipe.vertices);
        std::vector<Vector3f> positions(n), normals(n, Vector3f(0, 0, 1));
        // Vertices lie on a grid seven wide, so vertex 3 is at (3, 0, 0) and vertex 8 at (1, 1,
        // 0). The tests that read back chunk vertices depend on these positions.
        for (uint32_t i = 0; i < n; ++i)
            positions[i] = Vector3f(float(i % 7), float(i / 7), 0);
        mesh->SetVertices(positions.data(), n);
        if (recipe.channels & kNormalBit)
            mesh->SetNormals(normals.data(), n);
        if (recipe.channels & kColorBit)
        {
            std::vector<ColorRGBA32> colors(n, ColorRGBA32(10, 20, 30, 40));
            mesh->SetColors32(colors.data(), n);
        }
        for (int set = 0; set < 2; ++set)
        {
            // Shifting by the set number reaches the second coordinate's bit only because the two
            // coordinate channels have adjacent numbers.
            if (!(recipe.channels & (kTexCoord0Bit << set)))
                continue;
            const int dimension = set == 0 ? recipe.texCoord0Dimension : 2;
            std::vector<float> uv(size_t(n) * size_t(dimension), 0.5f);
            mesh->SetUVImpl(set, uv.data(), dimension, n);
        }
        if (recipe.channels & kTangentBit)
        {
            std::vector<Vector4f> tangents(n, Vector4f(1, 0, 0, 1));
            mesh->SetTangents(tangents.data(), n);
        }
        // The count comes first, so that each SetTriangles call below fills a sub-mesh that
        // already exists.
        mesh->SetSubMeshCount(uint32_t(recipe.subMeshIndices.size()), true);
        for (size_t s = 0; s < recipe.subMeshIndices.size(); ++s)
        {
            std::vector<int32_t> indices(size_t(recipe.subMeshIndices[s]));
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = int32_t(i % n);
            EXPECT_TRUE(mesh->SetTriangles(indices.data(), uint32_t(indices.size()), int(s), recipe.topology));
        }
        return *mesh;
    }

    // The mesh is given to the filter, not to the renderer: the filter passes it on to the
    // renderer on the same game object, so both components must be there first.
    MeshRenderer& NewRenderer(Mesh& mesh)
    {
        Kemra::GameObject* gameObject = &NewGameObject("Batched");
        AddComponent(*gameObject, MeshFilter::kClassID, nullptr, nullptr);
        MeshRenderer& renderer =
            *static_cast<MeshRenderer*>(AddComponent(*gameObject, MeshRenderer::kClassID, nullptr, nullptr));
        static_cast<MeshFilter*>(gameObject->QueryComponentByType(MeshFilter::kClassID))->SetSharedMesh(&mesh);
        return renderer;
    }

    // The -1 stands where a render node's index would go: these entries are drawn from the
    // renderer itself. The x offset goes only into the entry's matrix, not into the game object's
    // transform.
    void AddEntry(MeshRenderer& renderer, int subset = 0, int transformType = 0, float x = 0.0f)
    {
        Matrix4x4f matrix = Matrix4x4f::Identity();
        matrix.SetTranslate(Vector3f(x, 0, 0));
        m_Entries.push_back(BatchEntry{matrix, &renderer, -1, subset, transformType});
    }
    // `count` renderers of one mesh each, placed 10 apart.
    void AddEntries(const MeshRecipe& recipe, int count, int transformType = 0)
    {
        for (int i = 0; i < count; ++i)
            AddEntry(NewRenderer(NewMesh(recipe)), 0, transformType, 10.0f * float(i));
    }
    // Clears the recorded calls first, so Chunks and Singles count this draw alone. m_Entries is
    // left as it is, which lets a test draw the same entries again with other settings.
    void Draw(uint32_t shaderChannels, bool dynamicBatching = true)
    {
        const ChannelAssigns channels = ShaderReading(shaderChannels);
        m_Device.calls.clear();
        RenderMeshBatch(m_Entries.data(), int(m_Entries.size()), dynamicBatching, channels, true);
    }
    size_t Chunks() const { return m_Device.CountOf("DrawChunk"); }
    size_t Singles() const { return m_Device.CountOf("DrawBuffers"); }

    // Holds bare pointers to the renderers, which must stay alive until the draw.
    std::vector<BatchEntry> m_Entries;
};

TEST_F(MeshBatchingTest, SmallMeshesOfOneLayoutBecomeOneChunkInWorldSpace)
{
    MeshRecipe quad;
    quad.vertices = 4;
    quad.subMeshIndices = {6};
    AddEntries(quad, 20);
    Draw(kVertexBit);
    EXPECT_EQ(1u, Chunks());
    EXPECT_EQ(0u, Singles());
    // Twenty quads of 4 vertices and 6 indices make 80 vertices and 120 indices.
    EXPECT_EQ(1u, m_Device.CountOf("ReleaseChunk(80,120)"));
    ASSERT_EQ(80u * 12u, m_Device.lastReleasedVertices.size());
    float last[3];
    // Vertex 79 is vertex 3 of the twentieth quad, at 12 bytes a position. Its own x is 3 and its
    // entry is moved by 10 * 19, so 193 shows that the matrix was applied before the copy.
    std::memcpy(last, m_Device.lastReleasedVertices.data() + 79 * 12, 12);
    EXPECT_EQ(190.0f + 3.0f, last[0]);
    // Index 114 is 19 * 6, the first index of the last quad. It names that quad's vertex 0, which
    // comes after 19 * 4 = 76 earlier vertices.
    EXPECT_EQ(uint16_t(76), m_Device.lastReleasedIndices.at(114));
    EXPECT_EQ(20, m_Device.GetFrameStats().m_Frame.dynamicBatchedObjects);

    // The same entries with dynamic batching off must fall back to one draw each.
    Draw(kVertexBit, false);
    EXPECT_EQ(0u, Chunks());
    EXPECT_EQ(20u, Singles());
}

// The batch carries what the shader reads: a mesh's normals stay out of a
// batch for a shader that reads positions alone.
TEST_F(MeshBatchingTest, ChannelsTheShaderDoesNotReadStayOutOfTheBatch)
{
    MeshRecipe withNormals;
    withNormals.channels = kVertexBit | kNormalBit;
    AddEntries(withNormals, 2);
    Draw(kVertexBit);
    // A stride of 12 bytes is three floats of position and nothing else, for two triangles of 3
    // vertices and 3 indices.
    ASSERT_EQ(1u, m_Device.CountOf("GetChunk(12,6,6)"));
    ASSERT_EQ(6u * 12u, m_Device.lastReleasedVertices.size());
    float second[3];
    // Byte 12 must start the second vertex, at (1, 0, 0). Had the normals been interleaved, the
    // first vertex's (0, 0, 1) would be found here.
    std::memcpy(second, m_Device.lastReleasedVertices.data() + 12, 12);
    EXPECT_EQ(1.0f, second[0]);
    EXPECT_EQ(0.0f, second[1]);
    EXPECT_EQ(0.0f, second[2]);
}

TEST_F(MeshBatchingTest, ColourAndSecondCoordinateTakeTheFirstCoordinateIntoTheBatch)
{
    MeshRecipe full;
    full.channels = kVertexBit | kColorBit | kTexCoord0Bit | kTexCoord1Bit;
    AddEntries(full, 2);
    // The shader leaves out the first coordinate on purpose, yet the stride below has room for it:
    // 12 for position, 4 for colour and 8 for each coordinate make 32.
    Draw(kVertexBit | kColorBit | kTexCoord1Bit);
    EXPECT_EQ(1u, Chunks());
    EXPECT_EQ(1u, m_Device.CountOf("GetChunk(32,6,6)")) << "position, colour and both coordinates";

    MeshRecipe wideFirstCoordinate = full;
    // A first coordinate of three floats changes the layout even though the shader does not read
    // it, so the two meshes cannot share a chunk and are drawn one by one.
    wideFirstCoordinate.texCoord0Dimension = 3;
    m_Entries.clear();
    AddEntries(full, 1);
    AddEntries(wideFirstCoordinate, 1);
    Draw(kVertexBit | kColorBit | kTexCoord1Bit);
    EXPECT_EQ(0u, Chunks());
    EXPECT_EQ(2u, Singles());
}

TEST_F(MeshBatchingTest, MeshesPastTheLimitsAndLoneQualifiersDrawAlone)
{
    // The second case has fewer vertices than the first but 200 * 5 = 1000 vertex channels, so it
    // is the product that keeps it out of a batch.
    const struct
    {
        const char* name;
        int vertices;
        uint32_t meshChannels, shaderChannels;
    } cases[] = {
        {"301 vertices", 301, kVertexBit, kVertexBit},
        {"200 vertices x 5 channels", 200, kVertexBit | kNormalBit | kColorBit | kTexCoord0Bit | kTangentBit,
            kVertexBit | kNormalBit | kColorBit | kTexCoord0Bit | kTangentBit},
    };
    for (const auto& c : cases)
    {
        m_Entries.clear();
        MeshRecipe big;
        big.vertices = c.vertices;
        big.channels = c.meshChannels;
        // The sub-mesh uses every vertex: its range is what counts.
        big.subMeshIndices = {(c.vertices + 2) / 3 * 3};
        // Rounding up to whole triangles gives 303 indices for 301 vertices and 201 for 200,
        // enough for i % n to reach the last vertex.
        AddEntries(big, 2);
        Draw(c.shaderChannels);
        EXPECT_EQ(0u, Chunks()) << c.name;
        EXPECT_EQ(2u, Singles()) << c.name;
    }
    // The small mesh could be batched, but its only neighbour is too large, so there is nothing to
    // merge it with and no chunk is made.
    m_Entries.clear();
    AddEntries(MeshRecipe(), 1);
    MeshRecipe big;
    big.vertices = 301;
    big.subMeshIndices = {303};
    AddEntries(big, 1);
    Draw(kVertexBit);
    EXPECT_EQ(0u, Chunks()) << "a qualifier without a neighbour";
    EXPECT_EQ(2u, Singles());
}

TEST_F(MeshBatchingTest, TheNoBatchTransformFlagBreaksARun)
{
    // The flagged entry in the middle is drawn alone and splits the five into two pairs. Without
    // the flag all of them would be one run.
    AddEntries(MeshRecipe(), 2);
    AddEntries(MeshRecipe(), 1, 0x4);
    AddEntries(MeshRecipe(), 2);
    Draw(kVertexBit);
    EXPECT_EQ(2u, Chunks());
    EXPECT_EQ(1u, Singles());
}

TEST_F(MeshBatchingTest, StripsJoinWithDegenerateIndices)
{
    MeshRecipe strip;
    strip.topology = kSubMeshTriangleStrip;
    AddEntries(strip, 2);
    Draw(kVertexBit);
    ASSERT_EQ(1u, Chunks());
    // (3 + 1) for the first strip, (3 + 3) for the second.
    EXPECT_EQ(1u, m_Device.CountOf("GetChunk(12,6,10)"));
    // The first strip is followed by a repeat of its last index, 2. The second adds that 2 once
    // more, its own first index 3, then 3, 4, 5 and a closing 5. The triangles across the join
    // have no area, and the second strip starts at position 6, an even one, which keeps its
    // winding.
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 2, 2, 3, 3, 4, 5, 5}), m_Device.lastReleasedIndices);
}

TEST_F(MeshBatchingTest, StaticRunsStayWithinTheIndexBudget)
{
    // Quads, so that the counts divide: the budget counts the sub-meshes' own
    // indices, the draw takes their triangle lists.
    MeshRecipe combined;
    combined.vertices = 4;
    combined.topology = kSubMeshQuads;
    combined.subMeshIndices = {30000, 20000, 1000};
    Mesh& mesh = NewMesh(combined);
    // Three renderers share one mesh and take one sub-mesh each, in the order in which the mesh
    // stores them.
    for (int subset = 0; subset < 3; ++subset)
    {
        MeshRenderer& renderer = NewRenderer(mesh);
        renderer.SetSubsetIndex(0, subset);
        ASSERT_NE(0, renderer.GetStaticBatchMeshID());
        AddEntry(renderer, subset);
    }
    Draw(kVertexBit);
    // 30000 + 20000 indices are over the budget, so the first sub-mesh is drawn alone; 20000 +
    // 1000 fit, so the other two share a draw.
    EXPECT_EQ(2u, Singles());
    ASSERT_EQ(2u, m_Device.lastDrawBuffersRanges.size()) << "the second draw holds the last two sub-meshes";
    // A quad's 4 indices become 6 in a triangle list: 20000 / 4 * 6 = 30000 and 1000 / 4 * 6 =
    // 1500.
    EXPECT_EQ(30000u, m_Device.lastDrawBuffersRanges[0].indexCount);
    EXPECT_EQ(1500u, m_Device.lastDrawBuffersRanges[1].indexCount);
    const GfxDeviceStats::FrameCounters& stats = m_Device.GetFrameStats().m_Frame;
    // The first sub-mesh counts as a static batch although it is the only one in its draw, hence
    // two batches for three objects.
    EXPECT_EQ(2, stats.staticBatches);
    EXPECT_EQ(3, stats.staticBatchedObjects);
    // Two triangles a quad: 30000 / 4 * 2 = 15000, and likewise 10000 and 500.
    EXPECT_EQ(15000 + 10000 + 500, stats.staticBatchedPrimitives);
}

TEST_F(MeshBatchingTest, StaticStripDrawsCountStripPrimitives)
{
    MeshRecipe strips;
    strips.topology = kSubMeshTriangleStrip;
    strips.vertices = 6;
    strips.subMeshIndices = {6, 5};
    Mesh& mesh = NewMesh(strips);
    for (int subset = 0; subset < 2; ++subset)
    {
        MeshRenderer& renderer = NewRenderer(mesh);
        renderer.SetSubsetIndex(0, subset);
        AddEntry(renderer, subset);
    }
    Draw(kVertexBit);
    EXPECT_EQ(1u, Singles());
    const GfxDeviceStats::FrameCounters& stats = m_Device.GetFrameStats().m_Frame;
    EXPECT_EQ(1, stats.staticBatches);
    // A strip of n indices has n - 2 triangles, here 4 + 3 = 7. Counting as for a triangle list, n
    // / 3, would give 2 + 1.
    EXPECT_EQ((6 - 2) + (5 - 2), stats.staticBatchedPrimitives);
}

TEST_F(MeshBatchingTest, NodeBatchesMakeTheSameDrawsAndReleaseTheirReferences)
{
    MeshRecipe quad;
    quad.vertices = 4;
    quad.subMeshIndices = {6};
    std::vector<Mesh*> meshes;
    RenderNodeQueue queue;
    for (int i = 0; i < 3; ++i)
    {
        Mesh& mesh = NewMesh(quad);
        meshes.push_back(&mesh);
        MeshRenderer& renderer = NewRenderer(mesh);
        const int node = renderer.AddAsRenderNode(queue, 0, i, 0);
        ASSERT_GE(node, 0);
        Matrix4x4f matrix = Matrix4x4f::Identity();
        matrix.SetTranslate(Vector3f(10.0f * float(i), 0, 0));
        // The third entry carries the no-batch flag, so the callback has to make both kinds of
        // draw: a chunk of two quads, with 8 vertices and 12 indices, and one mesh by itself.
        m_Entries.push_back(BatchEntry{matrix, &renderer, node, 0, i == 2 ? 0x4 : 0});
    }
    const ChannelAssigns channels = ShaderReading(kVertexBit);
    m_Device.calls.clear();
    // The first node's callback draws the whole run; each entry names its own node in the queue.
    queue.GetEntry(0).batchDrawCallback(queue, m_Entries.data(), int(m_Entries.size()), true, channels);
    EXPECT_EQ(1u, Chunks());
    EXPECT_EQ(1u, m_Device.CountOf("ReleaseChunk(8,12)"));
    EXPECT_EQ(2u, m_Device.CountOf("ReleaseSharedMeshData"));
    queue.Cleanup();
    // A count of 1 is the mesh's own reference, so merged and lone nodes alike have given theirs
    // back.
    for (Mesh* mesh : meshes)
        EXPECT_EQ(1, mesh->GetSharedMeshData().GetRefCount());
}
}
