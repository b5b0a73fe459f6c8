/*
 * Checks the on-screen message log through the text of the label beside it. Posts go through
 * static calls to the instance the fixture adds, and the text changes at once, newest line first
 * by default. Trimming to the newest lines and dropping old ones wait for the frame updates, so
 * the tests run frames between posting and comparing.
 */
#include <gtest/gtest.h>

#include <string>

#include "Game/Screens/MessageLog.h"
#include "Tests/Game/Screens/ScreensFixture.h"

namespace screens
{
namespace
{
class MessageLogTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        KemraEngine::GameObject* holder = MakeObject("Messages");
        m_Label = Add<UILabel>(holder);
        m_Log = Add<MessageLog>(holder);
        RunFrames(1);
    }

    std::string Shown() { return UTF8(m_Label->GetText()); }
    static void PostNumbered(int first, int last)
    {
        for (int i = first; i <= last; ++i)
            MessageLog::Post(Text(("m" + std::to_string(i)).c_str()));
    }

    UILabel* m_Label = nullptr;
    MessageLog* m_Log = nullptr;
};

TEST_F(MessageLogTests, SevenPostsShowUntilTheNextUpdateThenTheFiveNewest)
{
    PostNumbered(1, 7);
    EXPECT_EQ("m7\nm6\nm5\nm4\nm3\nm2\nm1", Shown());
    RunFrames(1);
    EXPECT_EQ("m7\nm6\nm5\nm4\nm3", Shown());
}

TEST_F(MessageLogTests, ChronologicalLinesReadOldestFirst)
{
    m_Log->chronological = true;
    PostNumbered(1, 3);
    EXPECT_EQ("m1\nm2\nm3", Shown());
}

TEST_F(MessageLogTests, EachLineLeavesFiveSecondsAfterItWasPosted)
{
    MessageLog::Post(Text("early"));
    RunFrames(64);
    MessageLog::Post(Text("late"));
    // At 64 frames a second, five seconds are 320 frames. "early" is at 64 + 250 = 314 here and
    // still shown, then at 334 and gone; "late" is at 270 by then and goes with the last 64.
    RunFrames(250);
    EXPECT_EQ("late\nearly", Shown());
    RunFrames(20);
    EXPECT_EQ("late", Shown());
    RunFrames(64);
    EXPECT_EQ("", Shown());
}

TEST_F(MessageLogTests, ANegativeLifetimeAndNoLimitKeepEverything)
{
    m_Log->lifetime = -1.0f;
    m_Log->maxMessages = -1;
    PostNumbered(1, 8);
    RunFrames(400);
    EXPECT_EQ("m8\nm7\nm6\nm5\nm4\nm3\nm2\nm1", Shown());
    MessageLog::Clear();
    EXPECT_EQ("", Shown());
}

TEST_F(MessageLogTests, WithoutAnInstancePostsAreDropped)
{
    KemraEngine::Object::DestroyImmediateNow(m_Log);
    MessageLog::Post(Text("lost"));
    MessageLog::Clear();
    EXPECT_EQ("", Shown());
}
}
}
