/*
 * Takes what the shell reports and puts it where the engine reads it. Location, heading,
 * gyroscope, gravity and attitude values overwrite one shared record, so a reader sees just the
 * latest report. Accelerometer samples, joystick and key states go to the input side, and ad
 * notifications become queued events. The keyboard functions pass a script's settings and text to
 * the shell and back.
 */
#include "Runtime/iOS/KemraShellEntries.h"

#include "Classes/Kemra/KemraShellServices.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Player/Managers/InputAxis.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/iOS/IOSEvents.h"
#include "Runtime/iOS/IOSInput.h"

namespace
{
// The attitude starts as the identity quaternion (0, 0, 0, 1), so a read before the first report
// means no rotation rather than a quaternion of length zero.
MotionRecords s_Motion = {{}, {}, {}, {}, {0.0f, 0.0f, 0.0f, 1.0f}, {}, {}};

void Store3(float* into, float x, float y, float z)
{
    into[0] = x;
    into[1] = y;
    into[2] = z;
}
}

const MotionRecords& GetMotionRecords()
{
    return s_Motion;
}

extern "C" void KemraSetLastLocation(double timestamp, float latitude, float longitude, float altitude,
    float horizontalAccuracy, float verticalAccuracy)
{
    s_Motion.lastLocation = {timestamp, latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy};
}

extern "C" void KemraSetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ,
    double timestamp)
{
    // The values follow the member order: the 0.0f fills headingAccuracy, which has no parameter
    // here.
    s_Motion.lastHeading = {magneticHeading, trueHeading, 0.0f, {rawX, rawY, rawZ}, timestamp};
}

extern "C" void KemraSetGyroRotationRate(int, float x, float y, float z)
{
    Store3(s_Motion.rotationRate, x, y, z);
}

extern "C" void KemraSetGyroRotationRateUnbiased(int, float x, float y, float z)
{
    Store3(s_Motion.rotationRateUnbiased, x, y, z);
}

extern "C" void KemraSetGravity(int, float x, float y, float z)
{
    Store3(s_Motion.gravity, x, y, z);
}

extern "C" void KemraSetUserAcceleration(int, float x, float y, float z)
{
    Store3(s_Motion.userAcceleration, x, y, z);
}

extern "C" void KemraSetAttitude(int, float x, float y, float z, float w)
{
    Store3(s_Motion.attitude, x, y, z);
    // Store3 writes elements 0 to 2 only; w is the fourth.
    s_Motion.attitude[3] = w;
}

extern "C" void KemraReportAccelerometer(float x, float y, float z, double)
{
    // The sample bypasses s_Motion, which has no lock, because this entry runs on the motion
    // queue's thread. Its timestamp is dropped.
    SetLastAcceleration(Vector3f(x, y, z));
}

extern "C" void KemraSetJoystickAxis(int joystick, int axis, float value)
{
    // Without an input manager the value is lost, not kept for later.
    if (InputManager* input = GetInputManagerPtr())
        input->SetJoystickAxis(joystick, axis, value);
}

extern "C" void KemraSetJoystickButton(int keyCode, int pressed)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(keyCode, pressed != 0 ? 1 : 0);
}

extern "C" void KemraSetKeyState(int keyCode, int pressed)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(keyCode, pressed != 0 ? 1 : 0);
}

extern "C" int KemraGetKeyCodeByName(const char* name)
{
    // Null and empty names are answered here, so StringToKeyCode gets real text only.
    return name != nullptr && name[0] != '\0' ? StringToKeyCode(name) : 0;
}

extern "C" void KemraADBannerActionFinished(void)
{
    QueueBannerWasClickedEvent();
}

extern "C" void KemraADBannerLoaded(void)
{
    QueueBannerWasLoadedEvent();
}

extern "C" void KemraADBannerFailedToLoad(void)
{
    QueueBannerFailedToLoadEvent();
}

extern "C" void KemraInterstitialAdLoaded(void)
{
    QueueInterstitialWasLoadedEvent();
}

extern "C" void KemraInterstitialAdActionBegan(void)
{
    QueueInterstitialWasViewedEvent();
}

void TouchScreenKeyboardOpen(TouchScreenKeyboardRecord& record, const char* text, int type, bool autocorrection,
    bool multiline, bool secure, bool alert, const char* placeholder)
{
    record.type = type;
    record.placeholder = placeholder != nullptr ? placeholder : "";
    record.autocorrection = autocorrection;
    record.multiline = multiline;
    record.secure = secure;
    record.alert = alert;
    // The placeholder is passed from the record's own copy, where null has already become empty
    // text; `text` goes on as it came. The settings must reach the shell before the show request,
    // since the repaint that answers it opens the keyboard with them.
    KemraSetKeyboardParams(type, autocorrection, multiline, secure, alert, text, record.placeholder.c_str());
    RequestKeyboardShow();
}

void TouchScreenKeyboardDestroy(TouchScreenKeyboardRecord& record)
{
    // Clearing alone may keep the string's memory; shrink_to_fit asks for its return. The other
    // settings keep their values.
    record.placeholder.clear();
    record.placeholder.shrink_to_fit();
}

bool TouchScreenKeyboardIsDone()
{
    return KemraIsKeyboardDone() != 0;
}

std::string TouchScreenKeyboardGetText()
{
    const char* text = KemraGetKeyboardText();
    // Building a std::string from null is undefined, so null becomes empty text.
    return text != nullptr ? text : "";
}

void TouchScreenKeyboardSetText(const char* text)
{
    KemraSetKeyboardText(text);
}

void TouchScreenKeyboardHide()
{
    KemraHideKeyboard();
}

void TouchScreenKeyboardSetActive(int active)
{
    if (active == 1)
        KemraShowKeyboard();
    else
        KemraHideKeyboard();
}
