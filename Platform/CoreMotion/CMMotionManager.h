#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// One accelerometer reading: acceleration in g on the device's axes and the
// time it was taken (seconds of the host's clock).
struct CMAccelerometerData
{
    double x;
    double y;
    double z;
    double timestamp;
};

// The device's rotation rate, gravity, user acceleration and attitude, as the
// motion manager last reported them. The attitude is a quaternion (x, y, z, w).
struct CMDeviceMotion
{
    double rotationRate[3];
    double gravity[3];
    double userAcceleration[3];
    double attitude[4];
    // A device may report motion without an attitude.
    bool hasAttitude = true;
};

// Which sensors this host pretends to have: $KEMRA_MOTION lists them
// ("accelerometer", "gyro", "device-motion", comma-separated; "none" for
// none); without it all three are there.
struct CMMotionAvailability
{
    bool accelerometer = true;
    bool gyro = true;
    bool deviceMotion = true;
};
CMMotionAvailability CMMotionAvailabilityFromEnvironment();

// The motion manager as the shell drives it. This host has no sensors:
// accelerometer samples are scripted (PostAccelerometerSample) and reach the
// handler on the manager's own motion-queue thread, one after another in the
// order they were posted, as a device's operation queue delivers them. The
// gyroscope and device motion are pulled each frame (GetGyroData,
// GetDeviceMotionData): while their updates run they answer the last
// scripted values (none before the first).
// Thread safety: every member may be called from any thread; the handler runs
// on the motion-queue thread only, never beside itself.
class CMMotionManager
{
public:
    typedef void (*AccelerometerHandler)(const CMAccelerometerData& sample, void* userData);

    CMMotionManager() : m_Availability(CMMotionAvailabilityFromEnvironment()) {}
    // Stops the updates (waits for the handler to return).
    ~CMMotionManager();
    CMMotionManager(const CMMotionManager&) = delete;
    CMMotionManager& operator=(const CMMotionManager&) = delete;

    bool IsAccelerometerAvailable() const { return m_Availability.accelerometer; }
    bool IsGyroAvailable() const { return m_Availability.gyro; }
    bool IsDeviceMotionAvailable() const { return m_Availability.deviceMotion; }
    void SetAvailability(const CMMotionAvailability& availability) { m_Availability = availability; }
    bool IsAccelerometerActive() const;
    double GetAccelerometerUpdateInterval() const;
    void SetAccelerometerUpdateInterval(double seconds);

    // Starts the updates: each posted sample goes to `handler` on the
    // motion-queue thread, made when the first sample arrives. A second start
    // while active only replaces the handler.
    void StartAccelerometerUpdates(AccelerometerHandler handler, void* userData);
    // Delivers the samples already posted, then ends the thread. Samples
    // posted afterwards are dropped, as a stopped device reports nothing.
    void StopAccelerometerUpdates();

    // Queues a scripted sample; dropped (false) while updates are stopped.
    bool PostAccelerometerSample(const CMAccelerometerData& sample);
    // Returns once every sample posted so far was handled (or dropped).
    void WaitUntilDelivered();
    // True from the first sample of a start until the stop.
    bool HasMotionQueueThread() const;
    // Samples handed to the handler since the manager was made.
    unsigned long GetDeliveredCount() const;

    void StartGyroUpdates();
    void StopGyroUpdates();
    bool IsGyroActive() const;
    double GetGyroUpdateInterval() const;
    void SetGyroUpdateInterval(double seconds);
    void StartDeviceMotionUpdates();
    void StopDeviceMotionUpdates();
    bool IsDeviceMotionActive() const;
    double GetDeviceMotionUpdateInterval() const;
    void SetDeviceMotionUpdateInterval(double seconds);

    // Scripted values (tests, the headless shell's "gyro" and "motion" lines).
    void SetGyroRotationRate(double x, double y, double z);
    void SetDeviceMotion(const CMDeviceMotion& motion);
    // The latest values while the updates run and one was scripted.
    bool GetGyroData(double rotationRate[3]) const;
    bool GetDeviceMotionData(CMDeviceMotion& motion) const;

private:
    void RunMotionQueue();

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Drained;
    std::deque<CMAccelerometerData> m_Samples;
    std::thread m_Thread;
    AccelerometerHandler m_Handler = nullptr;
    void* m_UserData = nullptr;
    double m_Interval = 0.01;
    bool m_Active = false;
    bool m_Stopping = false;
    bool m_Handling = false;
    unsigned long m_Delivered = 0;
    double m_RotationRate[3] = {};
    CMDeviceMotion m_Motion = {{}, {}, {}, {0.0, 0.0, 0.0, 1.0}};
    bool m_HasGyroSample = false;
    bool m_HasMotionSample = false;
    bool m_GyroActive = false;
    bool m_DeviceMotionActive = false;
    double m_GyroInterval = 0.01;
    double m_DeviceMotionInterval = 0.01;
    CMMotionAvailability m_Availability;
};
