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
}

TEST(UIWindowSystemSDLTests, APresentedPictureFillsTheWindowTopRowFirst)
{
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display != nullptr ? display : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("DISPLAY", ":kemra-dummy", 1);
    UIScreen::ConfigureMainScreen(4, 2, 1);
    UIWindowSystemSDL window;
    const bool opened = window.Open(UIApplication::Shared());
    if (savedDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_TRUE(opened);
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
