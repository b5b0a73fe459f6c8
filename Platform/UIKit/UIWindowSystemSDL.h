#pragma once

#include <cstdint>
#include <vector>

class UIApplication;

// The window system's SDL back end: one window on the desktop's display, its
// events pumped as an input source of the main run loop. Focus lost and
// gained are the application's resign and activation, minimising and
// restoring its background and foreground, and closing the window its
// termination; each is told to the delegate once per change of state. Typing
// and game controllers go on as device-input lines (UIWindowSystemSDLInput.h).
// Thread safety: main thread only.
class UIWindowSystemSDL
{
public:

    UIWindowSystemSDL() = default;
    ~UIWindowSystemSDL() { Close(); }
    UIWindowSystemSDL(const UIWindowSystemSDL&) = delete;
    UIWindowSystemSDL& operator=(const UIWindowSystemSDL&) = delete;

    // False (nothing kept) where SDL finds no display.
    bool Open(UIApplication& application);
    void Close();
    bool IsOpen() const { return m_Window != nullptr; }
    // The SDL window (null while closed).
    void* GetNativeWindow() const { return m_Window; }
    // Handles the pending window events (the run loop's input source).
    void PumpEvents();
    // Shows a picture (RGBA8 rows, bottom row first) over the whole window,
    // scaled from its pixels to the window's points.
    void ShowPicture(const std::vector<uint8_t>& rgba, int width, int height);
    // The window that is open, or null (headless).
    static UIWindowSystemSDL* GetOpen() { return s_Open; }

private:
    static inline UIWindowSystemSDL* s_Open = nullptr;
    void* m_Window = nullptr;
    int m_InputSource = 0;
    UIApplication* m_Application = nullptr;
};

// The main screen's presented picture goes to the window when one is open;
// headless it stays with the layer that presented it.
void UIWindowSystemShowPicture(const std::vector<uint8_t>& rgba, int width, int height);
