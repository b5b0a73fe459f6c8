#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/LockOrderCheck.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tools/SerializedFileWriter/SerializeTestClasses.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"

// The object model in start-up order with the serialize test classes, and
// the lock-order check on: every breach fails the running test.
class SerializeStartup : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel(&RegisterSerializeTestClasses);
        SetLockOrderCheckEnabled(true);
        SetLockOrderViolationHook(&FailTest);
    }
    void TearDown() override
    {
        SetLockOrderViolationHook(nullptr);
        StopObjectModel();
    }

private:
    static void FailTest(const char* message) { ADD_FAILURE() << message; }
};

// One start-up for the whole test program, whichever files include this.
inline testing::Environment* const kSerializeStartup = testing::AddGlobalTestEnvironment(new SerializeStartup());

// Writer options for tests: trees whenever this build can make them.
inline SerializedFileWriterOptions TestOptions()
{
    SerializedFileWriterOptions options;
    options.typeTrees = true;
    return options;
}

// An engine thread running `body`.
class EngineThread
{
public:
    explicit EngineThread(std::function<void()> body) : m_Body(std::move(body))
    {
        m_Thread.Run([](void* data) -> uint32_t {
            static_cast<EngineThread*>(data)->m_Body();
            return 0;
        }, this);
    }
    void Join() { m_Thread.WaitForExit(); }

private:
    std::function<void()> m_Body;
    Thread m_Thread;
};

// A fresh persistent manager and asynchronous reader per test, a temporary
// directory for its files, and no test objects left behind.
class PersistentManagerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kemra_serialize_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
        CreateAsyncReadManager();
        CreatePersistentManager();
    }
    void TearDown() override
    {
        DestroyTestObjects();
        CleanupPersistentManager();
        // The manager clears the conversions it registered; the suite's
        // type-tree tests expect the set their environment registered.
        RegisterTypeTreeConversions();
        DeleteFileOrDirectory(m_Dir.c_str());
    }

    PathNamePersistentManager& Manager() { return static_cast<PathNamePersistentManager&>(GetPersistentManager()); }
    std::string PathInDir(const std::string& name) const { return m_Dir + "/" + name; }

    static void DestroyTestObjects()
    {
        ObjectArray objects;
        Object::FindObjectsOfClass(SerializedFileTestObject::kClassID, objects, false);
        Object::LockRegistry();
        for (Object* object : objects)
            Object::DestroyAndFree(object);
        Object::UnlockRegistry();
    }

    // A test object of `fileName` (a player-data name) with recognisable fields.
    static SerializedFileTestObject* MakeObject(const char* fileName, int64_t pathID)
    {
        SerializedFileTestObject* object =
            static_cast<SerializedFileTestObject*>(CreateObjectForFile(fileName, SerializedFileTestObject::kClassID, pathID));
        object->m_Value = (int32_t)(pathID * 10 + 1);
        object->m_Scale = 0.25f * (float)(pathID + 1);
        object->m_Text = FormatString("text of %lld", (long long)pathID);
        for (int i = 0; i < 3; ++i)
            object->m_Numbers.push_back((int32_t)pathID + i);
        return object;
    }

    // Writes the objects as `fileName`, remapped to a file in the temporary
    // directory, then destroys them so that they load back from the file.
    bool WriteAndForget(const char* fileName, std::vector<SerializedFileWriterObject> objects,
        const SerializedFileWriterOptions& options = TestOptions(), const SerializedFilePatch& patch = {})
    {
        const std::string path = PathInDir(fileName);
        Manager().SetPathRemap(fileName, path.c_str());
        bool ok = WriteSerializedFile(fileName, objects, options, path.c_str(), patch);
        Object::LockRegistry();
        for (SerializedFileWriterObject& item : objects)
            Object::DestroyAndFree(item.object);
        Object::UnlockRegistry();
        return ok;
    }

    std::string m_Dir;
};
