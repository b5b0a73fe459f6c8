#include "Classes/Kemra/KemraShellServices.h"

#include <atomic>
#include <string>

#include "Classes/Kemra/KemraApplication.h"
#include "Platform/CoreMotion/CMMotionManager.h"
#include "Platform/Foundation/MonotonicClock.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace
{
KemraShellServiceCounts s_Counts = {};
bool s_KeyboardShown = false;
UIView* s_MainView = nullptr;
std::string s_KeyboardText;
std::atomic<const KemraMotionHooks*> s_MotionHooks{nullptr};
bool s_MotionStarted = false;
bool s_GyroscopeEnabled = true;

void ReportAccelerometerSample(const CMAccelerometerData& sample, void*)
{
    const KemraMotionHooks* hooks = s_MotionHooks.load();
    if (hooks != nullptr && hooks->reportAccelerometer != nullptr)
        hooks->reportAccelerometer((float)sample.x, (float)sample.y, (float)sample.z, sample.timestamp);
}

int AccelerometerFrequency()
{
    const KemraMotionHooks* hooks = s_MotionHooks.load();
    return hooks != nullptr && hooks->getAccelerometerFrequency != nullptr ? hooks->getAccelerometerFrequency() : 0;
}
}

extern "C" void KemraSetMotionHooks(const KemraMotionHooks* hooks)
{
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

extern "C" CMMotionManager* KemraGetMotionManager(void)
{
    // Kept for the process: the motion-queue thread must never outlive it.
    static CMMotionManager* s_Manager = new CMMotionManager();
    return s_Manager;
}

extern "C" void KemraSetKeyboardParams(int, int, int, int, int, const char* text, const char*)
{
    s_KeyboardText = text != nullptr ? text : "";
}

extern "C" void KemraSetKeyboardText(const char* text)
{
    s_KeyboardText = text != nullptr ? text : "";
}

extern "C" const char* KemraGetKeyboardText(void)
{
    return s_KeyboardText.c_str();
}

extern "C" int KemraIsKeyboardDone(void)
{
    return 0;
}

extern "C" UIView* KemraGetMainView(void)
{
    return s_MainView;
}

extern "C" UIViewController* KemraGetRootViewController(void)
{
    // The key window's controller once the shell made a window key with one.
    if (UIWindow* window = UIApplication::Shared().GetKeyWindow())
    {
        if (UIViewController* root = window->GetRootViewController())
            return root;
    }
    static UIViewController* s_Root = UIViewController::Create();
    return s_Root;
}

extern "C" void KemraSetMainView(UIView* view)
{
    if (view != nullptr)
        view->Retain();
    if (s_MainView != nullptr)
        s_MainView->Release();
    s_MainView = view;
}

extern "C" void KemraUpdateControllersAndLocation(void)
{
    ++s_Counts.controllerReports;
}

extern "C" void KemraNotifyGfxInited(void)
{
    ++s_Counts.gfxInited;
    const KemraAppHooks* hooks = KemraGetAppHooks();
    if (hooks != nullptr && hooks->gfxInited != nullptr)
        hooks->gfxInited();
}

extern "C" void KemraStartMotionSensors(void)
{
    ++s_Counts.motionSensorsStarted;
    s_MotionStarted = true;
    const int frequency = AccelerometerFrequency();
    if (frequency <= 0)
        return;
    CMMotionManager* manager = KemraGetMotionManager();
    manager->SetAccelerometerUpdateInterval(1.0 / frequency);
    manager->StartAccelerometerUpdates(&ReportAccelerometerSample, nullptr);
}

extern "C" void KemraStopMotionSensors(void)
{
    ++s_Counts.motionSensorsStopped;
    s_MotionStarted = false;
    KemraGetMotionManager()->StopAccelerometerUpdates();
}

extern "C" void KemraPostScriptedAcceleration(double x, double y, double z)
{
    CMMotionManager* manager = KemraGetMotionManager();
    if (manager->PostAccelerometerSample(CMAccelerometerData{x, y, z, GetTimeSinceStartup()}))
        manager->WaitUntilDelivered();
}

extern "C" void KemraUpdateGyroscopeData(int)
{
    ++s_Counts.gyroscopeUpdates;
    const KemraMotionHooks* hooks = s_MotionHooks.load();
    if (!s_MotionStarted || hooks == nullptr)
        return;
    const CMMotionManager* manager = KemraGetMotionManager();
    double rate[3];
    manager->GetGyroRotationRate(rate);
    const CMDeviceMotion motion = manager->GetDeviceMotion();
    if (hooks->setGyroRotationRate != nullptr)
        hooks->setGyroRotationRate(0, (float)rate[0], (float)rate[1], (float)rate[2]);
    if (hooks->setGyroRotationRateUnbiased != nullptr)
        hooks->setGyroRotationRateUnbiased(0, (float)motion.rotationRate[0], (float)motion.rotationRate[1],
            (float)motion.rotationRate[2]);
    if (hooks->setGravity != nullptr)
        hooks->setGravity(0, (float)motion.gravity[0], (float)motion.gravity[1], (float)motion.gravity[2]);
    if (hooks->setUserAcceleration != nullptr)
        hooks->setUserAcceleration(0, (float)motion.userAcceleration[0], (float)motion.userAcceleration[1],
            (float)motion.userAcceleration[2]);
    if (hooks->setAttitude != nullptr)
        hooks->setAttitude(0, (float)motion.attitude[0], (float)motion.attitude[1], (float)motion.attitude[2],
            (float)motion.attitude[3]);
}

extern "C" void KemraShowKeyboard(void)
{
    ++s_Counts.keyboardShows;
    s_KeyboardShown = true;
}

extern "C" void KemraHideKeyboard(void)
{
    ++s_Counts.keyboardHides;
    s_KeyboardShown = false;
}

extern "C" int KemraIsKeyboardShown(void)
{
    return s_KeyboardShown ? 1 : 0;
}

extern "C" KemraShellServiceCounts KemraGetShellServiceCounts(void)
{
    return s_Counts;
}

extern "C" void KemraResetShellServiceCounts(void)
{
    s_Counts = {};
    s_KeyboardShown = false;
}
