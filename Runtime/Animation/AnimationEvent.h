#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;
class AnimationState;
namespace Kemra
{
class Component;
}

// A script method to call when playback passes `time`, with one optional
// argument. The last three fields are filled only while the event is fired
// and are never stored.
struct AnimationEvent
{
    float time = 0.0f;
    EngineString functionName;
    EngineString data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    AnimationState* stateSender = nullptr;
    const void* animatorStateInfo = nullptr;
    const void* animatorClipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    static constexpr bool kMightContainPPtr = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

typedef std::vector<AnimationEvent, stl_allocator<AnimationEvent, kMemAnimation>> AnimationEvents;

// Every walk over a clip's events relies on time order, which stored data do
// not promise: equal times keep their stored order.
void SortEventsByTime(AnimationEvents& events);

// Fires the clip's events passed between two evaluation times on the game
// object of `target`, in playback order. Forward, (fromTime, toTime]; wrapped
// past the end, t > fromTime then t < toTime; backward, [toTime, fromTime);
// wrapped past the start, t < fromTime then t > toTime. Equal times fire
// nothing. The list is read afresh after every call.
void DispatchClipEvents(AnimationClip& clip, float fromTime, float toTime, Kemra::Component& target,
    const void* stateInfo, const void* clipInfo, bool reversed);

// Calls the event's method on every script component of the target's game
// object, in component order, with immediate destruction forbidden meanwhile.
// False, calling nothing, when that game object is inactive in the hierarchy.
bool FireEvent(AnimationEvent& event, Kemra::Component& target, AnimationState* stateSender, const void* stateInfo,
    const void* clipInfo);
