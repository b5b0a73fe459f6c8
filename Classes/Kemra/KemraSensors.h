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
#endif
