/*
 * Makes and destroys the nodes of a playable graph, links them through numbered inputs and
 * outputs, and forwards frame, time and play state calls to the script object behind a node. A
 * link is written on both ends: the target's input names the source and the source's output names
 * the target. Constructors take a connection block from the pool and enter the node in the live
 * set; the destructor leaves the set, clears what live neighbours still hold of the node and
 * returns the block. Script calls need both a method from FindScriptMethod and a hook, and are
 * dropped when either is absent.
 */
#include "Runtime/Animator/Playable.h"

#include <atomic>
#include <bit>
#include <unordered_set>

#include "Runtime/Animator/DirectorGraph.h"
#include "Runtime/Animator/DirectorManager.h"
#include "Runtime/Animator/PlayableScriptingHooks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"

std::atomic<uint32_t> Playable::s_TreeGeneration{0};
std::atomic<uint32_t> Playable::s_OutsideWrites{0};

namespace
{
std::atomic<int32_t> s_UniqueId{0};
std::atomic<uint32_t> s_NextSerial{0};

// Odd, so multiplying by it modulo 2^64 keeps the products of different addresses different.
constexpr uint64_t kHashMultiplier = 0x106689D45497FDB5ull;

// 0 is skipped when the counter wraps: at 0xFFFFFFFF the sum comes to 0, the loop runs again and
// the next serial is 1.
uint32_t NextSerial()
{
    uint32_t serial;
    do
        serial = s_NextSerial.fetch_add(1) + 1;
    while (serial == 0);
    return serial;
}

// Every node alive. Links can be one-sided (a refused output leaves the
// target's input naming a source that does not name it back), so a node
// being destroyed dereferences a neighbour only once this set vouches for it.
// The mutex also keeps neighbours from being destroyed meanwhile.
struct LiveNodes
{
    Mutex mutex;
    std::unordered_set<const Playable*, std::hash<const Playable*>, std::equal_to<const Playable*>,
        stl_allocator<const Playable*, kMemDirector>> nodes;
};

// Built on first use, so a node constructed during static initialisation already finds the set.
LiveNodes& GetLiveNodes()
{
    static LiveNodes s_Nodes;
    return s_Nodes;
}

PlayableFrameData ScriptFrameData(const DirectorFrameData& frame)
{
    return PlayableFrameData{frame.frameId, frame.time, frame.previousTime, frame.timeScale};
}

// True when `target` is `source` or lies in the tree of `source`'s inputs:
// an edge source -> target would then close a cycle.
bool ReachesThroughInputs(const Playable* source, const Playable* target)
{
    if (source == target)
        return true;
    // No visited set is kept, so the walk ends only on a graph without cycles, which is the state
    // Connect's check preserves. A node shared by several parents is walked once per path to it.
    for (const PlayableInput& input : source->GetInputs())
    {
        const Playable* next = ReadNode(input.source);
        if (next != nullptr && ReachesThroughInputs(next, target))
            return true;
    }
    return false;
}
}

Playable::Playable(ScriptingObjectPtr managed) : Playable()
{
    AttachManaged(managed);
}

Playable::Playable(ScriptingClassPtr klass) : Playable()
{
    if (klass == nullptr)
        return;
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    // Without the hook the object is null, AttachManaged returns at once and the node stays native
    // with method index -1.
    ScriptingObjectPtr managed = hooks.newObject != nullptr ? hooks.newObject(klass) : nullptr;
    AttachManaged(managed);
}

Playable::Playable()
    : m_Managed(nullptr), m_Connections(nullptr), m_PlayState(kPlayStatePlaying), m_ScriptMethodIndex(-1),
      m_GCHandle(0), m_Serial(NextSerial()), m_ReleaseQueued(false)
{
    // The block must exist before the node enters the live set: a neighbour being destroyed on
    // another thread may follow any node it finds there into its connections.
    InitializeConnections();
    LiveNodes& live = GetLiveNodes();
    MutexAutoLock lock(live.mutex);
    live.nodes.insert(this);
}

Playable::~Playable()
{
    {
        // One lock spans both steps, because the clearing reads the set and dereferences
        // neighbours that must not be destroyed meanwhile. This node leaves the set first, so a
        // link to itself is skipped.
        LiveNodes& live = GetLiveNodes();
        MutexAutoLock lock(live.mutex);
        live.nodes.erase(this);
        ClearReferencesToThis();
    }
    // Released only now, since ClearReferencesToThis finds the neighbours through this block.
    GetPlayableConnectionPool().Release(m_Connections);
    NoteTreeChange();
}

