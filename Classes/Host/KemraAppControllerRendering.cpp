// The frame side of the application delegate: the rendering-API choice,
// the display link and the engine frame it runs, and the shell's C entries
// that the engine's graphics device calls.
#include "Classes/Host/KemraAppController.h"

#include "Classes/Display/DisplayManager.h"
#include "Classes/Display/GlesHelper.h"
#include "Classes/Display/MetalHelper.h"
#include "Classes/Host/KemraView.h"
#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraFrameTick.h"
#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Classes/Kemra/KemraOSVersion.h"
#include "Platform/EAGL/EAGLContext.h"
#include "Platform/Foundation/MonotonicClock.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/QuartzCore/CADisplayLink.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/MainDisplayEntries.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Runtime/iOS/RenderingAPIs.h"

const char* const kKemraAppControllerRenderingFile = "Classes/KemraAppController+Rendering";

namespace
{
// Capacity of the list SelectRenderingAPI asks the engine to fill. It matches the three kinds of
// API the loop there can start: OpenGL ES 2, OpenGL ES 3 and Metal.
constexpr int kWantedAPIRoom = 3;

// The shell's C entries reach the shared application's controller; without
// one they answer nothing.
KemraAppController* Controller()
{
    return KemraAppController::Current();
}

void QuitHook()
{
    if (KemraAppController* controller = Controller())
        controller->QuitApplication();
}

int ContentOrientationHook()
{
    KemraAppController* controller = Controller();
    if (controller == nullptr || controller->GetKemraView() == nullptr)
        return 0;
    return controller->GetKemraView()->GetContentOrientation();
}

int SelectedAPIHook()
{
    KemraAppController* controller = Controller();
    return controller != nullptr ? controller->GetSelectedRenderingAPI() : 0;
}

void* InitialContextHook()
{
    KemraAppController* controller = Controller();
    return controller != nullptr ? controller->GetInitialGLESContext() : nullptr;
}

void* MetalBundleHook()
{
    // The bundle is named by its path; there is one once Metal was tried.
    KemraAppController* controller = Controller();
    return controller != nullptr && controller->WasMetalTried() ? (void*)kMetalFrameworkPath : nullptr;
}

void* MetalDeviceHook()
{
    KemraAppController* controller = Controller();
    return controller != nullptr ? controller->GetMetalDevice() : nullptr;
}

// Shared by the queue and buffer hooks below. The result can be null at any time before the main
// display has its surface, so each caller tests it before reading a field.
KemraDisplaySurfaceBase* MainSurface()
{
    KemraAppController* controller = Controller();
    if (controller == nullptr || controller->GetMainDisplay() == nullptr)
        return nullptr;
    return controller->GetMainDisplay()->GetSurface();
}

void* MetalCommandQueueHook()
{
    // The main display's Metal surface owns the queue; none before its rendering is set up.
    KemraDisplaySurfaceBase* surface = MainSurface();
    if (surface == nullptr || surface->api != kKemraRenderingAPIMetal)
        return nullptr;
    // The api field tells which surface struct this is, so the test above has to come before the
    // cast. On an OpenGL ES surface the cast would read commandQueue out of a different struct.
    return reinterpret_cast<KemraDisplaySurfaceMTL*>(surface)->commandQueue;
}

void* ColorBufferHook()
{
    KemraDisplaySurfaceBase* surface = MainSurface();
    return surface != nullptr ? surface->engineColorBuffer : nullptr;
}

void* DepthBufferHook()
{
    KemraDisplaySurfaceBase* surface = MainSurface();
    return surface != nullptr ? surface->engineDepthBuffer : nullptr;
}

// The engine's device may call this while it starts, and CallbackGfxInited calls InitRendering
// again afterwards, so InitRendering must accept being called twice.
void InitMainDisplayRenderingHook()
{
    if (KemraAppController* controller = Controller())
    {
        if (controller->GetMainDisplay() != nullptr)
            controller->GetMainDisplay()->InitRendering();
    }
}

void GfxInitedHook()
{
    if (KemraAppController* controller = Controller())
        controller->CallbackGfxInited();
}

void PresentHook(const KemraFrameStats* stats)
{
    if (KemraAppController* controller = Controller())
        controller->CallbackPresent(stats);
}

// Not part of kShellHooks: CallbackGfxInited registers it through SetFrameResolvedHandler. The
// delegate is asked first whether it answers this event, so one that does not is left alone.
void FrameResolvedHook()
{
    KemraAppController* controller = Controller();
    RenderPluginDelegate* delegate = controller != nullptr ? controller->GetRenderDelegate() : nullptr;
    if (delegate != nullptr && delegate->Answers(LifeCycleListener::kOnFrameResolved))
        delegate->OnFrameResolved();
}

void FramerateChangeHook(int framesPerSecond)
{
    if (KemraAppController* controller = Controller())
        controller->CallbackFramerateChange(framesPerSecond);
}

// The entries are matched to the members of KemraAppHooks by position alone. Several share one
// signature, such as the hooks that take nothing and return void*, so two of them swapped would
// still compile and hand the engine the wrong object. Keep this order in step with the struct.
const KemraAppHooks kShellHooks = {&QuitHook, &ContentOrientationHook, &SelectedAPIHook, &InitialContextHook,
    &MetalBundleHook, &MetalDeviceHook, &MetalCommandQueueHook, &ColorBufferHook, &DepthBufferHook,
    &InitMainDisplayRenderingHook, &GfxInitedHook, &PresentHook, &FramerateChangeHook, &DisplayCountEntry,
    &DisplayAvailableEntry, &DisplaySurfaceSizeEntry, &MainDisplayGLESContextEntry, &StartFrameRenderingEntry,
    &SetCurrentGLESContextEntry, &CurrentGLESContextEntry, nullptr};
}

