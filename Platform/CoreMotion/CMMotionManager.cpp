/*
 * Plays the part of the motion sensors with values handed in by the caller. Accelerometer samples
 * are pushed: Post queues them, RunMotionQueue hands them to the handler on its own thread, and
 * Stop drains the queue and joins that thread. Gyroscope and device motion are pulled: a setter
 * stores the latest value and a getter copies it out while updates are active. One mutex guards
 * both paths, with m_Wake signalling work to the thread and m_Drained signalling an empty queue to
 * waiters.
 */
#include "Platform/CoreMotion/CMMotionManager.h"

#include <cstdlib>
#include <pthread.h>
#include <string>

CMMotionManager::~CMMotionManager()
{
    StopAccelerometerUpdates();
}

bool CMMotionManager::IsAccelerometerActive() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Active;
}

double CMMotionManager::GetAccelerometerUpdateInterval() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Interval;
}

void CMMotionManager::SetAccelerometerUpdateInterval(double seconds)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Only stored and answered back: samples are delivered as they are posted, not paced by this
    // interval.
    m_Interval = seconds;
}

void CMMotionManager::StartAccelerometerUpdates(AccelerometerHandler handler, void* userData)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Handler = handler;
    m_UserData = userData;
    m_Active = true;
}

// Not to be called from the handler, since the join would then wait for the calling thread itself.
// Without a started thread there is nothing to join and only the flags change.
void CMMotionManager::StopAccelerometerUpdates()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Active || m_Stopping)
            return;
        m_Stopping = true;
        // Moving the thread out leaves m_Thread empty, so the first sample after a later start
        // makes a new one.
        thread = std::move(m_Thread);
    }
    m_Wake.notify_all();
    // Joined outside the lock: the handler's last sample may still be running.
    if (thread.joinable())
        thread.join();
    // m_Stopping stays set until the thread has ended, so posts are refused during the whole
    // drain. Both flags are then cleared together, ready for the next start.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Active = false;
    m_Stopping = false;
}

bool CMMotionManager::PostAccelerometerSample(const CMAccelerometerData& sample)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Active || m_Stopping)
            return false;
        m_Samples.push_back(sample);
        // Made with the first sample, as an operation queue makes its worker
        // when work arrives: a player that gets no samples runs no thread.
        if (!m_Thread.joinable())
            m_Thread = std::thread(&CMMotionManager::RunMotionQueue, this);
    }
    m_Wake.notify_one();
    return true;
}

void CMMotionManager::WaitUntilDelivered()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // An empty queue is not enough, because the last sample leaves it before its handler runs;
    // m_Handling covers that gap. Calling this from the handler would never return, as its own
    // sample still counts as being handled.
    m_Drained.wait(lock, [this] { return !m_Active || (m_Samples.empty() && !m_Handling); });
}

bool CMMotionManager::HasMotionQueueThread() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Thread.joinable();
}

unsigned long CMMotionManager::GetDeliveredCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Delivered;
}

void CMMotionManager::RunMotionQueue()
{
    pthread_setname_np(pthread_self(), "MotionQueue");
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_Stopping || !m_Samples.empty(); });
        // Waking with an empty queue means a stop was asked for. With 3 samples queued at the
        // stop, the loop handles all 3 before it ends here.
        if (m_Samples.empty())
            break;
        const CMAccelerometerData sample = m_Samples.front();
        m_Samples.pop_front();
        // Read anew for each sample, so a handler replaced by a second start takes over with the
        // next sample.
        const AccelerometerHandler handler = m_Handler;
        void* const userData = m_UserData;
        m_Handling = true;
        // The handler takes the engine's own locks; it must not run under ours.
        lock.unlock();
        if (handler != nullptr)
            handler(sample, userData);
        // A sample counts as delivered once its handler has returned, or at once when the handler
        // is null.
        lock.lock();
        m_Handling = false;
        ++m_Delivered;
        if (m_Samples.empty())
            m_Drained.notify_all();
    }
    m_Drained.notify_all();
}

void CMMotionManager::SetGyroRotationRate(double x, double y, double z)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_RotationRate[0] = x;
    m_RotationRate[1] = y;
    m_RotationRate[2] = z;
    // Values are kept even while updates are stopped, and a stop does not clear them: after a
    // restart the getter answers the last one straight away.
    m_HasGyroSample = true;
}

void CMMotionManager::SetDeviceMotion(const CMDeviceMotion& motion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Motion = motion;
    m_HasMotionSample = true;
}

bool CMMotionManager::GetGyroData(double rotationRate[3]) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // On false the caller's array is left untouched.
    if (!m_GyroActive || !m_HasGyroSample)
        return false;
    for (int i = 0; i < 3; ++i)
        rotationRate[i] = m_RotationRate[i];
    return true;
}

bool CMMotionManager::GetDeviceMotionData(CMDeviceMotion& motion) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_DeviceMotionActive || !m_HasMotionSample)
        return false;
    motion = m_Motion;
    return true;
}

void CMMotionManager::StartGyroUpdates()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Starting a sensor the host does not have leaves it inactive, so its getter keeps answering
    // false.
    m_GyroActive = m_Availability.gyro;
}

void CMMotionManager::StopGyroUpdates()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_GyroActive = false;
}

bool CMMotionManager::IsGyroActive() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_GyroActive;
}

double CMMotionManager::GetGyroUpdateInterval() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_GyroInterval;
}

void CMMotionManager::SetGyroUpdateInterval(double seconds)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_GyroInterval = seconds;
}

void CMMotionManager::StartDeviceMotionUpdates()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_DeviceMotionActive = m_Availability.deviceMotion;
}

void CMMotionManager::StopDeviceMotionUpdates()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_DeviceMotionActive = false;
}

bool CMMotionManager::IsDeviceMotionActive() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_DeviceMotionActive;
}

double CMMotionManager::GetDeviceMotionUpdateInterval() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_DeviceMotionInterval;
}

void CMMotionManager::SetDeviceMotionUpdateInterval(double seconds)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_DeviceMotionInterval = seconds;
}

CMMotionAvailability CMMotionAvailabilityFromEnvironment()
{
    CMMotionAvailability availability;
    const char* listed = std::getenv("KEMRA_MOTION");
    if (listed == nullptr)
        return availability;
    // The added commas make each name match only as a whole entry: "gyro" becomes ",gyro,". A
    // space after a comma prevents the match, and "none" or an empty value matches no name, which
    // turns all three off.
    const std::string list = std::string(",") + listed + ",";
    availability.accelerometer = list.find(",accelerometer,") != std::string::npos;
    availability.gyro = list.find(",gyro,") != std::string::npos;
    availability.deviceMotion = list.find(",device-motion,") != std::string::npos;
    return availability;
}
