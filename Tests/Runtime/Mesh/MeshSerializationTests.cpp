/*
 * Tests the stored form of a mesh by writing it to bytes and bringing it back along several
 * routes. Most tests fill a sample mesh, serialize it with WriteMesh, and read it into a fresh
 * mesh through the streamed reader, the byte-swapping reader or the type-tree reader; the results
 * are then compared field by field and byte by byte. Type trees are generated by running the same
 * transfer code that writes the bytes, so tree and bytes describe one layout. Older layouts are
 * imitated by a hand-built sub-mesh tree and by a struct with its own transfer function, and
 * damaged input checks how reading recovers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Tests/Runtime/Mesh/MeshTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
// Runs the mesh's own transfer with a generator in place of a writer, so the tree lists the fields
// that WriteMesh stores under the same flags. The tree is reset first, which lets a caller pass
// one that was used before.
void TreeOfMesh(Mesh& mesh, TypeTree& tree, TransferInstructionFlags flags = 0)
{
    tree.Reset();
    TypeTreeGenerator generator(tree, flags, &mesh, sizeof(Mesh));
    mesh.VirtualRedirectTransfer(generator);
}

// A small mesh with positions, normals, packed colours and two sub-meshes.
void FillSample(Mesh& mesh)
{
    mesh.SetName("Sample");
    // The last vertex has z = 2 while the others have 0. That gives z a range of 2, from which the
    // tolerance in the compression test is worked out.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 2)};
    mesh.SetVertices(positions, 4);
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)};
    mesh.SetNormals(normals, 4);
    const ColorRGBA32 colors[4] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12),
        ColorRGBA32(13, 14, 15, 16)};
    mesh.SetColors32(colors, 4);
    // The second sub-mesh has to exist before triangles are set on it, because SetTriangles
    // refuses a sub-mesh index that is out of bounds.
    mesh.SetSubMeshCount(2, false);
    // Stored as 16-bit values, the two triangles make an index buffer of 12 bytes: 0, 1, 2, 0, 2,
    // 3. The second sub-mesh starts at byte 6. The tests with damaged data depend on these
    // positions.
    const int32_t first[3] = {0, 1, 2};
    const int32_t second[3] = {0, 2, 3};
    mesh.SetTriangles(first, 3, 0);
    mesh.SetTriangles(second, 3, 1);
    mesh.RecalculateBounds();
}

// Compares vertex and index data as raw bytes, so the layouts must be identical and not just the
// values. Sizes are asserted before each memcmp to keep it within both buffers. A failed ASSERT
// leaves this helper only; the calling test goes on.
void ExpectSameMesh(Mesh& expected, Mesh& actual)
{
    EXPECT_STREQ(expected.GetName(), actual.GetName());
    ASSERT_EQ(expected.GetVertexCount(), actual.GetVertexCount());
    EXPECT_TRUE(expected.GetVertexData().GetChannelsLayout() == actual.GetVertexData().GetChannelsLayout());
    ASSERT_EQ(expected.GetVertexData().GetDataSize(), actual.GetVertexData().GetDataSize());
    EXPECT_EQ(0, std::memcmp(expected.GetVertexData().GetDataPtr(), actual.GetVertexData().GetDataPtr(),
                     expected.GetVertexData().GetDataSize()));
    ASSERT_EQ(expected.GetIndexBuffer().size(), actual.GetIndexBuffer().size());
    EXPECT_EQ(0, std::memcmp(expected.GetIndexBuffer().data(), actual.GetIndexBuffer().data(),
                     expected.GetIndexBuffer().size()));
    ASSERT_EQ(expected.GetSubMeshCount(), actual.GetSubMeshCount());
    for (int i = 0; i < expected.GetSubMeshCount(); ++i)
    {
        EXPECT_EQ(expected.GetSubMeshFull(i).firstByte, actual.GetSubMeshFull(i).firstByte);
        EXPECT_EQ(expected.GetSubMeshFull(i).indexCount, actual.GetSubMeshFull(i).indexCount);
        EXPECT_EQ(expected.GetSubMeshFull(i).vertexCount, actual.GetSubMeshFull(i).vertexCount);
    }
    EXPECT_EQ(expected.GetLocalAABB().m_Center, actual.GetLocalAABB().m_Center);
    EXPECT_EQ(expected.GetLocalAABB().m_Extent, actual.GetLocalAABB().m_Extent);
}

// Looks through the direct children only, not deeper levels, and gives a null iterator when no
// name matches. Callers that chain further steps on the result rely on the field being there.
TypeTreeIterator FindChild(const TypeTreeIterator& parent, const char* name)
{
    for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull(); child = child.NextSibling())
        if (std::strcmp(child.GetName(), name) == 0)
            return child;
    return TypeTreeIterator();
}

// Reads four bytes in the host's byte order. The copy through memcpy allows offsets that are not a
// multiple of four. The caller must keep at + 4 within the vector, since nothing is checked here.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
} // namespace

TEST(MeshSerializationTests, TheTreeHasTheEighteenFieldsInOrder)
{
    MeshHandle mesh;
    TypeTree tree;
    TreeOfMesh(*mesh, tree);
    TypeTreeIterator root(tree);
    EXPECT_STREQ("Mesh", root.GetTypeName());
    EXPECT_EQ(8, root.GetNode().m_Version);
    const char* const names[] = {"m_Name", "m_SubMeshes", "m_Shapes", "m_BindPose", "m_BoneNameHashes",
        "m_RootBoneNameHash", "m_MeshCompression", "m_IsReadable", "m_KeepVertices", "m_KeepIndices",
        "m_IndexBuffer", "m_Skin", "m_VertexData", "m_CompressedMesh", "m_LocalAABB", "m_MeshUsageFlags",
        "m_BakedConvexCollisionMesh", "m_BakedTriangleCollisionMesh"};
    const char* const types[] = {"string", "vector", "BlendShapeData", "vector", "vector", "unsigned int", "UInt8",
        "bool", "bool", "bool", "vector", "vector", "VertexData", "CompressedMesh", "AABB", "int", "vector", "vector"};
    TypeTreeIterator child = root.FirstChild();
    // The tree iterator moves along with the index, so a missing, extra or swapped field shows up
    // at the first name that differs. The ASSERT stops the loop before a null iterator is asked
    // for its name.
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i, child = child.NextSibling())
    {
        ASSERT_FALSE(child.IsNull()) << names[i];
        EXPECT_STREQ(names[i], child.GetName());
        EXPECT_STREQ(types[i], child.GetTypeName()) << names[i];
    }
    // After the last expected name the iterator must be exhausted; a field appended to the mesh
    // would fail here.
    EXPECT_TRUE(child.IsNull());
    TypeTreeIterator keepIndices = FindChild(root, "m_KeepIndices");
    // The compression byte and the three bools fill four bytes, and the last of them carries the
    // flag that aligns what follows, the index buffer.
    EXPECT_TRUE(keepIndices.GetNode().m_MetaFlag & kAlignBytesFlag);
    // Steps from the vector to its inner node, then past that node's first child to the second,
    // which describes one element.
    TypeTreeIterator subMesh = FindChild(root, "m_SubMeshes").FirstChild().FirstChild().NextSibling();
    EXPECT_STREQ("SubMesh", subMesh.GetTypeName());
    EXPECT_EQ(2, subMesh.GetNode().m_Version);
}

TEST(MeshSerializationTests, StoredBytesOfASmallMesh)
{
    MeshHandle mesh;
    const Vector3f positions[3] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
    mesh->SetVertices(positions, 3);
    const int32_t indices[3] = {0, 1, 2};
    mesh->SetTriangles(indices, 3, 0);
    std::vector<uint8_t> bytes = WriteMesh(*mesh);
    // Name (empty), one sub-mesh: firstByte 0, indexCount 3, topology 0, firstVertex 0, vertexCount 3.
    EXPECT_EQ(0u, Word(bytes, 0));
    // Offsets are counted by hand from here. The empty name takes one word, its length, so the
    // sub-mesh count is at byte 4 and the first sub-mesh record starts at byte 8.
    EXPECT_EQ(1u, Word(bytes, 4));
    EXPECT_EQ(0u, Word(bytes, 8));
    EXPECT_EQ(3u, Word(bytes, 12));
    EXPECT_EQ(0u, Word(bytes, 16));
    EXPECT_EQ(3u, Word(bytes, 24));
    // After the AABB: four empty blend-shape arrays, bind poses, bone hashes, root hash.
    size_t at = 8 + 20 + 24;
    // The sub-mesh record is five words (20 bytes) and a box of six floats (24 bytes), so this
    // starts at byte 52. Seven zero words, four for the blend shapes and three for the rest, bring
    // the offset to 80.
    for (int i = 0; i < 7; ++i, at += 4)
        EXPECT_EQ(0u, Word(bytes, at)) << i;
    // Compression 0, readable 1, keep vertices 0, keep indices 0.
    EXPECT_EQ(0x00000100u, Word(bytes, at));
    at += 4;
    // The index buffer is stored as bytes, so its count is 6 for three 16-bit indices.
    EXPECT_EQ(6u, Word(bytes, at));
    // Indices 0 and 1 share this word: with the low half first, 0 and 1 read as 0x00010000.
    EXPECT_EQ(0x00010000u, Word(bytes, at + 4));
    // Index 2 fills the low half. The upper half is alignment padding and is masked out, so the
    // test does not depend on its content.
    EXPECT_EQ(2u, Word(bytes, at + 8) & 0xFFFFu);
    // Skips the count (4 bytes), the indices (6) and the padding (2).
    at += 12;
    EXPECT_EQ(0u, Word(bytes, at));      // m_Skin
    EXPECT_EQ(kVertex, Word(bytes, at + 4));
    EXPECT_EQ(3u, Word(bytes, at + 8));
    EXPECT_EQ(8u, Word(bytes, at + 12)); // all eight channel records
    // The first channel record is four bytes, and its last byte is 3 for the three components of a
    // position. Read as a little-endian word, that byte lands at the top.
    EXPECT_EQ(0x03000000u, Word(bytes, at + 16));
    // Eight records of four bytes come before the size of the vertex block: 3 vertices of 12 bytes
    // are 36. The floats begin one word later, which is why the next read adds 36 to the offset
    // and not 32.
    EXPECT_EQ(36u, Word(bytes, at + 16 + 32));
    float first;
    std::memcpy(&first, bytes.data() + at + 16 + 36, 4);
    EXPECT_EQ(1.0f, first);
}

TEST(MeshSerializationTests, RoundTripsThroughTheStreamedAndTypeTreeReaders)
{
    MeshHandle mesh;
    FillSample(*mesh);
    std::vector<uint8_t> bytes = WriteMesh(*mesh);
    {
        MeshHandle read;
        LogCapture log;
        // ReadMesh returns the position where the reader stopped. Equality with the buffer size
        // shows that the reader consumed exactly what was written, which a comparison of the
        // fields alone would not prove.
        EXPECT_EQ(bytes.size(), ReadMesh(bytes, *read));
        EXPECT_EQ(0u, log.Count());
        ExpectSameMesh(*mesh, *read);
    }
    {
        TypeTree tree;
        TreeOfMesh(*mesh, tree);
        MeshHandle read;
        EXPECT_EQ(bytes.size(), ReadObjectWithTypeTree(tree, bytes, *read));
        ExpectSameMesh(*mesh, *read);
    }
    {
        MeshHandle read;
        // This route goes from object to object, with no buffer or tree supplied by the test.
        CopySerialized(*mesh, *read);
        ExpectSameMesh(*mesh, *read);
    }
}

TEST(MeshSerializationTests, ABigEndianStreamReadsTheSameIndicesAndFloats)
{
    MeshHandle mesh;
    FillSample(*mesh);
    // The big-endian image: scalars swapped by the tree, and the two byte
    // blocks (indices, vertex floats) as a big-endian writer lays them out.
    MeshHandle swapped;
    // Works on a copy, so that the original keeps its native byte order for the comparisons below.
    CopySerialized(*mesh, *swapped);
    SharedMeshData* shared = swapped->AcquireSharedMeshData();
    shared->Release(kMemVertexData);
    // The bytes are changed in place, past the setters. SetTriangles would check the swapped
    // numbers as if they were real indices: 1 becomes 256, which is out of bounds for four
    // vertices.
    VertexData& vertices = const_cast<VertexData&>(swapped->GetVertexData());
    vertices.SwapEndianness();
    dynamic_array<uint8_t>& indices = const_cast<dynamic_array<uint8_t>&>(swapped->GetIndexBuffer());
    // Swaps the two bytes of each 16-bit index. Writing the limit as i + 1 < size also copes with
    // an empty buffer, where size - 1 would wrap around.
    for (size_t i = 0; i + 1 < indices.size(); i += 2)
        std::swap(indices[i], indices[i + 1]);
    std::vector<uint8_t> bytes = WriteMesh(*swapped);
    TypeTree tree;
    TreeOfMesh(*mesh, tree);
    // Must come after the write: it walks the tree over the finished bytes and swaps the scalars
    // in place. The blocks swapped by hand above are byte data to the tree and keep their order.
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), bytes.data(), bytes.size(), false));

    MeshHandle read;
    EXPECT_EQ(bytes.size(), ReadMesh<StreamedSwapReader>(bytes, *read));
    ExpectSameMesh(*mesh, *read);
    StrideIterator<ColorRGBA32> colors = read->GetChannelIterator<ColorRGBA32>(kShaderChannelColor, kChannelFormatColor, 4);
    // Colour components are single bytes and must not be reordered. Had the second colour (5, 6,
    // 7, 8) been swapped as a 32-bit value, r would be 8 and a would be 5.
    EXPECT_EQ(5, colors[1].r);
    EXPECT_EQ(8, colors[1].a);

    MeshHandle readWithTree;
    // The tree here is the native one. The flag is what tells this reader that the bytes are in
    // the other order.
    ReadObjectWithTypeTree(tree, bytes, *readWithTree, kSwapEndianess);
    ExpectSameMesh(*mesh, *readWithTree);
}

TEST(MeshSerializationTests, CompressedMeshesAreWrittenPackedAndReadBack)
{
    MeshHandle mesh;
    FillSample(*mesh);
    mesh->SetMeshCompression(2);
    std::vector<uint8_t> packed = WriteMesh(*mesh);
    // Writing packs the data on its way out and leaves the level of the source mesh as it was.
    EXPECT_EQ(2, mesh->GetMeshCompression());
    MeshHandle uncompressed;
    FillSample(*uncompressed);
    // The second mesh holds the same sample at the default level, so the difference in size comes
    // from packing alone.
    EXPECT_LT(packed.size(), WriteMesh(*uncompressed).size());

    MeshHandle read;
    LogCapture log;
    EXPECT_EQ(packed.size(), ReadMesh(packed, *read));
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(2, read->GetMeshCompression());
    ASSERT_EQ(mesh->GetVertexCount(), read->GetVertexCount());
    EXPECT_EQ(mesh->GetAvailableChannels(), read->GetAvailableChannels());
    ASSERT_EQ(mesh->GetIndexBuffer().size(), read->GetIndexBuffer().size());
    // Indices must come back exactly, while positions and colours are compared within a tolerance
    // because they lose precision.
    EXPECT_EQ(0, std::memcmp(mesh->GetIndexBuffer().data(), read->GetIndexBuffer().data(), mesh->GetIndexBuffer().size()));
    EXPECT_EQ(mesh->GetSubMeshCount(), read->GetSubMeshCount());
    StrideIterator<Vector3f> before = mesh->GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    StrideIterator<Vector3f> after = read->GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    // 16 bits over a range of 2.
    for (uint32_t i = 0; i < mesh->GetVertexCount(); ++i)
        EXPECT_NEAR(before[i].z, after[i].z, 2.0f / 65535.0f);
    // Six bits give 63 steps over a range of 15, about 0.24 per step. A value of 5 is 16.8 steps
    // above 1, is stored as 17 and returns as about 5.05, well within the tolerance of 1.
    StrideIterator<ColorRGBA32> colors = read->GetChannelIterator<ColorRGBA32>(kShaderChannelColor, kChannelFormatColor, 4);
    ASSERT_FALSE(colors.IsNull());
    // 6 bits over 1-16 of 255: within one byte step of the range.
    EXPECT_NEAR(5, colors[1].r, 1);

    // The same through the type-tree reader.
    TypeTree tree;
    TreeOfMesh(*mesh, tree);
    MeshHandle readWithTree;
    EXPECT_EQ(packed.size(), ReadObjectWithTypeTree(tree, packed, *readWithTree));
    EXPECT_EQ(mesh->GetVertexCount(), readWithTree->GetVertexCount());
    EXPECT_EQ(mesh->GetIndexBuffer().size(), readWithTree->GetIndexBuffer().size());

    // And from a big-endian stream: the packed bytes are not swapped, their counts are.
    std::vector<uint8_t> swapped = packed;
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), swapped.data(), swapped.size(), false));
    MeshHandle readSwapped;
    EXPECT_EQ(swapped.size(), ReadMesh<StreamedSwapReader>(swapped, *readSwapped));
    ASSERT_EQ(mesh->GetVertexCount(), readSwapped->GetVertexCount());
    // Compared with the first packed read and not with the source mesh. Both reads decode the same
    // packed bits, so they must agree to the last byte, although both differ slightly from the
    // original.
    EXPECT_EQ(0, std::memcmp(read->GetVertexData().GetDataPtr(), readSwapped->GetVertexData().GetDataPtr(),
                     read->GetVertexData().GetDataSize()));
    EXPECT_EQ(0, std::memcmp(read->GetIndexBuffer().data(), readSwapped->GetIndexBuffer().data(),
                     read->GetIndexBuffer().size()));
}

TEST(MeshSerializationTests, LevelsWithoutSettingsAreWrittenUncompressed)
{
    MeshHandle mesh;
    FillSample(*mesh);
    mesh->SetMeshCompression(7);
    std::vector<uint8_t> bytes = WriteMesh(*mesh);
    MeshHandle read;
    ReadMesh(bytes, *read);
    // The level that reaches the reader is 0 and not 7. The exact comparison that follows would
    // fail if any channel had been quantised.
    EXPECT_EQ(0, read->GetMeshCompression());
    ExpectSameMesh(*mesh, *read);
}

TEST(MeshSerializationTests, AClonedCompressedMeshCarriesItsFullData)
{
    MeshHandle mesh;
    FillSample(*mesh);
    mesh->SetMeshCompression(3);
    MeshHandle clone;
    // Packing belongs to the stored bytes. A copy between objects keeps the level as a setting,
    // yet the data must match the source exactly, which quantised positions would not.
    CopySerialized(*mesh, *clone);
    EXPECT_EQ(3, clone->GetMeshCompression());
    ExpectSameMesh(*mesh, *clone);
}

TEST(MeshSerializationTests, WrittenMeshesCarryNoBakedCollisionBytes)
{
    MeshHandle mesh;
    FillSample(*mesh);
    std::vector<uint8_t> bytes = WriteMesh(*mesh);
    // The two baked collision vectors are the last fields of the tree. When both are empty, only
    // their zero counts remain, and these are the final eight bytes.
    EXPECT_EQ(0u, Word(bytes, bytes.size() - 4));
    EXPECT_EQ(0u, Word(bytes, bytes.size() - 8));
}


TEST(MeshSerializationTests, AVersionOneSubMeshTakesItsTopologyFromIsTriStrip)
{
    // Build the stored tree of a version-1 sub-mesh by hand.
    TypeTree tree;
    {
        SubMesh sample;
        TypeTreeGenerator generator(tree, 0, &sample, sizeof(sample));
        generator.BeginTransfer("Base", "SubMesh", &sample, kNoTransferFlags);
        // The version recorded in the tree is what leads the sub-mesh's transfer to its older
        // branch when it reads.
        generator.SetVersion(1);
        uint32_t firstByte = 0, indexCount = 0, isTriStrip = 0, firstVertex = 0, vertexCount = 0;
        int32_t topology = 0;
        AABB bounds;
        generator.Transfer(firstByte, "firstByte");
        generator.Transfer(indexCount, "indexCount");
        generator.Transfer(topology, "topology");
        generator.Transfer(isTriStrip, "isTriStrip");
        generator.Transfer(firstVertex, "firstVertex");
        generator.Transfer(vertexCount, "vertexCount");
        generator.Transfer(bounds, "localAABB");
        generator.EndTransfer();
    }
    // Six words and a box of 24 bytes make 48 bytes. All are zero except isTriStrip, which is set
    // below.
    std::vector<uint8_t> bytes(4 * 6 + 24, 0);
    const uint32_t isTriStrip = 1;
    // Byte 12 is the fourth word, after firstByte, indexCount and topology.
    std::memcpy(bytes.data() + 12, &isTriStrip, 4);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, bytes.size(), 0, kMemTempAlloc).InitRead(source, 0, bytes.size());
    SubMesh read;
    // A preset value, so that the result has to come from the read. The stored topology is 0,
    // which leaves isTriStrip as the source of the strip.
    read.topology = 2;
    reader.BeginTransfer("Base", "SubMesh", nullptr, true);
    read.Transfer(reader);
    reader.EndTransfer();
    EXPECT_EQ(kSubMeshTriangleStrip, read.topology);
}

namespace
{
// A version-5 mesh: the current fields up to m_Skin, then per-channel arrays.
struct OldMesh
{
    // The order of these members has no effect on the stored form; the order of the calls in
    // Transfer decides it. The arrays left empty are stored as well, as zero counts.
    EngineString name;
    dynamic_array<SubMesh, 16> subMeshes{kMemTempAlloc};
    BlendShapeData shapes;
    dynamic_array<Matrix4x4f> bindPose{kMemTempAlloc};
    dynamic_array<uint32_t> hashes{kMemTempAlloc};
    uint32_t root = 0;
    uint8_t compression = 0;
    bool readable = true, keepVertices = false, keepIndices = false;
    dynamic_array<uint8_t> indices{kMemTempAlloc};
    dynamic_array<BoneInfluence> skin{kMemTempAlloc};
    dynamic_array<Vector3f> vertices{kMemTempAlloc}, normals{kMemTempAlloc};
    dynamic_array<Vector2f> uv{kMemTempAlloc}, uv1{kMemTempAlloc};
    dynamic_array<Vector4f> tangents{kMemTempAlloc};
    dynamic_array<uint32_t> colors{kMemTempAlloc};
    AABB bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    static const char* GetTypeString() { return "Mesh"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // One function serves both the tree generator and the writer, so the tree and the bytes
        // cannot drift apart. The version marks the tree as the older layout, which makes the
        // current mesh convert the channel arrays.
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(shapes, "m_Shapes");
        transfer.Transfer(bindPose, "m_BindPose");
        transfer.Transfer(hashes, "m_BoneNameHashes");
        transfer.Transfer(root, "m_RootBoneNameHash");
        transfer.Transfer(compression, "m_MeshCompression");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Transfer(keepVertices, "m_KeepVertices");
        transfer.Transfer(keepIndices, "m_KeepIndices");
        // Four one-byte fields precede this, so it adds no bytes here but marks the alignment in
        // the tree. The one after the index buffer does pad when the byte count is not a multiple
        // of four.
        transfer.Align();
        transfer.Transfer(indices, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(skin, "m_Skin");
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(uv1, "m_UV1");
        transfer.Transfer(tangents, "m_Tangents");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(colors, "m_Colors");
        transfer.Transfer(bounds, "m_LocalAABB");
    }
};
} // namespace

TEST(MeshSerializationTests, VersionFiveChannelArraysFillTheVertexData)
{
    OldMesh old;
    old.subMeshes.push_back(SubMesh());
    for (int i = 0; i < 4; ++i)
        old.vertices.push_back(Vector3f(float(i), 0, 0));
    // One normal fewer than there are vertices, on purpose: the fourth vertex has to be filled in
    // by the conversion, and the check on normals[3] expects zero.
    for (int i = 0; i < 3; ++i)
        old.normals.push_back(Vector3f(0, 1, 0));
    TypeTree tree;
    {
        TypeTreeGenerator generator(tree, 0, &old, sizeof(old));
        generator.BeginTransfer("Base", "Mesh", &old, kNoTransferFlags);
        old.Transfer(generator);
        generator.EndTransfer();
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    {
        MemoryCacheWriter sink(buffer);
        StreamedWriter writer(0);
        writer.GetCachedWriter().InitWrite(sink);
        old.Transfer(writer);
        // Writing must be completed before the buffer is used, since the writer caches its output.
        writer.GetCachedWriter().CompleteWriting();
    }
    MeshHandle mesh;
    ReadObjectWithTypeTree(tree, std::vector<uint8_t>(buffer.begin(), buffer.end()), *mesh);
    ASSERT_EQ(4u, mesh->GetVertexCount());
    // The empty UV, tangent and colour arrays must not create channels.
    EXPECT_EQ(kVertex | kNormal, mesh->GetAvailableChannels());
    StrideIterator<Vector3f> normals = mesh->GetChannelIterator<Vector3f>(kShaderChannelNormal, kChannelFormatFloat, 3);
    EXPECT_EQ(Vector3f(0, 1, 0), normals[2]);
    EXPECT_EQ(Vector3f(0, 0, 0), normals[3]);
    StrideIterator<Vector3f> positions = mesh->GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    EXPECT_EQ(Vector3f(3, 0, 0), positions[3]);
    (void)kColor;
}

// Damaged sub-meshes: the mesh keeps its vertices and gets one empty sub-mesh.
TEST(MeshSerializationTests, SubMeshesOutsideTheirDataAreReplaced)
{
    struct Case
    {
        const char* name;
        void (*damage)(SubMesh&);
    };
    // Each case breaks one rule and leaves the rest intact. Byte 1 is not on a 2-byte index
    // boundary, and 40 indices need 80 bytes where the whole buffer has 12.
    const Case cases[] = {
        {"odd first byte", [](SubMesh& s) { s.firstByte = 1; }},
        {"past the index buffer", [](SubMesh& s) { s.indexCount = 40; }},
        {"topology", [](SubMesh& s) { s.topology = 3; }},
    };
    for (const Case& c : cases)
    {
        MeshHandle mesh;
        FillSample(*mesh);
        mesh->SetName("Broken");
        SharedMeshData* shared = mesh->AcquireSharedMeshData();
        // The mesh still holds its own reference, so the pointer stays valid after this, and the
        // damage done through it is what the mesh writes.
        shared->Release(kMemVertexData);
        c.damage(shared->m_SubMeshes[1]);
        std::vector<uint8_t> bytes = WriteMesh(*mesh);
        MeshHandle read;
        LogCapture log;
        ReadMesh(bytes, *read);
        EXPECT_TRUE(log.Contains("Mesh 'Broken' has sub-meshes outside its index or vertex data")) << c.name;
        // The message must name the mesh being read and not the one that was written.
        EXPECT_EQ(read->GetInstanceID(), log.Entries().back().instanceID) << c.name;
        EXPECT_EQ(1, read->GetSubMeshCount()) << c.name;
        EXPECT_EQ(0u, read->GetSubMeshFull(0).indexCount) << c.name;
        EXPECT_EQ(4u, read->GetVertexCount()) << c.name;
    }
    // An index equal to the vertex count (4) is past the last vertex; 3 is the last vertex itself.
    const struct
    {
        uint16_t index;
        bool refused;
    } indices[] = {{4, true}, {3, false}, {9, true}};
    for (const auto& row : indices)
    {
        MeshHandle mesh;
        FillSample(*mesh);
        mesh->SetName("Broken");
        ASSERT_EQ(4u, mesh->GetVertexCount());
        std::vector<uint8_t> bytes = WriteMesh(*mesh);
        // The last index of the index buffer sits right after the buffer's count.
        const std::vector<uint8_t> needle = {0, 0, 2, 0, 3, 0};
        // Finds the second triangle (0, 2, 3) as six little-endian bytes. Its last index is four
        // bytes in, and that is where the test value goes, so the record of the sub-mesh itself
        // stays correct.
        auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
        ASSERT_NE(bytes.end(), at);
        std::memcpy(&*(at + 4), &row.index, 2);
        MeshHandle read;
        LogCapture log;
        ReadMesh(bytes, *read);
        EXPECT_EQ(row.refused ? 1u : 0u, log.CountContaining("Mesh 'Broken' has sub-meshes outside its index or vertex data"))
            << row.index;
        // A refused mesh loses both sub-meshes and gets a single one in their place; an accepted
        // mesh keeps its two.
        EXPECT_EQ(row.refused ? 1 : mesh->GetSubMeshCount(), read->GetSubMeshCount()) << row.index;
        EXPECT_EQ(4u, read->GetVertexCount()) << row.index;
    }
}
