/*
 * Drives playable graphs through the seven director phases of the player loop. AddGraph spreads a
 * graph over a clock list, a work list of its phase and callback groups. PrepareFrame and
 * FixedStep advance the clocks in jobs; ExecutePhase then traverses the phase's entries, tells
 * players about changed shapes and calls the groups. Additions, releases, creations and
 * destructions can wait in four queues, which are drained at a phase start, so that the lists hold
 * still while the phase runs.
 */
#include "Runtime/Animator/DirectorManager.h"

#include <algorithm>

#include "Runtime/Animator/DirectorPlayer.h"
#include "Runtime/Animator/Playable.h"
#include "Runtime/Animator/PlayableConnectionPool.h"
#include "Runtime/Animator/PlayableScriptingHooks.h"
#include "Runtime/Core/AtomicStack.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"

namespace
{
DirectorManager* s_Director = nullptr;

// Indexed by slot: GetScriptMethodIndex stores the method found under name i in slot i, so the
// order must match the slots of PlayableScriptMethods.
constexpr const char* kScriptMethodNames[PlayableScriptMethods::kSlotCount] = {
    "PrepareFrame", "ProcessFrame", "OnSetTime", "OnSetPlayState"};

// The player-loop entry of each phase, in phase order.
constexpr PlayerLoopHooks::Entry kPhaseEntries[kDirectorPhaseCount] = {
    PlayerLoopHooks::kDirectorFixedUpdate, PlayerLoopHooks::kDirectorAfterFixedPhysics,
    PlayerLoopHooks::kDirectorUpdate, PlayerLoopHooks::kDirectorBeforeAnimation,
    PlayerLoopHooks::kDirectorAfterAnimation, PlayerLoopHooks::kDirectorLateUpdate,
    PlayerLoopHooks::kDirectorBeforeRender};

// Each phase gets its own argument-free function with the phase number built in. The null test
// matters because the director's destructor leaves these entries installed.
template<int kPhase>
void ExecutePhaseHook()
{
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->ExecutePhase(kPhase);
}

// Expands to one assignment per phase: phase 2 puts ExecutePhaseHook<2> into the kDirectorUpdate
// entry.
template<int... kPhases>
void InstallPhaseHooks(PlayerLoopHooks& hooks, std::integer_sequence<int, kPhases...>)
{
    ((hooks.entries[kPhaseEntries[kPhases]] = &ExecutePhaseHook<kPhases>), ...);
}

void PrepareFrameHook()
{
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->PrepareFrame();
}

void FixedStepHook()
{
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->FixedStep();
}

void DestroyAllPlayablesCallback()
{
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->DestroyAllPlayables();
}

void TeardownCallback()
{
    if (DirectorManager* director = GetDirectorManagerPtr())
    {
        // Players are told first, while the playables of their graphs have not yet been destroyed
        // by the next call.
        director->TeardownPlayers();
        director->DestroyAllPlayables();
    }
}

// The traversal of one entry; `filter` says which nodes get PrepareFrame.
void ProcessPlayer(DirectorPlayerEntry& entry, PlayableTraversalVisitor::Filter filter)
{
    DirectorFrameData& frame = entry.graph->frame;
    PlayableTraversalVisitor visitor;
    visitor.callback = &PreparePlayableFrame;
    visitor.followPlaying = 1;
    visitor.filter = filter;
    TraversePlayables(visitor, &frame, entry.root, nullptr, 1.0f);
    if (visitor.foundScriptNode)
    {
        // A script node joined the graph after it was bound: its callbacks
        // must not run in a job, so the main thread finishes this entry.
        entry.needsMainThread = 1;
        // Leaving before the hash test keeps the old hash in the entry, so the main-thread pass
        // still sees the difference and can report it.
        return;
    }
    if (visitor.hash == entry.hash)
        return;
    frame.flags |= kDirectorFrameShapeChanged;
    // The player is called only when the hash differs from the stored one; storing the new hash
    // afterwards keeps an unchanged graph quiet in later phases.
    entry.player->OnPlayableGraphChanged(frame, entry.root, entry.outputPort);
    entry.hash = visitor.hash;
}

// Work per graph is a short traversal, far less than what the job queue
// spends on one job: each job takes a run of consecutive graphs. A job still
// touches only its own entries and graphs.
constexpr unsigned kGraphsPerJob = 32;

struct JobRun
{
    void (*work)(void* data, unsigned index);
    void* data;
    unsigned count;
};

void RunJobRun(void* userData, unsigned job)
{
    const JobRun& run = *static_cast<const JobRun*>(userData);
    // With 70 items, jobs 0 and 1 take items 0 to 31 and 32 to 63. Job 2 would end at 96 and is
    // cut to 70, so it takes 64 to 69.
    const unsigned end = std::min(run.count, (job + 1) * kGraphsPerJob);
    for (unsigned i = job * kGraphsPerJob; i < end; ++i)
        run.work(run.data, i);
}

// Schedules `work` over `count` items in runs and returns the fence; `run`
// must outlive the wait.
void ScheduleRuns(JobFence& fence, JobRun& run)
{
    // Rounds up so that a partial run gets its job: 70 items give 101 / 32 = 3 jobs, 64 items give
    // 95 / 32 = 2.
    ScheduleJobForEach(fence, &RunJobRun, &run, (run.count + kGraphsPerJob - 1) / kGraphsPerJob, nullptr);
}

void ProcessJobEntry(void* userData, unsigned index)
{
    // The jobs index into the list itself, so it must not be resized until their fence has been
    // waited for.
    dynamic_array<DirectorPlayerEntry>& entries = *static_cast<dynamic_array<DirectorPlayerEntry>*>(userData);
    ProcessPlayer(entries[index], PlayableTraversalVisitor::kNativeNodesOnly);
}

struct AdvanceJobData
{
    DirectorGraph* const* graphs;
    double frameDelta;
    double unscaledDelta;
    bool byMode;
};

void AdvanceGraphJob(void* userData, unsigned index)
{
    const AdvanceJobData& data = *static_cast<const AdvanceJobData*>(userData);
    DirectorGraph& graph = *data.graphs[index];
    double delta = data.frameDelta;
    // A fixed step passes false, so each of its graphs takes the fixed delta whatever its mode.
    // With true, a mode outside 0 to 2 gets a delta of 0, though AdvanceTime still raises its
    // frameId.
    if (data.byMode)
    {
        switch (graph.timeUpdateMode)
        {
            case kDirectorTimeUpdateGameTime:
            case kDirectorTimeUpdateGameTimeDefault: delta = data.frameDelta; break;
            case kDirectorTimeUpdateUnscaledGameTime: delta = data.unscaledDelta; break;
            default: delta = 0.0; break;
        }
    }
    graph.AdvanceTime(delta);
}

// Swaps the last element into `index`.
template<class T>
void RemoveAtSwap(dynamic_array<T>& array, size_t index)
{
    // Constant time, but the order of the elements is lost. The index must be below the size;
    // removing the last element just assigns it to itself.
    array[index] = array.back();
    array.pop_back();
}

template<class T>
bool RemoveValueSwap(dynamic_array<T>& array, const T& value)
{
    for (size_t i = 0; i < array.size(); ++i)
    {
        if (array[i] == value)
        {
            RemoveAtSwap(array, i);
            return true;
        }
    }
    return false;
}

void RemoveEntriesOf(dynamic_array<DirectorPlayerEntry>& entries, const DirectorGraph* graph)
{
    // Walking from the back suits the swap: the element moved into slot i comes from a higher
    // index and has already been checked.
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i].graph == graph)
            RemoveAtSwap(entries, i);
}

