#pragma once

#include <vector>

#include "Platform/Enlighten/GpuTexture.h"
#include "Platform/Enlighten/UpdateManager.h"

class Thread;
class Semaphore;
class EnlightenRuntimeManager;

// The "EnlightenWorker" threads the solver splits each step over, at
// below-normal priority.
// Thread safety: Start, Stop and Execute are called by the kit's command
// thread (Start and Stop also from the owner at creation and release); each
// slot is touched by its worker and by the caller of Execute, and the two
// semaphores order every hand-over.
class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit HLRTThreadGroup(int workerCount);
    ~HLRTThreadGroup() override;
    void Release() override;
    void Start() override;
    void Stop() override;
    int GetNumThreads() override { return m_WorkerCount; }
    // Hands task i to worker i and returns when every worker finished.
    void Execute(const Enlighten::ThreadGroupTask* tasks) override;

private:
    struct WorkerSlot
    {
        Thread* thread = nullptr;
        const Enlighten::ThreadGroupTask* task = nullptr;
        Semaphore* wake = nullptr;
        Semaphore* done = nullptr;
    };
    static uint32_t WorkerThreadMain(void* slot);

    int m_WorkerCount;
    std::vector<Thread*> m_Threads;
    std::vector<WorkerSlot*> m_Slots;
};

HLRTThreadGroup* CreateHLRTThreadGroup(int workerCount);

// The solver's update manager: every system it makes is an AtlasedSystem of
// the manager.
class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    HLRTManager(const Enlighten::UpdateManagerProperties& properties, EnlightenRuntimeManager& owner);
    void Release() override;
    Enlighten::CpuSystem* CreateSystem(const Enlighten::RadiositySystemCore* core,
        const Enlighten::InputWorkspace* workspace, const Enlighten::VisibilityHeader* visibility) override;

private:
    EnlightenRuntimeManager& m_Owner;
};

HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties, EnlightenRuntimeManager& owner);
