#pragma once

#include <memory>
#include <vector>

struct KemraDisplaySurfaceBase;
struct RenderingSurfaceParams;

// A native rendering plug-in follows the main display's surface and the
// application's life cycle through a render delegate the application
// controller holds. Optional messages go only to a delegate that answers
// them (GetAnsweredMessages); a life-cycle message answered is observed from
// the matching application notification once the main display is inited.
// Thread safety: main thread only.
class LifeCycleListener
{
public:
    enum Message : unsigned
    {
        kDidFinishLaunching = 1u << 0,
        kDidBecomeActive = 1u << 1,
        kWillResignActive = 1u << 2,
        kDidEnterBackground = 1u << 3,
        kWillEnterForeground = 1u << 4,
        kWillTerminate = 1u << 5,
        kOnBeforeMainDisplaySurfaceRecreate = 1u << 6,
        kOnAfterMainDisplaySurfaceRecreate = 1u << 7,
        kOnFrameResolved = 1u << 8,
        kMainDisplayInited = 1u << 9,
    };

    virtual ~LifeCycleListener() = default;
    // The messages the object answers; read at each send.
    virtual unsigned GetAnsweredMessages() const { return 0; }
    bool Answers(Message message) const { return (GetAnsweredMessages() & message) != 0; }

    virtual void DidFinishLaunching() {}
    virtual void DidBecomeActive() {}
    virtual void WillResignActive() {}
    virtual void DidEnterBackground() {}
    virtual void WillEnterForeground() {}
    virtual void WillTerminate() {}
};

class RenderPluginDelegate : public LifeCycleListener
{
public:
    unsigned GetAnsweredMessages() const override { return kMainDisplayInited; }
    // Once, before the main display's surface is first built: keeps the
    // surface and observes the life-cycle notifications it answers. The
    // delegate must then live as long as the process.
    virtual void MainDisplayInited(KemraDisplaySurfaceBase* surface);
    // Around each rebuild of the main display's surface; the parameters may
    // be changed.
    virtual void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) {}
    virtual void OnAfterMainDisplaySurfaceRecreate() {}
    // Every frame, after the resolve and before (GLES) or after (Metal) the
    // final blit.
    virtual void OnFrameResolved() {}

    KemraDisplaySurfaceBase* mainDisplaySurface = nullptr;
};

// Sends each message on to every element of its array that answers it, in
// array order; the array is held for a whole pass, so a notice may replace
// it. It passes on everything but the launch notice.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    typedef std::vector<std::shared_ptr<RenderPluginDelegate>> Array;
    void SetDelegateArray(Array array) { m_DelegateArray = std::make_shared<Array>(std::move(array)); }
    std::shared_ptr<const Array> GetDelegateArray() const { return m_DelegateArray; }

    unsigned GetAnsweredMessages() const override;
    void MainDisplayInited(KemraDisplaySurfaceBase* surface) override;
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void OnAfterMainDisplaySurfaceRecreate() override;
    void OnFrameResolved() override;
    void DidBecomeActive() override;
    void WillResignActive() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    void WillTerminate() override;

private:
    template<class Send>
    void PassOn(Message message, Send send);

    std::shared_ptr<Array> m_DelegateArray = std::make_shared<Array>();
};
