#pragma once

#include "ScriptAPI/core/EngineAssembly.h"

// The native side's record of a resolution, the same three ints.
struct ScriptResolution;

// KemraEngine.Screen: the size of the screen in pixels, its density, its
// resolution and the resolution request, through their internal calls.
namespace KemraEngine
{
// Width, height, refresh rate (hertz).
struct Resolution
{
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_RefreshRate;
    static constexpr const char* kScriptTypeName = "KemraEngine.Resolution";

    // The one getter kept on the record: it answers the height.
    int32_t get_height() const { return m_Height; }
    // Width, height and refresh rate in that order.
    covane::String* ToString() const;
};
static_assert(sizeof(Resolution) == 12, "a resolution is three ints");

struct Screen : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Screen";

    static int32_t get_width();
    static int32_t get_height();
    // Dots per inch; 0 when unknown.
    static float get_dpi();
    // On this platform (width, height, 60), whatever was requested.
    // The native fills the result through its address.
    static Resolution get_currentResolution();
    static void SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate);
    static void SetResolutionAnyRate(int32_t width, int32_t height, bool fullscreen)
    {
        SetResolution(width, height, fullscreen, 0);
    }
};
}
