/*
 * Keeps one connection for each registered screen, and lets each connection own its window, view
 * and rendering surface record. The record is laid out for either Metal or OpenGL ES, and its api
 * field decides which helper functions receive it. Frame start, frame end and present walk the
 * connections that have a surface, while screen notifications add and remove connections.
 * RecreateSurface compares the wanted settings with the record and rebuilds only the parts that
 * differ. A requested resolution waits until the next present has finished. The free functions at
 * the end give access to the single manager by screen pointer.
 */
#include "Classes/Display/DisplayManager.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Classes/Display/GlesHelper.h"
#include "Classes/Display/MetalHelper.h"
#include "Classes/Kemra/KemraApplication.h"
#include "Platform/EAGL/EAGLContext.h"
#include "Platform/EAGL/EAGLDrawable.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/QuartzCore/CAMetalLayer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/MainDisplayEntries.h"
#include "Runtime/iOS/RenderSurfaceEntries.h"

const char* const kDisplayManagerFile = "Classes/Kemra/DisplayManager";

namespace
{
DisplayManager* s_Manager = nullptr;
DisplaySurfaceBuildCounts s_BuildCounts;
RenderingViewFactory s_ViewFactory = nullptr;

bool IsMetal(const KemraDisplaySurfaceBase* surface)
{
    return surface->api == apiMetal;
}

// Checks nothing: the caller must have tested IsMetal first, because a record of the other API has
// a different layout behind the shared base.
KemraDisplaySurfaceGLES* AsGLES(KemraDisplaySurfaceBase* surface)
{
    return reinterpret_cast<KemraDisplaySurfaceGLES*>(surface);
}

KemraDisplaySurfaceMTL* AsMTL(KemraDisplaySurfaceBase* surface)
{
    return reinterpret_cast<KemraDisplaySurfaceMTL*>(surface);
}

void BeginFrame(KemraDisplaySurfaceBase* surface)
{
    if (IsMetal(surface))
        BeginFrameSurfaceMTL(AsMTL(surface));
    else
        BeginFrameSurfaceGLES(AsGLES(surface));
}

// Whether a rebuild still has to make the system surface: a Metal record
// holds a drawable texture only inside a frame.
bool HasSystemSurface(KemraDisplaySurfaceBase* surface)
{
    return IsMetal(surface) ? AsMTL(surface)->drawableTexture != nullptr : AsGLES(surface)->systemFramebuffer != 0;
}

// Whether a display already has its surface for the engine's size query.
bool HasDisplaySurface(KemraDisplaySurfaceBase* surface)
{
    // Metal is asked for its layer, not its drawable texture, which is gone between frames;
    // otherwise each size query outside a frame would rebuild the surface.
    return IsMetal(surface) ? AsMTL(surface)->metalLayer != nullptr : AsGLES(surface)->systemFramebuffer != 0;
}
} // namespace

// Falls back to 1.0 for a missing screen or a native scale that is not a number, so sizes
// multiplied by it stay usable. Screens without a native scale report their ordinary one.
double ScreenPixelScale(const UIScreen* screen)
{
    if (screen == nullptr)
        return 1.0;
    if (!screen->RespondsToNativeScale())
        return screen->GetScale();
    const double native = screen->GetNativeScale();
    return std::isnan(native) ? 1.0 : native;
}

// Returned by reference, so a caller can reset the counts as well as read them. RecreateSurface
// raises one for each kind of part it rebuilds.
DisplaySurfaceBuildCounts& GetDisplaySurfaceBuildCounts()
{
    return s_BuildCounts;
}

// Affects only views created later, because CreateView leaves an existing view alone. A null
// factory brings back plain views.
void SetRenderingViewFactory(RenderingViewFactory factory)
{
    s_ViewFactory = factory;
}

// The screen is stored without a retain: RegisterScreen takes the reference, and
// ScreenDidDisconnect drops it after the connection is destroyed.
DisplayConnection::DisplayConnection(UIScreen* screen) : m_Screen(screen)
{
    if (m_Screen != nullptr)
    {
        // The preferred mode is selected before the current mode is read, so the size below
        // belongs to the mode just asked for.
        m_Screen->SetCurrentMode(m_Screen->GetPreferredMode());
        m_Screen->SetOverscanCompensation(2);
        const UIScreenMode* mode = m_Screen->GetCurrentMode();
        m_ScreenSize = mode != nullptr ? mode->size : CGSize{0, 0};
    }
}