void InitializeDirector(void*)
{
    CreateDirectorManager();
}

void CleanupDirector(void*)
{
    DestroyDirectorManager();
}

RegisterRuntimeInitializeAndCleanup s_DirectorEntry(&InitializeDirector, &CleanupDirector, 0);
}

DirectorManager::DirectorManager()
    : m_PrepareFrameGraphs(kMemDynamicArray), m_FixedStepGraphs(kMemDynamicArray), m_ScriptMethods(kMemDynamicArray),
      m_ExecutingPhase(0), m_LivePlayables(kMemDynamicArray), m_PendingAdds(nullptr), m_PendingReleases(nullptr),
      m_PendingDestructions(nullptr), m_PendingCreations(nullptr)
{
    Initialize();
}

DirectorManager::~DirectorManager()
{
    // These two calls drain queues, so they have to run before the stacks are destroyed below.
    ProcessPendingReleases();
    DestroyAllPlayables();
    UnregisterCallbacks();
    GetPlayableConnectionPool().Cleanup();
    for (AtomicStack* stack : {m_PendingAdds, m_PendingReleases, m_PendingDestructions, m_PendingCreations})
    {
        dynamic_array<void*> leftovers(kMemTempAlloc);
        // Popping is done to free the queue nodes; the payloads are dropped without being read.
        PopAll(stack, leftovers);
        AtomicStack::Destroy(stack);
    }
    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
        for (DirectorCallbackGroup* group : m_PhaseCallbacks[phase])
            KEMRA_DELETE(group, kMemDirector);
}

