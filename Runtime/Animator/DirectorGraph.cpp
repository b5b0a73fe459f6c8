/*
 * Keeps one graph's bindings and clock, and passes the graph to the director and back. Bind fills
 * four parallel arrays with one element per binding, from which the director builds its entries
 * once Start registers the graph. Additions and removals asked for during a phase wait in the
 * director's queues. `released` tells a graph that is to be freed from one that merely leaves the
 * lists.
 */
#include "Runtime/Animator/DirectorGraph.h"

#include "Runtime/Animator/DirectorManager.h"
#include "Runtime/Animator/Playable.h"
#include "Runtime/Animator/PlayableScriptingHooks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Player/Managers/TimeManager.h"

void PreparePlayableFrame(void* context, Playable* node, Playable*)
{
    node->PrepareFrame(*static_cast<const DirectorFrameData*>(context));
}

void DirectorGraph::Bind(DirectorGraph& graph, Playable* root, DirectorPlayer* player, int outputPort,
    ScriptingObjectPtr userObject)
{
    if (root == nullptr)
    {
        LogError("The playable you are trying to bind is null.");
        return;
    }
    if (player == nullptr)
    {
        LogError("The player you are trying to bind is null.");
        return;
    }
    // A root already connected to a node logs its error; the binding goes on.
    Playable::Connect(root, PlayerOutputMarker, -1, -1);
    graph.players.push_back(player);
    graph.outputIndices.push_back(outputPort < 0 ? root->GetOutputCount() - 1 : outputPort);
    graph.roots.push_back(root);
    graph.frame.frameId = 0;
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    if (userObject != nullptr && hooks.newGCHandle != nullptr)
    {
        // A graph keeps one handle, so the object of a later binding replaces the earlier one.
        if (graph.userDataHandle != 0 && hooks.freeGCHandle != nullptr)
            hooks.freeGCHandle(graph.userDataHandle);
        graph.userDataHandle = hooks.newGCHandle(userObject);
    }

    // Binding already runs PrepareFrame on the nodes this traversal visits. The resulting hash is
    // the baseline that later phases compare with to notice a changed shape.
    PlayableTraversalVisitor visitor;
    visitor.callback = &PreparePlayableFrame;
    visitor.followPlaying = 1;
    TraversePlayables(visitor, &graph.frame, root, nullptr, 1.0f);
    graph.frame.allNative = visitor.allNative;
    graph.hashes.push_back(visitor.hash);
}

void DirectorGraph::Start()
{
    if (userDataHandle != 0)
    {
        if (ScriptingObjectPtr (*target)(ScriptingGCHandle) = GetPlayableScriptingHooks().getGCHandleTarget)
            frame.userData = target(userDataHandle);
    }
    // Set for a manual graph as well, so its release also goes through the director's queue.
    started = 1;
    if (timeUpdateMode == kDirectorTimeUpdateManual)
        return;
    if (DirectorManager* director = GetDirectorManagerPtr())
    {
        if (director->IsExecutingPhase())
            director->QueueGraphAddition(this);
        else
            director->AddGraph(this);
    }
}

void DirectorGraph::Release()
{
    released = 1;
    if (userDataHandle != 0)
    {
        if (void (*freeHandle)(ScriptingGCHandle) = GetPlayableScriptingHooks().freeGCHandle)
            freeHandle(userDataHandle);
        userDataHandle = 0;
    }
    frame.userData = nullptr;
    // A started graph may be in lists that a phase is walking, so freeing it waits for the queue
    // to be drained.
    DirectorManager* director = GetDirectorManagerPtr();
    if (started && director != nullptr)
        director->QueueGraphRelease(this);
    else
        Destroy(this);
}

void DirectorGraph::SetTimeUpdateMode(int mode)
{
    // Worked out before the mode is overwritten: only a registered graph that turns manual has to
    // leave the lists.
    const bool wasRegistered = started && timeUpdateMode != kDirectorTimeUpdateManual;
    timeUpdateMode = mode;
    if (!wasRegistered || mode != kDirectorTimeUpdateManual)
        return;
    // The lists change between phases only: during one, the removal waits in
    // the release queue, which frees nothing that is not released.
    if (DirectorManager* director = GetDirectorManagerPtr())
    {
        if (director->IsExecutingPhase())
            director->QueueGraphRelease(this);
        else
            director->RemoveGraph(this);
    }
}

void DirectorGraph::SetPhase(int newPhase)
{
    // The director files a graph by its phase and looks there again to remove it, so a change
    // after the start would leave entries behind.
    if (!started)
        phase = newPhase;
}

void DirectorGraph::AdvanceTime(double deltaTime)
{
    // A shape change reported in one frame is cleared at the next advance.
    frame.flags = 0;
    if (const TimeManager* time = GetTimeManagerPtr())
        frame.timeScale = time->GetTimeScale();
    // The old values are saved before the clock moves: time 1.0 and a delta of 0.5 give
    // previousTime 1.0 and time 1.5.
    frame.previousTime = frame.time;
    frame.previousTicks = frame.ticks;
    frame.previousTickRate = frame.tickRate;
    frame.frameId += 1;
    frame.time += deltaTime;
}

uint64_t DirectorGraph::ComputeTopologyHash(Playable* root, DirectorFrameData& frame)
{
    PlayableTraversalVisitor visitor;
    visitor.callback = &PreparePlayableFrame;
    visitor.followPlaying = 1;
    TraversePlayables(visitor, &frame, root, nullptr, 1.0f);
    return visitor.hash;
}

void DirectorGraph::Destroy(DirectorGraph* graph)
{
    KEMRA_DELETE(graph, kMemDirector);
}
