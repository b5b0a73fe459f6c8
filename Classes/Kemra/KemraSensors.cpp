/*
 * Feeds motion, controller and location input to the engine through a table of hook functions.
 * Accelerometer samples are pushed from the motion queue's thread, while gyroscope, device motion
 * and controllers are polled by the per-frame update calls. Sensor vectors pass through
 * KemraTurnToContentOrientation before they are reported, and the main thread leaves the current
 * orientation in an atomic for the accelerometer handler. Controllers are reported one by one as
 * numbered joysticks and then merged into buttons that belong to no particular joystick. The hooks
 * should be in place before the first controller update, because the key codes looked up then are
 * kept.
 */
#include "Classes/Kemra/KemraSensors.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/CoreMotion/CMMotionManager.h"
#include "Platform/Foundation/MonotonicClock.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/GameController/GCController.h"

namespace
{
const int kButtonCount = 17;  // BTN_COUNT
// Controllers past the fourth have no pause toggle, so their button 0 is reported as released.
const int kPauseToggleCount = 4;

// Atomic because the accelerometer handler reads it on the motion queue's thread.
std::atomic<const KemraMotionHooks*> s_MotionHooks{nullptr};
CMMotionManager* s_Manager = nullptr;
bool s_GyroscopeEnabled = true;
float s_GyroscopeUpdateInterval = 0.0f;
bool s_AxesFollowOrientation = true;
// The content orientation as the main thread last read it, for the
// accelerometer handler on the motion queue's thread.
std::atomic<int> s_HandlerOrientation{1};

// One button merged over all controllers: keyCode belongs to "joystick button N", and pressed is
// rebuilt in each update.
struct JoystickButton
{
    int keyCode;
    bool pressed;
};
bool s_ControllersInitialised = false;
const GCControllerClass* s_ControllerClass = nullptr;
JoystickButton s_Buttons[kButtonCount] = {};
bool s_PauseToggles[kPauseToggleCount] = {};

// The attitude turn per content orientation: index 1 for 3, 2 for 2, 3 for 4.
const float kOrientationQuaternions[4][4] = {
    {0.0f, 0.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 0.70710677f, -0.70710677f},
    {0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, -0.70710677f, -0.70710677f},
};

// Answers an all-null table when no hooks are installed, so callers need to test just the member
// they use.
const KemraMotionHooks& Hooks()
{
    static const KemraMotionHooks kNone = {};
    const KemraMotionHooks* hooks = s_MotionHooks.load();
    return hooks != nullptr ? *hooks : kNone;
}

// Read anew for each vector; the handler's copy follows.
int ContentOrientation()
{
    const int orientation = KemraGetContentOrientation();
    s_HandlerOrientation.store(orientation, std::memory_order_relaxed);
    return orientation;
}

// Runs on the motion queue's thread, so it takes the stored orientation and does not call
// ContentOrientation, which belongs to the main thread. The turn is about the z axis, which leaves
// z as it is.
void ReportAccelerometerSample(const CMAccelerometerData& sample, void*)
{
    float x = (float)sample.x, y = (float)sample.y;
    KemraTurnToContentOrientation(s_HandlerOrientation.load(std::memory_order_relaxed), x, y);
    if (Hooks().reportAccelerometer != nullptr)
        Hooks().reportAccelerometer(x, y, (float)sample.z, sample.timestamp);
}

typedef void (*VectorSetter)(int device, float x, float y, float z);

void ReportTurnedVector(VectorSetter setter, const double vector[3])
{
    float x = (float)vector[0], y = (float)vector[1];
    KemraTurnToContentOrientation(ContentOrientation(), x, y);
    if (setter != nullptr)
        setter(0, x, y, (float)vector[2]);
}

// Without a lookup hook the code is 0, and callers that store the result keep that 0 until the
// controllers are set up again.
int KeyCode(const char* name)
{
    return Hooks().getKeyCodeByName != nullptr ? Hooks().getKeyCodeByName(name) : 0;
}

void SetJoystickButton(int keyCode, bool pressed)
{
    if (Hooks().setJoystickButton != nullptr)
        Hooks().setJoystickButton(keyCode, pressed ? 1 : 0);
}

void SetJoystickAxis(int joystick, int axis, float value)
{
    if (Hooks().setJoystickAxis != nullptr)
        Hooks().setJoystickAxis(joystick, axis, value);
}

// The key code of "joystick J button N", looked up once a pair: every
// controller reports its buttons every frame. Made anew with the controllers'
// set-up, so another engine's key names are looked up again.
std::unordered_map<int, int> s_JoystickButtonKeyCodes;

int JoystickButtonKeyCode(int joystick, int button)
{
    // Unique for each pair because button is below kButtonCount: joystick 2, button 3 gives 2 * 17
    // + 3 = 37.
    const int key = joystick * kButtonCount + button;
    auto found = s_JoystickButtonKeyCodes.find(key);
    if (found != s_JoystickButtonKeyCodes.end())
        return found->second;
    char name[128];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    return s_JoystickButtonKeyCodes[key] = KeyCode(name);
}

// Sends the joystick's own button at once, but only notes a press in s_Buttons. A release is not
// written there, since it would erase the press of another controller handled earlier in the same
// update.
void ReportAggregatedJoystickButton(int joystick, int button, bool pressed)
{
    if (button >= kButtonCount)
        return NSHandleAssertionFailure("Classes/Kemra/KemraSensors", 413, "buttonNum < BTN_COUNT");
    SetJoystickButton(JoystickButtonKeyCode(joystick, button), pressed);
    if (pressed)
        s_Buttons[button].pressed = true;
}

// Reports an input twice, as a button and as the axis of the same number. Joystick numbers are the
// list index plus one, so index 0 is joystick 1.
void ReportControllerButton(int index, int button, const GCControllerButtonInput& input)
{
    ReportAggregatedJoystickButton(index + 1, button, input.pressed);
    SetJoystickAxis(index + 1, button, std::trunc(input.value));
}

void ReportControllerVector(int index, int a, int b, int c, const double vector[3])
{
    SetJoystickAxis(index + 1, a, (float)vector[0]);
    SetJoystickAxis(index + 1, b, (float)vector[1]);
    SetJoystickAxis(index + 1, c, (float)vector[2]);
}

// Finds the controller's position in the connected list and flips that toggle. ReportController
// turns it into a press of button 0 on the next update, so two pauses between updates cancel out.
void ControllerPaused(GCController* controller)
{
    const std::vector<GCController*>& connected = GCController::Controllers();
    for (size_t i = 0; i < connected.size() && i < (size_t)kPauseToggleCount; ++i)
    {
        if (connected[i] == controller)
            s_PauseToggles[i] = !s_PauseToggles[i];
    }
}

// The numbers are part of the contract with the engine's key names: the d-pad takes 4 to 7 as up,
// right, down, left, and the face buttons take 12 to 15 as Y, B, A, X.
void ReportPadButtons(int index, const GCGamepad& pad)
{
    ReportControllerButton(index, 4, pad.dpad.up);
    ReportControllerButton(index, 5, pad.dpad.right);
    ReportControllerButton(index, 6, pad.dpad.down);
    ReportControllerButton(index, 7, pad.dpad.left);
    ReportControllerButton(index, 14, pad.buttonA);
    ReportControllerButton(index, 13, pad.buttonB);
    ReportControllerButton(index, 12, pad.buttonY);
    ReportControllerButton(index, 15, pad.buttonX);
    ReportControllerButton(index, 8, pad.leftShoulder);
    ReportControllerButton(index, 9, pad.rightShoulder);
}

void ReportController(int index, GCController& controller)
{
    // Installed only when the controller has no handler, so one set elsewhere is not replaced.
    if (controller.GetControllerPausedHandler() == nullptr)
        controller.SetControllerPausedHandler(&ControllerPaused);
    // The extended profile is tried first; a controller that offers both would otherwise lose its
    // thumbsticks and triggers.
    if (const GCExtendedGamepad* pad = controller.GetExtendedGamepad())
    {
        SetJoystickAxis(index + 1, 0, pad->leftThumbstick.xAxis);
        // The sign is flipped, so a stick pushed up, positive on the pad, reaches the engine as a
        // negative value.
        SetJoystickAxis(index + 1, 1, -pad->leftThumbstick.yAxis);
        SetJoystickAxis(index + 1, 2, pad->rightThumbstick.xAxis);
        SetJoystickAxis(index + 1, 3, -pad->rightThumbstick.yAxis);
        ReportPadButtons(index, *pad);
        ReportControllerButton(index, 10, pad->leftTrigger);
        ReportControllerButton(index, 11, pad->rightTrigger);
    }
    else if (const GCGamepad* pad = controller.GetGamepad())
    {
        // With no thumbsticks to read, the d-pad drives the two axes that the left stick uses on
        // an extended pad.
        SetJoystickAxis(index + 1, 0, pad->dpad.xAxis);
        SetJoystickAxis(index + 1, 1, -pad->dpad.yAxis);
        ReportPadButtons(index, *pad);
    }
    // These vectors are sent as the controller gives them. They are not turned to the content
    // orientation, unlike the device's own sensors.
    if (const GCMotion* motion = controller.GetMotion())
    {
        ReportControllerVector(index, 15, 16, 17, motion->gravity);
        ReportControllerVector(index, 18, 19, 20, motion->userAcceleration);
        ReportControllerVector(index, 21, 22, 23, motion->rotationRate);
        for (int i = 0; i < 4; ++i)
            SetJoystickAxis(index + 1, 24 + i, (float)motion->attitude[i]);
    }
    const bool paused = index < kPauseToggleCount && s_PauseToggles[index];
    ReportAggregatedJoystickButton(index + 1, 0, paused);
    // Clearing the toggle makes a pause last one update: button 0 is pressed in this one and
    // released in the next.
    if (index < kPauseToggleCount)
        s_PauseToggles[index] = false;
}

// Runs once and is marked done even when the framework or its class is not found, so the lookup is
// not repeated each frame. In that case s_ControllerClass stays null and updates send only the
// merged buttons, all released.
void InitialiseControllers()
{
    GCInstallSystemFramework();
    if (NSBundle::Load(kGameControllerFrameworkPath))
    {
        const auto* cls = static_cast<const GCControllerClass*>(NSLookupProcessSymbol("GCController"));
        if (cls != nullptr && cls->controllers != nullptr)
            s_ControllerClass = cls;
    }
    for (int n = 0; n < kButtonCount; ++n)
    {
        char name[128];
        std::snprintf(name, sizeof(name), "joystick button %d", n);
        s_Buttons[n] = JoystickButton{KeyCode(name), false};
    }
    s_JoystickButtonKeyCodes.clear();
    s_ControllersInitialised = true;
}
}

