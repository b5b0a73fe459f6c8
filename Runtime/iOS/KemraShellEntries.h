#pragma once

#include <string>

// The smaller entries between the shell and the engine: motion and
// controller values, key codes by name, the ad notifications, and the
// touch-screen keyboard scripts open.
// Thread safety: main thread, but KemraReportAccelerometer (the motion
// queue's thread).

// The motion values the shell reports each frame; the device index is ignored.
struct MotionRecords
{
    float rotationRate[3];
    float rotationRateUnbiased[3];
    float gravity[3];
    float userAcceleration[3];
    float attitude[4];
    // The shell's location delegate's last reports.
    struct Location
    {
        double timestamp;  // seconds since 1970
        float latitude;
        float longitude;
        float altitude;
        float horizontalAccuracy;
        float verticalAccuracy;
    } lastLocation;
    struct Heading
    {
        float magneticHeading;
        float trueHeading;
        // Never reported; stays 0.
        float headingAccuracy;
        float raw[3];
        double timestamp;
    } lastHeading;
};
const MotionRecords& GetMotionRecords();

// One script keyboard's settings.
struct TouchScreenKeyboardRecord
{
    int type = 0;
    std::string placeholder;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
};
// Fills the record, hands the settings to the shell and asks for the
// keyboard, which the next repaint shows.
void TouchScreenKeyboardOpen(TouchScreenKeyboardRecord& record, const char* text, int type, bool autocorrection,
    bool multiline, bool secure, bool alert, const char* placeholder);
void TouchScreenKeyboardDestroy(TouchScreenKeyboardRecord& record);
bool TouchScreenKeyboardIsDone();
std::string TouchScreenKeyboardGetText();
void TouchScreenKeyboardSetText(const char* text);
// 1 shows the keyboard at once; any other value hides it.
void TouchScreenKeyboardSetActive(int active);
// Hides the keyboard; a scene replacing the loaded ones calls it.
void TouchScreenKeyboardHide();

extern "C" {
// The location delegate's updates.
void KemraSetLastLocation(double timestamp, float latitude, float longitude, float altitude,
    float horizontalAccuracy, float verticalAccuracy);
void KemraSetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ,
    double timestamp);
void KemraSetGyroRotationRate(int device, float x, float y, float z);
void KemraSetGyroRotationRateUnbiased(int device, float x, float y, float z);
void KemraSetGravity(int device, float x, float y, float z);
void KemraSetUserAcceleration(int device, float x, float y, float z);
void KemraSetAttitude(int device, float x, float y, float z, float w);
void KemraReportAccelerometer(float x, float y, float z, double timestamp);
void KemraSetJoystickAxis(int joystick, int axis, float value);
void KemraSetJoystickButton(int keyCode, int pressed);
// A keyboard key by the engine's key code goes down (pressed not 0) or up.
void KemraSetKeyState(int keyCode, int pressed);
// 0 for null, empty and unknown names.
int KemraGetKeyCodeByName(const char* name);

void KemraADBannerActionFinished(void);
void KemraADBannerLoaded(void);
void KemraADBannerFailedToLoad(void);
void KemraInterstitialAdLoaded(void);
void KemraInterstitialAdActionBegan(void);
}