// The surface goes first, because its layer pointer is borrowed from the view.
DisplayConnection::~DisplayConnection()
{
    ReleaseSurface();
    if (m_View != nullptr)
        m_View->Release();
    if (m_Window != nullptr)
        m_Window->Release();
}

// The records are raw zeroed memory from InitRendering, so no destructor runs for them. Each owned
// member is released by hand here, and the memory goes back through the matching global operator
// delete.
void DisplayConnection::ReleaseSurface()
{
    if (m_Surface == nullptr)
        return;
    if (IsMetal(m_Surface))
    {
        KemraDisplaySurfaceMTL* surface = AsMTL(m_Surface);
        // Ends the frame before the textures and the queue behind it are released.
        EndFrameSurfaceMTL(surface);
        ReleaseSystemSurfaceMTL(surface);
        ReleaseTargetBuffersMTL(surface);
        ReleaseDepthBufferMTL(surface);
        ReleaseEngineSurfacesMTL(surface);
        if (surface->commandQueue != nullptr)
            surface->commandQueue->Release();
        if (surface->metalDevice != nullptr)
            surface->metalDevice->Release();
        // The layer belongs to the view, so it is only cleared, not released.
        surface->metalLayer = nullptr;
        ::operator delete(surface);
    }
    else
    {
        KemraDisplaySurfaceGLES* surface = AsGLES(m_Surface);
        ReleaseSystemSurfaceGLES(surface);
        ReleaseTargetBuffersGLES(surface);
        ReleaseDepthBufferGLES(surface);
        {
            // The engine's GL surfaces are released with this record's context current. The scope
            // closes before the context itself is deleted below.
            ScopedGLESContext scope(surface->eaglContext);
            ReleaseEngineSurfacesGLES(surface);
        }
        surface->eaglLayer = nullptr;
        delete surface->eaglContext;
        ::operator delete(surface);
    }
    m_Surface = nullptr;
}

// Retains the new pair before releasing the old, so passing the window or view already held cannot
// destroy it in between.
void DisplayConnection::CreateWithWindowAndView(UIWindow* window, UIView* view)
{
    if (window != nullptr)
        window->Retain();
    if (view != nullptr)
        view->Retain();
    if (m_Window != nullptr)
        m_Window->Release();
    if (m_View != nullptr)
        m_View->Release();
    m_Window = window;
    m_View = view;
    if (m_View != nullptr)
    {
        const double scale = m_View->GetContentScaleFactor();
        const CGSize bounds = m_View->GetBoundsSize();
        // Rounds in points and then scales: a width of 375.4 at scale 3 gives 375 * 3 = 1125,
        // whereas scaling first would round to 1126.
        m_ScreenSize = CGSize{std::round(bounds.width) * scale, std::round(bounds.height) * scale};
    }
}

// Only for screens other than the main one, whose window and view come from outside through
// CreateWithWindowAndView. A connection that already has a view is left as it is.
void DisplayConnection::CreateView(bool useForRendering, bool showRightAway)
{
    if (m_Screen == UIScreen::MainScreen())
    {
        NSHandleAssertionFailure(kDisplayManagerFile, 117,
            "DisplayConnection for mainScreen should be created with createWithWindowAndView:");
        return;
    }
    if (m_View != nullptr)
        return;
    const CGSize bounds = m_Screen->GetBoundsSize();
    UIWindow* window = UIWindow::Create(bounds.width, bounds.height);
    window->SetScreen(m_Screen);
    UIView* view = useForRendering && s_ViewFactory != nullptr ? s_ViewFactory(bounds)
                                                                : UIView::Create(bounds.width, bounds.height);
    // Must come before CreateWithWindowAndView, which reads the scale back to work out the pixel
    // size.
    view->SetContentScaleFactor(ScreenPixelScale(m_Screen));
    CreateWithWindowAndView(window, view);
    if (showRightAway)
    {
        window->AddSubview(view);
        window->MakeKeyAndVisible();
    }
    // The connection now holds its own references, so the ones from creation are given up here.
    view->Release();
    window->Release();
}

// Hiding also takes the window off its screen, and showing attaches it again. Without a window
// nothing happens.
void DisplayConnection::ShouldShowWindow(bool show)
{
    if (m_Window == nullptr)
        return;
    m_Window->SetHidden(!show);
    m_Window->SetScreen(show ? m_Screen : nullptr);
}

