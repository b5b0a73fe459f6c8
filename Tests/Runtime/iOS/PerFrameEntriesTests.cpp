/*
 * Drives two queues that are filled at one time and emptied at another: results of the game
 * service, of which each dispatch runs one, and messages from plugins, which one delivery clears
 * together. A recorder stands in for the script side of the first, so the order of calls can be
 * read back as text. Both queues are shared by the whole process, so the tests begin by making or
 * finding them empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/iOS/GameCenterCallbacks.h"
#include "Runtime/iOS/GameCenterScripts.h"
#include "Runtime/iOS/PluginMessageQueue.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The script side of the game service as a recorder of its static calls.
class RecordingCalls : public GameCenterScriptCalls
{
public:
    // Writes the method and its numbers as one text. On the first call it also queues another
    // result, which checks that the queue may grow while it is being dispatched.
    void CallStatic(const char* method, const GameCenterArgument* arguments, int count) override
    {
        std::string text = method;
        for (int i = 0; i < count; ++i)
            text += " " + std::to_string(arguments[i].number);
        results.push_back(text);
        // A result may queue another; it waits for a later frame.
        if (results.size() == 1)
            GameCenterQueuePendingCallback("TriggerUsersCallbackWrapper");
    }
    void CallOwner(ScriptingObjectPtr, const char*, const GameCenterArgument&) override {}
    std::vector<std::string> results;
};
}

TEST(PerFrameEntriesTests, GameServiceResultsRunOnePerFrameInArrivalOrder)
{
    RecordingCalls calls;
    SetGameCenterScriptCallsForTests(&calls);
    GameCenterClearPendingCallbacks();
    EXPECT_FALSE(GameCenterDispatchPendingCallback());
    GameCenterQueuePendingCallback("AuthenticateCallbackWrapper", 1);
    GameCenterQueuePendingCallback("ScoreCallbackWrapper", 0);
    // A null method name is ignored, so the count below stays at 2.
    GameCenterQueuePendingCallback(nullptr, 5);
    EXPECT_EQ(2u, GameCenterPendingCallbackCount());

    EXPECT_TRUE(GameCenterDispatchPendingCallback());
    EXPECT_EQ(std::vector<std::string>({"AuthenticateCallbackWrapper 1"}), calls.results);
    EXPECT_TRUE(GameCenterDispatchPendingCallback());
    // Runs the entry that the recorder added during the first dispatch, behind the one already
    // waiting.
    EXPECT_TRUE(GameCenterDispatchPendingCallback());
    EXPECT_FALSE(GameCenterDispatchPendingCallback());
    // -1000 calls the method without argument.
    EXPECT_EQ(std::vector<std::string>(
                  {"AuthenticateCallbackWrapper 1", "ScoreCallbackWrapper 0", "TriggerUsersCallbackWrapper"}),
        calls.results);
    // The recorder lives on the stack and must be uninstalled before it goes.
    SetGameCenterScriptCallsForTests(nullptr);
}

TEST(PerFrameEntriesTests, PluginMessagesToMissingObjectsAreReportedByName)
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    EXPECT_EQ(0, queue.Deliver());
    queue.Post("AdsListener", "OnAdLoaded", "banner");
    queue.Post("Missing/Child", "OnPurchase", nullptr);
    EXPECT_EQ(2u, queue.GetQueuedCount());
    LogCapture log;
    // The answer is 0 although both messages leave the queue: a missing receiver is logged once
    // and not retried.
    EXPECT_EQ(0, queue.Deliver());
    EXPECT_EQ(1u, log.CountContaining("SendMessage: object AdsListener not found!\n"));
    EXPECT_EQ(1u, log.CountContaining("SendMessage: object Missing/Child not found!\n"));
    EXPECT_EQ(0u, queue.GetQueuedCount());
    log.Clear();
    EXPECT_EQ(0, queue.Deliver());
    EXPECT_EQ(0u, log.Count());
}
