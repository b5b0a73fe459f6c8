/*
 * Keeps the process's list of screens and sets up the main one from the command line. The main
 * screen is created on first use and stays at index 0; external screens are appended behind it and
 * announced through the notification centre. Functions that add to or hand out the list therefore
 * call MainScreen first. Command-line values are all checked before any of them reaches the main
 * screen.
 */
#include "Platform/UIKit/UIScreen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>

#include "Platform/Foundation/NSNotificationCenter.h"

const char* const kUIScreenDidConnectNotification = "UIScreenDidConnectNotification";
const char* const kUIScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";

namespace
{
constexpr double kDefaultWidth = 1024;
constexpr double kDefaultHeight = 768;

// Kept for the process: the main screen is never released.
std::vector<UIScreen*>& ScreenList()
{
    static std::vector<UIScreen*>* screens = new std::vector<UIScreen*>();
    return *screens;
}
}

UIScreen::UIScreen(double width, double height, double scale)
    : m_Bounds{width, height}, m_Scale(scale), m_NativeScale(scale)
{
    m_PreferredMode.size = CGSize{width * scale, height * scale};
    m_CurrentMode = m_PreferredMode;
}

UIScreen* UIScreen::MainScreen()
{
    std::vector<UIScreen*>& screens = ScreenList();
    if (screens.empty())
        screens.push_back(new UIScreen(kDefaultWidth, kDefaultHeight, 1.0));
    return screens.front();
}

void UIScreen::ConfigureMainScreen(double width, double height, double scale)
{
    // Changes the existing object, so pointers to the main screen stay valid. The native scale and
    // the current mode are overwritten too; a native scale or mode set earlier is lost.
    UIScreen* main = MainScreen();
    main->m_Bounds = CGSize{width, height};
    main->m_Scale = main->m_NativeScale = scale;
    main->m_PreferredMode.size = CGSize{width * scale, height * scale};
    main->m_CurrentMode = main->m_PreferredMode;
}

const std::vector<UIScreen*>& UIScreen::Screens()
{
    MainScreen();
    return ScreenList();
}

UIScreen* UIScreen::Connect(double width, double height, double scale)
{
    MainScreen();
    UIScreen* screen = new UIScreen(width, height, scale);
    ScreenList().push_back(screen);
    // Posted after the screen has joined the list, so an observer that reads Screens finds it
    // there.
    NSNotificationCenter::Default().Post(kUIScreenDidConnectNotification, screen);
    return screen;
}

bool UIScreen::Disconnect(size_t index)
{
    std::vector<UIScreen*>& screens = ScreenList();
    if (index == 0 || index >= screens.size())
        return false;
    UIScreen* screen = screens[index];
    // Taken off the list before the post, so an observer that reads Screens no longer finds it.
    screens.erase(screens.begin() + long(index));
    // Observers still see the screen: the list's reference goes afterwards.
    NSNotificationCenter::Default().Post(kUIScreenDidDisconnectNotification, screen);
    screen->Release();
    return true;
}

void UIScreen::ResetForTesting()
{
    std::vector<UIScreen*>& screens = ScreenList();
    // The external screens go without a disconnect notification.
    while (screens.size() > 1)
    {
        screens.back()->Release();
        screens.pop_back();
    }
    // This restores size, scales and modes; the setters below restore the flags and the overscan,
    // which it leaves alone.
    ConfigureMainScreen(kDefaultWidth, kDefaultHeight, 1.0);
    MainScreen()->SetNativeScale(true, 1.0);
    MainScreen()->SetHasModes(true);
    MainScreen()->SetOverscanCompensation(0);
}

void UIScreen::SetCurrentMode(const UIScreenMode* mode)
{
    if (mode != nullptr)
        m_CurrentMode = *mode;
}

namespace
{
constexpr double kMaxScreenScale = 16.0;
// The largest texture the display's buffers can be (OpenGL ES devices here
// allow 16384 pixels a side).
constexpr double kMaxDisplayPixels = 16384.0;

std::string FormatLimit(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}
}

bool UIParseSizeArgument(const char* text, double& width, double& height)
{
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    // The first number must stop right at the separator: for "1024x768" `end` points at the x, and
    // the height is read from the character after it.
    if (end == text || (*end != 'x' && *end != 'X'))
        return false;
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    // A number too large for long comes back from strtol as the largest long, so the upper limit
    // refuses it as well. The outputs are written only when both numbers pass.
    if (end == rest || *end != '\0' || w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    width = double(w);
    height = double(h);
    return true;
}

bool UIScreenConfigureFromArguments(int argc, char** argv, std::string& error)
{
    const UIScreen* main = UIScreen::MainScreen();
    double width = main->GetBoundsSize().width;
    double height = main->GetBoundsSize().height;
    double scale = main->GetScale();
    // An option in last place has no value and is ignored. Options not known here are skipped, and
    // when one is repeated the last value wins.
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp(argv[i], "-screen-size") == 0)
        {
            if (!UIParseSizeArgument(argv[i + 1], width, height))
            {
                error = std::string("-screen-size needs WxH in whole points, not '") + argv[i + 1] + "'";
                return false;
            }
        }
        else if (std::strcmp(argv[i], "-screen-scale") == 0)
        {
            char* end = nullptr;
            const double value = std::strtod(argv[i + 1], &end);
            // strtod also accepts "inf" and "nan", hence the test for a finite value; the test on
            // `end` refuses trailing text such as "2x".
            if (end == argv[i + 1] || *end != '\0' || !std::isfinite(value) || value <= 0.0 || value > kMaxScreenScale)
            {
                error = std::string("-screen-scale needs a number above 0 and at most ") +
                    FormatLimit(kMaxScreenScale) + ", not '" + argv[i + 1] + "'";
                return false;
            }
            scale = value;
        }
    }
    // The display's buffers are the points times the scale in pixels: past
    // what a texture may be, they cannot be made (or would take gigabytes).
    const double pixelWidth = std::round(width * scale);
    // Checked after the loop because the limit depends on both options, in whichever order they
    // came: 8192 points at scale 2 make 16384 pixels and pass, at scale 2.5 they make 20480 and
    // fail.
    const double pixelHeight = std::round(height * scale);
    if (pixelWidth > kMaxDisplayPixels || pixelHeight > kMaxDisplayPixels)
    {
        error = "-screen-size " + FormatLimit(width) + "x" + FormatLimit(height) + " at -screen-scale " +
            FormatLimit(scale) + " makes a display of " + FormatLimit(pixelWidth) + " x " + FormatLimit(pixelHeight) +
            " pixels; the most is " + FormatLimit(kMaxDisplayPixels) + " x " + FormatLimit(kMaxDisplayPixels);
        return false;
    }
    UIScreen::ConfigureMainScreen(width, height, scale);
    return true;
}