void DirectorManager::Initialize()
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.entries[PlayerLoopHooks::kDirectorPrepareFrame] = &PrepareFrameHook;
    hooks.entries[PlayerLoopHooks::kDirectorFixedStep] = &FixedStepHook;
    InstallPhaseHooks(hooks, std::make_integer_sequence<int, kDirectorPhaseCount>());
    RegisterCallbacks();
    GetPlayableConnectionPool().Initialize();
    m_PendingAdds = AtomicStack::Create();
    m_PendingReleases = AtomicStack::Create();
    m_PendingDestructions = AtomicStack::Create();
    m_PendingCreations = AtomicStack::Create();
    Playable::ResetUniqueIds();
}

void DirectorManager::RegisterCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.didUnloadScene.Register(&DestroyAllPlayablesCallback);
    // The exit-play-mode list: nothing raises it in a player.
    callbacks.renderFrame.Register(&DestroyAllPlayablesCallback);
    callbacks.beforeManagersCleanup.Register(&TeardownCallback);
}

void DirectorManager::UnregisterCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.didUnloadScene.Unregister(&DestroyAllPlayablesCallback);
    callbacks.renderFrame.Unregister(&DestroyAllPlayablesCallback);
    callbacks.beforeManagersCleanup.Unregister(&TeardownCallback);
}

void DirectorManager::Push(AtomicStack* stack, void* payload)
{
    // Each push wraps its payload in a fresh node that PopAll frees, so one payload can wait in
    // several queues, or twice in the same one.
    AtomicNode* node = static_cast<AtomicNode*>(AllocateWithLabel(sizeof(AtomicNode), alignof(AtomicNode),
        kMemDirector, kAllocateOptionNone, __FILE__, __LINE__));
    node->SetNext(nullptr);
    node->SetData(0, payload);
    stack->Push(node);
}

void DirectorManager::PopAll(AtomicStack* stack, dynamic_array<void*>& out)
{
    // Emptying the array first lets a caller reuse it for a second queue, as
    // ProcessPendingPlayables does.
    out.clear();
    for (AtomicNode* node = stack->PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->Next();
        out.push_back(node->GetData(0));
        FreeWithLabel(node, kMemDirector);
        node = next;
    }
    // The stack hands the newest first.
    std::reverse(out.begin(), out.end());
}

void DirectorManager::QueueGraphAddition(DirectorGraph* graph)
{
    Push(m_PendingAdds, graph);
}

void DirectorManager::QueueGraphRelease(DirectorGraph* graph)
{
    Push(m_PendingReleases, graph);
}

void DirectorManager::QueuePlayableCreation(Playable* playable)
{
    Push(m_PendingCreations, playable);
}

void DirectorManager::QueuePlayableDestruction(Playable* playable)
{
    Push(m_PendingDestructions, playable);
}

void DirectorManager::ProcessPendingAdds()
{
    dynamic_array<void*> graphs(kMemTempAlloc);
    PopAll(m_PendingAdds, graphs);
    for (void* graph : graphs)
        AddGraph(static_cast<DirectorGraph*>(graph));
}

void DirectorManager::ProcessPendingReleases()
{
    dynamic_array<void*> graphs(kMemTempAlloc);
    PopAll(m_PendingReleases, graphs);
    for (size_t i = 0; i < graphs.size(); ++i)
    {
        // A graph taken off the lists by a manual mode and then released is
        // queued twice: it is freed once.
        if (std::find(graphs.begin(), graphs.begin() + i, graphs[i]) != graphs.begin() + i)
            continue;
        DirectorGraph* graph = static_cast<DirectorGraph*>(graphs[i]);
        RemoveGraph(graph);
        // A graph that only turned manual is not marked released: it leaves the lists but stays
        // alive for its owner.
        if (graph->released)
            DirectorGraph::Destroy(graph);
    }
}