// Turns in quarter steps and leaves other orientation values unchanged. For (1, 2), orientation 2
// gives (-1, -2), 3 gives (-2, 1) and 4 gives (2, -1). The copies are needed because x is
// overwritten before y is computed from it.
void KemraTurnToContentOrientation(int orientation, float& x, float& y)
{
    if (!s_AxesFollowOrientation)
        return;
    const float px = x, py = y;
    switch (orientation)
    {
        case 2: x = -px; y = -py; break;
        case 3: x = -py; y = px; break;
        case 4: x = py; y = -px; break;
        default: break;
    }
}

// Multiplies q by the table's turn about z, in that order; quaternion products do not commute, so
// swapping them changes the result. The identity with orientation 3 gives the table row itself,
// (0, 0, 0.707, -0.707). Inputs are copied first, so out may be the same array as q.
void KemraRotateAttitudeToContent(int orientation, const float q[4], float out[4])
{
    const int index = orientation == 3 ? 1 : orientation == 2 ? 2 : orientation == 4 ? 3 : 0;
    if (!s_AxesFollowOrientation || index == 0)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = q[i];
        return;
    }
    const float* r = kOrientationQuaternions[index];
    const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
    const float rx = r[0], ry = r[1], rz = r[2], rw = r[3];
    out[0] = qw * rx + qx * rw + qy * rz - qz * ry;
    out[1] = qw * ry - qx * rz + qy * rw + qz * rx;
    out[2] = qw * rz + qx * ry - qy * rx + qz * rw;
    out[3] = qw * rw - qx * rx - qy * ry - qz * rz;
}

