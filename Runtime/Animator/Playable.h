#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Animator/PlayableConnectionPool.h"
#include "Runtime/Objects/ScriptingTypes.h"

struct DirectorFrameData;

// What an output entry holds when its port is bound to a player. Free for a
// new connection, and read as no node wherever a node is read.
Playable* const PlayerOutputMarker = reinterpret_cast<Playable*>(uintptr_t(2));

// The script play state: in 1 the time of animation leaves advances.
enum PlayState
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
};

// A node of a playable graph: numbered weighted inputs and numbered outputs
// in one connection block from the pool. A node made for a script object is
// a live playable of the director: its creation and destruction are queued
// and applied at the start of a director phase. A node made without one
// (engine code's animation playables) is native, never live, and its owner
// alone destroys it.
//
// Thread safety: connecting and disconnecting is not locked and must not run
// while a job traverses the same graph; the script callbacks run on the main
// thread only. Unique IDs and queueing are lock-free; construction and
// destruction take one mutex around the set of live nodes.
class Playable
{
public:
    // For a script object that asked for its engine node: keeps it with a
    // handle, looks its script methods up, queues the node as created.
    explicit Playable(ScriptingObjectPtr managed);
    // With a class: the script object is made first. Without (null), an
    // engine-made native node that is not queued.
    explicit Playable(ScriptingClassPtr klass);
    Playable();
    // Returns the block; the inputs and outputs of live neighbours that this
    // node links to and that still name it are cleared first (their weights
    // stay), so no traversal through them reaches freed memory.
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    virtual bool IsNative() const { return m_ScriptMethodIndex == -1; }
    virtual void PrepareFrame(const DirectorFrameData& frame);
    virtual void SetTime(double time);
    virtual double GetTime() const { return 0.0; }
    virtual void SetPlayState(int state);
    virtual int GetPlayState() const { return m_PlayState; }
    virtual void ProcessFrame(const DirectorFrameData& frame, ScriptingObjectPtr userData);
    virtual void ReleaseScriptHandle();
    // On the target: port -1 appends {1, source}; an existing input keeps its
    // weight. False for a port out of range or a bound entry.
    virtual bool SetInput(Playable* source, int port);
    // On the source: port -1 means 0. Logs and answers false for a missing
    // port or a port already connected to a node.
    virtual bool SetOutput(Playable* target, int port);

