// Mesh descriptions: the sample under Data/ imports into a mesh with its
// channels, indices and bounds; faulty descriptions name their key.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Runtime/Mesh/Mesh.h"
#include "Tests/Support/SourceTree.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
// Owns the mesh that the import creates and deletes it when the test scope ends, also after a
// failed import. If the import fails before it creates anything, the pointer stays null and the
// delete does nothing.
struct ImportedMesh
{
    Mesh* mesh = nullptr;
    ~ImportedMesh() { delete mesh; }
};

// Picks the importer by the path, so the file name's ending decides how the bytes are read. The
// importer makes its object through the create callback, which puts the mesh into out; the caller
// can inspect it after this function has returned.
bool Import(const std::string& path, const std::string& bytes, ImportedMesh& out, std::string& error)
{
    const AssetImporter* importer = FindAssetImporter(path);
    if (importer == nullptr)
    {
        error = "no importer";
        return false;
    }
    AssetImportSource source;
    source.path = path;
    source.bytes = bytes;
    source.create = [&out](int classID) -> Object* {
        // The importer must ask for a Mesh and nothing else. The callback makes one whatever the
        // id is, so a wrong id shows up as a test failure.
        EXPECT_EQ(Mesh::kClassID, classID);
        out.mesh = new Mesh(kMemBaseObject);
        return out.mesh;
    };
    return importer->import(source, error);
}
} // namespace

TEST(MeshJsonTests, TheSampleImportsWithItsChannelsIndicesAndBounds)
{
    std::ifstream file(FindSourceTreeFolder("Data/Meshes") / "Triangle.mesh.json");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    ImportedMesh imported;
    std::string error;
    ASSERT_TRUE(Import("Meshes/Triangle.mesh.json", text.str(), imported, error)) << error;
    Mesh& mesh = *imported.mesh;
    EXPECT_STREQ("Triangle", mesh.GetName());
    EXPECT_EQ(3u, mesh.GetVertexCount());
    // The four lowest channel bits are set and no others, so a channel added to or lost from the
    // sample fails here.
    EXPECT_EQ(0x0Fu, mesh.GetAvailableChannels());
    EXPECT_EQ(3u, mesh.GetSubMeshFull(0).indexCount);
    // The bounds are kept as centre and half size: centre 0 with extent 0.5 spans -0.5 to 0.5 in x
    // and y, and the zero in z means a flat triangle.
    EXPECT_EQ(Vector3f(0, 0, 0), mesh.GetLocalAABB().m_Center);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0), mesh.GetLocalAABB().m_Extent);
    StrideIterator<ColorRGBAf> colors = mesh.GetChannelIterator<ColorRGBAf>(kShaderChannelColor, kChannelFormatFloat, 4);
    // Index 1 is the second vertex; its green value shows that the iterator steps over whole
    // vertices.
    EXPECT_EQ(1.0f, colors[1].g);
}

TEST(MeshJsonTests, FaultyDescriptionsNameTheirKey)
{
    // Each text has one fault. With three vertices the valid indices are 0 to 2, so index 3 is the
    // first that names no vertex. Two normals for one vertex break the rule of one entry per
    // vertex, and the number 1 is not taken for true.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"[1]", "a mesh description is a JSON object"},
        {R"({"vertices": [[0, 0, 0]], "size": 1})", "\"size\": unknown key"},
        {R"({"vertices": [[0, 0]]})", "\"vertices\": each entry is 3 numbers"},
        {R"({"vertices": [[0, 0, 0]], "normals": [[0, 0, 1], [0, 0, 1]]})", "\"normals\": one entry per vertex is needed"},
        {R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [0, 1]})",
            "\"triangles\": the indices make whole triangles (a multiple of 3)"},
        {R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [0, 1, 3]})",
            "\"triangles\": index 3 names no vertex"},
        {R"({"vertices": [[0, 0, 0]], "readable": 1})", "\"readable\": true or false is needed"},
        {R"({"vertices": [[0, 0, 0]], "compression": 4})", "\"compression\": a level from 0 (none) to 3 (high) is needed"},
        {R"({"vertices": [[0, 0, 0]], "compression": "high"})", "\"compression\": a level from 0"},
    };
    for (const auto& c : cases)
    {
        ImportedMesh imported;
        std::string error;
        EXPECT_FALSE(Import("Meshes/Bad.mesh.json", c.text, imported, error)) << c.text;
        // Only a part of the message has to match, which lets the last row give just its
        // beginning.
        EXPECT_NE(std::string::npos, error.find(c.message)) << c.text << ": " << error;
    }
}

TEST(MeshJsonTests, CompressionLevelsReachTheMesh)
{
    struct Case
    {
        const char* path;
        const char* text;
        int level;
    };
    // Both kinds of mesh file, described vertices and named primitives, take the same compression
    // key, and both get level 0 when it is left out.
    const Case cases[] = {
        {"Meshes/A.mesh.json", R"({"vertices": [[0, 0, 0]]})", 0},
        {"Meshes/A.mesh.json", R"({"vertices": [[0, 0, 0]], "compression": 3})", 3},
        {"Meshes/Q.primitive.json", R"({"primitive": "Quad", "compression": 2})", 2},
        {"Meshes/Q.primitive.json", R"({"primitive": "Quad"})", 0},
    };
    for (const Case& c : cases)
    {
        ImportedMesh imported;
        std::string error;
        ASSERT_TRUE(Import(c.path, c.text, imported, error)) << c.text << ": " << error;
        EXPECT_EQ(c.level, imported.mesh->GetMeshCompression()) << c.text;
    }
    ImportedMesh bad;
    std::string error;
    // 9 lies outside the levels 0 to 3, so the primitive importer must check the range too and not
    // just pass the number on.
    EXPECT_FALSE(Import("Meshes/Q.primitive.json", R"({"primitive": "Quad", "compression": 9})", bad, error));
    EXPECT_NE(std::string::npos, error.find("\"compression\"")) << error;
}