void Playable::InitializeConnections()
{
    NoteTreeChange();
    m_Connections = GetPlayableConnectionPool().Acquire(0);
    // One free output, so that SetOutput with port 0 or -1 has an entry to fill. Inputs start
    // empty and are appended by SetInput.
    m_Connections->outputs.push_back(PlayableOutput{0, nullptr});
}

void Playable::AttachManaged(ScriptingObjectPtr managed)
{
    if (managed == nullptr)
        return;
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    m_Managed = managed;
    if (hooks.newGCHandle != nullptr)
        m_GCHandle = hooks.newGCHandle(managed);
    if (hooks.setNativePointer != nullptr)
        hooks.setNativePointer(managed, this);
    // Reads m_Managed, so it must follow the assignment above. Queueing comes last, when handle,
    // native pointer and method index are in place.
    LookUpScriptMethods();
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->QueuePlayableCreation(this);
}

// The result steers the script calls: -1 makes the base IsNative answer true, and a positive index
// lets FindScriptMethod search the table. With 0 the node is not native but no method is found,
// and ProcessFrame looks it up again.
void Playable::LookUpScriptMethods()
{
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    DirectorManager* director = GetDirectorManagerPtr();
    if (m_Managed == nullptr || hooks.getObjectClass == nullptr || director == nullptr)
    {
        m_ScriptMethodIndex = -1;
        return;
    }
    m_ScriptMethodIndex = director->GetScriptMethodIndex(hooks.getObjectClass(m_Managed));
}

// The caller must hold the live set's mutex. Both loops clear every matching entry of a neighbour,
// not just the first, since two nodes may be linked on several ports. ReadNode turns the player
// marker into null, so it is never dereferenced.
void Playable::ClearReferencesToThis()
{
    const auto& alive = GetLiveNodes().nodes;
    for (PlayableInput& input : m_Connections->inputs)
    {
        Playable* source = ReadNode(input.source);
        if (source == nullptr || alive.count(source) == 0)
            continue;
        for (PlayableOutput& output : source->m_Connections->outputs)
            if (output.target == this)
                output.target = nullptr;
    }
    for (PlayableOutput& output : m_Connections->outputs)
    {
        Playable* target = ReadNode(output.target);
        if (target == nullptr || alive.count(target) == 0)
            continue;
        for (PlayableInput& input : target->m_Connections->inputs)
            if (input.source == this)
                input.source = nullptr;
    }
}

// Null stands for a native node (-1), an index still at 0, no director, or a class without this
// method. The slot is not range checked, so callers pass the constants of PlayableScriptMethods.
const ScriptingMethod* Playable::FindScriptMethod(int slot) const
{
    if (m_ScriptMethodIndex <= 0 || m_Managed == nullptr)
        return nullptr;
    DirectorManager* director = GetDirectorManagerPtr();
    if (director == nullptr)
        return nullptr;
    const PlayableScriptMethods* methods = director->GetScriptMethods(m_ScriptMethodIndex);
    if (methods == nullptr || methods->methods[slot].IsNull())
        return nullptr;
    return &methods->methods[slot];
}

void Playable::PrepareFrame(const DirectorFrameData& frame)
{
    const ScriptingMethod* method = FindScriptMethod(PlayableScriptMethods::kPrepareFrame);
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    if (method != nullptr && hooks.invokeWithFrameData != nullptr)
        hooks.invokeWithFrameData(*method, m_Managed, ScriptFrameData(frame), false, nullptr);
}

void Playable::ProcessFrame(const DirectorFrameData& frame, ScriptingObjectPtr userData)
{
    // Retried on each call while the index is 0. PrepareFrame does not retry, so it reaches the
    // script only after a look-up has given a positive index.
    if (m_ScriptMethodIndex == 0)
        LookUpScriptMethods();
    const ScriptingMethod* method = FindScriptMethod(PlayableScriptMethods::kProcessFrame);
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    if (method != nullptr && hooks.invokeWithFrameData != nullptr)
        hooks.invokeWithFrameData(*method, m_Managed, ScriptFrameData(frame), true, userData);
}