// Makes the record once; later calls return at once and keep it. The memory is zeroed, so the
// stored sizes are 0 and the first RecreateSurface with a non-empty view sees a change and builds
// every part.
void DisplayConnection::InitRendering()
{
    if (m_Surface != nullptr)
        return;
    const int api = KemraSelectedRenderingAPI();
    void* layer = m_View != nullptr ? m_View->GetLayer() : nullptr;
    if (api == apiMetal)
    {
        void* memory = ::operator new(sizeof(KemraDisplaySurfaceMTL));
        std::memset(memory, 0, sizeof(KemraDisplaySurfaceMTL));
        KemraDisplaySurfaceMTL* surface = static_cast<KemraDisplaySurfaceMTL*>(memory);
        surface->metalLayer = static_cast<CAMetalLayer*>(layer);
        surface->metalDevice = static_cast<MTLDevice*>(KemraGetMetalDevice());
        if (surface->metalDevice != nullptr)
        {
            // The device is shared, so the record takes its own reference, which ReleaseSurface
            // drops. With no device the queue stays null.
            surface->metalDevice->Retain();
            surface->commandQueue = surface->metalDevice->NewCommandQueue();
        }
        surface->api = api;
        m_Surface = AsSurfaceBase(surface);
        return;
    }
    void* memory = ::operator new(sizeof(KemraDisplaySurfaceGLES));
    std::memset(memory, 0, sizeof(KemraDisplaySurfaceGLES));
    KemraDisplaySurfaceGLES* surface = static_cast<KemraDisplaySurfaceGLES*>(memory);
    surface->eaglLayer = static_cast<EAGLDrawable*>(layer);
    // The record owns this context, as ReleaseSurface deletes it.
    surface->eaglContext = MakeSharegroupContext(GLESGetMasterContext(), 0);
    surface->api = api;
    m_Surface = AsSurfaceBase(surface);
}

// Works in three steps: decide what differs from the record, store the new settings in it, then
// rebuild. The build helpers receive only the record, so it must be up to date before the first of
// them runs, and the comparisons must be finished before it is overwritten.
void DisplayConnection::RecreateSurface(RenderingSurfaceParams params)
{
    InitRendering();
    KemraDisplaySurfaceBase* surface = m_Surface;
    const double scale = ScreenPixelScale(m_Screen);
    const CGSize bounds = m_View != nullptr ? m_View->GetBoundsSize() : CGSize{0, 0};
    m_ScreenSize = CGSize{bounds.width * scale, bounds.height * scale};
    // The record keeps whole pixels: compared as whole pixels, a fractional
    // scale rebuilds only on a real change.
    const uint32_t newWidth = uint32_t(m_ScreenSize.width);
    const uint32_t newHeight = uint32_t(m_ScreenSize.height);
    const bool multisample = GetGLESCapabilityFlags().multisample;

    const bool systemChanged = newWidth != surface->systemWidth || newHeight != surface->systemHeight;
    // Without multisample support the request is ignored here and 0 is stored below, so asking for
    // 4 samples again and again does not cause rebuilds.
    const bool msaaChanged = multisample && surface->sampleCount != params.sampleCount;
    // A width of 0 or less means the screen's own width. With system and target both at 1080, a
    // request of -1 keeps the target; with the target at 720 it does not, and the target becomes
    // 1080.
    const bool widthKept = (params.width <= 0 && surface->systemWidth == surface->targetWidth) ||
                           uint32_t(params.width) == surface->targetWidth;
    const bool heightKept = (params.height <= 0 && surface->systemHeight == surface->targetHeight) ||
                            uint32_t(params.height) == surface->targetHeight;
    // A new system size counts as a target change even when the requested size is fixed, so all
    // parts are rebuilt together.
    const bool targetChanged = !(widthKept && heightKept && !systemChanged);
    bool rebuildTarget = targetChanged || systemChanged;
    bool rebuildDepth = rebuildTarget;
    // With sizes unchanged, the parts are judged separately: a new sample count rebuilds both
    // color and depth, a change of cache backing only the color target, and a change of the depth
    // setting only the depth buffer.
    if (!rebuildTarget)
    {
        rebuildTarget = msaaChanged || surface->cvCacheTarget != params.cvCacheTarget;
        rebuildDepth = msaaChanged || surface->disableDepthAndStencilBuffers != params.disableDepthAndStencilBuffers;
    }

    surface->systemWidth = newWidth;
    surface->systemHeight = newHeight;
    surface->targetWidth = params.width > 0 ? uint32_t(params.width) : newWidth;
    surface->targetHeight = params.height > 0 ? uint32_t(params.height) : newHeight;
    surface->sampleCount = multisample ? params.sampleCount : 0;
    surface->cvCacheTarget = params.cvCacheTarget;
    surface->srgbFormats = params.srgbFormats;
    surface->disableDepthAndStencilBuffers = params.disableDepthAndStencilBuffers;

    const bool metal = IsMetal(surface);
    // For Metal this is true for each call outside a frame, since no drawable texture is held
    // then, so the system part and the wrapping are redone even at the same size.
    const bool buildSystem = systemChanged || !HasSystemSurface(surface);
    if (buildSystem)
    {
        ++s_BuildCounts.system;
        if (metal)
        {
            // The layer gets its size before the system surface is built on it.
            if (CAMetalLayer* layer = AsMTL(surface)->metalLayer)
                layer->SetDrawableSize(int(newWidth), int(newHeight));
            BuildSystemSurfaceMTL(AsMTL(surface));
        }
        else
        {
            // The layer's storage has the drawable's size.
            if (EAGLDrawable* layer = AsGLES(surface)->eaglLayer)
                layer->SetPixelSize(int(newWidth), int(newHeight));
            BuildSystemSurfaceGLES(AsGLES(surface));
        }
    }
    if (rebuildTarget)
    {
        ++s_BuildCounts.target;
        if (metal)
            BuildTargetBuffersMTL(AsMTL(surface));
        else
            BuildTargetBuffersGLES(AsGLES(surface));
    }
    if (rebuildDepth)
    {
        ++s_BuildCounts.depth;
        if (metal)
            BuildDepthBufferMTL(AsMTL(surface));
        else
            BuildDepthBufferGLES(AsGLES(surface));
    }
    // The engine's surfaces wrap the buffers above, so replacing any one of them means wrapping
    // again, once, after the last build.
    if (buildSystem || rebuildTarget || rebuildDepth)
    {
        ++s_BuildCounts.wrap;
        if (metal)
        {
            WrapEngineSurfacesMTL(AsMTL(surface));
        }
        else
        {
            ScopedGLESContext scope(AsGLES(surface)->eaglContext);
            WrapEngineSurfacesGLES(AsGLES(surface));
        }
    }
}

