#pragma once

class UIView;

// The launch screen and its activity indicator, in name only until the
// splash-screen and launch-image handling exists: shown over the root view
// during launch, hidden when the game's view is shown.
// Thread safety: main thread only.
class SplashScreen
{
public:
    static void Show(UIView* over) { s_Shown = over != nullptr; }
    static void Hide() { s_Shown = false; }
    static bool IsShown() { return s_Shown; }

private:
    static inline bool s_Shown = false;
};

// Shown with the style the bundle's information names (-1 none given).
class ActivityIndicator
{
public:
    static void Show(int style)
    {
        s_Shown = true;
        s_Style = style;
    }
    static void Hide() { s_Shown = false; }
    static bool IsShown() { return s_Shown; }
    static int GetStyle() { return s_Style; }

private:
    static inline bool s_Shown = false;
    static inline int s_Style = -1;
};