extern "C" void KemraSetMotionHooks(const KemraMotionHooks* hooks)
{
    // Only the pointer is kept, so the table must outlive its use here, including by the motion
    // queue's thread.
    s_MotionHooks.store(hooks);
}

extern "C" void KemraSetGyroscopeAndDeviceMotionEnabled(int enabled)
{
    s_GyroscopeEnabled = enabled != 0;
}

extern "C" int KemraIsGyroscopeAndDeviceMotionEnabled(void)
{
    return s_GyroscopeEnabled ? 1 : 0;
}

extern "C" void KemraSetGyroscopeUpdateInterval(float seconds)
{
    s_GyroscopeUpdateInterval = seconds;
}

extern "C" void KemraSetSensorAxesFollowOrientation(int follow)
{
    s_AxesFollowOrientation = follow != 0;
}

CMMotionManager* KemraGetMotionManager()
{
    return s_Manager;
}

extern "C" void KemraStartMotionSensors(void)
{
    ++KemraShellServiceCountsToUpdate()->motionSensorsStarted;
    // Refreshes the handler's orientation before any sample can arrive on the other thread.
    ContentOrientation();
    const bool madeHere = s_Manager == nullptr;
    if (madeHere)
        s_Manager = new CMMotionManager();
    if (s_GyroscopeEnabled)
    {
        if (s_Manager->IsGyroAvailable())
        {
            s_Manager->StartGyroUpdates();
            s_Manager->SetGyroUpdateInterval(s_GyroscopeUpdateInterval);
        }
        if (s_Manager->IsDeviceMotionAvailable())
        {
            s_Manager->StartDeviceMotionUpdates();
            s_Manager->SetDeviceMotionUpdateInterval(s_GyroscopeUpdateInterval);
        }
    }
    // A frequency of 0 keeps the accelerometer off and also keeps the division below from dividing
    // by zero. A frequency of 50 gives an interval of 0.02 seconds.
    const int frequency = Hooks().getAccelerometerFrequency != nullptr ? Hooks().getAccelerometerFrequency() : 0;
    if (madeHere && s_Manager->IsAccelerometerAvailable() && frequency > 0)
    {
        s_Manager->StartAccelerometerUpdates(&ReportAccelerometerSample, nullptr);
        s_Manager->SetAccelerometerUpdateInterval(1.0f / (float)frequency);
    }
}

