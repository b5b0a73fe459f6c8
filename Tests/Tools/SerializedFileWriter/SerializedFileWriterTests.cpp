/*
 * Writes serialized files from test objects and checks them from three sides: what the writer
 * refuses, what the reader gets back, and whether the on-disk writer agrees byte for byte with the
 * in-memory one. Objects are made under a file name and path ID, then listed for the writer with
 * the path ID they are to have in the file. The tests share the fixture's persistent manager and
 * its directory, so loops that reuse "w.assets" destroy their objects before the next round.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriterFixtures.h"

namespace
{
// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class SerializedFileWriterTests : public PersistentManagerFixture
{
};
}

TEST_F(SerializedFileWriterTests, RefusesWhatTheReaderCannotTake)
{
    // Each row departs in one value from version 15, "ok.assets" and path ID 2, so the expected
    // log line can come from that value alone.
    const struct { const char* name; uint32_t version; const char* external; int64_t secondPathID; const char* log; } cases[] = {
        {"version 1", 1, "ok.assets", 2, "cannot write format version 1"},
        {"version 16", 16, "ok.assets", 2, "cannot write format version 16"},
        {"absolute external", 15, "/abs/x.assets", 2, "writes only relative path names, not '/abs/x.assets'"},
        {"climbing external", 15, "../x.assets", 2, "writes only relative path names, not '../x.assets'"},
        {"doubled path ID", 15, "ok.assets", 1, "was given path ID 1 twice"},
    };
    for (const auto& c : cases)
    {
        SerializedFileWriterOptions options = TestOptions();
        options.version = c.version;
        options.externals.push_back(FileIdentifier{EngineString(c.external), 0, {{0, 0, 0, 0}}});
        SerializedFileTestObject* one = MakeObject("w.assets", 1);
        // For the doubled row the object is made under path ID 3, because ID 1 already belongs to
        // `one`. The clash then exists only in the list given to the writer, which is where it
        // must be noticed.
        SerializedFileTestObject* two = MakeObject("w.assets", c.secondPathID == 1 ? 3 : 2);
        dynamic_array<uint8_t> bytes;
        // Made anew in each round, so a message from an earlier row cannot satisfy this one.
        LogCapture log;
        EXPECT_FALSE(BuildSerializedFile("w.assets", {{one, 1, 0, -1}, {two, c.secondPathID, 0, -1}}, options, bytes)) << c.name;
        EXPECT_TRUE(log.Contains(c.log)) << c.name;
        // The next row makes objects under the same file name and path IDs again.
        DestroyTestObjects();
    }
}

TEST_F(SerializedFileWriterTests, ReferencesBecomeLocalIdentifiers)
{
    SerializedFileTestObject* other = MakeObject("other.assets", 9);
    // Made directly from its class ID and tied to no file, so a reference to it has nothing that
    // could be written down.
    SerializedFileTestObject* runtime = static_cast<SerializedFileTestObject*>(
        CreateObjectFromClassID(SerializedFileTestObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SerializedFileTestObject* one = MakeObject("w.assets", 1);
    SerializedFileTestObject* two = MakeObject("w.assets", 2);
    SerializedFileTestObject* three = MakeObject("w.assets", 3);
    // The three references cover the three outcomes: a target in the same file, a target in
    // another file, and a target in no file.
    one->m_Reference = PPtr<Object>(two);
    two->m_Reference = PPtr<Object>(other);
    three->m_Reference = PPtr<Object>(runtime);
    SerializedFileWriterOptions options = TestOptions();
    // Listed beforehand, so it keeps index 0, and the file that the writer finds through `two` is
    // appended as index 1.
    options.externals.push_back(FileIdentifier{EngineString("first.assets"), 0, {{0, 0, 0, 0}}});
    LogCapture log;
    ASSERT_TRUE(WriteAndForget("w.assets", {{one, 1, 0, -1}, {two, 2, 0, -1}, {three, 3, 0, -1}}, options));
    // A reference that cannot be expressed is logged, yet the write as a whole succeeds.
    EXPECT_TRUE(log.Contains(FormatString("The object with instance ID %d lives in no file", runtime->GetInstanceID()).c_str()));
    // The index must be back at -1 after the write, so that no file counts as being written any
    // longer.
    EXPECT_EQ(-1, Manager().GetWritingFileIndex());

    SerializedFile* file = Manager().GetSerializedFileByPath("w.assets");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(2u, file->GetExternalRefCount());
    EXPECT_EQ("first.assets", file->GetExternalRef(0).pathName);
    EXPECT_EQ("other.assets", file->GetExternalRef(1).pathName);

    const int32_t ids[] = {Manager().GetInstanceIDFromPathAndFileID("w.assets", 1),
        Manager().GetInstanceIDFromPathAndFileID("w.assets", 2), Manager().GetInstanceIDFromPathAndFileID("w.assets", 3)};
    SerializedFileTestObject* loaded[3];
    for (int i = 0; i < 3; ++i)
    {
        // The cast gives null both for an object that did not load and for one of another type, so
        // the one assertion covers both.
        loaded[i] = dynamic_cast<SerializedFileTestObject*>(DereferenceInstanceID(ids[i]));
        ASSERT_NE(nullptr, loaded[i]);
    }
    EXPECT_EQ(ids[1], loaded[0]->m_Reference.GetInstanceID());
    // The target is compared by instance ID, so other.assets does not have to be opened for this
    // check.
    EXPECT_EQ(Manager().GetInstanceIDFromPathAndFileID("other.assets", 9), loaded[1]->m_Reference.GetInstanceID());
    // The reference to the fileless object comes back as null, which is instance ID 0.
    EXPECT_EQ(0, loaded[2]->m_Reference.GetInstanceID());
}

TEST_F(SerializedFileWriterTests, FixturesOpenThroughTheReader)
{
    ASSERT_TRUE(WriteSerializedFileFixtures(m_Dir.c_str()));
    EnumeratedPaths files;
    EnumerateDirectory(m_Dir.c_str(), 0, files);
    // Without this check an empty directory would let the loop below pass without testing
    // anything.
    ASSERT_FALSE(files.empty());
    for (const EngineString& path : files)
    {
        SerializedFile* file = KEMRA_NEW(SerializedFile, kMemSerialization)();
        EXPECT_EQ(0, file->InitializeRead(path.c_str(), ResourceImageGroup(), 7168, 2, 0, 0, -1)) << path;
        // Three objects is the rule; the scene's two files have counts of their own, taken from
        // the fixture's constants.
        size_t expected = 3;
        if (path.find("/level0") != EngineString::npos)
            expected = SceneFixture::kLevelObjectCount;
        else if (path.find("/sharedassets0.assets") != EngineString::npos)
            expected = SceneFixture::kSharedAssetsObjectCount;
        EXPECT_EQ(expected, file->GetObjects().size()) << path;
        file->Release();
    }
}

// The file on disk is made piece by piece; it must hold the very bytes the
// file built in memory has, also for layouts a patch rearranged.
TEST_F(SerializedFileWriterTests, TheWrittenFileHoldsTheBytesBuiltInMemory)
{
    // Puts one piece over another. Where pieces overlap the last one written wins, so both writers
    // must also agree on the order of writing.
    const SerializedFilePatch moveFirstOntoHeader = [](SerializedFileLayout& layout) { layout.objectPlacement[0] = 4; };
    // Only the places are exchanged, not the data, so the large third object is put where the
    // small first one was.
    const SerializedFilePatch swapPlaces = [](SerializedFileLayout& layout) {
        std::swap(layout.objectPlacement[0], layout.objectPlacement[2]);
    };
    // The data shrinks to two bytes while the object's place stays, so the file now ends
    // differently from the unpatched layout.
    const SerializedFilePatch shortenOne = [](SerializedFileLayout& layout) { layout.objectData[2].resize_initialized(2, 0); };
    const struct { const char* name; uint32_t version; bool bigEndian; bool typeTrees; SerializedFilePatch patch; bool onDisk; } cases[] = {
        {"current version", kCurrentSerializeVersion, false, true, {}, false},
        {"other byte order without trees", kCurrentSerializeVersion, true, false, {}, false},
        {"metadata at the end", 8, false, true, {}, false},
        {"an object moved onto the header", kCurrentSerializeVersion, false, true, moveFirstOntoHeader, false},
        {"an object moved into the metadata at the end", 8, false, true, moveFirstOntoHeader, false},
        {"objects in another order", kCurrentSerializeVersion, false, true, swapPlaces, false},
        {"the last object shorter than its place", kCurrentSerializeVersion, false, true, shortenOne, false},
        {"bytes kept on disk", kCurrentSerializeVersion, false, true, {}, true},
        {"bytes kept on disk, other byte order", kCurrentSerializeVersion, true, false, {}, true},
        {"bytes kept on disk, metadata at the end", 8, false, true, {}, true},
        {"bytes kept on disk, an object moved onto the header", kCurrentSerializeVersion, false, true, moveFirstOntoHeader, true},
        {"bytes kept on disk, objects in another order", kCurrentSerializeVersion, false, true, swapPlaces, true},
    };
    for (const auto& c : cases)
    {
        SerializedFileTestObject* one = MakeObject("w.assets", 1);
        SerializedFileTestObject* two = MakeObject("w.assets", 2);
        SerializedFileTestObject* three = MakeObject("w.assets", 3);
        two->m_Text = "a text long enough to need more than one alignment step";
        // The objects differ widely in size, so a wrong offset or a wrong amount of padding shows
        // up in the comparison.
        three->m_Numbers.assign(700, 7);
        one->m_Reference = PPtr<Object>(three);
        SerializedFileWriterOptions options = TestOptions();
        options.version = c.version;
        options.bigEndian = c.bigEndian;
        options.typeTrees = c.typeTrees;
        const std::vector<SerializedFileWriterObject> objects = {{one, 1, 0, -1}, {two, 2, 0, -1}, {three, 3, 0, -1}};
        dynamic_array<uint8_t> built;
        // Built before objectsOnDisk is set from the row, so the setting under test affects only
        // the file written below.
        ASSERT_TRUE(BuildSerializedFile("w.assets", objects, options, built, c.patch)) << c.name;
        const std::string path = PathInDir("w.assets");
        options.objectsOnDisk = c.onDisk;
        ASSERT_TRUE(WriteSerializedFile("w.assets", objects, options, path.c_str(), c.patch)) << c.name;
        EngineString written;
        ASSERT_TRUE(ReadTextFile(written, path.c_str())) << c.name;
        // Both strings are made with an explicit size, because the data holds zero bytes that
        // would otherwise end them early.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(built.data()), built.size()),
            std::string(written.c_str(), written.size()))
            << c.name;
        DestroyTestObjects();
    }
}