    // False when the connection is refused; a refused output after a made
    // input leaves the input connected. A target that is the source or
    // lies in the source's input tree is refused with a logged error.
    static bool Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort);
    static void DisconnectInput(Playable* playable, int port);
    // Leaves the node with no inputs and no outputs.
    static void ClearInputs(Playable* playable);
    // A negative weight leaves the old one. Inline, as the weight getter:
    // the state machines set and read every input's weight each frame.
    static void SetInputWeight(Playable* playable, int port, float weight)
    {
        if (playable == nullptr || weight < 0.0f)
            return;
        dynamic_array<PlayableInput>& inputs = playable->m_Connections->inputs;
        if ((unsigned)port < inputs.size())
        {
            if (inputs[port].weight != weight)
                NoteOutsideWrite();
            inputs[port].weight = weight;
            ++playable->m_Connections->weightWrites;
        }
    }
    // How many weights SetInputWeight wrote into the node's inputs so far.
    static uint32_t GetWeightWrites(const Playable* playable) { return playable->m_Connections->weightWrites; }
    // -1 for a port out of range.
    static float GetInputWeight(const Playable* playable, int port)
    {
        if (playable == nullptr)
            return -1.0f;
        const dynamic_array<PlayableInput>& inputs = playable->m_Connections->inputs;
        return (unsigned)port < inputs.size() ? inputs[port].weight : -1.0f;
    }
    static int32_t GenerateUniqueId();
    // Clears the wrapper's native pointer and queues the node for destruction.
    static void ReleaseEnginePlayable(Playable* playable);

    const dynamic_array<PlayableInput>& GetInputs() const { return m_Connections->inputs; }
    // The inputs in port order, GetInputCount() of them, for the walks that
    // set every input's weight each frame: one range check for the walk.
    // Writes through it are the walk's own: they leave GetWeightWrites.
    static PlayableInput* EditInputs(Playable* playable) { return playable->m_Connections->inputs.data(); }
    const dynamic_array<PlayableOutput>& GetOutputs() const { return m_Connections->outputs; }
    int GetInputCount() const { return (int)m_Connections->inputs.size(); }
    int GetOutputCount() const { return (int)m_Connections->outputs.size(); }
    const PlayableConnectionBlock* GetConnections() const { return m_Connections; }
    ScriptingObjectPtr GetManaged() const { return m_Managed; }
    ScriptingGCHandle GetGCHandle() const { return m_GCHandle; }
    int16_t GetScriptMethodIndex() const { return m_ScriptMethodIndex; }
    // The node's identity for scripts: 32 bits that no other live node shares
    // (an address cut to 32 bits could), never 0.
    uint32_t GetSerial() const { return m_Serial; }

    // Set once the node is queued for destruction, so a second release queues
    // nothing.
    bool IsReleaseQueued() const { return m_ReleaseQueued; }

    // Counts every change to any node's inputs (a connection made or cut, a
    // node made or destroyed) and to what animation nodes keep bound. A walk
    // over a tree that finds the count where its last walk left it would
    // change nothing, so per-frame walks are skipped then.
    static uint32_t GetTreeGeneration() { return s_TreeGeneration.load(std::memory_order_relaxed); }
    static void NoteTreeChange() { s_TreeGeneration.fetch_add(1, std::memory_order_relaxed); }

    // Counts the input weights, and the times of clips a layer plan reads,
    // changed by anything but a controller's own step (a thread inside a
    // QuietWrites scope): what a step copied of them for the evaluation
    // still stands while the count does.
    static uint32_t GetOutsideWrites() { return s_OutsideWrites.load(std::memory_order_relaxed); }
    static void NoteOutsideWrite()
    {
        if (s_QuietWrites == 0)
            s_OutsideWrites.fetch_add(1, std::memory_order_relaxed);
    }
    // While one with `quiet` set lives, its thread's writes are a step's own:
    // a step that runs no script code, whose records account for them.
    class QuietWrites
    {
    public:
        explicit QuietWrites(bool quiet) : m_Quiet(quiet ? 1u : 0u) { s_QuietWrites += m_Quiet; }
        ~QuietWrites() { s_QuietWrites -= m_Quiet; }
        QuietWrites(const QuietWrites&) = delete;
        QuietWrites& operator=(const QuietWrites&) = delete;

    private:
        uint32_t m_Quiet;
    };

    // Resets the unique-ID counter; the director does at its start.
    static void ResetUniqueIds();

private:
    static std::atomic<uint32_t> s_TreeGeneration;
    static std::atomic<uint32_t> s_OutsideWrites;
    static inline thread_local uint32_t s_QuietWrites = 0;
    void InitializeConnections();
    void AttachManaged(ScriptingObjectPtr managed);
    void ClearReferencesToThis();
    void LookUpScriptMethods();
    // The script method of slot `slot` of the node's method table, or null.
    const ScriptingMethod* FindScriptMethod(int slot) const;

    ScriptingObjectPtr m_Managed;
    PlayableConnectionBlock* m_Connections;
    int32_t m_PlayState;
    int16_t m_ScriptMethodIndex;
    ScriptingGCHandle m_GCHandle;
    uint32_t m_Serial;
    bool m_ReleaseQueued;
};

// The managed wrapper of a node: null for null and for the player marker.
struct PlayableHandle
{
    static ScriptingObjectPtr GetNode(Playable* node);
};

// A node read from an entry: null for the player marker.
inline Playable* ReadNode(Playable* node)
{
    return node == PlayerOutputMarker ? nullptr : node;
}

// The visitor of TraversePlayables.
struct PlayableTraversalVisitor
{
    typedef void (*Callback)(void* context, Playable* node, Playable* parent);

    // Which nodes get the callback: every visited node, only native ones
    // (a job: a script node there marks the visitor instead), or only script
    // ones (the main thread finishing what a job left).
    enum Filter
    {
        kAllNodes,
        kNativeNodesOnly,
        kScriptNodesOnly,
    };

    Callback callback = nullptr;
    uint8_t allNative = 1;
    uint64_t hash = 0;
    uint8_t followPlaying = 0;
    Filter filter = kAllNodes;
    // Set when a job traversal met a script node it did not call.
    uint8_t foundScriptNode = 0;
};

// Visits the tree below `node`: the callback for each node reached with a
// weight above 0, descending into inputs of weight above 0 (or playing ones
// with `followPlaying`). The hash fingerprints which node sits at which input
// of every visited node. The root call passes no parent.
void TraversePlayables(PlayableTraversalVisitor& visitor, void* context, Playable* node, Playable* parent, float weight);
