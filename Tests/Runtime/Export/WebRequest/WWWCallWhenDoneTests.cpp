#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Export/WebRequest/iPhoneWWW.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Runtime/Objects/FakeSeams.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "RecordingConnections.h"

namespace
{
class ObjectModelEnvironment : public testing::Environment
{
    void SetUp() override { StartObjectModel(); }
    void TearDown() override { StopObjectModel(); }
};
testing::Environment* const s_ObjectModel = testing::AddGlobalTestEnvironment(new ObjectModelEnvironment());

// A delayed-call manager of its own, an object to wait for and a clock
// moved frame by frame.
class CallWhenDoneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = static_cast<DelayedCallManager*>(
            CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manager);
        SetManagerInContext(kDelayedCallManager, m_Manager);
        m_Owner = CreateObjectFromClassID(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, m_Owner);
    }
    void TearDown() override
    {
        DeleteObject(m_Owner);
        SetManagerInContext(kDelayedCallManager, nullptr);
        DeleteObject(m_Manager);
    }
    // One frame's pass after script Update.
    void Frame()
    {
        m_Clock.NextFrame(m_Clock.frameTime + 0.02);
        m_Manager->Update(DelayedCallManager::kRunDynamicFrameRate);
    }

    static void Resumed(Object* object, void* userData)
    {
        static_cast<std::vector<std::string>*>(userData)->push_back(object != nullptr ? "resumed" : "no object");
    }
    static void CleanedUp(void* userData)
    {
        static_cast<std::vector<std::string>*>(userData)->push_back("cleaned up");
    }

    RecordingConnections m_Connections;
    FakeTimeSource m_Clock;
    DelayedCallManager* m_Manager = nullptr;
    Object* m_Owner = nullptr;
};
}

// The waiter keeps the request alive after the script let go of it, resumes
// in the first frame the request is done, once, and then lets go too.
TEST_F(CallWhenDoneTest, AWaiterResumesOnceInTheFirstDoneFrame)
{
    iPhoneWWW* request = static_cast<iPhoneWWW*>(WWW::Create("http://127.0.0.1/wait", nullptr, -1, {}));
    RecordedConnection& connection = RecordingConnections::Last();
    std::vector<std::string> log;
    WWW::CallWhenDone(request, Resumed, m_Owner, &log, CleanedUp);
    request->Release();
    EXPECT_EQ(1, request->GetRefCount());

    Frame();
    EXPECT_TRUE(log.empty());
    WebRequestTransport::OnReceivedResponse(&request->GetTransport(), 200, 0, nullptr);
    WebRequestTransport::OnFinished(&request->GetTransport());
    connection.finished = true;
    EXPECT_FALSE(connection.destroyed);
    Frame();
    EXPECT_EQ((std::vector<std::string>{"resumed", "cleaned up"}), log);
    EXPECT_TRUE(connection.destroyed);
    Frame();
    EXPECT_EQ(2u, log.size());
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

// Queued in a frame's pass, the call first runs in the next frame even when
// the request is already done.
TEST_F(CallWhenDoneTest, ADoneRequestResumesItsWaiterFromTheNextFrameOn)
{
    iPhoneWWW* request = static_cast<iPhoneWWW*>(WWW::Create("http://127.0.0.1/done", nullptr, -1, {}));
    request->Cancel();
    ASSERT_TRUE(request->IsDone());
    std::vector<std::string> log;
    WWW::CallWhenDone(request, Resumed, m_Owner, &log, nullptr);
    m_Manager->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_TRUE(log.empty());
    Frame();
    EXPECT_EQ((std::vector<std::string>{"resumed"}), log);
    EXPECT_EQ(1, request->GetRefCount());
    request->Release();
}

// An object that goes away takes its waiter with it: the clean-up still
// lets go of the request.
TEST_F(CallWhenDoneTest, AWaiterWhoseObjectIsGoneIsCleanedUp)
{
    iPhoneWWW* request = static_cast<iPhoneWWW*>(WWW::Create("http://127.0.0.1/gone", nullptr, -1, {}));
    std::vector<std::string> log;
    WWW::CallWhenDone(request, Resumed, m_Owner, &log, CleanedUp);
    EXPECT_EQ(2, request->GetRefCount());
    DeleteObject(m_Owner);
    m_Owner = CreateObjectFromClassID(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    Frame();
    EXPECT_EQ((std::vector<std::string>{"cleaned up"}), log);
    EXPECT_EQ(1, request->GetRefCount());
    request->Release();
}