void KemraAppController::InstallShellHooks()
{
    KemraSetAppHooks(&kShellHooks);
}

// The display link goes first because its callback holds this controller and draws with the
// objects released after it. Each pointer is cleared, so a second call finds nothing left to
// release. The device needs its own null test because Release is a member call, while delete
// accepts null.
void KemraAppController::ReleaseRendering()
{
    delete m_DisplayLink;
    m_DisplayLink = nullptr;
    delete m_InitialContext;
    m_InitialContext = nullptr;
    if (m_MetalDevice != nullptr)
        static_cast<MTLDevice*>(m_MetalDevice)->Release();
    m_MetalDevice = nullptr;
}

// Takes the first API in the engine's order of preference that really starts; m_SelectedAPI stays
// 0 until then and ends the loop once set. With the list Metal, OpenGL ES 3, OpenGL ES 2 and no
// Metal device, the first pass leaves it at 0 and the second tries an OpenGL ES 3 context. If
// nothing starts it remains 0, which GetRenderingAPI reports as an assertion.
void KemraAppController::SelectRenderingAPI()
{
    if (m_SelectedAPI != 0)
        NSHandleAssertionFailure(kKemraAppControllerRenderingFile, kSelectRenderingAPITwiceAssertionLine,
            "[KemraAppController selectRenderingApi] called twice");
    int wanted[kWantedAPIRoom] = {};
    const int count = KemraGetRenderingAPIs(kWantedAPIRoom, wanted);
    for (int i = 0; i < count && m_SelectedAPI == 0; ++i)
    {
        const int api = wanted[i];
        if (api == kKemraRenderingAPIOpenGLES2 || (api == kKemraRenderingAPIOpenGLES3 && osAtLeast70))
        {
            // The engine's API number is passed on unchanged, so its OpenGL ES constants have to
            // agree with the values EAGLContext expects.
            m_InitialContext = EAGLContext::Create(api);
            if (m_InitialContext != nullptr)
                m_SelectedAPI = api;
        }
        else if (api == kKemraRenderingAPIMetal && osAtLeast80)
        {
            MTLInstallSystemFramework();
            // Load stands left of the || so that it runs even when m_MetalTried is already true;
            // the other way round, short-circuiting would skip it. The flag is not cleared by the
            // Unload below, so MetalBundleHook goes on naming the bundle after a failed attempt.
            m_MetalTried = NSBundle::Load(kMetalFrameworkPath) || m_MetalTried;
            // The function is looked up by name at run time, after the framework is loaded, so a
            // system without it yields null here and Metal counts as unavailable.
            auto create = reinterpret_cast<void* (*)(void)>(NSLookupProcessSymbol("MTLCreateSystemDefaultDevice"));
            m_MetalDevice = create != nullptr ? create() : nullptr;
            if (m_MetalDevice != nullptr)
                m_SelectedAPI = api;
            else
                NSBundle::Unload(kMetalFrameworkPath);
        }
    }
}

int KemraAppController::GetRenderingAPI() const
{
    if (m_SelectedAPI == 0)
        NSHandleAssertionFailure(kKemraAppControllerRenderingFile, kRenderingAPIBeforeSelectAssertionLine,
            "[KemraAppController renderingAPI] called before [KemraAppController selectRenderingApi]");
    return m_SelectedAPI;
}

void KemraAppController::CreateDisplayLink()
{
    // Made once and kept for the process.
    if (m_DisplayLink != nullptr)
        return;
    const int interval = KemraStartupFrameInterval(KemraGetTargetFrameRate());
    if (interval < 1)
        NSHandleAssertionFailure(
            kKemraAppControllerRenderingFile, kFrameIntervalAssertionLine, "animationFrameInterval >= 1");
    // The callback captures this controller, so the link must not outlive it; ReleaseRendering
    // deletes the link.
    m_DisplayLink = new CADisplayLink([this](CADisplayLink&) { RepaintDisplayLink(); });
    m_DisplayLink->SetFrameInterval(interval);
    m_DisplayLink->AddToRunLoop(NSRunLoop::Main());
    // At interval 1 a frame is due on every refresh, which leaves little time for input between
    // frames, so RunFrame then takes waiting input itself. At interval 2 or more, or with a single
    // CPU, this is false and input is left to the ordinary run loop.
    m_AcceptInputEveryFrame = interval == 1 && KemraGetCPUCount() > 1;
}

