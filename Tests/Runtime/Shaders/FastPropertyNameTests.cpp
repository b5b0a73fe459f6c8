/*
 * Checks how shader property names become integer indices and back, and how they survive
 * serialization. Built-in names carry flag bits above a fixed table index, while other names are
 * numbered from 0 in the order they are first seen. Those numbers hold only for the current name
 * table, so records store the text and look the index up again on reading. The helper templates
 * write a record to bytes and read it back directly, byte-swapped or through a type tree. Two
 * small tests at the end cover shader tags and the global LOD limit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
// Each test starts from a fresh name table and leaves none behind.
class FastPropertyNameTest : public testing::Test
{
protected:
    void SetUp() override { InitializeShaderPropertyNames(); }
    void TearDown() override { CleanupShaderPropertyNames(); }
};

// Sets the vector flag on a table index: Vector(70) is 0x40000046, the index of "_Time". The OR is
// done unsigned because the matrix and texture flags of the two helpers below reach the sign bit.
int32_t Vector(int i)
{
    return int32_t(uint32_t(i) | FastPropertyName::kBuiltinVector);
}
int32_t Matrix(int i)
{
    return int32_t(uint32_t(i) | FastPropertyName::kBuiltinMatrix);
}
int32_t Tex(int i)
{
    return int32_t(uint32_t(i) | FastPropertyName::kBuiltinTexture);
}

// The integer after the name acts as a check on length: if the name consumed too many or too few
// bytes, m_After would come out wrong.
struct NamedRecord
{
    static const char* GetTypeString() { return "NamedRecord"; }
    FastPropertyName name;
    int32_t after = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(after, "m_After");
    }
};

// Serializes without a type tree. The writer is cached, so CompleteWriting must run before the
// buffer is copied out. The copy lets the result outlive the temporary allocation.
template<class T>
std::vector<uint8_t> WriteBytes(T& value)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(0);
    writer.GetCachedWriter().InitWrite(sink);
    SerializeTraits<T>::Transfer(value, writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// The record read against the stored tree of `stored` (a record of another shape).
template<class TStored, class T>
void ReadWithTreeOf(TStored& stored, const std::vector<uint8_t>& bytes, T& value)
{
    // The tree is generated from the stored record's own Transfer and must describe the layout of
    // the bytes. The value may have other fields; the reader matches them against the tree.
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0, &stored, sizeof(stored));
    generator.BeginTransfer("Base", SerializeTraits<TStored>::GetTypeString(), &stored, kNoTransferFlags);
    SerializeTraits<TStored>::Transfer(stored, generator);
    generator.EndTransfer();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, bytes.size(), 0, kMemTempAlloc).InitRead(source, 0, bytes.size());
    reader.BeginTransfer("Base", SerializeTraits<T>::GetTypeString(), nullptr, true);
    SerializeTraits<T>::Transfer(value, reader);
    reader.EndTransfer();
}

// A record stored before it had its name.
struct UnnamedRecord
{
    // The same type string as NamedRecord, so the two differ only by the missing name field.
    static const char* GetTypeString() { return "NamedRecord"; }
    int32_t after = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(after, "m_After"); }
};

// Reads without a tree, so the bytes must match the fields of T exactly, in order. TReader can't
// be deduced and is named by the caller to choose plain or byte-swapped reading.
template<class TReader, class T>
void ReadBytes(const std::vector<uint8_t>& bytes, T& value)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    SerializeTraits<T>::Transfer(value, reader);
}
}

// SetUp has made the first table. Cleaning it up moves the generation to an even value and the
// next table gets a different odd one, so a remembered generation shows whether indices kept with
// it are still good.
TEST_F(FastPropertyNameTest, TheGenerationIsOddWhileATableExistsAndNewForEachTable)
{
    const uint32_t first = GetShaderPropertyNamesGeneration();
    EXPECT_EQ(1u, first & 1u);
    CleanupShaderPropertyNames();
    const uint32_t none = GetShaderPropertyNamesGeneration();
    EXPECT_EQ(0u, none & 1u);
    InitializeShaderPropertyNames();
    const uint32_t second = GetShaderPropertyNamesGeneration();
    EXPECT_EQ(1u, second & 1u);
    EXPECT_NE(first, second);
    // Making a table that exists already is no new table.
    InitializeShaderPropertyNames();
    EXPECT_EQ(second, GetShaderPropertyNamesGeneration());
}

TEST_F(FastPropertyNameTest, BuiltinNamesGetTheirFlaggedTableIndices)
{
    // The order of the cases matters. The nine built-in names at the start use up no ordinary
    // number, so glstate_matrix_mvp, which gets no flag here, is 0 and "_MainTex" is 1. "_maintex"
    // gets its own number because case counts, and the repeated "_MainTex" finds 1 again.
    const struct { const char* name; int32_t index; } cases[] = {
        {"_Time", int32_t(0x40000046)},
        {"glstate_light1_position", int32_t(0x40000009)},
        {"kemra_World2Shadow0", int32_t(0x80000005u)},
        {"bump", int32_t(0xC0000007u)},
        {"kemra_LODFade", Vector(60)},
        {"_ProjectionParams", Vector(38)},
        {"kemra_BillboardCameraParams", Vector(117)},
        {"kemra_MatrixVP", Matrix(2)},
        {"_PlanarReflectionTex2", Tex(23)},
        {"glstate_matrix_mvp", 0},
        {"_MainTex", 1},
        {"_maintex", 2},
        {"_MainTex", 1},
    };
    for (const auto& c : cases)
    {
        FastPropertyName name;
        name.Init(c.name);
        EXPECT_EQ(c.index, name.index) << c.name;
        // The comparison is unsigned because matrix and texture indices are negative as int32_t.
        // 0x3FFFFFFF is the largest value with neither of the two top bits set.
        EXPECT_EQ(uint32_t(c.index) > 0x3FFFFFFFu, name.IsBuiltin()) << c.name;
    }
    // Now from index back to text. "kemra_World2Shadow0" was given Matrix(5) above, yet that index
    // reads back under a different name.
    EXPECT_STREQ("_Time", FastPropertyName(Vector(70)).GetName());
    // Table entries, never aliases.
    EXPECT_STREQ("_World2Shadow", FastPropertyName(Matrix(5)).GetName());
    EXPECT_STREQ("kemra_LightColor1", FastPropertyName(Vector(1)).GetName());
    EXPECT_STREQ("_maintex", FastPropertyName(2).GetName());
    // -1 has both flag bits set and still has to read as uninitialised, not as a texture entry. 3
    // is one past the three ordinary names added above.
    for (int32_t never : {-1, 0x3FFFFFFF, 3})
        EXPECT_STREQ("<noninit>", FastPropertyName(never).GetName()) << never;
    EXPECT_EQ(1, FastPropertyName::IDFromName("_MainTex"));
}

TEST_F(FastPropertyNameTest, TheBuiltinTablesAreComplete)
{
    EXPECT_STREQ("kemra_LightAtten7", GetBuiltinVectorParamName(31));
    EXPECT_STREQ("kemra_VertexLightParams", GetBuiltinVectorParamName(32));
    EXPECT_STREQ("kemra_CameraWorldClipPlanes5", GetBuiltinVectorParamName(93));
    EXPECT_STREQ("kemra_CameraInvProjection", GetBuiltinMatrixParamName(16));
    // The entry after 16 gives an empty name, not a null pointer; EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ("", GetBuiltinMatrixParamName(17));
    EXPECT_STREQ("glstate_matrix_invtrans_modelview0", GetBuiltinParamNameBase(5));
    // -7 is a marker: a failed search must leave the output argument as it was.
    int index = -7;
    EXPECT_FALSE(FindBuiltinTexParam("_MainTex", index));
    EXPECT_EQ(-7, index);
    EXPECT_TRUE(FindBuiltinPerObjectMatrix("_Object2World", index));
    EXPECT_EQ(2, index);

    BuiltinPerObjectMatrixParam table[kBuiltinPerObjectMatrixCount] = {};
    // The name picks the slot, here 3, and the numbers are stored as index, rows and columns. A
    // name that is no per-object matrix is refused and the zeroed table stays untouched.
    EXPECT_TRUE(RegisterBuiltinPerObjectMatrixParam(table, "_World2Object", 9, 4, 3, 1));
    EXPECT_EQ(9, table[3].index);
    EXPECT_EQ(4, table[3].rowCount);
    EXPECT_EQ(3, table[3].columnCount);
    EXPECT_FALSE(RegisterBuiltinPerObjectMatrixParam(table, "kemra_MatrixV", 1, 4, 4, 0));
    EXPECT_EQ(0, table[0].index);
}

TEST_F(FastPropertyNameTest, HashesAreZlibsCRCCutTo28BitsAndTheLastNameInOrderWins)
{
    // The CRC-32 of "abc" is 0x352441C2; dropping the top four bits leaves 0x052441C2.
    EXPECT_EQ(0x052441C2u, ComputePropertyNameHash("abc"));
    EXPECT_EQ(0x0D6A83C9u, ComputePropertyNameHash("_MainTex"));
    EXPECT_EQ(0x0DAF8B71u, ComputePropertyNameHash("_Color"));
    FastPropertyName color;
    color.Init("_Color");
    EXPECT_EQ(color.index, FastPropertyName::FindByHash(0x0DAF8B71u));
    // This hash of "_MainTex" is correct, but the name was never added to this test's fresh table,
    // so the search gives -1.
    EXPECT_EQ(-1, FastPropertyName::FindByHash(0x0D6A83C9u));
    FastPropertyName time;
    time.Init("_Time");
    EXPECT_EQ(Vector(70), FastPropertyName::FindByHash(ComputePropertyNameHash("_Time")));
}

// Uses no fixture because the names have to be initialised while there is no table. It therefore
// makes and cleans up the table itself.
TEST(FastPropertyNameQueueTests, NamesBeforeTheTableAreQueuedThenGivenTheirValuesInOrder)
{
    ASSERT_FALSE(ShaderPropertyNamesExist());
    FastPropertyName early[600];
    // One buffer per name, so each text is still intact when the queue is worked off.
    static char texts[600][16];
    for (int i = 0; i < 600; ++i)
    {
        // The remainder makes each text occur twice: entries 5 and 305 are both "_Queued5". The
        // queue counts both, which with "_Time" gives 601, but afterwards both hold index 5.
        std::snprintf(texts[i], sizeof(texts[i]), "_Queued%d", i % 300);
        early[i].Init(texts[i]);
    }
    FastPropertyName builtin;
    builtin.Init("_Time");
    EXPECT_EQ(-1, early[0].index);
    EXPECT_EQ(601, GetQueuedShaderPropertyNameCount());

    InitializeShaderPropertyNames();
    EXPECT_EQ(0, GetQueuedShaderPropertyNameCount());
    for (int i = 0; i < 600; ++i)
        EXPECT_EQ(i % 300, early[i].index) << i;
    EXPECT_EQ(Vector(70), builtin.index);
    CleanupShaderPropertyNames();
    EXPECT_FALSE(ShaderPropertyNamesExist());
    EXPECT_FALSE(BuiltinShaderParams::NameMapsExist());
}

TEST_F(FastPropertyNameTest, NamesAreStoredAsTextInEveryTransfer)
{
    NamedRecord record;
    record.name.Init("_BumpMap");
    record.after = 77;
    const std::vector<uint8_t> bytes = WriteBytes(record);
    // Length, the text, padding to 4, then the next field.
    ASSERT_EQ(4u + 8u + 4u, bytes.size());
    EXPECT_EQ(8, bytes[0]);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 4, "_BumpMap", 8));

    // In the first table "_BumpMap" had index 0. In the new one "_Other" takes 0 first, so reading
    // must give 1, which proves that the text and not the index was stored. The old record still
    // holds 0, so only its shape is used below.
    CleanupShaderPropertyNames();
    InitializeShaderPropertyNames();
    FastPropertyName first;
    first.Init("_Other");
    NamedRecord read;
    ReadBytes<StreamedReader>(bytes, read);
    EXPECT_EQ(1, read.name.index);
    EXPECT_STREQ("_BumpMap", read.name.GetName());
    EXPECT_EQ(77, read.after);

    NamedRecord swapped;
    swapped.name.Init("_Swapped");
    // Big-endian length 4, the text "bump" and the integer 5. Only the integers are swapped, not
    // the characters. The name set beforehand must be replaced by the built-in texture index.
    std::vector<uint8_t> big = {0, 0, 0, 4, 'b', 'u', 'm', 'p', 0, 0, 0, 5};
    ReadBytes<StreamedSwapReader>(big, swapped);
    EXPECT_EQ(int32_t(0xC0000007u), swapped.name.index);
    EXPECT_EQ(5, swapped.after);

    TypeTree tree;
    TypeTreeGenerator generator(tree, 0, &record, sizeof(record));
    generator.BeginTransfer("Base", NamedRecord::GetTypeString(), &record, kNoTransferFlags);
    SerializeTraits<NamedRecord>::Transfer(record, generator);
    generator.EndTransfer();
    TypeTreeIterator field = TypeTreeIterator(tree).FirstChild();
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ("FastPropertyName", field.GetTypeName());
    EXPECT_STREQ("name", field.FirstChild().GetName());
    EXPECT_STREQ("string", field.FirstChild().GetTypeName());

    // Through its own type tree the name reads back; through a tree without
    // the field the value stays as it was.
    NamedRecord throughTree;
    ReadWithTreeOf(record, bytes, throughTree);
    EXPECT_EQ(read.name.index, throughTree.name.index);
    EXPECT_STREQ("_BumpMap", throughTree.name.GetName());
    EXPECT_EQ(77, throughTree.after);
    UnnamedRecord old;
    old.after = 5;
    const std::vector<uint8_t> oldBytes = WriteBytes(old);
    NamedRecord kept;
    kept.name.Init("_Kept");
    const int32_t keptIndex = kept.name.index;
    ReadWithTreeOf(old, oldBytes, kept);
    EXPECT_EQ(keptIndex, kept.name.index);
    EXPECT_EQ(5, kept.after);
}

TEST(ShaderTagTests, TagsIgnoreCaseAndTheFixedOnesComeFirst)
{
    // The tag registry is shared by the whole process, so it is emptied first; otherwise tags from
    // earlier code could shift the expected ids.
    CleanupShaderTags();
    RegisterFixedShaderTags();
    const struct { const char* name; int id; } cases[] = {
        {"LIGHTMODE", 0}, {"queue", 7}, {"Queue", 7}, {"true", 6}, {"SHADOWSUPPORT", 11}, {"ForwardBase", 12},
        {"FORWARDBASE", 12}, {"Opaque", 13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.id, GetShaderTagID(c.name)) << c.name;
    // The lookup above used "queue" and "Queue", but the name comes back in its registered
    // spelling.
    EXPECT_STREQ("QUEUE", GetShaderTagName(7));
    EXPECT_STREQ("<unknown tag>", GetShaderTagName(99));
    CleanupShaderTags();
}

TEST(ShaderTests, GlobalMaximumLODIsUnlimitedByDefault)
{
    EXPECT_EQ(INT_MAX, Shader::GetGlobalMaximumLOD());
    Shader::SetGlobalMaximumLOD(200);
    EXPECT_EQ(200, Shader::GetGlobalMaximumLOD());
    // The limit is static and would otherwise carry over into later tests.
    Shader::SetGlobalMaximumLOD(INT_MAX);
}
