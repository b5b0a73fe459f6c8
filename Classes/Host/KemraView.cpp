/*
 * Keeps the game view, its rendering layer and the main display's surface in agreement on size,
 * samples and format. The API given to InitializeForAPI decides which layer the constructor makes,
 * so it has to run before a view is created. Layout reports the pixel size and marks the view when
 * that size has changed; DidRotate or RecreateGLESSurfaceIfNeeded acts on the mark later, and
 * RecreateGLESSurface clears it. Touches go straight on to the engine.
 */
#include "Classes/Host/KemraView.h"

#include "Classes/Display/DisplayManager.h"
#include "Classes/Display/GlesHelper.h"
#include "Classes/Host/KemraAppController.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/EAGL/EAGLDrawable.h"
#include "Platform/QuartzCore/CAMetalLayer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindowSystemSDL.h"
#include "Runtime/iOS/IOSInput.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/RenderSurfaceEntries.h"
#include "Runtime/iOS/RenderingAPIs.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"

namespace
{
// The GL layer of a game view: what a context presents into it is also
// shown in the window, when there is one.
class KemraGLESLayer : public EAGLDrawable
{
public:
    void OnPresented(std::vector<uint8_t>&& rgba, int width, int height) override
    {
        EAGLDrawable::OnPresented(std::move(rgba), width, height);
        // The pixels have been moved into the base class by now, so the window is fed from the
        // stored image; `rgba` must not be read here.
        UIWindowSystemShowPicture(GetPresentedImage(), width, height);
    }
};

// What the engine wants of the main display's surface now.
struct WantedSurface
{
    int width = 0;
    int height = 0;
    int samples = 0;
    int srgb = 0;
    int disableDepthAndStencil = 0;

    // The comparison in RecreateGLESSurfaceIfNeeded and the rebuild in RecreateGLESSurface both
    // read through here, so they judge by the same five values. Nothing is cached: each call asks
    // the engine again.
    static WantedSurface Read()
    {
        WantedSurface wanted;
        KemraGetRequestedSurfaceSize(&wanted.width, &wanted.height);
        wanted.samples = KemraGetTargetAntiAliasing(0);
        wanted.srgb = KemraIsLinearColorSpace();
        wanted.disableDepthAndStencil = KemraDisableDepthAndStencilBuffers();
        return wanted;
    }
};

// Null when there is no current controller; both callers test the result before using it.
DisplayConnection* MainDisplay()
{
    KemraAppController* controller = KemraAppController::Current();
    return controller != nullptr ? controller->GetMainDisplay() : nullptr;
}
} // namespace

// Only views constructed afterwards are affected; an existing view keeps the layer it was made
// with.
void KemraRenderingView::InitializeForAPI(int api)
{
    s_RenderingAPI = api;
    if (api == kKemraRenderingAPIOpenGLES2 || api == kKemraRenderingAPIOpenGLES3)
        s_LayerClass = kGLESLayer;
    else if (api == kKemraRenderingAPIMetal)
        s_LayerClass = kMetalLayer;
    else
        s_LayerClass = kNoLayer;
}

// At most one of the two layers is made. With kNoLayer both pointers stay null, so code that uses
// a layer has to test for it first.
KemraRenderingView::KemraRenderingView(CGSize frame) : UIView(frame)
{
    if (s_LayerClass == kGLESLayer)
        m_GLESLayer = std::make_unique<KemraGLESLayer>();
    else if (s_LayerClass == kMetalLayer)
        m_MetalLayer = std::make_unique<CAMetalLayer>();
}

// Defined here because the header only forward-declares the two layer classes, and unique_ptr
// needs the complete types to delete them.
KemraRenderingView::~KemraRenderingView() = default;

void* KemraRenderingView::GetLayer() const
{
    if (m_GLESLayer != nullptr)
        return m_GLESLayer.get();
    return m_MetalLayer.get();
}

bool KemraRenderingView::GetPicture(const std::vector<uint8_t>** rgba, int* width, int* height) const
{
    // Before the first present the GL image is empty and the base view answers instead, as it does
    // for a Metal view. Otherwise the caller gets a pointer to the layer's own image, not a copy,
    // so it must not outlive the view.
    if (m_GLESLayer == nullptr || m_GLESLayer->GetPresentedImage().empty())
        return UIView::GetPicture(rgba, width, height);
    *rgba = &m_GLESLayer->GetPresentedImage();
    *width = m_GLESLayer->GetPresentedWidth();
    *height = m_GLESLayer->GetPresentedHeight();
    return true;
}

KemraView* KemraView::Create(CGSize frame, double scale)
{
    return new KemraView(frame, scale);
}

KemraView* KemraView::CreateFromMainScreen()
{
    const UIScreen* screen = UIScreen::MainScreen();
    return Create(screen->GetBoundsSize(), ScreenPixelScale(screen));
}

KemraView::KemraView(CGSize frame, double scale) : KemraRenderingView(frame)
{
    m_MultipleTouch = true;
    m_ExclusiveTouch = true;
    // The scale has to be set before the size is reported, because OnUpdateSurfaceSize multiplies
    // by it: a 1024 x 768 frame at scale 2 is reported as 2048 x 1536 pixels.
    SetContentScaleFactor(scale);
    OnUpdateSurfaceSize(frame);
    // Metal reads the drawables back for captures and blits.
    if (CAMetalLayer* layer = GetMetalLayer())
        layer->SetFramebufferOnly(false);
}

void KemraView::TouchesBegan(const UITouchSet& touches, const UIEvent& event)
{
    KemraSendTouchesBegin(&touches, &event);
}

