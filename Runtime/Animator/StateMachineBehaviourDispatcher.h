#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

class Object;
class Playable;

// Sends the state-machine-behaviour messages of a controller to the
// behaviours attached to its states and nested state machines. The
// controller playable owns one dispatcher; the state-machine step sends the
// two state-machine messages through it, the Animator the state messages
// it collected during the frame.
// Thread safety: main thread only (it runs scripts).
namespace kinetra
{
// The script-visible information of a playing state: nine 32-bit words,
// the third the state's full path ID.
struct StateInfoRecord
{
    int32_t m_Name = 0;
    int32_t m_Path = 0;
    int32_t m_FullPath = 0;
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    float m_Speed = 0.0f;
    float m_SpeedMultiplier = 0.0f;
    int32_t m_Tag = 0;
    int32_t m_Loop = 0;
};
static_assert(sizeof(StateInfoRecord) == 36, "nine 32-bit words");

// One run of behaviours: those attached under (key0, key1), which is (a
// state's full path ID or a state machine's path ID, layer index). `first`
// and `count` select entries of the range table's index list.
struct BehaviourRange
{
    uint32_t key0;
    int32_t key1;
    uint32_t first;
    uint32_t count;
};
static_assert(sizeof(BehaviourRange) == 16, "four 32-bit words");

struct BehaviourRangeTable
{
    // Sorted by key0 (unsigned), then key1 (signed).
    const BehaviourRange* ranges = nullptr;
    uint32_t rangeCount = 0;
    // Indices into the behaviour list.
    const uint32_t* indices = nullptr;
    uint32_t indexCount = 0;
};

struct BehaviourList
{
    // The behaviours' instance IDs.
    const int32_t* instanceIDs = nullptr;
    uint32_t count = 0;
};

// What the dispatcher asks of the controller that owns the behaviours.
class BehaviourSender
{
public:
    // 1 while the controller may still be used.
    virtual int IsValid() const = 0;
    virtual int HasBehaviours() const = 0;
    virtual BehaviourList GetBehaviours() const = 0;
    virtual BehaviourRangeTable GetBehaviourRanges() const = 0;

protected:
    ~BehaviourSender() = default;
};

enum BehaviourMessage : int32_t
{
    kOnStateEnter = 1,
    kOnStateExit = 2,
    kOnStateUpdate = 4,
    kOnStateMove = 8,
    kOnStateIK = 16,
    kOnStateMachineEnter = 32,
    kOnStateMachineExit = 64,
};

// The common message slots of the seven methods, in the table's order.
constexpr int32_t kFirstBehaviourMessageSlot = 21;
constexpr int32_t kBehaviourMessageCount = 7;
// "OnStateEnter" to "OnStateMachineExit", by slot - 21.
extern const char* const kBehaviourMessageNames[kBehaviourMessageCount];
// The slot of a message code, -1 for any other code.
int32_t BehaviourMessageSlot(int32_t code);

struct StateMachineBehaviourDispatcher
{
    // Its script object is every message's first argument; null until the
    // controller playable is bound to its Animator.
    Object* animator = nullptr;
    // Its script object may end a message's arguments.
    Playable* playable = nullptr;
    const BehaviourSender* sender = nullptr;
};

// The arguments of one message: the state info, layer index and flag set for
// state messages; the path ID for state-machine messages.
struct BehaviourMessageArguments
{
    ScriptingObjectPtr animator = nullptr;
    const StateInfoRecord* stateInfo = nullptr;
    int32_t layerIndex = 0;
    uint32_t pathID = 0;
    bool isStateMessage = false;
};

void InitBehaviourDispatcher(StateMachineBehaviourDispatcher& dispatcher, const BehaviourSender* sender);
bool IsDispatcherValid(const StateMachineBehaviourDispatcher& dispatcher);
// The run of (key0, key1), empty when the table has no exact match.
BehaviourRange FindBehaviourRange(const BehaviourRangeTable& table, uint32_t key0, int32_t key1);
bool SendStateMessage(StateMachineBehaviourDispatcher& dispatcher, const StateInfoRecord& info, int32_t layerIndex, int32_t code);
bool SendStateMachineMessage(StateMachineBehaviourDispatcher& dispatcher, uint32_t pathID, int32_t layerIndex, int32_t code);
// True when at least one behaviour's method ran without an exception.
bool InvokeBehaviours(StateMachineBehaviourDispatcher& dispatcher, uint32_t key0, int32_t key1,
    const BehaviourMessageArguments& arguments, int32_t code);
}
