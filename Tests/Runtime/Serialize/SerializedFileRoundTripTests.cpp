/*
 * Writes small files of test objects, loads them back through the persistent manager and checks
 * both the values and the reading path each object took. The fixture's Write creates the objects,
 * stores them and destroys them, so what ExpectObjects later finds by path ID has come from the
 * file. A hook appends each path to a list shared by the whole file, which tests clear just before
 * loading. Static switches on the object class change its field set between writing and loading,
 * and must be put back before the next case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tests/Support/LogCapture.h"

namespace
{

// Global because the hook is a plain function and carries no context of its own.
std::vector<SerializedReadPath> s_Paths;
void RecordPath(SerializedReadPath path, int32_t)
{
    s_Paths.push_back(path);
}

class RoundTripTests : public PersistentManagerFixture
{
protected:
    void SetUp() override
    {
        PersistentManagerFixture::SetUp();
        // The list outlives a single test, so entries of the previous one are dropped here.
        s_Paths.clear();
        SetSerializedReadPathHook(&RecordPath);
    }
    void TearDown() override
    {
        // Removed before the base class tears down, so that nothing is recorded after the test.
        SetSerializedReadPathHook(nullptr);
        // A failed ASSERT leaves the test body before its own reset, and the static switch would
        // otherwise leak into the next test.
        SerializedFileTestObject::s_WithExtraField = false;
        PersistentManagerFixture::TearDown();
    }

    // Objects 1, 2 and 5 of `name`; 1 points at 5.
    void Write(const char* name, const SerializedFileWriterOptions& options)
    {
        SerializedFileTestObject* one = MakeObject(name, 1);
        SerializedFileTestObject* two = MakeObject(name, 2);
        SerializedFileTestObject* five = MakeObject(name, 5);
        // Gives the file an empty array beside the filled ones: object 1 keeps {1, 2, 3}.
        two->m_Numbers.clear();
        one->m_Reference = PPtr<Object>(five);
        // The objects are handed over as 5, 1, 2, so their order in the list differs from that of
        // their path IDs.
        ASSERT_TRUE(WriteAndForget(name, {{five, 5, 0, -1}, {one, 1, 0, -1}, {two, 2, 0, -1}}, options));
    }

    void ExpectObjects(const char* name, const std::string& label)
    {
        const int64_t pathIDs[] = {1, 2, 5};
        for (int64_t pathID : pathIDs)
        {
            const int32_t id = Manager().GetInstanceIDFromPathAndFileID(name, pathID);
            // The cast gives null for an object of another class too, so the assertion catches
            // both a missing and a wrong object.
            SerializedFileTestObject* object = dynamic_cast<SerializedFileTestObject*>(Object::IDToPointer(id));
            ASSERT_NE(nullptr, object) << label << " path ID " << pathID;
            EXPECT_EQ(pathID * 10 + 1, object->m_Value) << label;
            // Exact comparison works because quarters have exact float values: path ID 5 gives
            // 1.5.
            EXPECT_EQ(0.25f * (float)(pathID + 1), object->m_Scale) << label;
            EXPECT_EQ(FormatString("text of %lld", (long long)pathID), object->m_Text) << label;
            if (pathID == 2)
                EXPECT_TRUE(object->m_Numbers.empty()) << label;
            else
                EXPECT_EQ((std::vector<int32_t>{(int32_t)pathID, (int32_t)pathID + 1, (int32_t)pathID + 2}), object->m_Numbers) << label;
            // The expected ID is asked of the manager, since the object first pointed at was
            // destroyed after writing. Objects 2 and 5 refer to nothing, which is ID 0.
            const int32_t expectedReference = pathID == 1 ? Manager().GetInstanceIDFromPathAndFileID(name, 5) : 0;
            EXPECT_EQ(expectedReference, object->m_Reference.GetInstanceID()) << label;
        }
    }
};
}

// Eight versions, two byte orders and two tree settings make 32 combinations; version 5 skips its
// two without trees, which leaves 30 files.
TEST_F(RoundTripTests, EveryVersionByteOrderAndTreeSetting)
{
    const uint32_t versions[] = {5, 8, 9, 10, 11, 13, 14, 15};
    for (uint32_t version : versions)
    {
        for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
        {
            for (int trees = 0; trees < 2; ++trees)
            {
                // Without trees a file needs the engine version text, which
                // versions below 7 do not store.
                if (version < 7 && trees == 0)
                    continue;
                // Each combination gets its own file name, such as v9_1_0.assets, so no case finds
                // the path or the objects of another.
                const std::string name = FormatString("v%u_%d_%d.assets", version, bigEndian, trees).c_str();
                const std::string label = name;
                SerializedFileWriterOptions options;
                options.version = version;
                options.bigEndian = bigEndian != 0;
                options.typeTrees = trees != 0;
                Write(name.c_str(), options);
                s_Paths.clear();
                // Created after writing, so only messages from the load and the checks are
                // counted.
                LogCapture log;
                ASSERT_EQ(0, Manager().LoadFileCompletely(name.c_str())) << label;
                EXPECT_EQ(0u, log.Count()) << label << ": " << (log.Count() ? log.Entries()[0].message : "");
                ExpectObjects(name.c_str(), label);
                // One entry for each of the three objects; more would mean that something was read
                // twice.
                ASSERT_EQ(3u, s_Paths.size()) << label;
                // The class and the file have the same fields here, so byte order alone decides
                // the reader.
                for (SerializedReadPath path : s_Paths)
                    EXPECT_EQ(bigEndian ? kReadThroughSwapReader : kReadThroughStreamedReader, path) << label;
                // Clears the loaded objects away before the next combination starts.
                DestroyTestObjects();
            }
        }
    }
}

// A file stored without a field the class now has is read by the streamed
// reader, the field left at Reset's value; any other difference (a field the
// class lost, the other byte order) goes through the stored tree.
TEST_F(RoundTripTests, ChangedLayoutsReadThroughAPlanOrTheStoredTree)
{
    const struct
    {
        bool writtenWithExtra;
        bool readWithExtra;
        bool bigEndian;
        SerializedReadPath path;
    } cases[] = {
        {false, true, false, kReadThroughFieldPlan},
        {false, true, true, kReadThroughTypeTreeReader},
        {true, false, false, kReadThroughTypeTreeReader},
        {true, false, true, kReadThroughTypeTreeReader},
    };
    const uint32_t versions[] = {9, 15};
    for (uint32_t version : versions)
    {
        for (const auto& item : cases)
        {
            const std::string name = FormatString("changed_v%u_%d%d%d.assets", version, (int)item.writtenWithExtra,
                (int)item.readWithExtra, (int)item.bigEndian).c_str();
            SerializedFileWriterOptions options;
            options.version = version;
            options.bigEndian = item.bigEndian;
            // The switch takes the written shape while the objects are made and stored, then the
            // reading shape for the load. Changing it after the load has begun would mix the two
            // layouts.
            SerializedFileTestObject::s_WithExtraField = item.writtenWithExtra;
            Write(name.c_str(), options);
            SerializedFileTestObject::s_WithExtraField = item.readWithExtra;
            s_Paths.clear();
            LogCapture log;
            ASSERT_EQ(0, Manager().LoadFileCompletely(name.c_str())) << name;
            EXPECT_EQ(0u, log.Count()) << name << ": " << (log.Count() ? log.Entries()[0].message : "");
            ExpectObjects(name.c_str(), name);
            SerializedFileTestObject* one =
                dynamic_cast<SerializedFileTestObject*>(Object::IDToPointer(Manager().GetInstanceIDFromPathAndFileID(name.c_str(), 1)));
            ASSERT_NE(nullptr, one);
            // No case has the field on both sides, so the value never comes from the file, even
            // where the file holds one.
            EXPECT_EQ(77, one->m_Extra) << name;  // not read: Reset's value
            // Whichever path is taken, the object must be reset exactly once; a second reset could
            // wipe fields already read.
            EXPECT_EQ(1, one->m_ResetCount) << name;
            ASSERT_EQ(3u, s_Paths.size());
            for (SerializedReadPath path : s_Paths)
                EXPECT_EQ(item.path, path) << name;
            SerializedFileTestObject::s_WithExtraField = false;
            DestroyTestObjects();
        }
    }
}

// A class whose transfer names other fields than when its plan was made (here
// it starts storing a script reference after the first object) is read through
// the stored tree from then on, its values intact.
TEST_F(RoundTripTests, ATransferThatLeavesItsFieldPlanIsReadThroughTheStoredTree)
{
    const char* name = "plan_left.assets";
    // Written with both switches off, so the file holds neither the extra field nor the script
    // reference.
    Write(name, SerializedFileWriterOptions());
    SerializedFileTestObject::s_WithExtraField = true;
    // Called as an object awakes, after its fields were read: the first object still matches the
    // plan, while the later ones also transfer the script field.
    SerializedFileTestObject::s_OnAwakeThreaded = [](SerializedFileTestObject&) {
        SerializedFileTestObject::s_WithScriptField = true;
    };
    s_Paths.clear();
    LogCapture log;
    // The result is kept and checked only after the callback and the script switch are restored.
    // TearDown does not reset those two, so an early return here would leave them set for later
    // tests.
    const int result = Manager().LoadFileCompletely(name);
    SerializedFileTestObject::s_OnAwakeThreaded = nullptr;
    SerializedFileTestObject::s_WithScriptField = false;
    ASSERT_EQ(0, result);
    EXPECT_EQ(0u, log.Count()) << (log.Count() ? log.Entries()[0].message : "");
    ExpectObjects(name, name);
    // The order matters: the first object goes through the plan, and the two after it through the
    // stored tree.
    EXPECT_EQ((std::vector<SerializedReadPath>{kReadThroughFieldPlan, kReadThroughTypeTreeReader, kReadThroughTypeTreeReader}),
        s_Paths);
    for (int64_t pathID : {1, 2, 5})
    {
        SerializedFileTestObject* object = dynamic_cast<SerializedFileTestObject*>(
            Object::IDToPointer(Manager().GetInstanceIDFromPathAndFileID(name, pathID)));
        ASSERT_NE(nullptr, object);
        // The file holds neither field, so both keep their defaults whichever path read the
        // object.
        EXPECT_EQ(77, object->m_Extra) << pathID;
        EXPECT_EQ(0, object->m_Script.GetInstanceID()) << pathID;
    }
    SerializedFileTestObject::s_WithExtraField = false;
    DestroyTestObjects();
}

TEST_F(RoundTripTests, SizeMismatchesAreReported)
{
    // A positive delta records more bytes than the object has, so reading ends short of the
    // recorded size; a negative one makes it run past. A null log means that no message is
    // expected.
    const struct { const char* name; bool changedLayout; int delta; const char* log; } cases[] = {
        {"stream read short", false, 4, "Mismatched serialization in the builtin class 'SerializedFileTestObject'. (Read "},
        {"stream read long", false, -4, "Mismatched serialization in the builtin class 'SerializedFileTestObject'. (Read "},
        {"tree read short", true, 4, nullptr},
        // The range check stops a tree read at the object's end, and says so.
        {"tree read long", true, -4, "[Position out of bounds!]"},
    };
    for (const auto& c : cases)
    {
        const std::string name = FormatString("mismatch_%d_%d.assets", c.changedLayout ? 1 : 0, c.delta).c_str();
        SerializedFileTestObject* one = MakeObject(name.c_str(), 1);
        SerializedFileTestObject* two = MakeObject(name.c_str(), 2);
        SerializedFileWriterOptions options;
        // Only the changed-layout cases store a type tree, which describes the written fields when
        // the class has gained one.
        options.typeTrees = c.changedLayout;
        // Changes the recorded size of the first object by four bytes either way; the second entry
        // is left as it was.
        ASSERT_TRUE(WriteAndForget(name.c_str(), {{one, 1, 0, -1}, {two, 2, 0, -1}}, options,
            [&](SerializedFileLayout& l) { l.objects[0].byteSize += c.delta; }));
        SerializedFileTestObject::s_WithExtraField = c.changedLayout;
        LogCapture log;
        // Loads the one object on demand instead of the whole file, as WriteAndForget has
        // destroyed the original.
        Object* object = DereferenceInstanceID(Manager().GetInstanceIDFromPathAndFileID(name.c_str(), 1));
        SerializedFileTestObject::s_WithExtraField = false;
        // A mismatch is reported, but the object is still expected to be returned.
        EXPECT_NE(nullptr, object) << c.name;
        // The expected text for stream reads stops before the byte counts, so it holds even if the
        // object's size changes.
        if (c.log == nullptr)
            EXPECT_EQ(0u, log.Count()) << c.name;
        else
            EXPECT_TRUE(log.Contains(c.log)) << c.name;
        DestroyTestObjects();
    }
}
