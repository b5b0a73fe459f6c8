/*
 * Sets up and takes down the world in which touch input is tested, and supplies the gestures and
 * readings the tests feed it. SetUp swaps in a screen with an adjustable density and connects the
 * script input calls to the platform's touches and accelerometer before it creates the player,
 * camera and touch input. TearDown undoes this and puts the default screen back. Swipe drives
 * m_Touch directly, and Requests turns its four request flags into text that can be compared.
 */
#include "Tests/Game/Gameplay/TouchInputFixture.h"

#include <cmath>
#include <cstring>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/iOS/IOSInput.h"
#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"

namespace gameplay
{
namespace
{
// The headless screen with the density a test gives it.
class DensityScreen : public HeadlessScreenManager
{
public:
    static ScreenManager* Create() { return KEMRA_NEW(DensityScreen, kMemManager)(); }
    float GetDPI() const override { return s_Dpi; }

    // Static, so a test can change the density without holding the screen manager. The value
    // outlasts a test for the same reason, which is why SetUp assigns it again.
    static inline float s_Dpi = 326.0f;
};

// Hands a native touch to script as raw bytes, so both types must agree in size and layout. An
// index with no touch returns false and leaves `out` as it was.
bool CopyScriptTouch(uint32_t index, ScriptTouch& out)
{
    ::Touch touch;
    if (!GetTouch(index, touch))
        return false;
    std::memcpy(out.bytes, &touch, sizeof(touch));
    return true;
}

// The platform's touch table and accelerometer, as the player installs them.
InputBindingHooks PlatformInput()
{
    InputBindingHooks hooks{};
    hooks.getTouchCount = GetTouchCount;
    hooks.getTouch = CopyScriptTouch;
    hooks.getAcceleration = GetLastAcceleration;
    return hooks;
}
// The bindings are given a pointer to this table, so it lives for the whole program rather than
// inside SetUp.
const InputBindingHooks kPlatformInput = PlatformInput();
}

void TouchInputTest::SetUp()
{
    SectionTest::SetUp();
    ReleaseScreenManager();
    InitScreenManager(&DensityScreen::Create);
    DensityScreen::s_Dpi = 326.0f;
    InitTouches();
    SetInputBindingHooks(&kPlatformInput);
    // The preference must be gone before NewTouchInput runs, since the input reads it while
    // starting. A value stored by an earlier test would otherwise change the thresholds.
    PlayerPrefsDeleteKey(TouchTiltInput::kSensitivityKey);
    m_Player = NewPlayer();
    m_Camera = MakeWith<RunCamera>("RunCamera");
    m_Touch = NewTouchInput();
}

void TouchInputTest::TearDown()
{
    m_Player = nullptr;
    m_Camera = nullptr;
    m_Touch = nullptr;
    m_Slider = nullptr;
    TouchTiltInput::Instance = nullptr;
    RunCamera::Instance = nullptr;
    PlayerPrefsDeleteKey(TouchTiltInput::kSensitivityKey);
    SetInputBindingHooks(nullptr);
    ResetIOSInput();
    SectionTest::TearDown();
    // The density screen goes only after the base teardown has finished, and the default one is
    // created again for tests that do not use this fixture.
    ReleaseScreenManager();
    InitScreenManager();
}

TouchTiltInput* TouchInputTest::NewTouchInput(bool withSlider)
{
    UISlider* slider = nullptr;
    if (withSlider)
    {
        // Started before it is wired, as the options screen's slider is.
        slider = MakeWith<UISlider>("Sensitivity");
        RunFrames(1);
    }
    TouchTiltInput* touch = MakeWith<TouchTiltInput>("Touch");
    if (slider != nullptr)
    {
        slider->messageTarget = touch->get_gameObject();
        slider->messageName = covane::StringNew("OnSensitivityChanged");
        // Set after the component exists but before the frame below, so that its Start finds the
        // slider. Without a slider m_Slider keeps its earlier value.
        touch->sensitivitySlider = slider;
        m_Slider = slider;
    }
    // Its Start runs in this frame.
    RunFrames(1);
    return touch;
}

void TouchInputTest::SetDpi(float dpi)
{
    DensityScreen::s_Dpi = dpi;
}

void TouchInputTest::SetAcceleration(float x, float y, float z)
{
    SetLastAcceleration(Vector3f(x, y, z));
}

// Sends one down and one move but never lifts the finger. The angle is measured from +y towards
// +x, so 90 degrees over 100 pixels from (400, 300) ends at (500, 300).
void TouchInputTest::Swipe(float degrees, float distance, float x, float y)
{
    const float radians = degrees * KemraEngine::Mathf::Deg2Rad;
    m_Touch->OnTouchDown(x, y);
    m_Touch->OnTouchMove(x + distance * std::sin(radians), y + distance * std::cos(radians));
}

// The order is fixed as up, down, left, right, whichever was set first. No request gives an empty
// string, and two at once would give text such as "up,right", so a stray extra request fails a
// comparison.
std::string TouchInputTest::Requests()
{
    std::string set;
    const std::pair<bool, const char*> flags[] = {{m_Touch->jumpRequest, "up"},
        {m_Touch->specialMoveRequest, "down"}, {m_Touch->turnLeftRequest, "left"},
        {m_Touch->turnRightRequest, "right"}};
    for (const auto& [on, name] : flags)
        if (on)
            set += (set.empty() ? "" : ",") + std::string(name);
    return set;
}
}