void DirectorManager::ProcessPendingPlayables()
{
    // Creations come first: a playable created and destroyed since the last drain is in both
    // queues. It joins the live list and is then removed and deleted. In the opposite order it
    // would be deleted first and its dead pointer added to the live list.
    dynamic_array<void*> nodes(kMemTempAlloc);
    PopAll(m_PendingCreations, nodes);
    for (void* node : nodes)
        m_LivePlayables.push_back(static_cast<Playable*>(node));
    PopAll(m_PendingDestructions, nodes);
    for (void* node : nodes)
    {
        Playable* playable = static_cast<Playable*>(node);
        RemoveValueSwap(m_LivePlayables, playable);
        ForgetRoot(playable);
        playable->ReleaseScriptHandle();
        KEMRA_DELETE(playable, kMemDirector);
    }
}

void DirectorManager::ForgetRoot(const Playable* playable)
{
    // A destroyed root leaves its graphs rootless rather than dangling: a
    // traversal from null visits nothing.
    auto forget = [playable](dynamic_array<DirectorPlayerEntry>& entries) {
        for (DirectorPlayerEntry& entry : entries)
            if (entry.root == playable)
                entry.root = nullptr;
    };
    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
    {
        forget(m_JobLists[phase]);
        forget(m_MainThreadLists[phase]);
        for (DirectorCallbackGroup* group : m_PhaseCallbacks[phase])
            forget(group->entries);
    }
    // The entries only hold copies of the roots, so the graphs' own arrays are cleared as well.
    for (const dynamic_array<DirectorGraph*>* graphs : {&m_PrepareFrameGraphs, &m_FixedStepGraphs})
        for (DirectorGraph* graph : *graphs)
            for (Playable*& root : graph->roots)
                if (root == playable)
                    root = nullptr;
}

// Files a graph under its clock and its phase. Phase 0 is advanced by fixed steps, the later
// phases once per frame. Each binding becomes one entry in the phase's work list: the job list
// when the graph is marked all native, else the main-thread list.
void DirectorManager::AddGraph(DirectorGraph* graph)
{
    if (graph->phase == 0)
        m_FixedStepGraphs.push_back(graph);
    else
        m_PrepareFrameGraphs.push_back(graph);
    const int phase = std::clamp(graph->phase, 0, kDirectorPhaseCount - 1);
    dynamic_array<DirectorPlayerEntry>& list = graph->frame.allNative ? m_JobLists[phase] : m_MainThreadLists[phase];
    dynamic_array<DirectorPhaseCallback> callbacks(kMemTempAlloc);
    for (size_t i = 0; i < graph->players.size(); ++i)
    {
        const DirectorPlayerEntry entry = {graph, graph->players[i], graph->outputIndices[i], graph->roots[i],
            graph->hashes[i], 0};
        list.push_back(entry);
        callbacks.clear();
        graph->players[i]->GetPhaseCallbacks(callbacks);
        for (const DirectorPhaseCallback& callback : callbacks)
        {
            dynamic_array<DirectorCallbackGroup*>& groups = m_PhaseCallbacks[std::clamp(callback.phase, 0, kDirectorPhaseCount - 1)];
            // Groups are keyed by function: when the players of two graphs report the same
            // callback for a phase, they share a group, and ExecutePhase calls the function once
            // with the entries of both.
            auto found = std::find_if(groups.begin(), groups.end(),
                [&](const DirectorCallbackGroup* group) { return group->callback == callback.callback; });
            DirectorCallbackGroup* group = found != groups.end() ? *found : nullptr;
            if (group == nullptr)
            {
                group = KEMRA_NEW(DirectorCallbackGroup, kMemDirector)();
                group->callback = callback.callback;
                groups.push_back(group);
            }
            // The group keeps its own copy of the entry, so removing a graph and forgetting a root
            // must visit the groups too.
            group->entries.push_back(entry);
        }
    }
}

void DirectorManager::RemoveGraph(DirectorGraph* graph)
{
    const bool inFrame = RemoveValueSwap(m_PrepareFrameGraphs, graph);
    const bool inFixed = RemoveValueSwap(m_FixedStepGraphs, graph);
    // A graph on neither clock list has no entries to remove. The release of a manual graph that
    // was never registered ends here.
    if (!inFrame && !inFixed)
        return;
    const int phase = std::clamp(graph->phase, 0, kDirectorPhaseCount - 1);
    RemoveEntriesOf(m_JobLists[phase], graph);
    RemoveEntriesOf(m_MainThreadLists[phase], graph);
    // A callback names its own phase, which can differ from the graph's, so the groups of all
    // phases are searched.
    for (int p = 0; p < kDirectorPhaseCount; ++p)
        for (DirectorCallbackGroup* group : m_PhaseCallbacks[p])
            RemoveEntriesOf(group->entries, graph);
}

