#pragma once

// The shell's motion sensors and game controllers: accelerometer samples
// pushed to the engine as they arrive, on the motion queue's thread;
// gyroscope, device motion and every connected controller read once per
// frame. Accelerometer and gyroscope axes and the attitude are turned to the
// content orientation, so a direction on the screen keeps its meaning.
// Thread safety: main thread, but for the accelerometer handler, which runs
// on the motion queue's thread and reads the content orientation from an
// atomic the main thread keeps current.

#ifdef __cplusplus
extern "C" {
#endif

// What the motion code hands the engine: its accelerometer rate, its sensor
// and joystick entries and its key names. The engine installs it before it
// starts the sensors; a null member (or no hooks) leaves the accelerometer
// off and drops that value. reportAccelerometer runs on the motion-queue
// thread.
typedef struct KemraMotionHooks
{
    int (*getAccelerometerFrequency)(void);
    void (*reportAccelerometer)(float x, float y, float z, double timestamp);
    void (*setGyroRotationRate)(int device, float x, float y, float z);
    void (*setGyroRotationRateUnbiased)(int device, float x, float y, float z);
    void (*setGravity)(int device, float x, float y, float z);
    void (*setUserAcceleration)(int device, float x, float y, float z);
    void (*setAttitude)(int device, float x, float y, float z, float w);
    void (*setJoystickAxis)(int joystick, int axis, float value);
    void (*setJoystickButton)(int keyCode, int pressed);
    int (*getKeyCodeByName)(const char* name);
    // The location delegate's fixes and headings.
    void (*setLastLocation)(double timestamp, float latitude, float longitude, float altitude,
        float horizontalAccuracy, float verticalAccuracy);
    void (*setLastHeading)(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ,
        double timestamp);
} KemraMotionHooks;
void KemraSetMotionHooks(const KemraMotionHooks* hooks);

// The shell's feature switch of gyroscope and device-motion use, on until
// the process entry switches it off; KemraStartMotionSensors starts them only
// when on.
void KemraSetGyroscopeAndDeviceMotionEnabled(int enabled);
int KemraIsGyroscopeAndDeviceMotionEnabled(void);
// The update interval of gyroscope and device motion, seconds (0 default).
void KemraSetGyroscopeUpdateInterval(float seconds);
// Whether sensor axes follow the content orientation (on by default).
void KemraSetSensorAxesFollowOrientation(int follow);

// Makes the motion manager (when there is none) and starts the enabled
// updates; the accelerometer only when this call made the manager, so a
// second start keeps the running accelerometer and its interval.
void KemraStartMotionSensors(void);
// Stops gyroscope, device motion and accelerometer (waiting for a running
// handler, so no sample reaches an engine that cleans up) and lets go of the
// manager.
void KemraStopMotionSensors(void);
// A scripted accelerometer sample (the headless shell's `accel` line): posted
// to the motion manager, whose motion-queue thread reports it; returns once
// reported, so the frame that follows reads it. Dropped while the
// accelerometer is off.
void KemraPostScriptedAcceleration(double x, double y, double z);
// Reads the frame's gyroscope and device-motion values and hands them on
// (zeros and the identity attitude without data).
void KemraUpdateGyroscopeData(int reserved);
// Reports every connected game controller as numbered joystick axes and
// buttons, and the joystick-independent buttons any of them holds.
void KemraUpdateGameControllers(void);

#ifdef __cplusplus
}
class CMMotionManager;
// The motion manager while the sensors run (null before the start and after
// the stop); the headless shell posts its scripted values to it.
CMMotionManager* KemraGetMotionManager();

// x and y of a sensor vector turned to the content orientation.
void KemraTurnToContentOrientation(int orientation, float& x, float& y);
// The attitude quaternion (x, y, z, w) turned to the content orientation.
void KemraRotateAttitudeToContent(int orientation, const float in[4], float out[4]);
// The controllers' per-process set-up runs again on the next update (tests).
void KemraResetGameControllersForTests();

#include "Platform/CoreLocation/CLLocationManager.h"

// Hands a location manager's fixes and compass headings to the engine's
// location record, headings and their raw vector turned to the content
// orientation. Nothing in the shell makes one or starts location updates:
// it answers whatever manager delivers to it.
class LocationServiceDelegate : public CLLocationManagerDelegate
{
public:
    enum Status
    {
        kNotStarted = 0,
        kRunning = 2,
        kFailed = 3,
    };
    void DidUpdateLocations(const std::vector<CLLocation>& locations) override;
    void DidUpdateHeading(const CLHeading& heading) override;
    // Never: the compass calibration screen is not shown.
    bool ShouldDisplayHeadingCalibration() override { return false; }
    void DidFail(int errorCode) override;

    Status GetLocationStatus() const { return m_LocationStatus; }
    Status GetHeadingStatus() const { return m_HeadingStatus; }

private:
    Status m_LocationStatus = kNotStarted;
    Status m_HeadingStatus = kNotStarted;
};
#endif
