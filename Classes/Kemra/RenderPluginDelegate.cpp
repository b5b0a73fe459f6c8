/*
 * Connects render plug-ins to the application's life cycle and fans messages out to several of
 * them. MainDisplayInited turns the life-cycle messages a delegate answers into plain callbacks
 * with the object as context, and registers them with the application. The array delegate handles
 * its notices through PassOn, which asks the elements in turn whether they want that message.
 * Elements thus choose for themselves, while the array answers the same fixed set whatever it
 * holds.
 */
#include "Classes/Kemra/RenderPluginDelegate.h"

#include "Classes/Kemra/KemraApplication.h"

namespace
{
// The context must have been stored as a LifeCycleListener pointer: a void pointer only converts
// back correctly to the type it came from.
LifeCycleListener* Listener(void* context)
{
    return static_cast<LifeCycleListener*>(context);
}
}

void RenderPluginDelegate::MainDisplayInited(KemraDisplaySurfaceBase* surface)
{
    mainDisplaySurface = surface;
    // Zeroed first, so a message not answered now keeps a null callback; the answers are read here
    // once, when the listener is filled.
    KemraLifeCycleListener listener = {};
    listener.context = static_cast<LifeCycleListener*>(this);
    if (Answers(kDidFinishLaunching))
        listener.didFinishLaunching = [](void* c) { Listener(c)->DidFinishLaunching(); };
    if (Answers(kDidBecomeActive))
        listener.didBecomeActive = [](void* c) { Listener(c)->DidBecomeActive(); };
    if (Answers(kWillResignActive))
        listener.willResignActive = [](void* c) { Listener(c)->WillResignActive(); };
    if (Answers(kDidEnterBackground))
        listener.didEnterBackground = [](void* c) { Listener(c)->DidEnterBackground(); };
    if (Answers(kWillEnterForeground))
        listener.willEnterForeground = [](void* c) { Listener(c)->WillEnterForeground(); };
    if (Answers(kWillTerminate))
        listener.willTerminate = [](void* c) { Listener(c)->WillTerminate(); };
    KemraRegisterLifeCycleListener(&listener);
}

unsigned RenderPluginArrayDelegate::GetAnsweredMessages() const
{
    // Bits 1 to 9, which make 1022; bit 0, kDidFinishLaunching, is left out.
    return kMainDisplayInited | kOnBeforeMainDisplaySurfaceRecreate | kOnAfterMainDisplaySurfaceRecreate |
        kOnFrameResolved | kDidBecomeActive | kWillResignActive | kDidEnterBackground | kWillEnterForeground |
        kWillTerminate;
}

template<class Send>
void RenderPluginArrayDelegate::PassOn(Message message, Send send)
{
    // Held for the pass: a notice that replaces the array leaves it intact.
    const std::shared_ptr<Array> pass = m_DelegateArray;
    for (const std::shared_ptr<RenderPluginDelegate>& element : *pass)
    {
        // An element answering only kOnFrameResolved gives 256 & 256, not zero, and is called; for
        // kDidBecomeActive 256 & 2 is 0 and it is skipped, as a null element is.
        if (element && element->Answers(message))
            send(*element);
    }
}

void RenderPluginArrayDelegate::MainDisplayInited(KemraDisplaySurfaceBase* surface)
{
    RenderPluginDelegate::MainDisplayInited(surface);
    PassOn(kMainDisplayInited, [surface](RenderPluginDelegate& d) { d.MainDisplayInited(surface); });
}

void RenderPluginArrayDelegate::OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    PassOn(kOnBeforeMainDisplaySurfaceRecreate,
        [params](RenderPluginDelegate& d) { d.OnBeforeMainDisplaySurfaceRecreate(params); });
}

void RenderPluginArrayDelegate::OnAfterMainDisplaySurfaceRecreate()
{
    PassOn(kOnAfterMainDisplaySurfaceRecreate, [](RenderPluginDelegate& d) { d.OnAfterMainDisplaySurfaceRecreate(); });
}

void RenderPluginArrayDelegate::OnFrameResolved()
{
    PassOn(kOnFrameResolved, [](RenderPluginDelegate& d) { d.OnFrameResolved(); });
}

void RenderPluginArrayDelegate::DidBecomeActive()
{
    PassOn(kDidBecomeActive, [](RenderPluginDelegate& d) { d.DidBecomeActive(); });
}

void RenderPluginArrayDelegate::WillResignActive()
{
    PassOn(kWillResignActive, [](RenderPluginDelegate& d) { d.WillResignActive(); });
}

void RenderPluginArrayDelegate::DidEnterBackground()
{
    PassOn(kDidEnterBackground, [](RenderPluginDelegate& d) { d.DidEnterBackground(); });
}

void RenderPluginArrayDelegate::WillEnterForeground()
{
    PassOn(kWillEnterForeground, [](RenderPluginDelegate& d) { d.WillEnterForeground(); });
}

void RenderPluginArrayDelegate::WillTerminate()
{
    PassOn(kWillTerminate, [](RenderPluginDelegate& d) { d.WillTerminate(); });
}
