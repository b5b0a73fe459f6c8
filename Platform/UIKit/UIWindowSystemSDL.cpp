/*
 * Runs one SDL window sized to the main screen and turns its events into application state
 * changes, termination requests, audio route changes and input lines. Open registers PumpEvents
 * with the main run loop, and Close unregisters it before SDL is taken down. PumpEvents deals with
 * quit and audio devices first, then offers the event to the input handler, then reads window
 * events. Pictures travel the other way: the free function finds the open window through s_Open,
 * and ShowPicture copies the pixels into its surface.
 */
#include "Platform/UIKit/UIWindowSystemSDL.h"

#include <algorithm>
#include <cstdlib>

#include <SDL.h>

#include "Platform/AudioToolbox/AudioSession.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindowSystemSDLInput.h"

namespace
{
// Tells the delegate of a change of state; the same state again is no change
// (a window gains focus again after a dialog, for instance).
void MoveTo(UIApplication& application, UIApplication::State state)
{
    const UIApplication::State from = application.GetApplicationState();
    if (from == state)
        return;
    UIApplicationDelegate* delegate = application.GetDelegate();
    // Set before the delegate is told, so a callback that asks for the state gets the new one.
    application.SetApplicationState(state);
    // The new state picks the callback first; the old one matters only on the way to inactive.
    // Background to inactive is WillEnterForeground, while active to inactive is WillResignActive.
    if (state == UIApplication::kStateActive)
        delegate->DidBecomeActive(application);
    else if (state == UIApplication::kStateBackground)
        delegate->DidEnterBackground(application);
    else if (from == UIApplication::kStateBackground)
        delegate->WillEnterForeground(application);
    else
        delegate->WillResignActive(application);
}
}

bool UIWindowSystemSDL::Open(UIApplication& application)
{
    if (m_Window != nullptr)
        return true;
    // No display server named: no desktop to show a window on.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        return false;
    // SDL counts subsystem starts, so each failure below gives this one back before returning.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    if (SDL_GetNumVideoDisplays() < 1)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The window is the main screen: its size in points.
    const CGSize screen = UIScreen::MainScreen()->GetBoundsSize();
    SDL_Window* window = SDL_CreateWindow("Kemra", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(screen.width),
        int(screen.height), SDL_WINDOW_SHOWN);
    if (window == nullptr)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // Controllers are optional: without the subsystem the window still runs.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // Members are set once nothing more can fail, so a failed Open still reads as closed and may
    // be tried again.
    m_Window = window;
    m_Application = &application;
    s_Open = this;
    m_InputSource = NSRunLoop::Main().AddInputSource([this] { PumpEvents(); });
    return true;
}

void UIWindowSystemSDL::Close()
{
    if (m_Window == nullptr)
        return;
    // The input source captured this object, so it goes first: the run loop must not pump a window
    // that is being taken down.
    NSRunLoop::Main().RemoveInputSource(m_InputSource);
    if (s_Open == this)
        s_Open = nullptr;
    // Controller handles are closed while their subsystem is still running.
    UIWindowSystemSDLCloseControllers();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_DestroyWindow(static_cast<SDL_Window*>(m_Window));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    m_Window = nullptr;
    m_Application = nullptr;
}

void UIWindowSystemSDL::PumpEvents()
{
    // SDL announces every output device present when its audio starts: those
    // of the first pump are no route change.
    static bool s_Pumped = false;
    // Holds for the whole first pump of the process, not of each window. A removal is reported
    // even then.
    const bool announcing = !s_Pumped;
    s_Pumped = true;
    SDL_Event event;
    // The application is checked again before each event, because a handler may call Close, which
    // clears it and so ends the loop.
    while (m_Application != nullptr && SDL_PollEvent(&event))
    {
        UIApplication& application = *m_Application;
        if (event.type == SDL_QUIT)
        {
            application.RequestTermination();
            continue;
        }
        if ((event.type == SDL_AUDIODEVICEADDED || event.type == SDL_AUDIODEVICEREMOVED) && event.adevice.iscapture == 0)
        {
            if (event.type == SDL_AUDIODEVICEREMOVED)
                AudioSessionPostRouteChange(kAudioSessionRouteChangeReason_OldDeviceUnavailable);
            else if (!announcing)
                AudioSessionPostRouteChange(kAudioSessionRouteChangeReason_NewDeviceAvailable);
            continue;
        }
        // The window member of the event union is valid only for SDL_WINDOWEVENT, so other
        // leftovers stop here, capture devices among them.
        if (UIWindowSystemSDLHandleInput(event, application) || event.type != SDL_WINDOWEVENT)
            continue;
        switch (event.window.event)
        {
            case SDL_WINDOWEVENT_FOCUS_LOST: MoveTo(application, UIApplication::kStateInactive); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: MoveTo(application, UIApplication::kStateActive); break;
            case SDL_WINDOWEVENT_MINIMIZED: MoveTo(application, UIApplication::kStateBackground); break;
            // SDL also reports a restore after a maximised window shrinks back, so this counts
            // only when coming from the background. It leads to inactive; gaining focus makes the
            // application active.
            case SDL_WINDOWEVENT_RESTORED:
                if (application.GetApplicationState() == UIApplication::kStateBackground)
                    MoveTo(application, UIApplication::kStateInactive);
                break;
            case SDL_WINDOWEVENT_CLOSE: application.RequestTermination(); break;
            default: break;
        }
    }
}

void UIWindowSystemSDL::ShowPicture(const std::vector<uint8_t>& rgba, int width, int height)
{
    // Sizes are widened before multiplying, so the product cannot overflow int. A 2 x 3 picture
    // needs 24 bytes; a shorter buffer is ignored.
    if (m_Window == nullptr || width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4)
        return;
    SDL_Window* window = static_cast<SDL_Window*>(m_Window);
    // The window's own surface in memory, never through a GL context of
    // SDL's: the shell's GL contexts stay current on this thread.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The surface belongs to the window and is not freed here. It is asked for on each call, since
    // SDL invalidates it when the window's size changes.
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr)
        return;
    // SDL names this format by packed value; on a little-endian machine its bytes lie in memory as
    // R, G, B, A, matching the input.
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (picture == nullptr)
        return;
    // GL's rows come bottom first; the window's top first.
    const size_t stride = size_t(width) * 4;
    uint8_t* pixels = static_cast<uint8_t*>(picture->pixels);
    for (int row = 0; row < height; ++row)
    {
        // With height 3, row 0 takes source row 2 and row 2 takes source row 0. The target steps
        // by pitch, which may be wider than the stride.
        const uint8_t* source = rgba.data() + size_t(height - 1 - row) * stride;
        std::copy(source, source + stride, pixels + size_t(row) * size_t(picture->pitch));
    }
    // Surfaces with alpha blend by default; without this, translucent pixels would mix with the
    // previous picture.
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(picture, nullptr, target, nullptr);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(window);
}

void UIWindowSystemShowPicture(const std::vector<uint8_t>& rgba, int width, int height)
{
    if (UIWindowSystemSDL* window = UIWindowSystemSDL::GetOpen())
        window->ShowPicture(rgba, width, height);
}