void Playable::SetTime(double time)
{
    const ScriptingMethod* method = FindScriptMethod(PlayableScriptMethods::kOnSetTime);
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    // The script gets the time narrowed to float, while the inputs below are passed the full
    // double.
    if (method != nullptr && hooks.invokeWithFloat != nullptr)
        hooks.invokeWithFloat(*method, m_Managed, (float)time);
    // Weights play no part here: an input of weight 0 is set too, and a node feeding two parents
    // is set once through each.
    for (const PlayableInput& input : m_Connections->inputs)
        if (Playable* source = ReadNode(input.source))
            source->SetTime(time);
}

void Playable::SetPlayState(int state)
{
    // Stored before the script is called, so a callback that reads the state back gets the new
    // value.
    m_PlayState = state;
    const ScriptingMethod* method = FindScriptMethod(PlayableScriptMethods::kOnSetPlayState);
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    if (method != nullptr && hooks.invokeWithInt != nullptr)
        hooks.invokeWithInt(*method, m_Managed, state);
    for (const PlayableInput& input : m_Connections->inputs)
        if (Playable* source = ReadNode(input.source))
            source->SetPlayState(state);
}

void Playable::ReleaseScriptHandle()
{
    if (m_GCHandle != 0)
    {
        if (void (*freeHandle)(ScriptingGCHandle) = GetPlayableScriptingHooks().freeGCHandle)
            freeHandle(m_GCHandle);
    }
    // Zeroed so that a second call does not free the same handle again.
    m_GCHandle = 0;
}

bool Playable::SetInput(Playable* source, int port)
{
    // Counted before the port is checked, so a refused call raises it too. That costs a walk over
    // an unchanged tree, but hides no change.
    NoteTreeChange();
    dynamic_array<PlayableInput>& inputs = m_Connections->inputs;
    if (port == -1)
    {
        // Grows one entry early: with a capacity of 4, the append that finds 3 inputs moves to a
        // larger block first.
        if (inputs.size() + 1 >= inputs.capacity())
            m_Connections = GetPlayableConnectionPool().Grow(m_Connections);
        // Goes through m_Connections again, because Grow may have released the block that `inputs`
        // refers to.
        m_Connections->inputs.push_back(PlayableInput{1.0f, source});
        return true;
    }
    if (port < -1 || port >= (int)inputs.size())
        return false;
    if (inputs[port].source == PlayerOutputMarker)
        return false;
    inputs[port].source = source;
    return true;
}

