#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Animator/DirectorGraph.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ScriptingTypes.h"

class AtomicStack;
class DirectorPlayer;
class Playable;

// One binding the director processes: a graph's root as bound to a player.
struct DirectorPlayerEntry
{
    DirectorGraph* graph;
    DirectorPlayer* player;
    int outputPort;
    Playable* root;
    uint64_t hash;
    // Set by a job that met a script node: the entry belongs on the main thread.
    uint8_t needsMainThread;
};

typedef void (*DirectorPhaseCallbackFunction)(dynamic_array<DirectorPlayerEntry>& entries);

// What a player reports: a callback and the phase it runs in.
struct DirectorPhaseCallback
{
    DirectorPhaseCallbackFunction callback;
    int phase;
};

// Every player of one phase that shares a callback, handed to it at once.
struct DirectorCallbackGroup
{
    DirectorPhaseCallbackFunction callback;
    dynamic_array<DirectorPlayerEntry> entries{kMemDynamicArray};
};

// The script callbacks of one playable class, by slot.
struct PlayableScriptMethods
{
    enum Slot
    {
        kPrepareFrame = 0,
        kProcessFrame = 1,
        kOnSetTime = 2,
        kOnSetPlayState = 3,
        kSlotCount = 4,
    };
    ScriptingMethod methods[kSlotCount];
};

// Drives every playable graph a player plays: advances the graphs' clocks
// once per frame (or per fixed step) and runs the seven frame phases from
// the player loop. Graphs of native nodes only are processed in one job per
// graph, the others on the main thread; then each phase's callback groups
// run with their whole batch of players. Graphs and playables come and go
// through lock-free queues applied at the start of each phase.
//
// Thread safety: the lists are read and written on the main thread only; a
// processing job touches its own entry and graph. The Queue* calls may come
// from any thread. No director job outlives its phase.
class DirectorManager
{
public:
    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // Fills the player-loop hooks, hangs the clean-ups on the global
    // callback lists, sets up the connection pool, the queues and the IDs.
    void Initialize();

    void PrepareFrame();
    void FixedStep();
    void ExecutePhase(int phase);

    void AddGraph(DirectorGraph* graph);
    void RemoveGraph(DirectorGraph* graph);
    void RemovePlayer(DirectorPlayer* player);
    // Every script playable, created this frame or earlier, is destroyed;
    // engine-made nodes are not live and survive.
    void DestroyAllPlayables();
    // Calls OnDirectorTeardown on every player of every registered graph.
    void TeardownPlayers();

    void ProcessPendingAdds();
    void ProcessPendingReleases();
    void ProcessPendingPlayables();

    void QueueGraphAddition(DirectorGraph* graph);
    void QueueGraphRelease(DirectorGraph* graph);
    void QueuePlayableCreation(Playable* playable);
    void QueuePlayableDestruction(Playable* playable);

    // Main thread: the 1-based method-table index of `klass`, -1 when it has
    // none of the four callbacks.
    int16_t GetScriptMethodIndex(ScriptingClassPtr klass);
    // Null for an index outside the table.
    const PlayableScriptMethods* GetScriptMethods(int index) const;

    bool IsExecutingPhase() const { return m_ExecutingPhase != 0; }
    const dynamic_array<DirectorPlayerEntry>& GetJobList(int phase) const { return m_JobLists[phase]; }
    const dynamic_array<DirectorPlayerEntry>& GetMainThreadList(int phase) const { return m_MainThreadLists[phase]; }
    size_t GetCallbackGroupCount(int phase) const { return m_PhaseCallbacks[phase].size(); }
    const DirectorCallbackGroup& GetCallbackGroup(int phase, size_t index) const { return *m_PhaseCallbacks[phase][index]; }
    const dynamic_array<DirectorGraph*>& GetPrepareFrameGraphs() const { return m_PrepareFrameGraphs; }
    const dynamic_array<DirectorGraph*>& GetFixedStepGraphs() const { return m_FixedStepGraphs; }
    const dynamic_array<Playable*>& GetLivePlayables() const { return m_LivePlayables; }
    size_t GetScriptMethodTableSize() const { return m_ScriptMethods.size(); }

private:
    typedef std::map<ScriptingClassPtr, int16_t, std::less<ScriptingClassPtr>,
        stl_allocator<std::pair<const ScriptingClassPtr, int16_t>, kMemScriptManager>> ScriptClassMap;

    static void Push(AtomicStack* stack, void* payload);
    // Pops the whole queue, oldest first, into `out`.
    static void PopAll(AtomicStack* stack, dynamic_array<void*>& out);
    void ProcessEntries(int phase);
    void ForgetRoot(const Playable* playable);
    void MoveMarkedEntriesToMainThread(int phase);
    void AdvanceGraphs(const dynamic_array<DirectorGraph*>& graphs, double deltaTime, bool byMode);
    void RegisterCallbacks();
    void UnregisterCallbacks();

    dynamic_array<DirectorPlayerEntry> m_JobLists[kDirectorPhaseCount];
    dynamic_array<DirectorPlayerEntry> m_MainThreadLists[kDirectorPhaseCount];
    dynamic_array<DirectorCallbackGroup*> m_PhaseCallbacks[kDirectorPhaseCount];
    dynamic_array<DirectorGraph*> m_PrepareFrameGraphs;
    dynamic_array<DirectorGraph*> m_FixedStepGraphs;
    ScriptClassMap m_ScriptClassMap;
    dynamic_array<PlayableScriptMethods> m_ScriptMethods;
    int m_ExecutingPhase;
    dynamic_array<Playable*> m_LivePlayables;

    AtomicStack* m_PendingAdds;
    AtomicStack* m_PendingReleases;
    AtomicStack* m_PendingDestructions;
    AtomicStack* m_PendingCreations;
};

// Null when no director exists.
DirectorManager* GetDirectorManagerPtr();
DirectorManager& GetDirectorManager();
// The start-up entry's work, for tests too: make the one director when
// missing; destroy it.
void CreateDirectorManager();
void DestroyDirectorManager();