void KemraView::TouchesMoved(const UITouchSet& touches, const UIEvent& event)
{
    KemraSendTouchesMoved(&touches, &event);
}

void KemraView::TouchesEnded(const UITouchSet& touches, const UIEvent& event)
{
    KemraSendTouchesEnded(&touches, &event);
}

void KemraView::TouchesCancelled(const UITouchSet& touches, const UIEvent& event)
{
    KemraSendTouchesCancelled(&touches, &event);
}

void KemraView::OnUpdateSurfaceSize(CGSize size)
{
    // Kept in points, since LayoutSubviews compares it with bounds in points.
    m_SurfaceSize = size;
    const double scale = GetContentScaleFactor();
    // The conversion drops fractions: 375.5 points at scale 1 become 375 pixels.
    const unsigned width = unsigned(size.width * scale);
    const unsigned height = unsigned(size.height * scale);
    // The current orientation goes in and the answer replaces it, so a value set by
    // WillRotateToOrientation reaches the engine with the next size report.
    m_CurOrientation = KemraUpdateSurfaceSize(int(width), int(height), m_CurOrientation);
    if (CAMetalLayer* layer = GetMetalLayer())
        layer->SetDrawableSize(int(width), int(height));
}

void KemraView::LayoutSubviews()
{
    const CGSize bounds = GetBoundsSize();
    // This has to come before OnUpdateSurfaceSize, which overwrites m_SurfaceSize and would hide
    // the change. The surface is not rebuilt during layout, only marked for it.
    if (bounds.width != m_SurfaceSize.width || bounds.height != m_SurfaceSize.height)
        m_RecreateView = true;
    OnUpdateSurfaceSize(bounds);
    for (UIView* subview : GetSubviews())
    {
        // Subviews without the observer interface are passed over; the others hear of the layout
        // after the new size has been reported.
        if (auto* observer = dynamic_cast<KemraViewLayoutObserver*>(subview))
            observer->OnKemraUpdateViewLayout();
    }
    UIView::LayoutSubviews();
}

void KemraView::WillRotateToOrientation(int to, int from)
{
    const int clampedTo = ClampOrientation(to);
    const int clampedFrom = ClampOrientation(from);
    // A `from` of 0 gives no orientation to turn from, so the target is taken outright. Otherwise
    // the turn between the two is applied to the content orientation, which need not equal `from`.
    if (from == 0)
        m_CurOrientation = clampedTo;
    else
        m_CurOrientation =
            OrientationAfterTransform(m_CurOrientation, TransformBetweenOrientations(clampedFrom, clampedTo));
}

void KemraView::DidRotate()
{
    if (!m_RecreateView)
        return;
    RecreateGLESSurface();
    // The rebuild may already have run a frame without presenting it; this further one goes
    // through RunFrame and is left out while the game is paused.
    if (GetKemraShellState().appReady && !KemraIsPaused())
    {
        if (KemraAppController* controller = KemraAppController::Current())
            controller->RunFrame();
    }
}

void KemraView::RecreateGLESSurfaceIfNeeded()
{
    const WantedSurface wanted = WantedSurface::Read();
    DisplayConnection* display = MainDisplay();
    const KemraDisplaySurfaceBase* surface = display != nullptr ? display->GetSurface() : nullptr;
    bool matches = !m_RecreateView && surface != nullptr;
    if (matches)
    {
        // Without the multisample capability a differing sample count is let pass, so it alone
        // does not cause a rebuild.
        const bool samplesMatch =
            !GetGLESCapabilityFlags().multisample || surface->sampleCount == wanted.samples;
        matches = uint32_t(wanted.width) == surface->targetWidth && uint32_t(wanted.height) == surface->targetHeight &&
                  surface->disableDepthAndStencilBuffers == wanted.disableDepthAndStencil && samplesMatch &&
                  surface->srgbFormats == wanted.srgb;
    }
    // A missing display leads here too; RecreateGLESSurface then does nothing but clear the mark.
    if (!matches)
        RecreateGLESSurface();
}

void KemraView::RecreateGLESSurface()
{
    KemraShellState& state = GetKemraShellState();
    DisplayConnection* display = MainDisplay();
    if (state.renderingInited && display != nullptr)
    {
        const WantedSurface wanted = WantedSurface::Read();
        RenderingSurfaceParams params = {};
        params.sampleCount = wanted.samples;
        params.width = wanted.width;
        params.height = wanted.height;
        params.srgbFormats = wanted.srgb;
        params.disableDepthAndStencilBuffers = wanted.disableDepthAndStencil;
        params.cvCacheTarget = 0;
        KemraAppController* controller = KemraAppController::Current();
        RenderPluginDelegate* delegate = controller != nullptr ? controller->GetRenderDelegate() : nullptr;
        // The delegate is called before the parameters are used and gets them by pointer, so what
        // it changes in them shapes the new surface.
        if (delegate != nullptr && delegate->Answers(LifeCycleListener::kOnBeforeMainDisplaySurfaceRecreate))
            delegate->OnBeforeMainDisplaySurfaceRecreate(&params);
        display->RecreateSurface(params);
        // The engine has to receive the new colour and depth buffers before the delegate's second
        // call and before the frame below is drawn.
        if (const KemraDisplaySurfaceBase* surface = display->GetSurface())
            KemraReplaceMainDisplaySurfaces(surface->engineColorBuffer, surface->engineDepthBuffer);
        if (delegate != nullptr && delegate->Answers(LifeCycleListener::kOnAfterMainDisplaySurfaceRecreate))
            delegate->OnAfterMainDisplaySurfaceRecreate();
        if (state.appReady && controller != nullptr)
            controller->RunFrameWithoutPresent();
    }
    m_RecreateView = false;
}
