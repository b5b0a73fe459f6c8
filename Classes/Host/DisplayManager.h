#pragma once

class KemraView;
class UIWindow;

// The display records in their plainest form, until the surfaces and
// displays are built: the main display's connection holds its window and
// view and a surface record whose engine buffers stay null; ending and
// presenting the frame are counted only.
// Thread safety: main thread only.
struct KemraDisplaySurfaceBase
{
    void* engineColorBuffer = nullptr;
    void* engineDepthBuffer = nullptr;
    int screenshotCapture = 0;
};

class DisplayConnection
{
public:
    DisplayConnection() = default;
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // Keeps (retains) the window and the view.
    void CreateWithWindowAndView(UIWindow* window, KemraView* view);
    void InitRendering() { m_RenderingInited = true; }
    bool IsRenderingInited() const { return m_RenderingInited; }
    UIWindow* GetWindow() const { return m_Window; }
    KemraView* GetView() const { return m_View; }
    KemraDisplaySurfaceBase& GetSurface() { return m_Surface; }

private:
    UIWindow* m_Window = nullptr;
    KemraView* m_View = nullptr;
    KemraDisplaySurfaceBase m_Surface;
    bool m_RenderingInited = false;
};

class DisplayManager
{
public:
    // Makes the manager with its main display; a second call keeps them.
    static void Initialize();
    static DisplayManager& Instance();

    DisplayConnection& GetMainDisplay() { return m_MainDisplay; }
    // Tells the engine which displays are connected (KemraUpdateDisplayList).
    void UpdateDisplayListInKemra();
    void EndFrameRendering() { ++m_EndedFrames; }
    void Present() { ++m_Presents; }
    int GetEndedFrameCount() const { return m_EndedFrames; }
    int GetPresentCount() const { return m_Presents; }

private:
    DisplayManager() = default;
    DisplayConnection m_MainDisplay;
    int m_EndedFrames = 0;
    int m_Presents = 0;
};