// Shows the finished frame first and only then applies a pending resolution, so the buffers are
// not replaced while they still have to be presented.
void DisplayConnection::Present()
{
    if (m_Surface == nullptr)
        return;
    if (IsMetal(m_Surface))
    {
        PreparePresentMTL(AsMTL(m_Surface));
        PresentSurfaceMTL(AsMTL(m_Surface));
    }
    else
    {
        PreparePresentGLES(AsGLES(m_Surface));
        PresentSurfaceGLES(AsGLES(m_Surface));
    }
    if (!m_NeedRecreateSurface)
        return;
    // Only the size comes from the request; the rest repeats what the record has now, so that just
    // the size-dependent parts change.
    RenderingSurfaceParams params = {};
    params.sampleCount = m_Surface->sampleCount;
    params.width = int32_t(m_RequestedRenderingSize.width);
    params.height = int32_t(m_RequestedRenderingSize.height);
    params.srgbFormats = m_Surface->srgbFormats;
    params.disableDepthAndStencilBuffers = m_Surface->disableDepthAndStencilBuffers;
    // Cache backing is read from the live cache pointer, not from the stored setting.
    params.cvCacheTarget = m_Surface->cvTextureCache != nullptr ? 1 : 0;
    RecreateSurface(params);
    m_NeedRecreateSurface = false;
    // Records the size actually used: after a request of 0 by 0 on a 1080 by 1920 screen it holds
    // 1080 by 1920.
    m_RequestedRenderingSize = CGSize{double(m_Surface->targetWidth), double(m_Surface->targetHeight)};
}

// Only notes the wish, and a later request before the next present replaces an earlier one. On a
// display without a surface it stays pending until a present finds one.
void DisplayConnection::RequestRenderingResolution(CGSize size)
{
    m_RequestedRenderingSize = size;
    m_NeedRecreateSurface = true;
}