extern "C" void KemraStopMotionSensors(void)
{
    ++KemraShellServiceCountsToUpdate()->motionSensorsStopped;
    if (s_Manager == nullptr)
        return;
    s_Manager->StopGyroUpdates();
    s_Manager->StopDeviceMotionUpdates();
    s_Manager->StopAccelerometerUpdates();
    delete s_Manager;
    // Null marks the sensors as stopped: a second stop then only counts, and the next start makes
    // a new manager.
    s_Manager = nullptr;
}

extern "C" void KemraPostScriptedAcceleration(double x, double y, double z)
{
    if (s_Manager == nullptr)
        return;
    // Must come before the post, since the handler turns the sample by the stored orientation.
    ContentOrientation();
    // Waits only for a sample that the manager accepted.
    if (s_Manager->PostAccelerometerSample(CMAccelerometerData{x, y, z, GetTimeSinceStartup()}))
        s_Manager->WaitUntilDelivered();
}

extern "C" void KemraUpdateGyroscopeData(int)
{
    ++KemraShellServiceCountsToUpdate()->gyroscopeUpdates;
    const KemraMotionHooks& hooks = Hooks();
    double rate[3] = {};
    if (s_Manager == nullptr || !s_Manager->GetGyroData(rate))
        rate[0] = rate[1] = rate[2] = 0.0;
    ReportTurnedVector(hooks.setGyroRotationRate, rate);

    CMDeviceMotion motion = {};
    const bool hasMotion = s_Manager != nullptr && s_Manager->GetDeviceMotionData(motion);
    // Stands in when there is no device motion: zero vectors and the identity attitude, flagged as
    // present so that the copy below takes it.
    if (!hasMotion)
        motion = CMDeviceMotion{{}, {}, {}, {0.0, 0.0, 0.0, 1.0}, true};
    ReportTurnedVector(hooks.setGyroRotationRateUnbiased, motion.rotationRate);
    ReportTurnedVector(hooks.setUserAcceleration, motion.userAcceleration);
    ReportTurnedVector(hooks.setGravity, motion.gravity);

    // Stays all zero when there is motion data without an attitude, which differs from the
    // identity sent when there is no motion data at all.
    float attitude[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (motion.hasAttitude)
    {
        for (int i = 0; i < 4; ++i)
            attitude[i] = (float)motion.attitude[i];
    }
    float turned[4];
    KemraRotateAttitudeToContent(ContentOrientation(), attitude, turned);
    if (hooks.setAttitude != nullptr)
        hooks.setAttitude(0, turned[0], turned[1], turned[2], turned[3]);
}

// The order matters: clear the merged buttons, let each controller add its presses, then send the
// result. If one of two controllers holds button 14, the merged button 14 is sent as pressed.
// Released buttons are sent too, which ends earlier presses.
extern "C" void KemraUpdateGameControllers(void)
{
    if (!s_ControllersInitialised)
        InitialiseControllers();
    for (JoystickButton& button : s_Buttons)
        button.pressed = false;
    if (s_ControllerClass != nullptr)
    {
        // A copy: a pause handler could change the list mid-walk.
        const std::vector<GCController*> connected = s_ControllerClass->controllers();
        for (size_t i = 0; i < connected.size(); ++i)
            ReportController((int)i, *connected[i]);
    }
    for (const JoystickButton& button : s_Buttons)
        SetJoystickButton(button.keyCode, button.pressed);
}

void KemraResetGameControllersForTests()
{
    // Makes the next update run InitialiseControllers, which also empties the key code cache.
    s_ControllersInitialised = false;
    s_ControllerClass = nullptr;
    for (bool& toggle : s_PauseToggles)
        toggle = false;
}

namespace
{
// Added to compass headings, by content orientation.
float HeadingOffset(int orientation)
{
    switch (orientation)
    {
        case 2: return -180.0f;
        case 3: return -270.0f;
        case 4: return -90.0f;
        default: return 0.0f;
    }
}

float TurnHeading(double heading, int orientation)
{
    if (!s_AxesFollowOrientation)
        return float(heading);
    // Adding 360 first keeps the sum positive for headings from 0 up, as fmod keeps the sign of
    // its first argument. Heading 10 at orientation 3 gives 10 + 360 - 270 = 100; heading 300 at
    // orientation 4 gives 570, wrapped to 210.
    return std::fmod(float(heading) + 360.0f + HeadingOffset(orientation), 360.0f);
}
} // namespace

// Only the last location of the batch is passed on. An empty batch still marks the service as
// running and reports a default CLLocation.
void LocationServiceDelegate::DidUpdateLocations(const std::vector<CLLocation>& locations)
{
    m_LocationStatus = kRunning;
    const CLLocation last = locations.empty() ? CLLocation() : locations.back();
    if (Hooks().setLastLocation != nullptr)
        Hooks().setLastLocation(last.timestamp, float(last.latitude), float(last.longitude), float(last.altitude),
            float(last.horizontalAccuracy), float(last.verticalAccuracy));
}

void LocationServiceDelegate::DidUpdateHeading(const CLHeading& heading)
{
    m_HeadingStatus = kRunning;
    // Read once, so the raw vector and both headings are turned by the same orientation.
    const int orientation = ContentOrientation();
    float x = float(heading.x), y = float(heading.y);
    KemraTurnToContentOrientation(orientation, x, y);
    if (Hooks().setLastHeading != nullptr)
        Hooks().setLastHeading(TurnHeading(heading.magneticHeading, orientation),
            TurnHeading(heading.trueHeading, orientation), x, y, float(heading.z), heading.timestamp);
}

// One failure marks both services as failed, whatever the error code. Each returns to running with
// its own next update.
void LocationServiceDelegate::DidFail(int)
{
    m_LocationStatus = kFailed;
    m_HeadingStatus = kFailed;
}
