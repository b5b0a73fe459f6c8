/*
 * Runs the solver's work on a fixed set of long-lived threads and makes the update manager whose
 * systems are AtlasedSystems. Start builds one slot per worker, Execute puts a task in each slot
 * and wakes its thread, and WorkerThreadMain steps the task until it is finished and signals back.
 * Stop ends the threads and frees the slots, so Execute has workers only between Start and Stop.
 */
#include "Runtime/GI/HLRTThreadGroup.h"

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/GI/GIOutputTextures.h"

namespace
{
constexpr const char* kTag = "HLRTManager";
}

HLRTThreadGroup::HLRTThreadGroup(int workerCount) : m_WorkerCount(workerCount < 1 ? 1 : workerCount) {}

HLRTThreadGroup::~HLRTThreadGroup()
{
    Stop();
}

void HLRTThreadGroup::Release()
{
    KEMRA_DELETE(this, kMemGI);
}

void HLRTThreadGroup::Start()
{
    // Frees the threads and slots of an earlier Start, so that a restart does not leak them; on a
    // new group there is nothing to stop.
    Stop();
    m_Threads.resize((size_t)GetNumThreads());
    m_Slots.resize((size_t)GetNumThreads());
    for (int i = 0; i < GetNumThreads(); ++i)
    {
        m_Threads[i] = KEMRA_NEW(Thread, kMemGI)();
        WorkerSlot* slot = KEMRA_NEW(WorkerSlot, kMemGI)();
        slot->wake = KEMRA_NEW(Semaphore, kMemGI)();
        slot->done = KEMRA_NEW(Semaphore, kMemGI)();
        slot->wake->Create();
        slot->done->Create();
        m_Slots[i] = slot;
    }
    ConsolePrintf("Setting up %d worker threads for Enlighten.\n", GetNumThreads());
    for (int i = 0; i < GetNumThreads(); ++i)
    {
        WorkerSlot* slot = m_Slots[i];
        slot->task = nullptr;
        // The slot is filled in before Run, because the worker reads slot.thread as soon as it
        // starts.
        slot->thread = m_Threads[i];
        slot->wake->Reset();
        slot->thread->SetName("EnlightenWorker");
        // Set by the owner before the start, which applies it: a worker that
        // set its own would race the start's read of the default priority.
        slot->thread->SetPriority(kBelowNormalPriority);
        slot->thread->Run(&HLRTThreadGroup::WorkerThreadMain, slot);
    }
}

uint32_t HLRTThreadGroup::WorkerThreadMain(void* data)
{
    WorkerSlot& slot = *(WorkerSlot*)data;
    ConsolePrintf("  Thread -> id: %lx -> priority: %d \n", (unsigned long)Thread::GetCurrentThreadID(),
        (int)slot.thread->GetPriority());
    while (!slot.thread->IsQuitSignaled())
    {
        slot.wake->WaitForSignal();
        // Stop wakes a sleeping worker just to end it, so quit is checked again before looking for
        // a task.
        if (slot.thread->IsQuitSignaled())
            break;
        if (slot.task != nullptr)
        {
            const Enlighten::ThreadGroupTask& task = *slot.task;
            while (Enlighten::RunWorkerStep(task.worker, task.argument) &&
                   (task.stopCheck == nullptr || !task.stopCheck->ShouldStop()))
            {
            }
            // This order matters: once done is signalled, Execute may return and be called again
            // with a new task and wake. Clearing or resetting after that could wipe out the new
            // hand-over and leave Execute waiting.
            slot.task = nullptr;
            slot.wake->Reset();
            slot.done->Signal();
        }
    }
    return 0;
}

// The array needs one task per slot and is used in place, so it must stay alive until this
// returns.
void HLRTThreadGroup::Execute(const Enlighten::ThreadGroupTask* tasks)
{
    for (int i = 0; i < (int)m_Slots.size(); ++i)
    {
        m_Slots[i]->task = &tasks[i];
        // Reset before the wake; afterwards it could erase the signal of a worker that has already
        // finished.
        m_Slots[i]->done->Reset();
        m_Slots[i]->wake->Signal();
    }
    for (WorkerSlot* slot : m_Slots)
        slot->done->WaitForSignal();
}

void HLRTThreadGroup::Stop()
{
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        if (m_Slots[i]->thread == nullptr || !m_Slots[i]->thread->IsRunning())
            continue;
        // Quit is set before the wake. The other way round, a worker could wake, see no quit, and
        // go back to sleep while WaitForExit waits for it.
        m_Slots[i]->thread->SignalQuit();
        m_Slots[i]->wake->Signal();
        m_Slots[i]->thread->WaitForExit();
    }
    // Freed only after the loop above has waited for the running workers, since they use their
    // slot and thread until they return.
    for (Thread* thread : m_Threads)
        KEMRA_DELETE(thread, kMemGI);
    for (WorkerSlot* slot : m_Slots)
    {
        slot->wake->Release();
        slot->done->Release();
        KEMRA_DELETE(slot->wake, kMemGI);
        KEMRA_DELETE(slot->done, kMemGI);
        KEMRA_DELETE(slot, kMemGI);
    }
    m_Threads.clear();
    m_Slots.clear();
}

HLRTThreadGroup* CreateHLRTThreadGroup(int workerCount)
{
    return KEMRA_NEW(HLRTThreadGroup, kMemGI)(workerCount);
}

HLRTManager::HLRTManager(const Enlighten::UpdateManagerProperties& properties, EnlightenRuntimeManager& owner)
    : Enlighten::MultithreadCpuUpdateManager(properties), m_Owner(owner)
{
}

void HLRTManager::Release()
{
    // Pairs with the GEO_NEW in CreateHLRTManager, whereas the thread group is made and freed with
    // the KEMRA macros.
    GEO_DELETE(this, kTag);
}

Enlighten::CpuSystem* HLRTManager::CreateSystem(const Enlighten::RadiositySystemCore* core,
    const Enlighten::InputWorkspace* workspace, const Enlighten::VisibilityHeader* visibility)
{
    return GEO_NEW(AtlasedSystem, kTag, m_Owner, core, workspace, visibility);
}

HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties, EnlightenRuntimeManager& owner)
{
    return GEO_NEW(HLRTManager, kTag, properties, owner);
}
