#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Classes/Display/DisplaySurface.h"
#include "Platform/UIKit/UITouch.h"

class UIScreen;
class UIWindow;

// The pixel scale of a screen: its native scale where it answers one (1 when
// that is NaN), else its scale.
double ScreenPixelScale(const UIScreen* screen);

// How often each build step of the surfaces ran in the process (tests see
// what a rebuild decided).
struct DisplaySurfaceBuildCounts
{
    int system = 0;
    int target = 0;
    int depth = 0;
    int wrap = 0;
};
DisplaySurfaceBuildCounts& GetDisplaySurfaceBuildCounts();

// Makes the view an external screen's connection renders into (the shell's
// rendering view); without one a plain view is made, which has no layer.
typedef UIView* (*RenderingViewFactory)(CGSize bounds);
void SetRenderingViewFactory(RenderingViewFactory factory);

// One screen's window, view and display surface record, and the decision of
// which buffers a new drawable size or parameter set rebuilds.
// Thread safety: main thread only.
class DisplayConnection
{
public:
    // Sets the screen's mode to its preferred one and overscan compensation 2.
    explicit DisplayConnection(UIScreen* screen);
    // Releases the record's system surface, target buffers, depth buffer and
    // engine surfaces in that order, then the view and the window.
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // The main screen's: window and view made by the application (retained).
    void CreateWithWindowAndView(UIWindow* window, UIView* view);
    // Another screen's window and view; nothing when a view exists. Called
    // for the main screen it is a programming error.
    void CreateView(bool useForRendering, bool showRightAway = true);
    void ShouldShowWindow(bool show);
    // Once: the zero-filled record for the selected API.
    void InitRendering();
    void RecreateSurface(RenderingSurfaceParams params);
    // The frame's resolve, blit and present, then a pending resolution request.
    void Present();
    void RequestRenderingResolution(CGSize size);

    UIScreen* GetScreen() const { return m_Screen; }
    UIWindow* GetWindow() const { return m_Window; }
    UIView* GetView() const { return m_View; }
    CGSize GetScreenSize() const { return m_ScreenSize; }
    KemraDisplaySurfaceBase* GetSurface() const { return m_Surface; }
    // The typed records; the other API's record is a programming error.
    KemraDisplaySurfaceGLES* GetSurfaceGLES() const;
    KemraDisplaySurfaceMTL* GetSurfaceMTL() const;
    bool NeedsRecreateSurface() const { return m_NeedRecreateSurface; }
    CGSize GetRequestedRenderingSize() const { return m_RequestedRenderingSize; }

private:
    void ReleaseSurface();

    bool m_NeedRecreateSurface = false;
    CGSize m_RequestedRenderingSize = {-1, -1};
    UIScreen* m_Screen;
    UIWindow* m_Window = nullptr;
    UIView* m_View = nullptr;
    CGSize m_ScreenSize = {0, 0};
    KemraDisplaySurfaceBase* m_Surface = nullptr;
};

// The displays: one connection per connected screen, following screens that
// connect and disconnect, and the per-frame steps over every display that
// has a surface.
// Thread safety: main thread only.
class DisplayManager
{
public:
    // Makes the manager (once; a second call is a programming error and the
    // existing one stays).
    static void Initialize();
    // The manager, made on first use.
    static DisplayManager& Instance();
    // Tests: the manager and its connections go.
    static void DestroyForTesting();

    DisplayConnection* GetMainDisplay() const { return m_MainDisplay; }
    size_t GetDisplayCount() const { return m_Connections.size(); }
    bool IsDisplayAvailable(const UIScreen* screen) const { return GetDisplay(screen) != nullptr; }
    DisplayConnection* GetDisplay(const UIScreen* screen) const;
    void RegisterScreen(UIScreen* screen);
    void UpdateDisplayListInKemra();
    // Each connection with a surface, in the order the screens connected.
    void EnumerateDisplays(const std::function<void(DisplayConnection&)>& block);
    void StartFrameRendering();
    void EndFrameRendering();
    void Present();
    void ScreenDidConnect(UIScreen* screen);
    void ScreenDidDisconnect(UIScreen* screen);

private:
    DisplayManager();
    ~DisplayManager();

    std::vector<std::pair<UIScreen*, std::unique_ptr<DisplayConnection>>> m_Connections;
    DisplayConnection* m_MainDisplay = nullptr;
    int m_ConnectToken = 0;
    int m_DisconnectToken = 0;
};

// The screen's surface is made (with a view) when it has none; then the main
// display's frame-start step runs.
void EnsureDisplaySurface(DisplayConnection& connection);

// The display entries of the shell's seam (KemraGetDisplayCount and the
// rest), for the application to install.
unsigned DisplayCountEntry();
int DisplayAvailableEntry(void* screen);
void DisplaySurfaceSizeEntry(void* screen, unsigned* width, unsigned* height);
void* MainDisplayGLESContextEntry();
void StartFrameRenderingEntry();
void SetCurrentGLESContextEntry(void* context);
void* CurrentGLESContextEntry();

extern const char* const kDisplayManagerFile;
