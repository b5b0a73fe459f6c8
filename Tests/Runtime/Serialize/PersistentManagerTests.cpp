/*
 * Exercises the persistent manager through small serialized files written to a temporary directory
 * and then opened again by path or instance ID. Tests that need files write them first, let the
 * manager open them on demand, and check the returned IDs, objects and log text. Paths are
 * compared without regard to case, and a path plus a path ID maps to one stable instance ID. Path
 * remaps, open streams and records of destroyed objects are state in the manager, so the order of
 * writing, remapping, loading and unloading inside a test matters.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tests/Support/LogCapture.h"

namespace
{

// A global, because the console hook is a plain function pointer with no user data. It only grows,
// so a test clears it before installing the hook.
std::string s_Console;
int CaptureConsole(int, const char* format, va_list args)
{
    // vsnprintf cuts a message at 511 characters and still terminates it, so text searched for
    // later must lie within that length.
    char line[512];
    vsnprintf(line, sizeof(line), format, args);
    s_Console += line;
    return 0;
}

// Fixtures A -> B: A's object 1 points at B's object 2, A's object 2 at A's 1.
class PersistentManagerTests : public PersistentManagerFixture
{
protected:
    // Writes b.assets before a.assets, the file that refers to it. Path IDs are 1 and 2 in both
    // files, so tests can name objects by path and number alone.
    void WriteFixtures()
    {
        SerializedFileTestObject* b1 = MakeObject("b.assets", 1);
        SerializedFileTestObject* b2 = MakeObject("b.assets", 2);
        ASSERT_TRUE(WriteAndForget("b.assets", {{b1, 1, 0, -1}, {b2, 2, 0, -1}}));
        SerializedFileTestObject* a1 = MakeObject("a.assets", 1);
        SerializedFileTestObject* a2 = MakeObject("a.assets", 2);
        // Built from path and path ID instead of from b2, so nothing here depends on b2 once its
        // file has been written. a1 has not been written yet, so the next line can use its
        // pointer.
        a1->m_Reference = PPtr<Object>::FromInstanceID(Manager().GetInstanceIDFromPathAndFileID("b.assets", 2));
        a2->m_Reference = PPtr<Object>(a1);
        ASSERT_TRUE(WriteAndForget("a.assets", {{a1, 1, 0, -1}, {a2, 2, 0, -1}}));
    }
    // Passing false looks the path up without adding it; an unknown path gives -1.
    int Index(const char* path) { return Manager().InsertPathName(path, false); }
};
}

TEST_F(PersistentManagerTests, PathNamesIgnoreCaseAndKeepTheFirstSpelling)
{
    const int first = Manager().InsertPathName("Assets/Level.assets", true);
    EXPECT_EQ(first, Manager().InsertPathName("assets/LEVEL.assets", true));
    EXPECT_EQ(first, Manager().InsertPathName("ASSETS/level.ASSETS", false));
    EXPECT_EQ("Assets/Level.assets", Manager().PathIDToPathName(first));
    // The failed lookup must not register the name. The insertion after it then gets first + 1,
    // which also shows that the two other spellings above used up no index.
    EXPECT_EQ(-1, Manager().InsertPathName("other.assets", false));
    EXPECT_EQ(first + 1, Manager().InsertPathName("other.assets", true));

    Manager().SetPathRemap("x.assets", "/first");
    Manager().SetPathRemap("x.assets", "/second");
    const FileIdentifier identifier = Manager().PathIDToFileIdentifier(first);
    EXPECT_EQ("Assets/Level.assets", identifier.pathName);
    EXPECT_EQ(0, identifier.type);
    EXPECT_FALSE(identifier.guid.IsValid());
}

TEST_F(PersistentManagerTests, PathRemapKeepsTheFirstTarget)
{
    WriteFixtures();
    // The unreachable target is ignored here, so b.assets still opens from where the fixtures were
    // written.
    Manager().SetPathRemap("b.assets", "/nowhere/b.assets");  // an entry exists: kept
    EXPECT_NE(nullptr, Manager().GetSerializedFileByPath("b.assets"));
    // Closes the stream opened above, so the last lookup has to open the file again and go through
    // the new remap.
    Manager().UnloadStream("b.assets", true);
    // An empty target removes the entry. Without this step the next call would be ignored like the
    // first one.
    Manager().SetPathRemap("b.assets", "");
    Manager().SetPathRemap("b.assets", "/nowhere/b.assets");
    EXPECT_EQ(nullptr, Manager().GetSerializedFileByPath("b.assets"));
}

TEST_F(PersistentManagerTests, SkippingReservedIDsStartsFilesAbove10000)
{
    SkipReservedInstanceIDs();
    // IDs handed out for file objects advance by two: 10002 for the first object, 10004 for the
    // next. Asking for path ID 5 again returns 10002 and allocates nothing.
    EXPECT_EQ(10002, Manager().GetInstanceIDFromPathAndFileID("a.assets", 5));
    EXPECT_EQ(10004, Manager().GetInstanceIDFromPathAndFileID("A.ASSETS", 6));
    EXPECT_EQ(10002, Manager().GetInstanceIDFromPathAndFileID("a.assets", 5));
    // The runtime counter lies on the negative side, at -10000 or below, apart from the positive
    // IDs given to file objects.
    EXPECT_LE(GetRuntimeInstanceIDCounter(), -10000);
}

TEST_F(PersistentManagerTests, LocalIdentifiersConvertThroughTheFileTables)
{
    WriteFixtures();
    Manager().Lock();
    // Opens a.assets so that its own table of externals is there for the conversions below.
    ASSERT_NE(nullptr, Manager().GetSerializedFileByPath("a.assets"));
    const int a = Index("a.assets");
    const int32_t bObject = Manager().GetInstanceIDFromPathAndFileID("b.assets", 2);
    const int32_t aObject = Manager().GetInstanceIDFromPathAndFileID("a.assets", 1);
    // Each local identifier is a file number followed by a path ID. In a.assets, {1, 2} means
    // object 2 of its first external, b.assets, while {0, 1} means its own object 1. There is no
    // external 7, so that case gives 0.
    const struct { const char* name; LocalSerializedObjectIdentifier local; int32_t expected; } cases[] = {
        {"first external is local file 1", {1, 2}, bObject},
        {"local file 0 is the file itself", {0, 1}, aObject},
        {"path ID 0 is null", {1, 0}, 0},
        {"path ID 0 of this file is null", {0, 0}, 0},
        {"unknown local file", {7, 2}, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, Manager().LocalIdentifierToInstanceIDInFile(a, c.local)) << c.name;
        // Converting the same identifier again must give the same answer, whatever the first call
        // stored.
        EXPECT_EQ(c.expected, Manager().LocalIdentifierToInstanceIDInFile(a, c.local)) << c.name << " (again)";
    }
    // a.assets holds no object 99, yet the conversion still allocates an ID for it, the highest
    // one so far. An ID therefore does not prove that the object exists.
    const int32_t fresh = Manager().LocalIdentifierToInstanceIDInFile(a, {0, 99});
    EXPECT_EQ(Manager().GetRemapper().GetHighestInstanceID(), fresh);
    Manager().Unlock();
}

TEST_F(PersistentManagerTests, EmbeddedStreamOpensOnceAtItsOffset)
{
    WriteFixtures();
    dynamic_array<uint8_t> b;
    const uint64_t size = GetFileLength(PathInDir("b.assets").c_str());
    b.resize_initialized((size_t)size, 0);
    ASSERT_TRUE(ReadFileRange(PathInDir("b.assets").c_str(), b.data(), 0, size));
    dynamic_array<uint8_t> container;
    // Filler goes before and after the copy of b.assets, 4096 bytes in front and 64 behind, so a
    // wrong offset or length would read bytes that are not part of the file.
    container.resize_initialized(4096, 0xCD);
    for (uint8_t byte : b)
        container.push_back(byte);
    container.resize_initialized(container.size() + 64, 0xCD);
    const std::string containerPath = PathInDir("container.bin");
    ASSERT_TRUE(WriteBytesToFile(container.data(), container.size(), containerPath.c_str()));

    ASSERT_TRUE(Manager().LoadExternalStream("embedded/b.assets", containerPath.c_str(), 0, 4096, (int64_t)size));
    EXPECT_TRUE(Manager().IsExternalStream("embedded/b.assets"));
    EXPECT_TRUE(Manager().IsStreamLoaded("EMBEDDED/b.assets"));
    std::vector<int64_t> ids;
    Manager().ListFileIDs("embedded/b.assets", ids);
    EXPECT_EQ((std::vector<int64_t>{1, 2}), ids);
    // The object is found through the embedded name, with the same path ID it has in b.assets.
    const int32_t id = Manager().GetInstanceIDFromPathAndFileID("embedded/b.assets", 2);
    SerializedFileTestObject* object = dynamic_cast<SerializedFileTestObject*>(DereferenceInstanceID(id));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(21, object->m_Value);

    LogCapture log;
    // The name is already taken by an open stream, so the same call that succeeded above now fails
    // and logs.
    EXPECT_FALSE(Manager().LoadExternalStream("embedded/b.assets", containerPath.c_str(), 0, 4096, (int64_t)size));
    EXPECT_TRUE(log.Contains("Tryng to load a stream which is already loaded."));
    EXPECT_FALSE(Manager().LoadExternalStream("missing.assets", PathInDir("missing").c_str(), 0, 0, -1));

    // Unloading also ends the name's external status, not just the open stream.
    Manager().UnloadStream("embedded/b.assets", true);
    EXPECT_FALSE(Manager().IsExternalStream("embedded/b.assets"));
    EXPECT_FALSE(Manager().IsStreamLoaded("embedded/b.assets"));
}

TEST_F(PersistentManagerTests, DestroyedObjectsStayGoneUntilTheRecordIsDropped)
{
    WriteFixtures();
    const int32_t id = Manager().GetInstanceIDFromPathAndFileID("b.assets", 1);
    ASSERT_NE(nullptr, DereferenceInstanceID(id));
    // Destroying the loaded object removes path ID 1 from the listing and makes its class lookup
    // answer -1, although the file on disk is unchanged.
    DeleteObject(Object::IDToPointer(id));
    std::vector<int64_t> ids;
    Manager().ListFileIDs("b.assets", ids);
    EXPECT_EQ((std::vector<int64_t>{2}), ids);
    EXPECT_EQ(-1, Manager().GetClassIDFromPathAndFileID("b.assets", 1));
    // The path still yields an instance ID, but that ID can neither be reported as available nor
    // be loaded.
    const int32_t again = Manager().GetInstanceIDFromPathAndFileID("b.assets", 1);
    EXPECT_FALSE(IsObjectAvailable(again));
    EXPECT_EQ(nullptr, DereferenceInstanceID(again));

    // Closing the file while keeping its record keeps the object gone.
    Manager().UnloadStream("b.assets", false);
    EXPECT_EQ(-1, Manager().GetClassIDFromPathAndFileID("b.assets", 1));
    // Passing true drops the record too. The next lookup goes by the file's contents again and
    // finds object 1.
    Manager().UnloadStream("b.assets", true);
    EXPECT_EQ(SerializedFileTestObject::kClassID, Manager().GetClassIDFromPathAndFileID("b.assets", 1));
}

TEST_F(PersistentManagerTests, UnloadingUnusedStreamsKeepsExternalAndRecordedOnes)
{
    WriteFixtures();
    ASSERT_NE(nullptr, Manager().GetSerializedFileByPath("a.assets"));
    ASSERT_NE(nullptr, Manager().GetSerializedFileByPath("b.assets"));
    const std::string bPath = PathInDir("b.assets");
    // Opens the bytes of b.assets a second time under another name, which brings the loaded files
    // to three.
    ASSERT_TRUE(Manager().LoadExternalStream("external.assets", bPath.c_str(), 0, 0, -1));
    const int32_t id = Manager().GetInstanceIDFromPathAndFileID("b.assets", 2);
    ASSERT_NE(nullptr, DereferenceInstanceID(id));
    // Destroying this object leaves a record on b.assets, which is what keeps that file open
    // below. a.assets has no such record and is the one to be closed.
    DeleteObject(Object::IDToPointer(id));

    s_Console.clear();
    // The hook is in place only around the unload, so the captured text comes from that call:
    // three files loaded, one closed, two left.
    SetConsolePrintHook(&CaptureConsole);
    Manager().UnloadUnusedStreams();
    SetConsolePrintHook(nullptr);
    EXPECT_NE(std::string::npos, s_Console.find("Unloading 1 Unused Serialized files (Serialized files now loaded: 2)"));
    EXPECT_FALSE(Manager().IsStreamLoaded("a.assets"));
    EXPECT_TRUE(Manager().IsStreamLoaded("b.assets"));
    EXPECT_TRUE(Manager().IsStreamLoaded("external.assets"));
}

TEST_F(PersistentManagerTests, LoadErrorMessages)
{
    SerializedFileTestObject* tooNew = MakeObject("new.assets", 1);
    ASSERT_TRUE(WriteAndForget("new.assets", {{tooNew, 1, 0, -1}}, TestOptions(),
        [](SerializedFileLayout& l) { l.header.version = 16; }));
    SerializedFileTestObject* broken = MakeObject("broken.assets", 1);
    ASSERT_TRUE(WriteAndForget("broken.assets", {{broken, 1, 0, -1}}, TestOptions(),
        [](SerializedFileLayout& l) { l.header.endianness = 2; }));

    // All three opens return null, so only the message tells them apart: too new a version, a
    // generic text for the bad endianness value, and an empty string for a file that does not
    // exist.
    EXPECT_EQ(nullptr, Manager().GetSerializedFileByPath("new.assets"));
    EXPECT_EQ(nullptr, Manager().GetSerializedFileByPath("broken.assets"));
    EXPECT_EQ(nullptr, Manager().GetSerializedFileByPath("missing.assets"));
    EXPECT_EQ("Failed to load 'new.assets' because its serialized file version is higher than what this version of "
              "Kemra supports.",
        Manager().GetLoadErrorMessage("new.assets"));
    EXPECT_EQ("Unknown error occurred while loading 'broken.assets'.", Manager().GetLoadErrorMessage("broken.assets"));
    EXPECT_EQ("", Manager().GetLoadErrorMessage("missing.assets"));
}

TEST_F(PersistentManagerTests, ConvertingWithoutAWritingFileAnswersNull)
{
    const int32_t id = Manager().GetInstanceIDFromPathAndFileID("a.assets", 3);
    LogCapture log;
    // With no file being written there is no table to convert into, so both parts come back as 0
    // and a message is logged.
    const LocalSerializedObjectIdentifier local = InstanceIDToLocalIdentifier(id);
    EXPECT_EQ(0, local.localSerializedFileIndex);
    EXPECT_EQ(0, local.localIdentifierInFile);
    EXPECT_TRUE(log.Contains("no file is being written"));
    // Cleared so that the count below covers only the null ID, which converts to 0 without
    // logging.
    log.Clear();
    EXPECT_EQ(0, InstanceIDToLocalIdentifier(0).localIdentifierInFile);
    EXPECT_EQ(0u, log.Count());
}

TEST_F(PersistentManagerTests, PathsFromFilesStayInsideThePlayerData)
{
    // The external column is the name stored inside d.assets. The remapped flag gives that name an
    // entry in the manager, and opens says whether the reference should load.
    const struct { const char* name; const char* external; bool remapped; bool opens; } cases[] = {
        {"relative", "c.assets", false, true},
        {"absolute", "/tmp/c.assets", false, false},
        {"climbing", "sub/../../c.assets", false, false},
        {"scheme", "file:c.assets", false, false},
        {"absolute but remapped", "/tmp/c.assets", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DestroyTestObjects();
        // Each case starts with fresh managers. Remaps keep their first target, so entries left by
        // one case would otherwise decide the next.
        CleanupPersistentManager();
        CreateAsyncReadManager();
        CreatePersistentManager();
        SerializedFileTestObject* target = MakeObject("c.assets", 1);
        ASSERT_TRUE(WriteAndForget("c.assets", {{target, 1, 0, -1}}));
        // Removes the entry left from writing c.assets, so the file is reachable only through the
        // remap set below, if the case has one.
        Manager().SetPathRemap("c.assets", "");
        // A name the file gives is opened relative to the data folder: point
        // relative names at the temporary directory through the remap.
        if (c.remapped || std::string(c.external) == "c.assets")
            Manager().SetPathRemap(c.external, PathInDir("c.assets").c_str());
        SerializedFileTestObject* source = MakeObject("d.assets", 1);
        source->m_Reference = PPtr<Object>::FromInstanceID(Manager().GetInstanceIDFromPathAndFileID("c.assets", 1));
        ASSERT_TRUE(WriteAndForget("d.assets", {{source, 1, 0, -1}}, TestOptions(),
            [&](SerializedFileLayout& l) {
                // Replaces the external's name in d.assets, so it counts as a path given by a
                // file. The names differ in length, 8 characters for c.assets and 13 for
                // /tmp/c.assets, hence the request to lay the file out again.
                l.externals[0].pathName = c.external;
                l.layOutAgain = true;
            }));
        // The ID the reference converts to, through d's table.
        Manager().Lock();
        ASSERT_NE(nullptr, Manager().GetSerializedFileByPath("d.assets"));
        const int32_t referenced = Manager().LocalIdentifierToInstanceIDInFile(Index("d.assets"), {1, 1});
        Manager().Unlock();
        // Capturing starts after d.assets is open, so the message checked below comes from
        // following the reference.
        LogCapture log;
        EXPECT_EQ(c.opens, DereferenceInstanceID(referenced) != nullptr);
        // The message must appear exactly when the reference is refused; a successful load must
        // not log it.
        EXPECT_EQ(!c.opens, log.Contains("lies outside the player data"));
    }
    // A path the engine names itself is opened as given.
    SerializedFileTestObject* own = MakeObject("e.assets", 1);
    ASSERT_TRUE(WriteAndForget("e.assets", {{own, 1, 0, -1}}));
    Manager().SetPathRemap("e.assets", "");
    EXPECT_NE(nullptr, Manager().GetSerializedFileByPath(PathInDir("e.assets").c_str()));
}

TEST_F(PersistentManagerTests, SideFilesResGAndResAreReadWholeButNeverResS)
{
    WriteFixtures();
    const std::string b = PathInDir("b.assets");
    const char payload[] = "bulk bytes";
    ASSERT_TRUE(WriteBytesToFile(payload, sizeof(payload), (b + ".resG").c_str()));
    ASSERT_TRUE(WriteBytesToFile(payload, sizeof(payload), (b + ".resS").c_str()));
    // Opened only after both side files are in place.
    SerializedFile* file = Manager().GetSerializedFileByPath("b.assets");
    ASSERT_NE(nullptr, file);
    ASSERT_NE(nullptr, file->GetResourceImage(0));
    // The size is 11: ten characters and the terminating zero, which was written too.
    EXPECT_EQ(sizeof(payload), file->GetResourceImage(0)->GetSize());
    EXPECT_EQ(0, std::memcmp(payload, file->GetResourceImage(0)->GetData(), sizeof(payload)));
    EXPECT_EQ(nullptr, file->GetResourceImage(1));
    // A .resS file lies next to b.assets, yet neither this slot nor the one before it holds an
    // image.
    EXPECT_EQ(nullptr, file->GetResourceImage(2));
}

TEST_F(PersistentManagerTests, UnreadableSideFileKeepsNoImage)
{
    // A directory has a length but cannot be read as a file.
    LogCapture log;
    ResourceImage image(m_Dir.c_str());
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(nullptr, image.GetData());
    // Platforms differ in the length they report for a directory. The log line is required only
    // for a non-zero length, while an invalid image with null data is required either way.
    if (GetFileLength(m_Dir.c_str()) != 0)
    {
        EXPECT_TRUE(log.Contains(FormatString("Could not read the resource file '%s'.", m_Dir.c_str()).c_str()));
    }
}

TEST_F(PersistentManagerTests, BuiltinResourcesHideTheirObjectsAndSkipTheVersionCheck)
{
    const char* name = "library/kemra default resources";
    // The name contains a folder, which has to exist before the file can be written.
    ASSERT_TRUE(CreateDirectory(PathInDir("library").c_str()));
    SerializedFileTestObject* object = MakeObject(name, 1);
    SerializedFileWriterOptions options;
    options.typeTrees = false;
    // A foreign engine version without type trees must not stop this file from loading.
    options.engineVersion = "some other engine";
    ASSERT_TRUE(WriteAndForget(name, {{object, 1, 0, -1}}, options));
    Object* loaded = DereferenceInstanceID(Manager().GetInstanceIDFromPathAndFileID(name, 1));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ((int)Object::kHideFlagsMask, loaded->GetHideFlags());
}

TEST_F(PersistentManagerTests, AnInstanceIDBlockNamesAFileWithoutMapEntriesUntilItEnds)
{
    Remapper& remapper = Manager().GetRemapper();
    const size_t entries = remapper.GetForwardCount();
    ASSERT_TRUE(Manager().BeginInstanceIDBlock("block.assets", 3));
    // The block covers path IDs 0 to 3 with IDs two apart, so path ID 3 lies 6 above path ID 0.
    const int32_t first = Manager().GetInstanceIDFromPathAndFileID("block.assets", 0);
    const int32_t third = Manager().GetInstanceIDFromPathAndFileID("block.assets", 3);
    EXPECT_EQ(first + 6, third);
    EXPECT_EQ(entries, remapper.GetForwardCount());
    SerializedObjectIdentifier place{};
    // The ID resolves back to its file and path ID although the maps gained no entry for it.
    ASSERT_TRUE(Manager().InstanceIDToSerializedObjectLocked(third, place));
    EXPECT_EQ(Index("block.assets"), place.serializedFileIndex);
    EXPECT_EQ(3, place.localIdentifierInFile);
    // A path ID past the block, and every other file, go through the maps.
    const int32_t past = Manager().GetInstanceIDFromPathAndFileID("block.assets", 4);
    EXPECT_GT(past, third);
    EXPECT_EQ(entries + 1, remapper.GetForwardCount());
    EXPECT_FALSE(Manager().BeginInstanceIDBlock("other.assets", 3)) << "a second block while one is open";
    Manager().EndInstanceIDBlock();
    // Once the block ends, its IDs resolve to nothing, since they were never put in the maps.
    EXPECT_FALSE(Manager().InstanceIDToSerializedObjectLocked(third, place));
    // Refused because path ID 4 was mapped above and that entry outlives the block. other.assets
    // has no entries, so its block can start.
    EXPECT_FALSE(Manager().BeginInstanceIDBlock("block.assets", 3)) << "the file has instance IDs in the maps";
    EXPECT_TRUE(Manager().BeginInstanceIDBlock("other.assets", 3));
    Manager().EndInstanceIDBlock();
}
