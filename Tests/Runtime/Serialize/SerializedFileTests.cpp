/*
 * Checks how serialized files are laid out, opened, refused and read. Most tests write two small
 * objects into a byte array, often changing the layout through a patch first, then open those
 * bytes from memory and look at the result code, the log or the object table. The opened file
 * lives in the fixture and is replaced by the next open. Two tests run the metadata reader
 * directly on short byte arrays. The last ones read the objects through the source's blocks and
 * from a copy of the whole file, and compare values, source calls and messages.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileMetadata.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tests/Support/LogCapture.h"

namespace
{

// Assembles a header word by hand, highest byte first, so the layout checks do not depend on the
// host's byte order. The caller must have offset + 3 inside the array; the bytes 0, 0, 0, 15 give
// 15.
uint32_t BigEndianAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    // Each byte is widened before its shift: a plain uint8_t would promote to a signed int, which
    // cannot hold a byte of 0x80 or more shifted by 24.
    return ((uint32_t)bytes[offset] << 24) | ((uint32_t)bytes[offset + 1] << 16) | ((uint32_t)bytes[offset + 2] << 8) |
        bytes[offset + 3];
}

// Fixture for tests that need a file open. Build makes the bytes, Open turns them into m_File, and
// TearDown drops what is still open, so a test that stops at a failed ASSERT still releases its
// file.
class SerializedFileTests : public PersistentManagerFixture
{
protected:
    void TearDown() override
    {
        // The file goes first, while what the base fixture set up still exists.
        if (m_File != nullptr)
            m_File->Release();
        m_File = nullptr;
        PersistentManagerFixture::TearDown();
    }

    // Two test objects (path IDs 1 and 2) as the bytes of a file.
    bool Build(const SerializedFileWriterOptions& options, dynamic_array<uint8_t>& out, const SerializedFilePatch& patch = {})
    {
        // The path IDs ascend, as the reader demands: a table out of order is refused.
        std::vector<SerializedFileWriterObject> objects = {{MakeObject("file.assets", 1), 1, 0, -1},
            {MakeObject("file.assets", 2), 2, 0, -1}};
        // The result is kept instead of returned at once, because the objects must be destroyed
        // whether or not the file was built.
        bool ok = BuildSerializedFile("file.assets", objects, options, out, patch);
        Object::LockRegistry();
        for (auto& item : objects)
            Object::DestroyAndFree(item.object);
        Object::UnlockRegistry();
        return ok;
    }

    // Opens the bytes through a memory block source.
    int Open(const dynamic_array<uint8_t>& bytes, uint32_t options = 0)
    {
        // A test may open several files in turn, so the previous one is released here. References
        // into its object table end with it.
        if (m_File != nullptr)
            m_File->Release();
        m_File = KEMRA_NEW(SerializedFile, kMemSerialization)();
        CacheReaderBase* source = KEMRA_NEW(MemoryCacheReader, kMemFile)(bytes);
        // The fourth argument is where the file starts in the source: 0 here, 16 in the whole-file
        // test that puts a prefix before the file.
        int result = m_File->InitializeRead("file.assets", source, options, 0, -1);
        if (result != 0)
        {
            // A refused file is not kept. m_File is null after any nonzero result, so a test has
            // to assert a result of 0 before it uses m_File.
            m_File->Release();
            m_File = nullptr;
        }
        return result;
    }

    // Null whenever no file is open; Open and TearDown are the places that release it.
    SerializedFile* m_File = nullptr;
};
}

TEST_F(SerializedFileTests, KnownLayouts)
{
    // first and second are the byte positions of the two path IDs. They lie 92 - 64 = 28 bytes
    // apart in version 15 and 88 - 64 = 24 in version 14, so an object record is four bytes longer
    // in version 15. Because the numbers are fixed, a layout change made to writer and reader
    // alike still fails here.
    const struct { uint32_t version; uint32_t metadataSize; size_t first; size_t second; } cases[] = {
        {15, 106, 64, 92},
        {14, 101, 64, 88},
    };
    for (const auto& c : cases)
    {
        SerializedFileWriterOptions options;
        options.version = c.version;
        // Type trees would lengthen the metadata, so the sizes in the table hold only without
        // them.
        options.typeTrees = false;
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(Build(options, bytes)) << c.version;
        EXPECT_EQ(c.metadataSize, BigEndianAt(bytes, 0)) << c.version;
        EXPECT_EQ(c.version, BigEndianAt(bytes, 8)) << c.version;
        const uint32_t dataOffset = BigEndianAt(bytes, 12);
        // The data section starts on a 16-byte boundary, and the loop below asks the same of the
        // start of each object.
        EXPECT_EQ(0u, dataOffset % 16) << c.version;
        int64_t first = 0;
        int64_t second = 0;
        // Copied as bytes because a position such as 92 is not a multiple of 8. The path IDs are
        // taken in host byte order, unlike the big-endian header words above.
        std::memcpy(&first, &bytes[c.first], 8);
        std::memcpy(&second, &bytes[c.second], 8);
        EXPECT_EQ(1, first) << c.version;
        EXPECT_EQ(2, second) << c.version;
        ASSERT_EQ(0, Open(bytes)) << c.version;
        for (const ObjectInfo& info : m_File->GetObjects())
            EXPECT_EQ(0u, info.byteStart % 16) << c.version;
    }
}

TEST_F(SerializedFileTests, RefusesDamagedFiles)
{
    typedef SerializedFileLayout L;
    // Each row damages a file that would otherwise open, so the refusal can be put down to that
    // row's change. Some rows need a second change to reach their check: file size 0 also zeroes
    // the data offset, since the size would otherwise already fall below the offset, which is a
    // row of its own.
    const struct
    {
        const char* name;
        // Rows marked old use version 8 and repeat several header checks there, among them a
        // metadata size of 0.
        uint32_t version;
        bool trees;
        // Edits the layout before it becomes bytes. Counts are held apart from their tables, so
        // setting objectCount to 1000000 leaves two real records behind a false count.
        std::function<void(L&)> patch;
        // 0 keeps the whole file. The 19 bytes left by the one row that cuts still hold the data
        // offset at 12 to 15, but not a complete header.
        size_t truncateTo;
        // Damage gives -1, but version 16 gives 1, so a version above the newest one used here can
        // be told apart from a broken file.
        int result;
        const char* log;  // null: nothing is logged
    } cases[] = {
        {"shorter than a header", 15, false, nullptr, 19, -1, nullptr},
        {"metadata size all ones", 15, false, [](L& l) { l.header.metadataSize = 0xFFFFFFFFu; }, 0, -1, nullptr},
        {"version 1", 15, false, [](L& l) { l.header.version = 1; }, 0, -1, nullptr},
        {"version 16", 15, false, [](L& l) { l.header.version = 16; }, 0, 1, nullptr},
        {"old: metadata size 0", 8, false, [](L& l) { l.header.metadataSize = 0; }, 0, -1, nullptr},
        {"old: metadata larger than the file", 8, false, [](L& l) { l.header.metadataSize = l.header.fileSize + 1; }, 0, -1, nullptr},
        {"old: file size past the end", 8, false, [](L& l) { l.header.fileSize += 100; }, 0, -1, nullptr},
        {"file size below data offset", 15, false, [](L& l) { l.header.fileSize = l.header.dataOffset - 1; }, 0, -1, nullptr},
        {"file size 0", 15, false, [](L& l) { l.header.fileSize = 0; l.header.dataOffset = 0; }, 0, -1, nullptr},
        {"file size all ones", 15, false, [](L& l) { l.header.fileSize = 0xFFFFFFFFu; }, 0, -1, nullptr},
        {"file size past the end", 15, false, [](L& l) { l.header.fileSize += 16; }, 0, -1, nullptr},
        {"endianness 2", 15, false, [](L& l) { l.header.endianness = 2; }, 0, -1, nullptr},
        {"old: endianness 2", 8, false, [](L& l) { l.header.endianness = 2; }, 0, -1, nullptr},
        {"target 5", 15, false, [](L& l) { l.targetPlatform = 5; }, 0, -1, "File's Build target is: 5\n"},
        {"unreadable tree", 15, true, [](L& l) { std::memset(l.types[0].storedTree.data(), 0x7F, 4); }, 0, -1,
            "A type tree in it cannot be read."},
        {"object range wraps", 15, false, [](L& l) { l.objects[1].byteStart = 0xFFFFFFF0u; }, 0, -1,
            "Object 2 runs past the end of the data."},
        {"object past the data", 15, false, [](L& l) { l.objects[1].byteSize = l.header.fileSize; }, 0, -1,
            "Object 2 runs past the end of the data."},
        {"old: object in the metadata", 8, false, [](L& l) { l.objects[1].byteSize += 8; }, 0, -1,
            "Object 2 runs past the end of the data."},
        {"engine version", 15, false, [](L& l) { l.engineVersion = "0.9.0f1"; }, 0, -1,
            "Invalid serialized file version. File: \"file.assets\". Expected version: 1.0.0f1. Actual version: 0.9.0f1."},
        // The metadata must stay inside the file and every read inside the metadata.
        {"metadata far past the file", 15, false, [](L& l) { l.header.metadataSize = 0xFFFFFFF0u; }, 0, -1,
            "Its metadata runs past the end of the file."},
        {"string without NUL", 15, false, [](L& l) { l.header.metadataSize -= 1; }, 0, -1, "ends before its tables do"},
        {"count beyond the block", 15, false, [](L& l) { l.objectCount = 1000000; }, 0, -1, "ends before its tables do"},
        {"negative count", 15, false, [](L& l) { l.externalCount = -1; }, 0, -1, "ends before its tables do"},
        {"unsorted objects", 15, false, [](L& l) { std::swap(l.objects[0], l.objects[1]); }, 0, -1,
            "Object table is not sorted by path ID."},
        {"doubled path ID", 15, false, [](L& l) { l.objects[1].pathID = l.objects[0].pathID; }, 0, -1,
            "Object table is not sorted by path ID."},
        {"script index past the table", 15, false, [](L& l) { l.objects[0].scriptTypeIndex = 0; }, 0, -1, "names script 0 of 0"},
        {"script index below -1", 15, false, [](L& l) { l.objects[0].scriptTypeIndex = -2; }, 0, -1, "names script -2 of 0"},
        {"fix-up names a missing external", 15, true,
            [](L& l) {
                // Class 114 with a script sends the reader into the class ID fix-up, which looks
                // up the script's external file. Externals count from one, so 3 would need three
                // of them, and this file has none.
                l.objects[0].classID = 114;
                l.objects[0].scriptTypeIndex = 0;
                // 12000 is the script path ID that the ClassIDFixUps test expects to be recognised
                // when the external matches.
                l.scripts.push_back({3, 12000});
                l.scriptCount = 1;
                // The added script record lengthens the metadata, so positions worked out before
                // the patch no longer hold.
                l.layOutAgain = true;
            },
            0, -1, "names external file 3 of 0"},
        {"type listed twice", 15, true,
            [](L& l) {
                // A full copy of the first type gives two entries for one class. typeCount is
                // raised by hand because it does not follow the vector's size.
                L::Type copy = l.types[0];
                l.types.push_back(copy);
                l.typeCount = 2;
                l.layOutAgain = true;
            },
            0, -1, "listed twice"},
    };
    // Two rows aim at 32-bit overflow: a start or size of 0xFFFFFFF0 plus 16 wraps to 0, so an end
    // computed in 32 bits would look as if it were in range.
    for (const auto& c : cases)
    {
        SerializedFileWriterOptions options;
        options.version = c.version;
        options.typeTrees = c.trees;
        dynamic_array<uint8_t> bytes;
        // Only the truncated row has no patch and gets an empty one. The build has to succeed in
        // every row, since the damage is meant for the reader.
        ASSERT_TRUE(Build(options, bytes, c.patch ? SerializedFilePatch(c.patch) : SerializedFilePatch())) << c.name;
        if (c.truncateTo != 0)
            bytes.resize_uninitialized(c.truncateTo);
        // Started after Build, so only what opening the file logs is seen.
        LogCapture log;
        EXPECT_EQ(c.result, Open(bytes)) << c.name;
        // Silence is checked too: a row without a text must log nothing at all, while the others
        // may log more than the text they name.
        if (c.log == nullptr)
            EXPECT_EQ(0u, log.Count()) << c.name;
        else
            EXPECT_TRUE(log.Contains(c.log)) << c.name;
    }
}

TEST_F(SerializedFileTests, VersionTextAndSpecialFilesPass)
{
    // In these rows the version text matters only for a file that has objects, has no type trees
    // and is not opened as built-in resources. There it must be the engine's own version or end in
    // a line break followed by 2; a further line break after the 2 is refused.
    const struct
    {
        const char* name;
        const char* engineVersion;
        bool trees;
        bool empty;
        uint32_t options;
        int result;
    } cases[] = {
        {"own version", kKemraVersion, false, false, 0, 0},
        {"anything then 2", "anything\n2", false, false, 0, 0},
        {"x then 3", "x\n3", false, false, 0, -1},
        {"2 then more", "x\n2\n", false, false, 0, -1},
        {"with trees anything goes", "whatever", true, false, 0, 0},
        {"no objects", "whatever", false, true, 0, 0},
        {"built-in resources", "whatever", false, false, kSerializedFileBuiltinResourceOption, 0},
    };
    for (const auto& c : cases)
    {
        SerializedFileWriterOptions options;
        options.typeTrees = c.trees;
        options.engineVersion = c.engineVersion;
        dynamic_array<uint8_t> bytes;
        SerializedFilePatch patch;
        // The vector and its count are cleared together; a count left at 2 would claim records
        // that are not there.
        if (c.empty)
            patch = [](SerializedFileLayout& l) { l.objects.clear(); l.objectCount = 0; };
        ASSERT_TRUE(Build(options, bytes, patch)) << c.name;
        EXPECT_EQ(c.result, Open(bytes, c.options)) << c.name;
        if (c.result == 0 && c.empty)
        {
            EXPECT_EQ(0, m_File->GetHighestPathID()) << c.name;
        }
    }
}

TEST_F(SerializedFileTests, ClassIDFixUps)
{
    SerializedFileWriterOptions base;
    base.typeTrees = true;
    // stored is the class ID written to the file, read the one expected after opening. 241, 243,
    // 245 and 1012 are renumbered without regard to a script, and 310 is left alone. Class 114
    // becomes 218 when its script has path ID 12000 in the right external, recognised by its GUID
    // in one row and by its path in another. Script 12001 stays 114 although its external has
    // both.
    const struct { const char* name; int16_t stored; int64_t scriptPathID; const char* externalPath; GUID guid; int16_t read; } cases[] = {
        {"241", 241, 0, "x.assets", {{0, 0, 0, 0}}, 240},
        {"243", 243, 0, "x.assets", {{0, 0, 0, 0}}, 273},
        {"245", 245, 0, "x.assets", {{0, 0, 0, 0}}, 272},
        {"1012", 1012, 0, "x.assets", {{0, 0, 0, 0}}, 1011},
        {"other", 310, 0, "x.assets", {{0, 0, 0, 0}}, 310},
        {"script by GUID", 114, 12000, "x.assets", {{0, 0, 14, 0}}, 218},
        {"script by path", 114, 12000, "library/kemra default resources", {{0, 0, 0, 0}}, 218},
        {"other script", 114, 12001, "library/kemra default resources", {{0, 0, 14, 0}}, 114},
    };
    for (const auto& c : cases)
    {
        SerializedFileWriterOptions options = base;
        options.externals.push_back(FileIdentifier{EngineString(c.externalPath), 0, c.guid});
        // The 1 names the external pushed just above, counting from one. Rows without a script of
        // their own still get a reference, with path ID 5, but their first object does not point
        // to it.
        options.scriptReferences.push_back({1, c.scriptPathID == 0 ? 5 : c.scriptPathID});
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(Build(options, bytes, [&](SerializedFileLayout& l) {
            l.objects[0].classID = c.stored;
            // Only class 114 refers to the script table, whose single entry has index 0.
            l.objects[0].scriptTypeIndex = c.stored == 114 ? 0 : -1;
        })) << c.name;
        ASSERT_EQ(0, Open(bytes)) << c.name;
        EXPECT_EQ(c.read, m_File->GetObjects()[0].classID) << c.name;
        // Renumbering to 218 also cuts the link to the script: 114 with script 12000 ends with
        // index -1, while 114 with script 12001 keeps index 0.
        EXPECT_EQ(c.read == 218 ? -1 : (c.stored == 114 ? 0 : -1), m_File->GetObjects()[0].scriptTypeIndex) << c.name;
    }
}

TEST_F(SerializedFileTests, ClassIDFixUpsOfFilesOlderThanTheScriptTable)
{
    // Such files learn their scripts after their table is checked; their
    // renumbered classes are fixed all the same, every entry of the table.
    SerializedFileWriterOptions options;
    options.typeTrees = true;
    options.version = 10;
    // The same renumbering as in newer files. Class 114 is left out because in version 10 it needs
    // a script field in the tree, which these objects do not have.
    const struct { int16_t stored; int16_t read; } cases[] = {{241, 240}, {243, 273}, {245, 272}, {1012, 1011}, {310, 310}};
    for (const auto& c : cases)
    {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(Build(options, bytes, [&](SerializedFileLayout& l) {
            for (auto& object : l.objects)
                object.classID = c.stored;
        })) << c.stored;
        ASSERT_EQ(0, Open(bytes)) << c.stored;
        // An empty table would let the loop below pass without checking anything.
        ASSERT_FALSE(m_File->GetObjects().empty());
        for (const ObjectInfo& info : m_File->GetObjects())
        {
            EXPECT_EQ(c.read, info.classID) << c.stored;
            EXPECT_EQ(-1, info.scriptTypeIndex) << c.stored;
        }
    }
}

TEST_F(SerializedFileTests, OldFilesFindTheirScriptThroughTheTree)
{
    // The switch is static, so it has to be on before Build creates its objects; their data then
    // begins with the script reference.
    SerializedFileTestObject::s_WithScriptField = true;
    SerializedFileWriterOptions options;
    options.version = 10;
    dynamic_array<uint8_t> bytes;
    // The script reference is the first field: {file 0, path 0} of a null pointer.
    ASSERT_TRUE(Build(options, bytes, [](SerializedFileLayout& l) { l.objects[0].classID = 114; }));
    ASSERT_EQ(0, Open(bytes));
    // One object of class 114 yields one reference. The second object keeps its class and gets no
    // index.
    ASSERT_EQ(1u, m_File->GetScriptReferences().size());
    EXPECT_EQ(0, m_File->GetObjects()[0].scriptTypeIndex);
    EXPECT_EQ(-1, m_File->GetObjects()[1].scriptTypeIndex);

    // Script words that would lie past the object's bytes.
    ASSERT_TRUE(Build(options, bytes, [](SerializedFileLayout& l) {
        l.objects[0].classID = 114;
        // The reference is a four-byte file ID followed by a path ID, so an object of four bytes
        // ends before the path ID begins.
        l.objects[0].byteSize = 4;
    }));
    {
        // The inner block ends this capture before the later one begins.
        LogCapture shortLog;
        EXPECT_EQ(-1, Open(bytes));
        EXPECT_TRUE(shortLog.Contains("Script extraction failure"));
    }
    // Off again for the tests that follow and for the last part here, where class 114 without a
    // script field in its tree must be refused too.
    SerializedFileTestObject::s_WithScriptField = false;

    ASSERT_TRUE(Build(options, bytes, [](SerializedFileLayout& l) { l.objects[0].classID = 114; }));
    LogCapture log;
    EXPECT_EQ(-1, Open(bytes));
    EXPECT_TRUE(log.Contains("Script extraction failure"));
}

// Found by fuzzing: a string read at the very end of the metadata, or from an
// empty block, fails the reader instead of scanning outside it.
TEST(MetadataReaderTests, StringsAtTheEndOrInAnEmptyBlockFail)
{
    EngineString text;
    // With a null block of length 0 there is not even a first byte to examine for the NUL.
    MetadataReader empty(nullptr, 0, false);
    EXPECT_FALSE(empty.ReadCString(text));

    // The first read takes the a and its NUL, two bytes, and leaves the reader at the b with the
    // end of the block right behind it.
    const uint8_t bytes[] = {'a', 0, 'b'};
    MetadataReader reader(bytes, sizeof(bytes), false);
    ASSERT_TRUE(reader.ReadCString(text));
    EXPECT_EQ("a", std::string(text.c_str()));
    EXPECT_FALSE(reader.ReadCString(text));   // "b" has no NUL
    EXPECT_FALSE(reader.ReadCString(text));   // and the reader stays failed
}

// A record taken in one piece reads the same values as value-by-value reads,
// in either byte order, and a record longer than what is left fails the reader.
TEST(MetadataReaderTests, RecordsTakenWholeReadAsValueByValue)
{
    // A four-byte and a two-byte value make up a record of 6, and one byte is left over for the
    // failing reads. On a little-endian host the values are 0x04030201 and 0x0605 unswapped,
    // 0x01020304 and 0x0506 swapped.
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
    for (bool swap : {false, true})
    {
        MetadataReader whole(bytes, sizeof(bytes), swap);
        MetadataReader byValue(bytes, sizeof(bytes), swap);
        // The length is checked once, here, for the whole record; the ReadFrom calls are given no
        // length and rely on it.
        const uint8_t* at = whole.TakeBytes(6);
        ASSERT_NE(nullptr, at) << swap;
        uint32_t wideWhole = 0;
        uint16_t narrowWhole = 0;
        // ReadFrom moves the pointer past the value, so the second call starts at the fifth byte.
        whole.ReadFrom(at, wideWhole);
        whole.ReadFrom(at, narrowWhole);
        uint32_t wide = 0;
        uint16_t narrow = 0;
        ASSERT_TRUE(byValue.Read(wide) && byValue.Read(narrow)) << swap;
        EXPECT_EQ(wide, wideWhole) << swap;
        EXPECT_EQ(narrow, narrowWhole) << swap;
        EXPECT_EQ(byValue.Position(), whole.Position()) << swap;
        EXPECT_EQ(nullptr, whole.TakeBytes(2)) << swap;   // one byte is left
        EXPECT_TRUE(whole.Failed()) << swap;
        uint8_t last = 0;
        // The one byte left would be enough for this read. It fails because the reader remembers
        // the failed TakeBytes.
        EXPECT_FALSE(whole.Read(last)) << swap;
    }
}

namespace
{
// What a file asked of its block source.
struct SourceCalls
{
    // Set back to 0 by the test before each stretch it measures.
    int blockLocks = 0;
    // Counts attempts, failed ones included. The test compares it by difference and does not reset
    // it.
    int directReads = 0;
    // Reads of this many bytes fail (0: none do).
    size_t failingReadSize = 0;
};

// Passes calls on to the memory reader and counts them in a SourceCalls owned by the test, which
// can then look at the counts while the file is using the source. The SourceCalls must outlive the
// source.
class CountingSource : public MemoryCacheReader
{
public:
    CountingSource(const dynamic_array<uint8_t>& data, SourceCalls& calls) : MemoryCacheReader(data), m_Calls(calls) {}
    bool DirectRead(void* destination, uint64_t position, size_t size) override
    {
        ++m_Calls.directReads;
        if (size == m_Calls.failingReadSize)
        {
            // Zeros stand in for the file's bytes, so a caller that ignored the false result would
            // produce wrong values and be noticed.
            memset(destination, 0, size);
            return false;
        }
        return MemoryCacheReader::DirectRead(destination, position, size);
    }
    void LockCacheBlock(size_t block, uint8_t** start, uint8_t** end) override
    {
        ++m_Calls.blockLocks;
        MemoryCacheReader::LockCacheBlock(block, start, end);
    }

private:
    SourceCalls& m_Calls;
};

// The two objects of the file as read now: their values, or -1 for one the
// file does not hold.
std::vector<int32_t> ReadBoth(SerializedFile& file)
{
    std::vector<int32_t> values;
    for (int64_t pathID : {1, 2})
    {
        SerializedFileTestObject* object = static_cast<SerializedFileTestObject*>(CreateObjectFromClassID(
            SerializedFileTestObject::kClassID, 2, kMemBaseObject, kCreateObjectFromNonMainThread));
        // Set before the read, so an object that ReadObject leaves unfilled shows up as -1.
        object->m_Value = -1;
        file.ReadObject(pathID, false, true, *object);
        values.push_back(object->m_Value);
        Object::DestroyMemory(object);
    }
    return values;
}
}

TEST_F(SerializedFileTests, WholeFileReadsServeTheObjectsFromOneReadOfTheFile)
{
    SerializedFileWriterOptions options;
    options.typeTrees = false;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(Build(options, bytes));
    const std::vector<int32_t> expected = {11, 21};
    // Only a file that takes up its whole source is copied. With the prefix of 16 bytes the source
    // holds more than the file, and the copy is refused.
    const struct { const char* what; size_t prefix; bool failWholeRead; bool copied; } cases[] = {
        {"a file of its own", 0, false, true},
        {"a file inside a larger source", 16, false, false},
        {"a file that cannot be read whole", 0, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        dynamic_array<uint8_t> stored(kMemSerialization);
        stored.resize_initialized(c.prefix + bytes.size(), 0);
        std::memcpy(stored.data() + c.prefix, bytes.data(), bytes.size());
        SourceCalls calls;
        // Fails only reads exactly as long as the source. Shorter ones go through, so the file
        // still opens and its objects can still be read.
        if (c.failWholeRead)
            calls.failingReadSize = stored.size();
        // Built by hand because Open always makes a plain memory source and starts at position 0.
        SerializedFile* file = KEMRA_NEW(SerializedFile, kMemSerialization)();
        ASSERT_EQ(0, file->InitializeRead("file.assets", KEMRA_NEW(CountingSource, kMemFile)(stored, calls), 0,
            (int64_t)c.prefix, -1));
        EXPECT_EQ(expected, ReadBoth(*file));
        EXPECT_GT(calls.blockLocks, 0);

        // Opening may already have read directly, so later counts are taken against this one.
        const int directBefore = calls.directReads;
        EXPECT_EQ(c.copied, file->BeginWholeFileRead());
        EXPECT_EQ(c.copied, file->IsReadingWholeFile());
        calls.blockLocks = 0;
        EXPECT_EQ(expected, ReadBoth(*file));
        if (c.copied)
        {
            // The single read made the copy, and both objects then came out of it without touching
            // a block.
            EXPECT_EQ(directBefore + 1, calls.directReads);
            EXPECT_EQ(0, calls.blockLocks);
            // Pairs nest; the blocks come back with the last End.
            EXPECT_TRUE(file->BeginWholeFileRead());
            file->EndWholeFileRead();
            EXPECT_TRUE(file->IsReadingWholeFile());
            EXPECT_EQ(expected, ReadBoth(*file));
            EXPECT_EQ(0, calls.blockLocks);
            file->EndWholeFileRead();
        }
        else
        {
            // Refused without a read, or after the one that failed.
            EXPECT_EQ(directBefore + (c.failWholeRead ? 1 : 0), calls.directReads);
        }
        // A Begin that returned false needs no End, and in the copied case the second End has
        // closed the outer pair.
        EXPECT_FALSE(file->IsReadingWholeFile());
        calls.blockLocks = 0;
        EXPECT_EQ(expected, ReadBoth(*file));
        if (c.copied)
        {
            EXPECT_GT(calls.blockLocks, 0);
        }
        // Released while calls is still in scope, since the source holds a reference to it.
        file->Release();
    }
}

// A damaged object read from the copy is refused as it is from the blocks:
// its size mismatch reported, and the copy read again for the next object.
TEST_F(SerializedFileTests, AWholeFileReadReportsTheDamageTheBlocksReport)
{
    SerializedFileWriterOptions options;
    options.typeTrees = false;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(Build(options, bytes));
    ASSERT_EQ(0, Open(bytes));
    // The string's length of the first object, made to run past its range.
    const ObjectInfo& first = m_File->GetObjects()[0];
    dynamic_array<uint8_t> damaged(kMemSerialization);
    damaged.assign(bytes.begin(), bytes.end());
    const int32_t length = 0x7fff;
    // byteStart counts from the start of the file, so it indexes the bytes directly. The new
    // length, 32767, is far more than the object holds. first belongs to the open file and must
    // not be used after the next Open.
    std::memcpy(&damaged[first.byteStart + 8], &length, 4);
    std::vector<std::string> messages[2];
    std::vector<int32_t> values[2];
    // Round 0 reads through the blocks, round 1 from the copy.
    for (int copy = 0; copy < 2; ++copy)
    {
        ASSERT_EQ(0, Open(damaged));
        if (copy == 1)
        {
            ASSERT_TRUE(m_File->BeginWholeFileRead());
        }
        // Begun after the file is opened and copied, so only messages from reading the objects are
        // compared.
        LogCapture capture;
        values[copy] = ReadBoth(*m_File);
        for (const auto& entry : capture.Entries())
            messages[copy].push_back(entry.message);
        if (copy == 1)
            m_File->EndWholeFileRead();
    }
    // Two empty lists would also be equal, so the blocks must have reported something for the
    // comparison to mean anything.
    EXPECT_FALSE(messages[0].empty());
    EXPECT_EQ(messages[0], messages[1]);
    EXPECT_EQ(values[0], values[1]);
    // The second object is undamaged and still reads its 21 after the failure of the first.
    EXPECT_EQ(21, values[1][1]);
}
