// The SDL back end's window on SDL's dummy video driver, which keeps a
// window surface in memory: what the window shows can be read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindowSystemSDL.h"

namespace
{
// The window surface's colour at a point, as 0xRRGGBB.
uint32_t ColorAt(SDL_Surface* surface, int x, int y)
{
    SDL_LockSurface(surface);
    const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + size_t(x) * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    SDL_UnlockSurface(surface);
    uint8_t r = 0, g = 0, b = 0;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

void Fill(std::vector<uint8_t>& rgba, int width, int row, uint8_t r, uint8_t g, uint8_t b)
{
    for (int x = 0; x < width; ++x)
    {
        uint8_t* pixel = rgba.data() + (size_t(row) * size_t(width) + size_t(x)) * 4;
        pixel[0] = r;
        pixel[1] = g;
        pixel[2] = b;
        pixel[3] = 255;
    }
}

// A window on the dummy driver, which needs no display server.
bool OpenDummyWindow(UIWindowSystemSDL& window)
{
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display != nullptr ? display : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("DISPLAY", ":kemra-dummy", 1);
    const bool opened = window.Open(UIApplication::Shared());
    if (savedDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    return opened;
}

std::vector<std::string> s_DeviceLines;
void RecordDeviceLine(const char* kind, const char* arguments)
{
    s_DeviceLines.push_back(std::string(kind) + (arguments[0] != '\0' ? " " : "") + arguments);
}
}

TEST(UIWindowSystemSDLTests, APresentedPictureFillsTheWindowTopRowFirst)
{
    UIScreen::ConfigureMainScreen(4, 2, 1);
    UIWindowSystemSDL window;
    ASSERT_TRUE(OpenDummyWindow(window));
    // Twice the window's points, rows bottom first: red below, blue above.
    std::vector<uint8_t> rgba(8 * 4 * 4);
    Fill(rgba, 8, 0, 255, 0, 0);
    Fill(rgba, 8, 1, 255, 0, 0);
    Fill(rgba, 8, 2, 0, 0, 255);
    Fill(rgba, 8, 3, 0, 0, 255);
    UIWindowSystemShowPicture(rgba, 8, 4);
    SDL_Surface* shown = SDL_GetWindowSurface(static_cast<SDL_Window*>(window.GetNativeWindow()));
    ASSERT_NE(nullptr, shown);
    ASSERT_EQ(4, shown->w);
    EXPECT_EQ(0x0000FFu, ColorAt(shown, 0, 0));
    EXPECT_EQ(0x0000FFu, ColorAt(shown, 3, 0));
    EXPECT_EQ(0xFF0000u, ColorAt(shown, 0, 1));
    EXPECT_EQ(0xFF0000u, ColorAt(shown, 3, 1));
    window.Close();
    // Closed: a picture goes nowhere.
    EXPECT_EQ(nullptr, UIWindowSystemSDL::GetOpen());
    UIWindowSystemShowPicture(rgba, 8, 4);
    UIScreen::ResetForTesting();
}

// Typing and a controller reach the application as the device-input lines
// the scripted events use: a virtual controller connects, presses A, pushes
// its left stick up, presses start and goes.
TEST(UIWindowSystemSDLTests, TypingAndControllersArriveAsDeviceInputLines)
{
    UIScreen::ConfigureMainScreen(4, 2, 1);
    UIWindowSystemSDL window;
    ASSERT_TRUE(OpenDummyWindow(window));
    s_DeviceLines.clear();
    UIApplication::Shared().SetDeviceInputSink(&RecordDeviceLine);

    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "hé");
    SDL_PushEvent(&text);
    for (SDL_Keycode key : {SDLK_RETURN, SDLK_ESCAPE, SDLK_a, SDLK_F1, SDLK_LEFT, SDLK_LSHIFT, SDLK_SPACE, SDLK_F5})
    {
        SDL_Event press = {};
        press.type = SDL_KEYDOWN;
        press.key.keysym.sym = key;
        SDL_PushEvent(&press);
    }
    SDL_Event release = {};
    release.type = SDL_KEYUP;
    release.key.keysym.sym = SDLK_z;
    SDL_PushEvent(&release);
    window.PumpEvents();
    // The keys the game reads go down and up by the engine's codes; a key it
    // does not read (F5) sends nothing.
    EXPECT_EQ((std::vector<std::string>{"key-text hé", "key-return", "key-cancel", "key 97 down", "key 282 down",
                  "key 276 down", "key 304 down", "key 32 down", "key 122 up"}),
        s_DeviceLines);

    s_DeviceLines.clear();
    // The dummy window never has the focus, without which SDL drops
    // controller input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
        SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    window.PumpEvents();
    ASSERT_EQ(1u, s_DeviceLines.size());
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    const std::string number = std::to_string(id);
    EXPECT_EQ("controller-connect " + number + " extended", s_DeviceLines[0]);
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
    ASSERT_NE(nullptr, joystick);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 1);
    window.PumpEvents();
    SDL_JoystickDetachVirtual(device);
    window.PumpEvents();
    // SDL reports a frame's axes before its buttons, and lets go of both as
    // the controller goes.
    const std::vector<std::string> expected = {"controller-connect " + number + " extended",
        "controller-axis " + number + " left-y 1.000000", "controller-button " + number + " a 1",
        "controller-pause " + number, "controller-axis " + number + " left-y 0.000000",
        "controller-button " + number + " a 0", "controller-disconnect " + number};
    EXPECT_EQ(expected, s_DeviceLines);

    UIApplication::Shared().SetDeviceInputSink(nullptr);
    window.Close();
    UIScreen::ResetForTesting();
}
