/*
 * Drives the touch script through its parser and its frame-by-frame delivery, then checks the
 * touch set it hands to receivers. Parsing is tried first on refused lines, then on scripts whose
 * lines stand out of frame order. Delivered touches and accelerations are appended to file-level
 * vectors by plain functions passed to DeliverFrame, so a test clears those vectors before it
 * delivers. Tests that own views or touches compare the live object count before and after to
 * prove that every reference was given back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/UIEventScript.h"

namespace
{
struct Delivered
{
    int phase;
    double x;
    double y;
    int taps;
    size_t allTouches;
    // Kept for comparing identity between deliveries; the tests do not read through it, as the
    // touch may have ended by then.
    const UITouch* touch;
};
std::vector<Delivered> s_Delivered;

// Copies the values at the moment of the call, because the same touch object is changed by later
// phases. It adds one row for each touch in the delivered set, while allTouches counts the touches
// of the whole event.
void Record(const UITouchSet& touches, const UIEvent& event)
{
    for (size_t i = 0; i < touches.Count(); ++i)
    {
        const UITouch* touch = touches.At(i);
        s_Delivered.push_back(
            {touch->phase, touch->location.x, touch->location.y, touch->tapCount, event.allTouches.Count(), touch});
    }
}
}

TEST(UIEventScriptTests, ABadLineIsNamedByItsNumberAndReason)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"0 touch 0 began 1 1\n", "line 1: frame '0' is not a whole number from 1 up"},
        {"# note\n\n3 swipe\n", "line 3: unknown event kind 'swipe'"},
        {"2\n", "line 1: no event kind"},
        {"2 touch 0 began 1\n", "line 1: touch needs <n> <phase|drop> <x> <y> [taps]"},
        {"2 touch 1024 began 1 1\n", "line 1: touch number '1024' is not 0-1023"},
        {"2 touch 0 pressed 1 1\n", "line 1: unknown touch phase 'pressed'"},
        {"2 touch 0 began 1 nan\n", "line 1: touch position '1 nan' is not two numbers"},
        {"2 touch 0 began 1 1 -1\n", "line 1: tap count '-1' is not 0-1000"},
        {"2x touch 0 began 1 1\n", "line 1: frame '2x' is not a whole number from 1 up"},
        {"2 accel 0 1\n", "line 1: accel needs <x> <y> <z>"},
        {"2 touch 0 began 1 1\n2 accel 0 inf 1\n", "line 2: acceleration '0 inf 1' is not three numbers"},
        // Only the window's snapshot is taken at launch, before the first tick.
        {"0 window-snapshot a.png\n0 screenshot b.png\n", "line 2: frame '0' is not a whole number from 1 up"},
        {"-1 window-snapshot a.png\n", "line 1: frame '-1' is not a whole number from 0 up"},
        {"1 window-snapshot\n", "line 1: window-snapshot needs <file>"},
    };
    for (const Case& row : cases)
    {
        UIEventScript script;
        std::string error;
        EXPECT_FALSE(script.Parse(row.text, error)) << row.text;
        EXPECT_EQ(row.error, error) << row.text;
    }
    UIEventScript script;
    std::string error;
    // A file that cannot be read has no line to blame, so its error carries no line number.
    EXPECT_FALSE(script.ParseFile("/nonexistent/events", error));
    EXPECT_EQ("cannot read the file", error);
}

TEST(UIEventScriptTests, TouchesAreDeliveredByFrameInFileOrder)
{
    const int liveBefore = UIObject::GetLiveCount();
    UIView* view = UIView::Create(320, 480);
    {
        UIEventScript script;
        std::string error;
        // The frame 6 line stands before the frame 5 lines, so this passes only if lines are
        // picked by frame and file order counts just within one frame.
        ASSERT_TRUE(script.Parse("# a swipe and a second finger\n"
                                 "6 touch 0 moved 60 10\n"
                                 "5 touch 0 began 10 10 2\n"
                                 "5 touch 1 began 100 200\n"
                                 "7 touch 0 ended 60 10\n"
                                 "7 touch 1 drop 0 0\n"
                                 "9 touch 0 began 5 5\n",
            error))
            << error;
        s_Delivered.clear();
        for (int frame = 1; frame <= 10; ++frame)
            script.DeliverFrame(frame, view, &Record);
        // Six script lines make five deliveries: two begans at frame 5, the move at 6, the end at
        // 7 and the new began at 9. The drop adds none.
        ASSERT_EQ(5u, s_Delivered.size());
        EXPECT_EQ(UITouch::kBegan, s_Delivered[0].phase);
        EXPECT_EQ(2, s_Delivered[0].taps);
        // Lines of one frame are delivered one by one: the event for touch 0 counts 1 touch, and
        // the event for touch 1 straight after it counts 2.
        EXPECT_EQ(1u, s_Delivered[0].allTouches);
        EXPECT_EQ(2u, s_Delivered[1].allTouches);
        EXPECT_EQ(UITouch::kMoved, s_Delivered[2].phase);
        EXPECT_EQ(60.0, s_Delivered[2].x);
        // A finger keeps the same touch object from began through moved, so a receiver can follow
        // it by pointer.
        EXPECT_EQ(s_Delivered[0].touch, s_Delivered[2].touch);
        EXPECT_EQ(UITouch::kEnded, s_Delivered[3].phase);
        // The ending touch is still counted in its own event, and touch 1 is too, because its drop
        // line comes later in frame 7.
        EXPECT_EQ(2u, s_Delivered[3].allTouches);
        // The dropped finger told no one; the new touch is a new object.
        EXPECT_EQ(1u, s_Delivered[4].allTouches);
        EXPECT_EQ(5.0, s_Delivered[4].y);
        // The touch begun at frame 9 has no ending line, so it is still held here. The script goes
        // out of scope before the view's release and the final count.
        EXPECT_EQ(1u, script.GetLiveTouchCount());
    }
    view->Release();
    EXPECT_EQ(liveBefore, UIObject::GetLiveCount());
}

TEST(UITouchSetTests, KeepsOrderAndRetainsItsTouches)
{
    const int liveBefore = UIObject::GetLiveCount();
    UIView* view = UIView::Create(1, 1);
    UITouch* first = UITouch::Create(view);
    UITouch* second = UITouch::Create(view);
    {
        UITouchSet set;
        EXPECT_TRUE(set.Add(first));
        EXPECT_TRUE(set.Add(second));
        // Adding a touch again still returns true but neither stores nor retains it twice: the
        // count stays 2 and the retain count stays 2, one for the creator and one for the set.
        EXPECT_TRUE(set.Add(first));
        EXPECT_EQ(2u, set.Count());
        EXPECT_EQ(2, first->GetRetainCount());
        set.Remove(first);
        EXPECT_EQ(second, set.At(0));
        EXPECT_FALSE(set.Contains(first));
        EXPECT_EQ(1, first->GetRetainCount());
    }
    // The set's destruction gave back its reference to the touch it still held, leaving the
    // creator's.
    EXPECT_EQ(1, second->GetRetainCount());
    first->Release();
    second->Release();
    view->Release();
    EXPECT_EQ(liveBefore, UIObject::GetLiveCount());
}

namespace
{
std::vector<std::vector<double>> s_Accelerations;
void RecordAcceleration(double x, double y, double z)
{
    s_Accelerations.push_back({x, y, z});
}
}

TEST(UIEventScriptTests, AccelerometerLinesAreHandedOnAtTheirFrameInFileOrder)
{
    UIEventScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("3 accel 0 -1 0\n2 touch 0 began 5 5\n2 accel 0.5 0.25 -0.125\n2 accel 1 2 3\n", error))
        << error;
    // Acceleration and touch lines are kept in separate lists, three and one here, though the text
    // mixes them.
    ASSERT_EQ(3u, script.GetAccelerationLines().size());
    EXPECT_EQ(1u, script.GetTouchLines().size());
    UIView* view = UIView::Create(320, 480);
    s_Accelerations.clear();
    s_Delivered.clear();
    script.DeliverFrame(1, view, &Record, &RecordAcceleration);
    EXPECT_TRUE(s_Accelerations.empty());
    script.DeliverFrame(2, view, &Record, &RecordAcceleration);
    ASSERT_EQ(2u, s_Accelerations.size());
    EXPECT_EQ((std::vector<double>{0.5, 0.25, -0.125}), s_Accelerations[0]);
    EXPECT_EQ((std::vector<double>{1, 2, 3}), s_Accelerations[1]);
    EXPECT_EQ(1u, s_Delivered.size());
    // A skipped frame's samples are not replayed later; without a receiver
    // they are passed over.
    script.DeliverFrame(4, view, &Record, nullptr);
    // Frame 3 was not asked for, so its sample is lost, and the count stays at the 2 from frame 2.
    EXPECT_EQ(2u, s_Accelerations.size());
    view->Release();
}