void DirectorManager::RemovePlayer(DirectorPlayer* player)
{
    // While a phase runs its lists stay as they are: the player's released
    // graph leaves them at the next phase start.
    if (m_ExecutingPhase)
        return;
    // Collected first because RemoveGraph changes the two lists this loop walks. A graph is taken
    // only when this is its single player.
    dynamic_array<DirectorGraph*> owned(kMemTempAlloc);
    for (const dynamic_array<DirectorGraph*>* graphs : {&m_PrepareFrameGraphs, &m_FixedStepGraphs})
        for (DirectorGraph* graph : *graphs)
            if (graph->players.size() == 1 && graph->players[0] == player)
                owned.push_back(graph);
    for (DirectorGraph* graph : owned)
        RemoveGraph(graph);
}

void DirectorManager::TeardownPlayers()
{
    for (const dynamic_array<DirectorGraph*>* graphs : {&m_PrepareFrameGraphs, &m_FixedStepGraphs})
        for (DirectorGraph* graph : *graphs)
            for (DirectorPlayer* player : graph->players)
                player->OnDirectorTeardown();
}

void DirectorManager::DestroyAllPlayables()
{
    // Playables created earlier this frame are still queued: they join first,
    // so none survives.
    ProcessPendingPlayables();
    // Indices handed out by GetScriptMethodIndex lose their meaning here; the next class found
    // gets index 1 again.
    m_ScriptClassMap.clear();
    m_ScriptMethods.clear();
    dynamic_array<Playable*> live(m_LivePlayables);
    for (Playable* playable : live)
    {
        // ProcessPendingPlayables does not look for duplicates, so a playable queued twice would
        // be deleted twice.
        if (!playable->IsReleaseQueued())
            Playable::ReleaseEnginePlayable(playable);
    }
    ProcessPendingPlayables();
}

void DirectorManager::AdvanceGraphs(const dynamic_array<DirectorGraph*>& graphs, double deltaTime, bool byMode)
{
    const TimeManager* time = GetTimeManagerPtr();
    AdvanceJobData data = {graphs.data(), deltaTime, time != nullptr ? time->GetRealDeltaTime() : 0.0, byMode};
    JobRun run = {&AdvanceGraphJob, &data, (unsigned)graphs.size()};
    JobFence fence;
    ScheduleRuns(fence, run);
    // The jobs read `data` and `run` from this stack frame, so the method must not return before
    // they are done.
    WaitForJobFence(fence);
}

void DirectorManager::PrepareFrame()
{
    // Done ahead of the early return, so the pool is trimmed in frames without graphs too.
    GetPlayableConnectionPool().Trim();
    if (m_PrepareFrameGraphs.empty())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    AdvanceGraphs(m_PrepareFrameGraphs, time != nullptr ? time->GetDeltaTime() : 0.0, true);
}

void DirectorManager::FixedStep()
{
    if (m_FixedStepGraphs.empty())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    AdvanceGraphs(m_FixedStepGraphs, time != nullptr ? time->GetFixedDeltaTime() : 0.0, false);
}

void DirectorManager::ProcessEntries(int phase)
{
    dynamic_array<DirectorPlayerEntry>& jobs = m_JobLists[phase];
    JobRun run = {&ProcessJobEntry, &jobs, (unsigned)jobs.size()};
    JobFence fence;
    if (!jobs.empty())
        ScheduleRuns(fence, run);
    // The main thread works through its own entries while the jobs run, and waits for them only
    // afterwards.
    for (DirectorPlayerEntry& entry : m_MainThreadLists[phase])
        ProcessPlayer(entry, PlayableTraversalVisitor::kAllNodes);
    WaitForJobFence(fence);
    // Must follow the wait: it takes entries out of the array the jobs were using, and it reads
    // the marks they set.
    MoveMarkedEntriesToMainThread(phase);
}