// A missing surface gives null without an assertion; only a record of the other API is reported.
// GetSurfaceMTL mirrors this.
KemraDisplaySurfaceGLES* DisplayConnection::GetSurfaceGLES() const
{
    if (m_Surface != nullptr && IsMetal(m_Surface))
        NSHandleAssertionFailure(kDisplayManagerFile, 86, "_surface->api != apiMetal");
    return m_Surface != nullptr ? AsGLES(m_Surface) : nullptr;
}

KemraDisplaySurfaceMTL* DisplayConnection::GetSurfaceMTL() const
{
    if (m_Surface != nullptr && !IsMetal(m_Surface))
        NSHandleAssertionFailure(kDisplayManagerFile, 91, "_surface->api == apiMetal");
    return m_Surface != nullptr ? AsMTL(m_Surface) : nullptr;
}

DisplayManager::DisplayManager()
{
    NSNotificationCenter& center = NSNotificationCenter::Default();
    // The handlers look the manager up through Instance instead of capturing this one, and the
    // note's object is the screen concerned.
    m_ConnectToken = center.AddObserver(kUIScreenDidConnectNotification, nullptr, [](const NSNotification& note) {
        Instance().ScreenDidConnect(static_cast<UIScreen*>(const_cast<void*>(note.object)));
    });
    m_DisconnectToken =
        center.AddObserver(kUIScreenDidDisconnectNotification, nullptr, [](const NSNotification& note) {
            Instance().ScreenDidDisconnect(static_cast<UIScreen*>(const_cast<void*>(note.object)));
        });
    for (UIScreen* screen : UIScreen::Screens())
        RegisterScreen(screen);
    // Looked up after the loop, because the main screen's connection exists only once it is
    // registered. It stays null if that screen was not listed.
    m_MainDisplay = GetDisplay(UIScreen::MainScreen());
}

// Without this, a later screen notification would reach Instance and bring a new manager to life.
DisplayManager::~DisplayManager()
{
    NSNotificationCenter::Default().RemoveObserver(m_ConnectToken);
    NSNotificationCenter::Default().RemoveObserver(m_DisconnectToken);
}

// Must run before the first use of Instance, which would already have created the manager and
// turned this call into an assertion.
void DisplayManager::Initialize()
{
    if (s_Manager != nullptr)
    {
        NSHandleAssertionFailure(kDisplayManagerFile, 220, "[DisplayManager Initialize] called after creating handler");
        return;
    }
    // Kept for the process: the engine asks about displays until the end.
    s_Manager = new DisplayManager();
}

DisplayManager& DisplayManager::Instance()
{
    if (s_Manager == nullptr)
        s_Manager = new DisplayManager();
    return *s_Manager;
}

// The next Instance call builds a new manager from the screens present at that time.
void DisplayManager::DestroyForTesting()
{
    delete s_Manager;
    s_Manager = nullptr;
}

// Compares screen pointers only. Null finds nothing, since RegisterScreen does not store a null
// screen.
DisplayConnection* DisplayManager::GetDisplay(const UIScreen* screen) const
{
    for (const auto& entry : m_Connections)
    {
        if (entry.first == screen)
            return entry.second.get();
    }
    return nullptr;
}

// Ignores a screen that is already known, so one found at start-up and then announced by a
// notification gets a single connection and a single retain.
void DisplayManager::RegisterScreen(UIScreen* screen)
{
    if (screen == nullptr || GetDisplay(screen) != nullptr)
        return;
    screen->Retain();
    m_Connections.emplace_back(screen, std::make_unique<DisplayConnection>(screen));
}

void DisplayManager::UpdateDisplayListInKemra()
{
    KemraUpdateDisplayList();
}

// Displays without a surface are skipped, so a block may use GetSurface unchecked. The block must
// not add or remove displays, because the loop walks the live container.
void DisplayManager::EnumerateDisplays(const std::function<void(DisplayConnection&)>& block)
{
    for (auto& entry : m_Connections)
    {
        if (entry.second->GetSurface() != nullptr)
            block(*entry.second);
    }
}

void DisplayManager::StartFrameRendering()
{
    EnumerateDisplays([](DisplayConnection& connection) { BeginFrame(connection.GetSurface()); });
}

void DisplayManager::EndFrameRendering()
{
    EnumerateDisplays([](DisplayConnection& connection) {
        KemraDisplaySurfaceBase* surface = connection.GetSurface();
        if (IsMetal(surface))
            EndFrameSurfaceMTL(AsMTL(surface));
        else
            EndFrameSurfaceGLES(AsGLES(surface));
    });
}

