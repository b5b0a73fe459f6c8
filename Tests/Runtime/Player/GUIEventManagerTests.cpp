/*
 * Checks the queue of GUI events: which types it accepts, how removal and lookup by display
 * behave, and who owns an event's command name. Events go in by QueueEvent and are read back by
 * index or by display. The queue is one shared object, so the fixture empties it around each test.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Player/Managers/GUIEventManager.h"

namespace
{
class GUIEventManagerTest : public testing::Test
{
protected:
    void SetUp() override { GetGUIEventManager().Clear(); }
    void TearDown() override { GetGUIEventManager().Clear(); }

    // Tests use the button number as a tag to tell otherwise equal events apart.
    static GUIEvent Event(int type, int display = 0, int button = 0)
    {
        GUIEvent event(display);
        event.type = type;
        event.button = button;
        return event;
    }
};
}

TEST_F(GUIEventManagerTest, ANewEventIsIgnoreOnItsDisplay)
{
    const GUIEvent event(3);
    EXPECT_EQ(GUIEvent::kIgnore, event.type);
    EXPECT_EQ(3, event.displayIndex);
    EXPECT_EQ(nullptr, event.GetCommandName());
    EXPECT_EQ(0, event.button);
}

TEST_F(GUIEventManagerTest, TypesElevenAndSixteenAreNotQueued)
{
    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(Event(GUIEvent::kIgnore));
    queue.QueueEvent(Event(GUIEvent::kNeverQueued));
    EXPECT_EQ(0u, queue.GetEventCount());
    // A used event is still queued, unlike the two types before it.
    queue.QueueEvent(Event(GUIEvent::kUsed));
    EXPECT_EQ(1u, queue.GetEventCount());
}

TEST_F(GUIEventManagerTest, RemovingKeepsTheOrderOfTheOthers)
{
    GUIEventManager& queue = GetGUIEventManager();
    for (int button = 1; button <= 3; ++button)
        queue.QueueEvent(Event(GUIEvent::kMouseDown, 0, button));
    queue.RemoveEvent(1);
    ASSERT_EQ(2u, queue.GetEventCount());
    EXPECT_EQ(1, queue.GetEvent(0).button);
    EXPECT_EQ(3, queue.GetEvent(1).button);
    queue.RemoveEvent(0);
    EXPECT_EQ(3, queue.GetEvent(0).button);
}

TEST_F(GUIEventManagerTest, FindEventAnswersTheNewestOfADisplay)
{
    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(Event(GUIEvent::kMouseDown, 0, 1));
    queue.QueueEvent(Event(GUIEvent::kMouseDown, 1, 2));
    queue.QueueEvent(Event(GUIEvent::kMouseDown, 0, 3));
    ASSERT_NE(nullptr, queue.FindEvent(0));
    EXPECT_EQ(3, queue.FindEvent(0)->button);
    EXPECT_EQ(2, queue.FindEvent(1)->button);
    EXPECT_EQ(nullptr, queue.FindEvent(2));
    queue.Clear();
    EXPECT_EQ(0u, queue.GetEventCount());
    // Clearing must also forget the newest event of every display, not just empty the list.
    for (int display = 0; display < 8; ++display)
        EXPECT_EQ(nullptr, queue.FindEvent(display));
}

TEST_F(GUIEventManagerTest, CopiesOwnTheirCommandNames)
{
    GUIEventManager& queue = GetGUIEventManager();
    {
        GUIEvent event = Event(GUIEvent::kMouseUp);
        event.SetCommandName("Copy");
        queue.QueueEvent(event);
        GUIEvent assigned = Event(GUIEvent::kMouseDown);
        assigned.SetCommandName("Old");
        // The target already has a name, so assignment must replace "Old" with a copy of its own,
        // which the differing pointers confirm.
        assigned = event;
        EXPECT_STREQ("Copy", assigned.GetCommandName());
        EXPECT_NE(event.GetCommandName(), assigned.GetCommandName());
        // The source is changed and then destroyed at the end of this scope, so a queue that
        // shared its string could not still answer "Copy".
        event.SetCommandName("Changed");
    }
    ASSERT_EQ(1u, queue.GetEventCount());
    EXPECT_STREQ("Copy", queue.GetEvent(0).GetCommandName());
    GUIEvent copy(queue.GetEvent(0));
    queue.Clear();
    EXPECT_STREQ("Copy", copy.GetCommandName());
}
