#pragma once

#include "Runtime/Animator/DirectorManager.h"
#include "Runtime/Objects/Behaviour.h"

// The component base through which a component plays a playable graph. It
// joins no behaviour list itself: the director runs its graph in the
// graph's phase and calls its phase callbacks. Owns its graph record until
// Stop hands it back to the director.
//
// Thread safety: main thread only.
class DirectorPlayer : public Behaviour
{
public:
    static constexpr int kClassID = 320;
    static constexpr bool kIsAbstract = true;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "DirectorPlayer"; }

    explicit DirectorPlayer(MemoryLabel label);
    ~DirectorPlayer() override;
    int GetClassID() const override { return kClassID; }

    // The base plays in phase 2 with ProcessFrameCallback.
    virtual void GetPhaseCallbacks(dynamic_array<DirectorPhaseCallback>& callbacks);
    virtual void OnPlayableGraphChanged(const DirectorFrameData& frame, Playable* root, int outputPort);
    virtual void DirectorEmptyHook() {}
    virtual int GetTimeUpdateMode() const { return kDirectorTimeUpdateGameTimeDefault; }
    virtual void SetTime(double time);
    // 0 when not playing.
    virtual double GetTime() const;
    // Stops, then makes, binds and starts a new graph rooted at `root`.
    virtual void Play(Playable* root, ScriptingObjectPtr userObject);
    virtual void Stop();
    // Before the director destroys every playable at shutdown.
    virtual void OnDirectorTeardown() {}
    // Effective only before the graph starts.
    virtual void UpdatePhase();

    void AddToManager() override {}
    void RemoveFromManager() override {}
    // Leaves the director, then stops.
    void MainThreadCleanup() override;

    DirectorGraph* GetGraph() const { return m_Graph; }

    // The base's phase-2 callback: ProcessFrame over each entry's tree.
    static void ProcessFrameCallback(dynamic_array<DirectorPlayerEntry>& entries);

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    // Stored form: the behaviour's fields, then an alignment.
    DECLARE_OBJECT_SERIALIZE()

protected:
    DirectorGraph* m_Graph;
};

template<class TransferFunction>
void DirectorPlayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
}
