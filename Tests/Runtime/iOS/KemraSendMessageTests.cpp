#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/iOS/KemraSendMessage.h"
#include "Runtime/iOS/PluginMessageQueue.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Plug-in threads send while the main thread delivers: every message
// arrives once, on the main thread, in the order its thread sent it. No
// object carries the names, so each delivery reports its object by name.
TEST(KemraSendMessageTests, MessagesFromManyThreadsArriveOnceInEachThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kMessages = 1000;
    PluginMessageQueue& queue = GetPluginMessageQueue();
    queue.Deliver();
    LogCapture log;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
    {
        senders.emplace_back([t, &running] {
            for (int i = 0; i < kMessages; ++i)
            {
                char name[32];
                std::snprintf(name, sizeof(name), "T%d-%d", t, i);
                // The texts are the caller's: gone once the call returns.
                std::string text = std::to_string(i);
                KemraSendMessage(name, "OnMessage", text.c_str());
            }
            running.fetch_sub(1);
        });
    }
    const std::thread::id mainThread = std::this_thread::get_id();
    while (running.load() > 0)
        queue.Deliver();
    for (std::thread& sender : senders)
        sender.join();
    queue.Deliver();
    EXPECT_EQ(mainThread, std::this_thread::get_id());
    EXPECT_EQ(0u, queue.GetQueuedCount());

    int next[kThreads] = {};
    int delivered = 0;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        int thread = -1;
        int index = -1;
        if (std::sscanf(entry.message.c_str(), "SendMessage: object T%d-%d not found!", &thread, &index) != 2)
            continue;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << entry.message;
        EXPECT_EQ(next[thread], index) << entry.message;
        next[thread] = index + 1;
        ++delivered;
    }
    EXPECT_EQ(kThreads * kMessages, delivered);
}

TEST(KemraSendMessageTests, NullTextsAreSentAsEmptyTexts)
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    queue.Deliver();
    KemraSendMessage(nullptr, nullptr, nullptr);
    EXPECT_EQ(1u, queue.GetQueuedCount());
    LogCapture log;
    queue.Deliver();
    EXPECT_TRUE(log.Contains("SendMessage: object  not found!"));
}
}