// Before the link exists the change needs no handling here, because CreateDisplayLink reads the
// target frame rate itself.
void KemraAppController::CallbackFramerateChange(int framesPerSecond)
{
    if (m_DisplayLink != nullptr)
        m_DisplayLink->SetFrameInterval(KemraChangedFrameInterval(framesPerSecond));
}

// The link is paused during the frame because RunFrame may let the run loop take input at its end,
// and a link still ticking could then start a second frame inside the first. It is resumed even
// when the shell is inactive, so that later ticks can notice the return to activity.
void KemraAppController::RepaintDisplayLink()
{
    m_DisplayLink->SetPaused(true);
    if (!GetKemraShellState().inactive)
        Repaint();
    m_DisplayLink->SetPaused(false);
}

// The orientation is settled first, since it may swap the root controller and lay out the view
// again; the surface is checked next, so the frame draws into one that fits. These steps and the
// keyboard request also run while the engine is paused, when only the frame itself is left out.
// The game view must exist by now.
void KemraAppController::Repaint()
{
    if (GetKemraShellState().quitting)
        return;
    CheckOrientationRequest();
    m_KemraView->RecreateGLESSurfaceIfNeeded();
    KemraShowKeyboardIfRequested();
    if (!KemraIsPaused())
        RunFrame();
}

void KemraAppController::RunFrame()
{
    // The engine's device renders in the main display's context: current for
    // the frame, the caller's again after it.
    const KemraDisplaySurfaceBase* surface = m_MainDisplay != nullptr ? m_MainDisplay->GetSurface() : nullptr;
    ScopedGLESContext context(surface);
    KemraUpdateInput();
    KemraStartFrameOnMainDisplay(surface != nullptr ? surface->engineColorBuffer : nullptr,
        surface != nullptr ? surface->engineDepthBuffer : nullptr);
    KemraPlayerLoop();
    // A quit in this frame cleaned the engine up: nothing more reaches it.
    if (GetKemraShellState().quitting)
        return;
    DisplayManager::Instance().EndFrameRendering();
    KemraCommitMetalCommandBuffer();
    // The first frame counts even if it was not presented, as with the hidden frame that
    // ShowGameUI runs.
    if (!m_FirstFrameTaken)
    {
        m_FirstFrameTaken = true;
        m_FirstFrameTime = GetTimeSinceStartup();
    }
    if (m_AcceptInputEveryFrame)
        NSRunLoop::Main().AcceptInputBeforePastDate();
}

// Runs a complete engine frame whose picture is not shown: CallbackPresent, which the engine calls
// from inside the frame, sees noPresent and returns. The flag is cleared afterwards in every case,
// or later frames would stay hidden too.
void KemraAppController::RunFrameWithoutPresent()
{
    KemraShellState& state = GetKemraShellState();
    state.noPresent = true;
    if (!KemraIsPaused())
        RunFrame();
    state.noPresent = false;
}

// Finishes the setup once the engine's graphics device exists. The order matters: multisampling or
// OpenGL ES setup comes before InitRendering, the render delegate is attached before it is tested,
// and the main display has its surface before the delegate is told of it.
void KemraAppController::CallbackGfxInited()
{
    if (m_SelectedAPI == kKemraRenderingAPIMetal)
        EnableMetalMultisampling();
    else
        InitRenderingGLES();
    GetKemraShellState().renderingInited = true;
    ShouldAttachRenderDelegate();
    // The engine's device start made the record already
    // (KemraInitMainDisplayRendering); a device that did not ask gets it here.
    if (m_MainDisplay != nullptr)
        m_MainDisplay->InitRendering();
    if (m_RenderDelegate != nullptr && m_MainDisplay != nullptr && m_MainDisplay->GetSurface() != nullptr)
        m_RenderDelegate->MainDisplayInited(m_MainDisplay->GetSurface());
    // Both present paths tell the render delegate once the frame is resolved.
    SetFrameResolvedHandler(&FrameResolvedHook);
    if (m_KemraView != nullptr)
        m_KemraView->RecreateGLESSurface();
    if (m_MainDisplay != nullptr && m_MainDisplay->GetSurface() != nullptr)
        m_MainDisplay->GetSurface()->screenshotCapture = 1;
}

// A present is dropped while the app is inactive or during RunFrameWithoutPresent. The statistics
// are not used.
void KemraAppController::CallbackPresent(const KemraFrameStats*)
{
    const KemraShellState& state = GetKemraShellState();
    if (state.inactive || state.noPresent)
        return;
    DisplayManager::Instance().Present();
}
