/*
 * Feeds touches and acceleration samples in through the shell's entry points and checks what the
 * game side reads back. Touches sent between two calls of UpdateTouches collect in a limited set
 * of slots, and each update turns them into the records that GetTouch returns for that frame. The
 * touch tests follow phases, finger ids, slot use and object lifetimes over several such updates.
 * The acceleration tests write from one thread while reading on another. Input state, motion hooks
 * and screen manager are global, so tests put back what they change.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/CoreMotion/CMMotionManager.h"
#include "Platform/UIKit/UITouch.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/iOS/IOSInput.h"
#include "Runtime/iOS/KemraShellEntries.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"
#include "Tests/Runtime/iOS/TouchViewFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The touch view, checking that every touch made is released again.
class TouchInputTest : public TouchViewFixture
{
protected:
    // Counted before the base class creates its view, so the view is part of the balance as well.
    // TearDown compares only after the base class has released everything.
    void SetUp() override
    {
        m_LiveBefore = UIObject::GetLiveCount();
        TouchViewFixture::SetUp();
    }
    void TearDown() override
    {
        TouchViewFixture::TearDown();
        EXPECT_EQ(m_LiveBefore, UIObject::GetLiveCount());
    }

    // If there is no such touch the test is marked as failed but carries on with an all-zero
    // record.
    Touch Visible(uint32_t index)
    {
        Touch touch = {};
        EXPECT_TRUE(GetTouch(index, touch));
        return touch;
    }

    int m_LiveBefore = 0;
};
}

// The view is 480 points high at two pixels per point, and y is flipped: (160, 120) becomes x =
// 320 and y = 960 - 240 = 720. The raw position stays in points from the top left. A view without
// a size has no scale to work out and gives (0, 0).
TEST_F(TouchInputTest, PositionsArePixelsFromTheBottomLeft)
{
    float position[2];
    ConvertTouchLocation(0, 0, m_View, position);
    EXPECT_EQ(0.0f, position[0]);
    EXPECT_EQ(960.0f, position[1]);
    ConvertTouchLocation(320, 480, m_View, position);
    EXPECT_EQ(640.0f, position[0]);
    EXPECT_EQ(0.0f, position[1]);
    UIView* flat = UIView::Create(0, 0);
    ConvertTouchLocation(10, 10, flat, position);
    EXPECT_EQ(0.0f, position[0]);
    EXPECT_EQ(0.0f, position[1]);
    flat->Release();
    Begin(160, 120);
    UpdateTouches();
    const Touch touch = Visible(0);
    EXPECT_EQ(320.0f, touch.position[0]);
    EXPECT_EQ(720.0f, touch.position[1]);
    EXPECT_EQ(160.0f, touch.rawPosition[0]);
    EXPECT_EQ(120.0f, touch.rawPosition[1]);
}

// Both events arrive before the first update, yet neither phase may be lost: the begin shows in
// one frame and the end in the next, under the same finger id. Only the third update frees the
// slot.
TEST_F(TouchInputTest, ATouchThatBeginsAndEndsBetweenUpdatesIsSeenTwice)
{
    UITouch* touch = Begin(10, 10);
    End(touch);
    UpdateTouches();
    ASSERT_EQ(1u, GetTouchCount());
    EXPECT_EQ(UITouch::kBegan, Visible(0).phase);
    EXPECT_EQ(0, Visible(0).fingerId);
    UpdateTouches();
    ASSERT_EQ(1u, GetTouchCount());
    EXPECT_EQ(UITouch::kEnded, Visible(0).phase);
    EXPECT_EQ(0, Visible(0).fingerId);
    UpdateTouches();
    EXPECT_EQ(0u, GetTouchCount());
    EXPECT_EQ(0, GetUsedTouchSlotCount());
    Touch none = {};
    EXPECT_FALSE(GetTouch(0, none));
}

TEST_F(TouchInputTest, MovesInOneFrameAddUpAndAQuietFrameIsStationary)
{
    UITouch* touch = Begin(10, 10, 1.0);
    UpdateTouches();
    Move(touch, 20, 10, 1.25);
    Move(touch, 30, 10, 1.5);
    UpdateTouches();
    Touch moved = Visible(0);
    EXPECT_EQ(UITouch::kMoved, moved.phase);
    // Two moves of 10 points add up to 20 points, or 40 pixels. The time is likewise the whole
    // span, 1.5 - 1.0 = 0.5.
    EXPECT_FLOAT_EQ(40.0f, moved.deltaPosition[0]);
    EXPECT_FLOAT_EQ(0.0f, moved.deltaPosition[1]);
    EXPECT_FLOAT_EQ(0.5f, moved.deltaTime);
    UpdateTouches();
    const Touch quiet = Visible(0);
    EXPECT_EQ(UITouch::kStationary, quiet.phase);
    EXPECT_EQ(0.0f, quiet.deltaPosition[0]);
    // A quiet frame clears the movement but keeps the last time step, so code that divides by it
    // does not meet a zero.
    EXPECT_FLOAT_EQ(0.5f, quiet.deltaTime);
    // The lift is visible for exactly one frame.
    End(touch);
    UpdateTouches();
    EXPECT_EQ(UITouch::kEnded, Visible(0).phase);
    UpdateTouches();
    EXPECT_EQ(0u, GetTouchCount());
}

// There are 128 slots, with finger ids 0 to 127. The touch beyond them is logged and left out, and
// it takes nothing from the touches already held. All of them stay in the event's set, so none
// counts as stale.
TEST_F(TouchInputTest, The129thTouchFindsNoSlot)
{
    LogCapture log;
    for (int i = 0; i < 129; ++i)
        Begin(i % 320, i % 480);
    EXPECT_EQ(1u, log.CountContaining("Out of free touches!"));
    EXPECT_EQ(0u, log.CountContaining("Stale touch detected!"));
    UpdateTouches();
    EXPECT_EQ(128u, GetTouchCount());
    EXPECT_EQ(127, Visible(127).fingerId);
    EXPECT_EQ(128, GetUsedTouchSlotCount());
}

TEST_F(TouchInputTest, ATouchTheSystemDroppedIsCancelledOnce)
{
    UITouch* dropped = Begin(10, 10);
    UITouch* other = Begin(50, 50);
    UpdateTouches();
    // Updated in this frame, but gone from the event's set of all touches.
    Move(dropped, 12, 10, 0.1);
    m_Event.allTouches.Remove(dropped);
    LogCapture log;
    // Sending the other touch is what exposes the loss: the event passed along no longer lists the
    // dropped one. Its move from this same frame must not hide the cancellation.
    Move(other, 60, 50, 0.1);
    EXPECT_EQ(1u, log.CountContaining("Stale touch detected!"));
    UpdateTouches();
    ASSERT_EQ(2u, GetTouchCount());
    EXPECT_EQ(UITouch::kCancelled, Visible(0).phase);
    EXPECT_EQ(UITouch::kMoved, Visible(1).phase);
    UpdateTouches();
    ASSERT_EQ(1u, GetTouchCount());
    // The index passed to GetTouch is a place in this frame's list, not a finger id. With finger 0
    // gone, index 0 holds finger 1.
    EXPECT_EQ(1, Visible(0).fingerId);
    // A new touch takes the lowest free finger id.
    Begin(5, 5);
    UpdateTouches();
    EXPECT_EQ(0, Visible(0).fingerId);
}

// Mode 0 makes the view's touches ignored. Once the mode is removed, a new touch on the same view
// gets a slot again, while the earlier one stays unseen.
TEST_F(TouchInputTest, TouchesOfAnIgnoredViewTakeNoSlot)
{
    KemraSetViewTouchMode(m_View, 0);
    Begin(10, 10);
    UpdateTouches();
    EXPECT_EQ(0u, GetTouchCount());
    EXPECT_EQ(0, GetUsedTouchSlotCount());
    KemraRemoveViewTouchMode(m_View);
    Begin(10, 10);
    UpdateTouches();
    EXPECT_EQ(1u, GetTouchCount());
}

// A reset used to free the slots' touches but not the visible records'.
TEST_F(TouchInputTest, AResetLetsEveryTouchGo)
{
    for (int i = 0; i < 10; ++i)
        Begin(i, i);
    UpdateTouches();
    ASSERT_EQ(10u, GetTouchCount());
    // The test gives up its own references first, so that whatever is still alive is held by the
    // input code alone. Clearing m_Made also keeps TearDown from releasing the touches a second
    // time.
    m_Event.allTouches.Clear();
    for (UITouch* touch : m_Made)
        touch->Release();
    m_Made.clear();
    // One for the view and ten for the touches. After the reset only the view may remain.
    EXPECT_EQ(m_LiveBefore + 1 + 10, UIObject::GetLiveCount());
    ResetIOSInput();
    EXPECT_EQ(0u, GetTouchCount());
    EXPECT_EQ(m_LiveBefore + 1, UIObject::GetLiveCount());
}

// The touches begin and the changed set is filled before the count is taken, so only the repeated
// work of a frame is measured. The fixture's Move is avoided because it builds a new set for each
// call.
TEST_F(TouchInputTest, FramesOfTouchesAllocateNothing)
{
    std::vector<UITouch*> touches;
    for (int i = 0; i < 10; ++i)
        touches.push_back(Begin(i * 10, i * 10));
    UITouchSet changed;
    for (UITouch* touch : touches)
        changed.Add(touch);
    // Every allocation, operator new included, passes the memory manager.
    const uint64_t before = GetMemoryManager().GetAllocationRequestCount();
    for (int frame = 0; frame < 100; ++frame)
    {
        for (UITouch* touch : touches)
        {
            touch->MoveTo(CGPoint{touch->location.x + 1, touch->location.y});
            touch->phase = UITouch::kMoved;
        }
        KemraSendTouchesMoved(&changed, &m_Event);
        UpdateTouches();
    }
    EXPECT_EQ(before, GetMemoryManager().GetAllocationRequestCount());
    EXPECT_EQ(10u, GetTouchCount());
}

// The motion thread writes whole samples; a reading used to mix two.
TEST(AccelerationTests, AReadingNeverMixesTwoSamples)
{
    // Each sample has three equal components, so a reading put together from two samples shows up
    // as unequal ones.
    std::atomic<bool> done{false};
    std::thread motion([&done] {
        for (int i = 0; i < 100000; ++i)
            SetLastAcceleration(Vector3f((float)i, (float)i, (float)i));
        done = true;
    });
    int mixed = 0;
    while (!done)
    {
        const Vector3f sample = GetLastAcceleration();
        if (sample.x != sample.y || sample.y != sample.z)
            ++mixed;
    }
    motion.join();
    EXPECT_EQ(0, mixed);
    // The last sample written. Whole numbers of this size are exact in a float, so equality is
    // sound.
    EXPECT_EQ(99999.0f, GetLastAcceleration().x);
    // Clears the last reading, since the zero frequency test below expects to read 0.
    ResetIOSInput();
}

namespace
{
// A variable, because the hook is a plain function without arguments and a test needs to change
// its answer.
int s_TestAccelerometerFrequency = 60;
int TestAccelerometerFrequency()
{
    return s_TestAccelerometerFrequency;
}
// Every hook except these two stays null.
KemraMotionHooks ReportOnlyHooks()
{
    KemraMotionHooks hooks = {};
    hooks.getAccelerometerFrequency = &TestAccelerometerFrequency;
    hooks.reportAccelerometer = &KemraReportAccelerometer;
    return hooks;
}
// Lives as long as the program, so the pointer given to KemraSetMotionHooks cannot dangle while
// the hooks are installed.
const KemraMotionHooks kReportOnly = ReportOnlyHooks();
}

// The same, with the samples coming the whole way: posted to the motion
// manager, reported on its motion-queue thread, read on this one.
TEST(AccelerationTests, MotionQueueSamplesNeverMixAgainstAReadingMainThread)
{
    KemraSetMotionHooks(&kReportOnly);
    // The hooks must be set by now: starting asks them for the frequency, and 60 becomes an update
    // interval of 1/60 second.
    KemraStartMotionSensors();
    CMMotionManager* manager = KemraGetMotionManager();
    ASSERT_TRUE(manager->IsAccelerometerActive());
    EXPECT_FLOAT_EQ(1.0f / 60.0f, (float)manager->GetAccelerometerUpdateInterval());
    std::atomic<bool> done{false};
    std::thread poster([&done, manager] {
        for (int i = 0; i < 100000; ++i)
            manager->PostAccelerometerSample(CMAccelerometerData{(double)i, (double)i, (double)i, i / 60.0});
        // Posting only queues a sample. Without this wait `done` could be set while samples were
        // still on their way, and the check for 99999 below could read an older one.
        manager->WaitUntilDelivered();
        done = true;
    });
    int mixed = 0;
    while (!done)
    {
        const Vector3f sample = GetLastAcceleration();
        if (sample.x != sample.y || sample.y != sample.z)
            ++mixed;
    }
    poster.join();
    EXPECT_EQ(0, mixed);
    EXPECT_EQ(99999.0f, GetLastAcceleration().z);
    KemraStopMotionSensors();
    // Stopped: the manager is gone, a scripted sample is dropped and the
    // last reading stays.
    EXPECT_EQ(nullptr, KemraGetMotionManager());
    KemraPostScriptedAcceleration(1.0, 2.0, 3.0);
    EXPECT_EQ(99999.0f, GetLastAcceleration().x);
    KemraSetMotionHooks(nullptr);
    ResetIOSInput();
}

// The motion manager is still created, but its accelerometer stays off and scripted samples are
// dropped, so the reading remains 0.
TEST(AccelerationTests, AFrequencyOfZeroStartsNoAccelerometer)
{
    s_TestAccelerometerFrequency = 0;
    KemraSetMotionHooks(&kReportOnly);
    KemraStartMotionSensors();
    EXPECT_FALSE(KemraGetMotionManager()->IsAccelerometerActive());
    KemraPostScriptedAcceleration(0.5, 0.5, 0.5);
    EXPECT_EQ(0.0f, GetLastAcceleration().x);
    KemraStopMotionSensors();
    KemraSetMotionHooks(nullptr);
    // Put back for the other test, which expects an interval of 1/60 second.
    s_TestAccelerometerFrequency = 60;
}

// The device facts are read once per process, and earlier tests of this
// program read them for the build machine's model: the touches run in a
// fresh child that sets the model and system version before anything reads
// them. The child's exit code names the first check that failed (0: none).
namespace
{
// Runs in the child, where the exit code is the result, so it returns a number instead of using
// test macros. The pass with the setting off gives 1 to 3 and the pass with it on 5 to 7: 6 means
// wrong angles with the setting on. The angles 0.5 and 1.25 are exact in a float, so comparing
// with != is sound.
int PreciseStylusChecks()
{
    setenv("KEMRA_DEVICE_MODEL", "iPad6,7", 1);
    setenv("KEMRA_OS_VERSION", "9.3", 1);
    ResetScreenOrientationState();
    ReleaseScreenManager();
    InitScreenManager(&ScreenManagerIPhone::Create);
    KemraUpdateSurfaceSize(640, 960, 1);
    UIView* view = UIView::Create(320, 480);
    InitTouches();
    int failed = 0;
    for (int precise : {0, 1})
    {
        KemraSetUsePreciseStylusTouches(precise);
        UITouch* pen = UITouch::Create(view);
        pen->type = UITouch::kStylus;
        pen->altitudeAngle = 0.5;
        pen->azimuthAngle = 1.25;
        pen->location = pen->previousLocation = CGPoint{10, 20};
        UIEvent event;
        event.allTouches.Add(pen);
        KemraSendTouchesBegin(&event.allTouches, &event);
        UpdateTouches();
        Touch touch = {};
        const int base = precise * 4;
        // Testing `failed` first keeps the earliest failure from being overwritten by a later one.
        if (failed == 0 && !GetTouch(0, touch))
            failed = base + 1;
        if (failed == 0 && (touch.altitudeAngle != (precise ? 0.5f : 0.0f) || touch.azimuthAngle != (precise ? 1.25f : 0.0f)))
            failed = base + 2;
        if (failed == 0 && touch.position[0] != 20.0f)
            failed = base + 3;
        event.allTouches.Clear();
        // Empties the slots so that the pen of the second pass is again the touch at index 0.
        ResetIOSInput();
        pen->Release();
    }
    KemraSetUsePreciseStylusTouches(0);
    view->Release();
    ReleaseScreenManager();
    ResetScreenOrientationState();
    return failed;
}
}

TEST(StylusTouchTest, PreciseStylusTouchesReportTheirAnglesOnlyWhenTheSettingAsks)
{
    // In this style the child starts the test program afresh and runs only this test up to the
    // statement. A child that was merely forked would inherit the device facts already read by the
    // parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(PreciseStylusChecks()), testing::ExitedWithCode(0), "");
}