void DirectorManager::MoveMarkedEntriesToMainThread(int phase)
{
    dynamic_array<DirectorPlayerEntry>& jobs = m_JobLists[phase];
    for (size_t i = jobs.size(); i-- > 0;)
    {
        if (!jobs[i].needsMainThread)
            continue;
        DirectorPlayerEntry entry = jobs[i];
        RemoveAtSwap(jobs, i);
        entry.needsMainThread = 0;
        // AddGraph reads this flag, so the graph would go to the main-thread list if it were added
        // again.
        entry.graph->frame.allNative = 0;
        // The job prepared the native nodes; the script ones get theirs here.
        ProcessPlayer(entry, PlayableTraversalVisitor::kScriptNodesOnly);
        // Stored after the traversal, so the moved entry carries the hash that ProcessPlayer has
        // just updated.
        m_MainThreadLists[phase].push_back(entry);
    }
}

void DirectorManager::ExecutePhase(int phase)
{
    if (phase < 0 || phase >= kDirectorPhaseCount)
        return;
    // The order matters. A graph started and released since the last drain is added, then removed
    // and freed; releasing it first would leave a freed graph to be added. Playables come last, so
    // that ForgetRoot also reaches the graphs that have just joined the lists.
    ProcessPendingAdds();
    ProcessPendingReleases();
    ProcessPendingPlayables();
    // From here on, starting a graph or turning it manual goes to the queues, so a group callback
    // that does so does not change the arrays walked below.
    m_ExecutingPhase = 1;
    ProcessEntries(phase);
    for (DirectorCallbackGroup* group : m_PhaseCallbacks[phase])
    {
        if (!group->entries.empty())
            group->callback(group->entries);
    }
    m_ExecutingPhase = 0;
}

// Maps a script class to a one-based index into m_ScriptMethods, or -1 when it has none of the
// named methods. Results are cached in m_ScriptClassMap. A null class or a missing findMethod hook
// also gives -1 but is not cached, so a later call can still succeed.
int16_t DirectorManager::GetScriptMethodIndex(ScriptingClassPtr klass)
{
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    if (klass == nullptr || hooks.findMethod == nullptr)
        return -1;
    auto found = m_ScriptClassMap.find(klass);
    if (found != m_ScriptClassMap.end())
        return found->second;
    if (hooks.firstNonGenericBase != nullptr)
        klass = hooks.firstNonGenericBase(klass);
    // Results are stored under the class the hook returned, hence the second lookup: classes that
    // resolve to the same base share one set of methods.
    found = m_ScriptClassMap.find(klass);
    if (found != m_ScriptClassMap.end())
        return found->second;

    PlayableScriptMethods methods;
    bool any = false;
    for (int slot = 0; slot < PlayableScriptMethods::kSlotCount; ++slot)
    {
        methods.methods[slot] = hooks.findMethod(klass, kScriptMethodNames[slot]);
        any = any || !methods.methods[slot].IsNull();
    }
    if (!any)
    {
        // The failure is remembered too, which spares such a class the method search next time.
        m_ScriptClassMap[klass] = -1;
        return -1;
    }
    m_ScriptMethods.push_back(methods);
    // Taken after the push, so the first class gets 1 and GetScriptMethods subtracts 1 again.
    const int16_t index = (int16_t)m_ScriptMethods.size();
    m_ScriptClassMap[klass] = index;
    return index;
}

const PlayableScriptMethods* DirectorManager::GetScriptMethods(int index) const
{
    // The pointer returned below leads into a growing array: use it before another class is looked
    // up or the playables are all destroyed.
    if (index <= 0 || index > (int)m_ScriptMethods.size())
        return nullptr;
    return &m_ScriptMethods[index - 1];
}

DirectorManager* GetDirectorManagerPtr()
{
    return s_Director;
}

DirectorManager& GetDirectorManager()
{
    // The director must exist; code that may run without one uses GetDirectorManagerPtr and tests
    // for null.
    return *s_Director;
}

void CreateDirectorManager()
{
    // A second call keeps the existing director. While the constructor runs, s_Director is still
    // null.
    if (s_Director == nullptr)
        s_Director = KEMRA_NEW(DirectorManager, kMemDirector)();
}

void DestroyDirectorManager()
{
    DirectorManager* director = s_Director;
    if (director == nullptr)
        return;
    KEMRA_DELETE(director, kMemDirector);
    // Cleared only after the delete, so code run by the destructor can still reach the director
    // through the pointer.
    s_Director = nullptr;
}