void DisplayManager::Present()
{
    EnumerateDisplays([](DisplayConnection& connection) { connection.Present(); });
}

void DisplayManager::ScreenDidConnect(UIScreen* screen)
{
    RegisterScreen(screen);
    UpdateDisplayListInKemra();
}

// The display list is refreshed even when the screen was not registered.
void DisplayManager::ScreenDidDisconnect(UIScreen* screen)
{
    for (auto it = m_Connections.begin(); it != m_Connections.end(); ++it)
    {
        if (it->first != screen)
            continue;
        // The cameras must let go of the engine buffers while these still exist; destroying the
        // connection below releases them.
        if (KemraDisplaySurfaceBase* surface = it->second->GetSurface())
            KemraDetachSurfaceFromCameras(surface->engineColorBuffer, surface->engineDepthBuffer);
        // Cleared before the connection is destroyed, so that GetMainDisplay does not return a
        // dangling pointer.
        if (m_MainDisplay == it->second.get())
            m_MainDisplay = nullptr;
        // The connection uses the screen without a reference of its own, so it is destroyed before
        // the screen is released.
        it->second.reset();
        m_Connections.erase(it);
        screen->Release();
        // Erasing has made the iterator invalid, so the loop must not go on.
        break;
    }
    UpdateDisplayListInKemra();
}

// Gives a display a view and a surface on first use, then begins a frame on the main display. That
// last step runs on each call, including those where nothing had to be built.
void EnsureDisplaySurface(DisplayConnection& connection)
{
    if (connection.GetView() == nullptr)
        connection.CreateView(true);
    KemraDisplaySurfaceBase* surface = connection.GetSurface();
    if (surface == nullptr || !HasDisplaySurface(surface))
    {
        RenderingSurfaceParams params = {};
        params.sampleCount = 0;
        // Negative sizes make RecreateSurface use the screen's own pixel size.
        params.width = -1;
        params.height = -1;
        params.disableDepthAndStencilBuffers = KemraDisableDepthAndStencilBuffers();
        params.cvCacheTarget = 0;
        connection.RecreateSurface(params);
        // Building for another display may leave a different GL context current, so the main
        // display's is selected again.
        if (KemraSelectedRenderingAPI() != apiMetal)
            EAGLContext::SetCurrentContext(static_cast<EAGLContext*>(KemraGetMainDisplayGLESContext()));
    }
    DisplayConnection* main = DisplayManager::Instance().GetMainDisplay();
    if (main != nullptr && main->GetSurface() != nullptr)
        BeginFrame(main->GetSurface());
}

unsigned DisplayCountEntry()
{
    return unsigned(DisplayManager::Instance().GetDisplayCount());
}

int DisplayAvailableEntry(void* screen)
{
    return DisplayManager::Instance().IsDisplayAvailable(static_cast<UIScreen*>(screen)) ? 1 : 0;
}

// Asking for the size can create the surface. An unknown screen leaves both outputs untouched, so
// the caller should set them beforehand. The numbers are those of the render target, which can
// differ from the screen's after a resolution request.
void DisplaySurfaceSizeEntry(void* screen, unsigned* width, unsigned* height)
{
    DisplayConnection* connection = DisplayManager::Instance().GetDisplay(static_cast<UIScreen*>(screen));
    if (connection == nullptr)
        return;
    EnsureDisplaySurface(*connection);
    if (KemraDisplaySurfaceBase* surface = connection->GetSurface())
    {
        if (width != nullptr)
            *width = surface->targetWidth;
        if (height != nullptr)
            *height = surface->targetHeight;
    }
}

// Reads s_Manager directly, so that merely asking for the context does not create the manager.
// Gives null before there is a main surface, and under Metal.
void* MainDisplayGLESContextEntry()
{
    DisplayConnection* main = s_Manager != nullptr ? s_Manager->GetMainDisplay() : nullptr;
    if (main == nullptr || main->GetSurface() == nullptr || IsMetal(main->GetSurface()))
        return nullptr;
    return AsGLES(main->GetSurface())->eaglContext;
}

// Goes through Instance, so the manager is created here if nothing has done so yet.
void StartFrameRenderingEntry()
{
    DisplayManager::Instance().StartFrameRendering();
}

void SetCurrentGLESContextEntry(void* context)
{
    EAGLContext::SetCurrentContext(static_cast<EAGLContext*>(context));
}

void* CurrentGLESContextEntry()
{
    return EAGLContext::GetCurrentContext();
}
