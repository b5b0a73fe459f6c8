/*
 * Exercises the main-thread side of a job queue: jobs added from the test thread or from a second
 * thread run only inside Drain, and only after Start. Jobs report through their userData pointer,
 * either into a Recorder that logs the order of calls or into an atomic counter.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Files/BackgroundJobQueue.h"

namespace
{
struct Recorder
{
    BackgroundJobQueue* queue;
    std::vector<int> order;
    int next = 0;
};

void Record(void* userData)
{
    Recorder& recorder = *static_cast<Recorder*>(userData);
    // The value pushed is the index of the call, so the two queued calls log 0 and 1, and the job
    // added by the first one logs 2.
    recorder.order.push_back(recorder.next++);
    // Added while draining: runs at the next drain, not this one.
    if (recorder.next == 1)
        recorder.queue->AddMainThreadJob(&Record, userData);
}

void Count(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}
}

TEST(BackgroundJobQueueTests, ADrainRunsWhatWasPendingInOrderAndLeavesLaterJobsForTheNext)
{
    BackgroundJobQueue queue;
    Recorder recorder{&queue, {}, 0};
    queue.AddMainThreadJob(&Record, &recorder);
    queue.AddMainThreadJob(&Record, &recorder);
    // Not started: nothing runs.
    queue.Drain();
    EXPECT_TRUE(recorder.order.empty());
    queue.Start();
    ASSERT_NE(nullptr, queue.GetJobQueue());
    EXPECT_GT(queue.GetJobQueue()->GetWorkerCount(), 0);
    queue.Drain();
    EXPECT_EQ((std::vector<int>{0, 1}), recorder.order);
    queue.Drain();
    EXPECT_EQ((std::vector<int>{0, 1, 2}), recorder.order);
    EXPECT_EQ(0, queue.Shutdown());
    EXPECT_FALSE(queue.IsStarted());
    EXPECT_EQ(nullptr, queue.GetJobQueue());
}

TEST(BackgroundJobQueueTests, AProducerMayAddJobsWhileTheMainThreadDrains)
{
    BackgroundJobQueue queue;
    queue.Start();
    std::atomic<int> ran{0};
    constexpr int kJobs = 2000;
    std::thread producer([&] {
        for (int i = 0; i < kJobs; ++i)
            queue.AddMainThreadJob(&Count, &ran);
    });
    // This ends only when all 2000 jobs have run, so a lost job would show as a hang. The drain
    // after the join would expose a job that ran twice.
    while (ran.load() < kJobs)
        queue.Drain();
    producer.join();
    queue.Drain();
    EXPECT_EQ(kJobs, ran.load());
}
