#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ScriptingTypes.h"

class DirectorPlayer;
class Playable;

// The frame record of one graph, handed to every PrepareFrame and ProcessFrame.
struct DirectorFrameData
{
    int32_t frameId = 0;
    double time = 0.0;
    // No operation sets a tick rate: the tick fields stay 0.
    uint64_t ticks = 0;
    uint32_t tickRate = 0;
    double previousTime = 0.0;
    uint64_t previousTicks = 0;
    uint32_t previousTickRate = 0;
    float timeScale = 1.0f;
    uint8_t allNative = 0;
    // Bit 0: the graph's shape changed this frame.
    int32_t flags = 0;
    ScriptingObjectPtr userData = nullptr;
};

constexpr int32_t kDirectorFrameShapeChanged = 1 << 0;

// How a graph's clock advances: 0 and 1 by the frame's delta, 2 by the
// unscaled delta, 3 by hand only (the graph is never registered).
enum DirectorTimeUpdateMode
{
    kDirectorTimeUpdateGameTime = 0,
    kDirectorTimeUpdateGameTimeDefault = 1,
    kDirectorTimeUpdateUnscaledGameTime = 2,
    kDirectorTimeUpdateManual = 3,
};

constexpr int kDirectorPhaseCount = 7;
constexpr int kDirectorDefaultPhase = 2;

// One graph a player plays: its bindings of root playables to players, its
// clock and frame record. Made by DirectorPlayer::Play (label Director) and
// freed only by the director once `released` is set.
//
// Thread safety: main thread, but for AdvanceTime, which the director runs
// in one job per graph.
struct DirectorGraph
{
    int timeUpdateMode = kDirectorTimeUpdateGameTime;
    dynamic_array<DirectorPlayer*> players{kMemDynamicArray};
    dynamic_array<Playable*> roots{kMemDynamicArray};
    dynamic_array<uint64_t> hashes{kMemDynamicArray};
    dynamic_array<int> outputIndices{kMemDynamicArray};
    DirectorFrameData frame;
    int phase = kDirectorDefaultPhase;
    uint8_t started = 0;
    uint8_t released = 0;
    ScriptingGCHandle userDataHandle = 0;

    // Binds `root`'s output to `player`: a null root or player is logged and
    // binds nothing.
    static void Bind(DirectorGraph& graph, Playable* root, DirectorPlayer* player, int outputPort,
        ScriptingObjectPtr userObject);
    // Registers with the director (queued while a phase runs) unless the
    // mode is manual.
    void Start();
    // The owner drops the graph: the director removes and frees it at the
    // next phase start (at once when it never started).
    void Release();
    void SetTimeUpdateMode(int mode);
    // Effective only before the graph starts.
    void SetPhase(int newPhase);
    void AdvanceTime(double deltaTime);
    void SetTime(double time) { frame.time = time; }
    double GetTime() const { return frame.time; }

    // The shape hash of the tree below `root`; the traversal also runs
    // PrepareFrame on every visited node with `frame`.
    static uint64_t ComputeTopologyHash(Playable* root, DirectorFrameData& frame);

    // Frees the record (label Director).
    static void Destroy(DirectorGraph* graph);
};

// The traversal callback of the director's passes: PrepareFrame with the
// frame record that `context` points to.
void PreparePlayableFrame(void* context, Playable* node, Playable* parent);
