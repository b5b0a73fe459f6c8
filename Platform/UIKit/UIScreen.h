#pragma once

#include <string>
#include <vector>

#include "Platform/UIKit/UITouch.h"

// A display mode: its size in pixels.
struct UIScreenMode
{
    CGSize size;
};

// A screen: the device's own (the main screen) and external ones that
// connect and disconnect. Sizes are in points; the scale turns them into
// pixels. Connecting and disconnecting post "UIScreenDidConnectNotification"
// and "UIScreenDidDisconnectNotification" with the screen as object to the
// default notification centre.
// Thread safety: main thread only.
class UIScreen : public UIObject
{
public:
    // The main screen (1024 x 768 points at scale 1 until configured).
    static UIScreen* MainScreen();
    // The main screen's size and scale (the application's -screen-size and
    // -screen-scale); kept for the process.
    static void ConfigureMainScreen(double width, double height, double scale);
    // Every connected screen, the main one first.
    static const std::vector<UIScreen*>& Screens();
    // A new external screen of the size and scale, connected (the list keeps
    // it); the notification is posted.
    static UIScreen* Connect(double width, double height, double scale);
    // The external screen at `index` of the list (1 = the first external
    // one) goes; false for the main screen or an index past the list.
    static bool Disconnect(size_t index);
    // Back to the main screen alone at its default (tests).
    static void ResetForTesting();

    CGSize GetBoundsSize() const { return m_Bounds; }
    double GetScale() const { return m_Scale; }
    // The physical scale; screens of this host answer it unless told not to.
    bool RespondsToNativeScale() const { return m_HasNativeScale; }
    double GetNativeScale() const { return m_NativeScale; }
    void SetNativeScale(bool responds, double scale)
    {
        m_HasNativeScale = responds;
        m_NativeScale = scale;
    }
    const UIScreenMode* GetCurrentMode() const { return m_HasMode ? &m_CurrentMode : nullptr; }
    const UIScreenMode* GetPreferredMode() const { return m_HasMode ? &m_PreferredMode : nullptr; }
    void SetCurrentMode(const UIScreenMode* mode);
    // A screen without modes (tests).
    void SetHasModes(bool has) { m_HasMode = has; }
    int GetOverscanCompensation() const { return m_Overscan; }
    void SetOverscanCompensation(int compensation) { m_Overscan = compensation; }

private:
    UIScreen(double width, double height, double scale);
    CGSize m_Bounds;
    double m_Scale;
    double m_NativeScale;
    bool m_HasNativeScale = true;
    bool m_HasMode = true;
    UIScreenMode m_CurrentMode;
    UIScreenMode m_PreferredMode;
    int m_Overscan = 0;
};

// The main screen from the command line: "-screen-size WxH" (whole points
// from 1 to 16384) and "-screen-scale S" (a number above 0, at most 16).
// False, with the reason in `error` and the screen unchanged, for a
// malformed value and for a display of more than 16384 pixels a side.
bool UIScreenConfigureFromArguments(int argc, char** argv, std::string& error);
// "<W>x<H>" with whole numbers from 1 to 16384; false for anything else.
bool UIParseSizeArgument(const char* text, double& width, double& height);

extern const char* const kUIScreenDidConnectNotification;
extern const char* const kUIScreenDidDisconnectNotification;
