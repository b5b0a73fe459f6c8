#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/iOS/GameCenterCallbacks.h"
#include "Runtime/iOS/PluginMessageQueue.h"
#include "Tests/Support/LogCapture.h"

namespace
{
std::vector<std::string> s_Results;

void RecordResult(void* userData)
{
    s_Results.push_back(static_cast<const char*>(userData));
    // A result may queue another; it waits for a later frame.
    if (s_Results.size() == 1)
        GameCenterQueuePendingCallback(&RecordResult, const_cast<char*>("queued by a result"));
}
}

TEST(PerFrameEntriesTests, GameServiceResultsRunOnePerFrameInArrivalOrder)
{
    s_Results.clear();
    EXPECT_FALSE(GameCenterDispatchPendingCallback());
    GameCenterQueuePendingCallback(&RecordResult, const_cast<char*>("authenticated"));
    GameCenterQueuePendingCallback(&RecordResult, const_cast<char*>("score reported"));
    GameCenterQueuePendingCallback(nullptr, nullptr);
    EXPECT_EQ(2u, GameCenterPendingCallbackCount());

    EXPECT_TRUE(GameCenterDispatchPendingCallback());
    EXPECT_EQ(std::vector<std::string>({"authenticated"}), s_Results);
    EXPECT_TRUE(GameCenterDispatchPendingCallback());
    EXPECT_TRUE(GameCenterDispatchPendingCallback());
    EXPECT_FALSE(GameCenterDispatchPendingCallback());
    EXPECT_EQ(std::vector<std::string>({"authenticated", "score reported", "queued by a result"}), s_Results);
}

TEST(PerFrameEntriesTests, PluginMessagesToMissingObjectsAreReportedByName)
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    EXPECT_EQ(0, queue.Deliver());
    queue.Post("AdsListener", "OnAdLoaded", "banner");
    queue.Post("Missing/Child", "OnPurchase", nullptr);
    EXPECT_EQ(2u, queue.GetQueuedCount());
    LogCapture log;
    EXPECT_EQ(0, queue.Deliver());
    EXPECT_EQ(1u, log.CountContaining("SendMessage: object AdsListener not found!\n"));
    EXPECT_EQ(1u, log.CountContaining("SendMessage: object Missing/Child not found!\n"));
    EXPECT_EQ(0u, queue.GetQueuedCount());
    log.Clear();
    EXPECT_EQ(0, queue.Deliver());
    EXPECT_EQ(0u, log.Count());
}
