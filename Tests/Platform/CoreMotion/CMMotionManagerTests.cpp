/*
 * Drives a motion manager that has two ways of giving out data. Accelerometer samples are pushed:
 * a post queues the sample, and a separate thread hands it to the handler in order. Gyro and
 * device-motion values are pulled: a getter answers only between start and stop. Tests must call
 * WaitUntilDelivered or stop the updates before they count what arrived, because posting does not
 * wait for the handler.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "Platform/CoreMotion/CMMotionManager.h"

namespace
{
// Shared between the test and the queue thread that runs the handler; the mutex guards both
// vectors. The recorder must outlive the updates, since the manager is given its address.
struct Recorder
{
    std::mutex mutex;
    std::vector<double> xs;
    std::vector<std::thread::id> threads;
};

void Record(const CMAccelerometerData& sample, void* userData)
{
    Recorder* recorder = static_cast<Recorder*>(userData);
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->xs.push_back(sample.x);
    recorder->threads.push_back(std::this_thread::get_id());
}
}

TEST(CMMotionManagerTests, SamplesArriveInOrderOnTheMotionQueueThread)
{
    CMMotionManager manager;
    Recorder recorder;
    EXPECT_FALSE(manager.IsAccelerometerActive());
    manager.StartAccelerometerUpdates(&Record, &recorder);
    EXPECT_TRUE(manager.IsAccelerometerActive());
    // No thread waits for samples that never come.
    EXPECT_FALSE(manager.HasMotionQueueThread());
    for (int i = 0; i < 500; ++i)
        EXPECT_TRUE(manager.PostAccelerometerSample(CMAccelerometerData{(double)i, 0.0, 0.0, i / 60.0}));
    // Posting returns before the handler has run, so the counts below mean something only after
    // this wait.
    manager.WaitUntilDelivered();
    EXPECT_EQ(500ul, manager.GetDeliveredCount());
    // The queue thread may still exist here, so the vectors are read under the lock the handler
    // takes.
    std::lock_guard<std::mutex> lock(recorder.mutex);
    ASSERT_EQ(500u, recorder.xs.size());
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ((double)i, recorder.xs[i]);
    // One queue thread, never the poster's.
    for (const std::thread::id& id : recorder.threads)
    {
        EXPECT_EQ(recorder.threads[0], id);
        EXPECT_NE(std::this_thread::get_id(), id);
    }
}

TEST(CMMotionManagerTests, AStoppedAccelerometerDropsSamplesAndStopDeliversThePostedOnes)
{
    CMMotionManager manager;
    Recorder recorder;
    // Before any start a post is refused and queues nothing, so the wait that follows has nothing
    // to wait for and must still return.
    EXPECT_FALSE(manager.PostAccelerometerSample(CMAccelerometerData{1.0, 0.0, 0.0, 0.0}));
    manager.WaitUntilDelivered();
    manager.StartAccelerometerUpdates(&Record, &recorder);
    for (int i = 0; i < 100; ++i)
        manager.PostAccelerometerSample(CMAccelerometerData{(double)i, 0.0, 0.0, 0.0});
    EXPECT_TRUE(manager.HasMotionQueueThread());
    // Stopping hands over the whole backlog of 100 samples and ends the thread before it returns,
    // which is why xs is read below without a wait or the lock.
    manager.StopAccelerometerUpdates();
    EXPECT_FALSE(manager.IsAccelerometerActive());
    EXPECT_FALSE(manager.HasMotionQueueThread());
    EXPECT_EQ(100u, recorder.xs.size());
    EXPECT_FALSE(manager.PostAccelerometerSample(CMAccelerometerData{2.0, 0.0, 0.0, 0.0}));
    // A second stop finds nothing running and must not prevent a later start.
    manager.StopAccelerometerUpdates();

    // Updates start again after a stop, on a new thread.
    manager.StartAccelerometerUpdates(&Record, &recorder);
    EXPECT_TRUE(manager.PostAccelerometerSample(CMAccelerometerData{7.0, 0.0, 0.0, 0.0}));
    manager.WaitUntilDelivered();
    // The 100 samples from before the stop and the one just posted; the refused sample with x 2.0
    // is not among them.
    EXPECT_EQ(101u, recorder.xs.size());
    EXPECT_EQ(7.0, recorder.xs.back());
}

TEST(CMMotionManagerTests, PostersOnManyThreadsLoseNoSample)
{
    CMMotionManager manager;
    Recorder recorder;
    manager.StartAccelerometerUpdates(&Record, &recorder);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
    {
        posters.emplace_back([&manager] {
            for (int i = 0; i < 1000; ++i)
                manager.PostAccelerometerSample(CMAccelerometerData{1.0, 0.0, 0.0, 0.0});
        });
    }
    // All posters must finish first: a wait made while they still post could end at a moment when
    // the queue is empty, with fewer than 4 * 1000 samples counted.
    for (std::thread& poster : posters)
        poster.join();
    manager.WaitUntilDelivered();
    EXPECT_EQ(4000ul, manager.GetDeliveredCount());
}

TEST(CMMotionManagerTests, PulledValuesAnswerOnlyWhileTheirUpdatesRunAndOneWasScripted)
{
    CMMotionManager manager;
    // Sets the availability directly, so that the sensors can start whatever the environment says.
    manager.SetAvailability(CMMotionAvailability{});
    double rate[3] = {9.0, 9.0, 9.0};
    CMDeviceMotion motion;
    // Set while the gyro is stopped: the value is kept, but the getter refuses it until the
    // updates start.
    manager.SetGyroRotationRate(0.5, -0.25, 2.0);
    EXPECT_FALSE(manager.GetGyroData(rate));
    manager.StartGyroUpdates();
    manager.SetGyroUpdateInterval(0.02);
    ASSERT_TRUE(manager.GetGyroData(rate));
    EXPECT_EQ(-0.25, rate[1]);
    EXPECT_EQ(0.02, manager.GetGyroUpdateInterval());
    manager.StartDeviceMotionUpdates();
    // Running is not enough, as no device motion has been set yet.
    EXPECT_FALSE(manager.GetDeviceMotionData(motion));
    manager.SetDeviceMotion(CMDeviceMotion{{1.0, 2.0, 3.0}, {0.0, -1.0, 0.0}, {0.1, 0.2, 0.3}, {0.0, 0.0, 0.7071, 0.7071}});
    ASSERT_TRUE(manager.GetDeviceMotionData(motion));
    EXPECT_EQ(-1.0, motion.gravity[1]);
    EXPECT_TRUE(motion.hasAttitude);
    manager.StopGyroUpdates();
    manager.StopDeviceMotionUpdates();
    EXPECT_FALSE(manager.GetGyroData(rate));
    EXPECT_FALSE(manager.GetDeviceMotionData(motion));
}

TEST(CMMotionManagerTests, AvailabilityFollowsTheVariable)
{
    // The variable is read when the manager is constructed. It is removed again before the
    // questions below, and the answers still reflect the list it held.
    setenv("KEMRA_MOTION", "accelerometer,device-motion", 1);
    CMMotionManager manager;
    unsetenv("KEMRA_MOTION");
    EXPECT_TRUE(manager.IsAccelerometerAvailable());
    EXPECT_FALSE(manager.IsGyroAvailable());
    EXPECT_TRUE(manager.IsDeviceMotionAvailable());
    // An unavailable sensor does not start.
    manager.StartGyroUpdates();
    EXPECT_FALSE(manager.IsGyroActive());
    // With the variable gone, a fresh reading reports the gyro as available.
    EXPECT_TRUE(CMMotionAvailabilityFromEnvironment().gyro);
}
