/*
 * Checks how an array delegate hands display, frame and life-cycle messages on to its elements.
 * Recorders write what reaches them to one shared log, so a single comparison covers both the
 * order of delivery and the elements that were passed over. A counting subclass of the array
 * tallies the notices the array itself gets from the notification centre.
 */
#include <gtest/gtest.h>

#include "Classes/Kemra/RenderPluginDelegate.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Classes/Kemra/KemraApplication.h"

namespace
{
// Answers only what it is told to, and records what reached it.
class Recorder : public RenderPluginDelegate
{
public:
    // The log is held by reference and must outlive any call that can still reach the recorder.
    Recorder(std::vector<std::string>& log, const char* name, unsigned answered)
        : m_Log(log), m_Name(name), m_Answered(answered)
    {
    }
    unsigned GetAnsweredMessages() const override { return m_Answered; }
    void MainDisplayInited(KemraDisplaySurfaceBase* surface) override
    {
        mainDisplaySurface = surface;
        m_Log.push_back(m_Name + " inited");
    }
    void OnFrameResolved() override
    {
        m_Log.push_back(m_Name + " frame");
        // The entry is logged before the callback runs, so a callback that changes the array
        // cannot hide that this element was reached.
        if (onFrame)
            onFrame();
    }
    void DidBecomeActive() override { m_Log.push_back(m_Name + " active"); }

    std::function<void()> onFrame;

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
    unsigned m_Answered;
};

// Counts the life-cycle notices the array delegate itself receives.
class CountingArray : public RenderPluginArrayDelegate
{
public:
    // This override alone calls the base, which passes the notice on to the elements. The other
    // four count and stop there, so elements hear nothing of them.
    void DidBecomeActive() override { ++notices; RenderPluginArrayDelegate::DidBecomeActive(); }
    void WillResignActive() override { ++notices; }
    void DidEnterBackground() override { ++notices; }
    void WillEnterForeground() override { ++notices; }
    void WillTerminate() override { ++notices; }
    int notices = 0;
};

void PostEveryLifeCycleNotification()
{
    for (const char* name : {kUIApplicationDidFinishLaunchingNotification, kUIApplicationDidBecomeActiveNotification,
             kUIApplicationWillResignActiveNotification, kUIApplicationDidEnterBackgroundNotification,
             kUIApplicationWillEnterForegroundNotification, kUIApplicationWillTerminateNotification})
    {
        NSNotificationCenter::Default().Post(name, nullptr);
    }
}
}

TEST(RenderPluginDelegateTests, TheArrayPassesMessagesOnInOrderToElementsThatAnswer)
{
    std::vector<std::string> log;
    auto first = std::make_shared<Recorder>(log, "first",
        LifeCycleListener::kMainDisplayInited | LifeCycleListener::kOnFrameResolved);
    // Its mask of 0 answers nothing, so it must be skipped without ending the pass before the
    // element after it.
    auto silent = std::make_shared<Recorder>(log, "silent", 0u);
    auto second = std::make_shared<Recorder>(log, "second",
        LifeCycleListener::kMainDisplayInited | LifeCycleListener::kOnFrameResolved | LifeCycleListener::kDidBecomeActive);
    auto* array = new CountingArray();  // observes notifications: kept for the process
    array->SetDelegateArray({first, silent, second});
    // The address of a local int stands for the surface, since the test needs a distinct pointer
    // to compare and no real surface.
    int surface = 0;
    array->MainDisplayInited(reinterpret_cast<KemraDisplaySurfaceBase*>(&surface));
    array->OnFrameResolved();
    EXPECT_EQ((std::vector<std::string>{"first inited", "second inited", "first frame", "second frame"}), log);
    EXPECT_EQ(reinterpret_cast<KemraDisplaySurfaceBase*>(&surface), array->mainDisplaySurface);
    EXPECT_EQ(reinterpret_cast<KemraDisplaySurfaceBase*>(&surface), second->mainDisplaySurface);

    log.clear();
    PostEveryLifeCycleNotification();
    // The array observes the five notices it implements; the launch one not.
    EXPECT_EQ(5, array->notices);
    // The mask of the first recorder lacks the active message, so one entry is expected although
    // two recorders implement the method.
    EXPECT_EQ((std::vector<std::string>{"second active"}), log);
    // The array outlives the test's log: it must not reach it any more.
    array->SetDelegateArray({});
}

TEST(RenderPluginDelegateTests, AnEmptyArrayStillObservesFiveNotifications)
{
    auto* array = new CountingArray();
    array->MainDisplayInited(nullptr);
    PostEveryLifeCycleNotification();
    // Arrays count in their own field, so one left observing by another test does not disturb this
    // number.
    EXPECT_EQ(5, array->notices);
}

TEST(RenderPluginDelegateTests, ReplacingTheArrayInsideANoticeLeavesThePassIntact)
{
    std::vector<std::string> log;
    auto first = std::make_shared<Recorder>(log, "first", LifeCycleListener::kOnFrameResolved);
    auto second = std::make_shared<Recorder>(log, "second", LifeCycleListener::kOnFrameResolved);
    RenderPluginArrayDelegate array;
    array.SetDelegateArray({first, second});
    // The array is emptied while its first element is being called. The second must still get its
    // frame in that pass, and the next pass finds no elements.
    first->onFrame = [&] { array.SetDelegateArray({}); };
    array.OnFrameResolved();
    EXPECT_EQ((std::vector<std::string>{"first frame", "second frame"}), log);
    log.clear();
    array.OnFrameResolved();
    EXPECT_TRUE(log.empty());
}