bool Playable::SetOutput(Playable* target, int port)
{
    if (port == -1)
        port = 0;
    dynamic_array<PlayableOutput>& outputs = m_Connections->outputs;
    if (port < -1 || port >= (int)outputs.size())
    {
        LogError("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    PlayableOutput& output = outputs[port];
    // A null `target` does not free a taken port: it is refused like any other node.
    if (output.target == nullptr || output.target == PlayerOutputMarker)
    {
        output.target = target;
        return true;
    }
    LogError(FormatString("Cannot connect output %d, it is already connected, the tree topology will be invalid. "
                          "Disconnect it first", port));
    return false;
}

bool Playable::Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort)
{
    // Null for the player marker, so binding to a player skips the cycle check and the input side
    // and writes only the source's output.
    Playable* realTarget = ReadNode(target);
    if (source != nullptr && realTarget != nullptr && ReachesThroughInputs(source, realTarget))
    {
        LogError("Cannot connect a playable into its own input tree: the graph would loop forever");
        return false;
    }
    // Input first: when it is refused, the source's output has not been touched.
    if (realTarget != nullptr && !realTarget->SetInput(source, targetInputPort))
        return false;
    if (source != nullptr && !source->SetOutput(target, sourceOutputPort))
        return false;
    return true;
}

void Playable::DisconnectInput(Playable* playable, int port)
{
    if (playable == nullptr)
        return;
    dynamic_array<PlayableInput>& inputs = playable->m_Connections->inputs;
    if (port < 0 || port >= (int)inputs.size())
    {
        LogError(FormatString("Attempt to disconnect invalid input (%d)", port));
        return;
    }
    NoteTreeChange();
    Playable* source = ReadNode(inputs[port].source);
    // A source emptied by ClearInputs has no outputs at all, hence the count check before the
    // entry is written.
    if (source != nullptr && source->GetOutputCount() > 0)
        source->m_Connections->outputs[0].target = nullptr;
    // The entry stays in the array with its weight, so later ports keep their numbers: cutting
    // port 1 of 3 leaves three inputs, and port 2 is still port 2.
    inputs[port].source = nullptr;
}

void Playable::ClearInputs(Playable* playable)
{
    if (playable == nullptr)
        return;
    // DisconnectInput empties entries without removing them, so this count holds for the whole
    // loop.
    const int count = playable->GetInputCount();
    for (int i = 0; i < count; ++i)
        DisconnectInput(playable, i);
    NoteTreeChange();
    PlayableConnectionPool& pool = GetPlayableConnectionPool();
    // Swapping blocks gives a grown one back to its class and returns the node to class 0, where
    // new nodes start. The sources were disconnected first, while the old block could still name
    // them.
    pool.Release(playable->m_Connections);
    playable->m_Connections = pool.Acquire(0);
}

int32_t Playable::GenerateUniqueId()
{
    // The first ID after a reset is 1: the counter holds 0, fetch_add returns that 0 and 1 is
    // added.
    return s_UniqueId.fetch_add(1) + 1;
}

void Playable::ResetUniqueIds()
{
    // Numbers handed out earlier come up again after this, so old IDs must not be compared with
    // new ones.
    s_UniqueId.store(0);
}

void Playable::ReleaseEnginePlayable(Playable* playable)
{
    if (playable == nullptr || playable->m_ReleaseQueued)
        return;
    playable->m_ReleaseQueued = true;
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    // The script object lets go of the node now, while the node itself waits in the director's
    // queue to be destroyed.
    if (playable->m_Managed != nullptr && hooks.setNativePointer != nullptr)
        hooks.setNativePointer(playable->m_Managed, nullptr);
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->QueuePlayableDestruction(playable);
}

ScriptingObjectPtr PlayableHandle::GetNode(Playable* node)
{
    Playable* real = ReadNode(node);
    return real != nullptr ? real->GetManaged() : nullptr;
}

void TraversePlayables(PlayableTraversalVisitor& visitor, void* context, Playable* node, Playable* parent, float weight)
{
    if (node == nullptr)
        return;
    if (parent == nullptr)
    {
        // Only a call without a parent resets these, so a root call that passed one would add to
        // the previous hash. foundScriptNode is not reset here: a caller that reuses a visitor
        // clears it.
        visitor.hash = 0;
        visitor.allNative = 1;
    }
    const bool native = node->IsNative();
    if (visitor.allNative && !native)
        visitor.allNative = 0;
    // `weight` is the product along the path: an input of 0.5 below one of 0.4 arrives as 0.2. A
    // playing input of weight 0, entered through followPlaying, arrives as 0, so its subtree
    // counts in the hash and allNative but gets no callback.
    if (weight > 0.0f && visitor.callback != nullptr)
    {
        switch (visitor.filter)
        {
            case PlayableTraversalVisitor::kAllNodes: visitor.callback(context, node, parent); break;
            case PlayableTraversalVisitor::kNativeNodesOnly:
                if (native)
                    visitor.callback(context, node, parent);
                else
                    visitor.foundScriptNode = 1;
                break;
            case PlayableTraversalVisitor::kScriptNodesOnly:
                if (!native)
                    visitor.callback(context, node, parent);
                break;
        }
    }
    const dynamic_array<PlayableInput>& inputs = node->GetInputs();
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        Playable* input = inputs[i].source;
        const uint64_t product = (uint64_t)(uintptr_t)input * kHashMultiplier;
        // The rotation ties a node to its port: port 0 turns by 1, port 62 by 63, port 63 by 0,
        // and then the turns repeat. An empty input adds 0 and leaves the hash as it was. Inputs
        // that are not descended into are hashed too, while weights are not.
        visitor.hash ^= std::rotl(product, (int)((i + 1) & 63));
        if (input == nullptr)
            continue;
        const float entryWeight = inputs[i].weight;
        if (entryWeight > 0.0f || (visitor.followPlaying && input->GetPlayState() == kPlayStatePlaying))
            TraversePlayables(visitor, context, input, node, weight * entryWeight);
    }
}
