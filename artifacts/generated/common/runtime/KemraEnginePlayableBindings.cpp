/*
 * Gives scripts access to the director's graph of playable nodes: making and releasing them,
 * linking them, and reading their ports, weights, time and state. The script object's first field
 * holds the native node, and InstantiateEnginePlayable must fill it before members that use GetRef
 * can work. Connecting and disconnecting use NodeOf, which lets null through. Input and output
 * queries share one implementation, steered by a Ports value that picks the side.
 */
#include "artifacts/generated/common/runtime/KemraEnginePlayableBindings.h"

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Animator/DirectorManager.h"
#include "Runtime/Animator/Playable.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// Reads the node without raising: both a null object and an object whose node is unset give null.
// Callers that cannot work without a node use GetRef.
Playable* NodeOf(ScriptingObjectPtr object)
{
    return object != nullptr ? ScriptingObjectRecordField<Playable>(object) : nullptr;
}

Playable& GetRef(ScriptingObjectPtr self)
{
    Playable* node = NodeOf(self);
    if (node == nullptr)
        RaiseNullExceptionFormat("GetRef");
    return *node;
}

// The script objects at a node's inputs or at its outputs.
struct Ports
{
    // Chooses the side for both methods: true reads the input list, false the output list.
    bool inputs;

    int Count(const Playable& node) const { return inputs ? node.GetInputCount() : node.GetOutputCount(); }
    ScriptingObjectPtr At(const Playable& node, int index) const
    {
        // An input link names its source node and an output link its target, so either way the
        // result is the playable at the far end. The index is not checked here; callers keep it
        // within Count.
        return PlayableHandle::GetNode(inputs ? node.GetInputs()[index].source : node.GetOutputs()[index].target);
    }
};
constexpr Ports kInputs{true};
constexpr Ports kOutputs{false};

ScriptingObjectPtr PortAt(ScriptingObjectPtr self, int32_t index, const Ports& ports)
{
    const Playable& node = GetRef(self);
    // The receiver is resolved first, so a missing node raises even when the index is out of range
    // too.
    if (index < 0 || index >= ports.Count(node))
        return nullptr;
    return ports.At(node, index);
}

ScriptingArrayPtr PortsArray(ScriptingObjectPtr self, const Ports& ports)
{
    const Playable& node = GetRef(self);
    const int count = ports.Count(node);
    // Sized by the port count, so an empty port keeps its place as a null element and a node
    // without ports gives an empty array, not null.
    ScriptingArrayPtr array = ScriptingNewArray(GetCommonScriptingClasses().playable, count);
    for (int i = 0; i < count; ++i)
        ScriptingArraySetObject(array, i, ports.At(node, i));
    return array;
}

// Only a List`1 whose elements can hold a Playable has the fields written
// below; any other object would get them written over its own.
covane::ListObject* PlayableList(ScriptingObjectPtr list)
{
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    ScriptingClassPtr klass = ScriptingObjectGetClass(list);
    ScriptingClassPtr playable = GetCommonScriptingClasses().playable;
    // The argument count is tested before genericArgs is indexed below.
    const bool isList = IsGenericListClass(klass) && klass->genericArgs.size() == 1;
    ScriptingClassPtr element = isList ? klass->genericArgs[0] : nullptr;
    // The element type must be Playable or a base of it, so a list of plain objects passes. A list
    // of a class derived from Playable is refused, since a port may hold a playable of another
    // class.
    if (element == nullptr || playable == nullptr ||
        (element != playable && !ScriptingClassIsSubclassOf(playable, element)))
        RaiseArgumentException("The results list must be a List of Playable, not %s", klass->fullName.c_str());
    return reinterpret_cast<covane::ListObject*>(list);
}

void FillList(ScriptingObjectPtr self, ScriptingObjectPtr list, const Ports& ports)
{
    // The list is checked before the node, so with both invalid the ArgumentException is the one
    // raised.
    covane::ListObject* results = PlayableList(list);
    const Playable& node = GetRef(self);
    const int count = ports.Count(node);
    // With 3 ports, a backing array of 2 is replaced by one of 3, while one of 8 is reused and its
    // slots 3 to 7 stay untouched.
    if (covane::ArrayLength(results->_items) < size_t(count))
        results->_items = ScriptingNewArray(GetCommonScriptingClasses().playable, count);
    for (int i = 0; i < count; ++i)
        ScriptingArraySetObject(results->_items, i, ports.At(node, i));
    results->_size = count;
    // List enumerators compare this version, so a loop running over the list notices that its
    // contents changed.
    ++results->_version;
}
}

void Playable_CUSTOM_InstantiateEnginePlayable(ScriptingObjectPtr self)
{
    // Tested before anything is allocated, since the new node is stored in this object's field.
    if (self == nullptr)
        RaiseNullExceptionFormat("GetRef");
    // The node registers with the director as it is made.
    CreateDirectorManager();
    Playable* node = KEMRA_NEW(Playable, kMemDirector)(self);
    ScriptingObjectRecordField<Playable>(self) = node;
}

void Playable_CUSTOM_ReleaseEnginePlayable(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    Playable* node = NodeOf(self);
    // The field is emptied before the node is handed over, so the script object no longer points
    // at it once release begins.
    ScriptingObjectRecordField<Playable>(self) = nullptr;
    if (node != nullptr)
        Playable::ReleaseEnginePlayable(node);
}

int32_t Playable_CUSTOM_GetUniqueIDInternal(ScriptingObjectPtr self)
{
    return int32_t(GetRef(self).GetSerial());
}

int32_t Playable_CUSTOM_GenerateUniqueId()
{
    CreateDirectorManager();
    return Playable::GenerateUniqueId();
}

bool Playable_CUSTOM_SetInputWeightInternal(ScriptingObjectPtr self, int32_t index, float weight)
{
    Playable::SetInputWeight(&GetRef(self), index, weight);
    return true;
}

float Playable_CUSTOM_GetInputWeightInternal(ScriptingObjectPtr self, int32_t index)
{
    return Playable::GetInputWeight(&GetRef(self), index);
}

double Playable_Get_Custom_PropTime(ScriptingObjectPtr self)
{
    return GetRef(self).GetTime();
}

void Playable_Set_Custom_PropTime(ScriptingObjectPtr self, double value)
{
    GetRef(self).SetTime(value);
}

int32_t Playable_Get_Custom_PropState(ScriptingObjectPtr self)
{
    return GetRef(self).GetPlayState();
}

void Playable_Set_Custom_PropState(ScriptingObjectPtr self, int32_t value)
{
    GetRef(self).SetPlayState(value);
}

bool Playable_CUSTOM_ConnectInternal(ScriptingObjectPtr source, ScriptingObjectPtr target, int32_t sourceOutputIndex,
    int32_t targetInputIndex)
{
    // NodeOf instead of GetRef: a null playable is passed to Connect as a null node and does not
    // raise here.
    return Playable::Connect(NodeOf(source), NodeOf(target), sourceOutputIndex, targetInputIndex);
}

void Playable_CUSTOM_DisconnectInternal(ScriptingObjectPtr target, int32_t inputIndex)
{
    Playable::DisconnectInput(NodeOf(target), inputIndex);
}

ScriptingObjectPtr Playable_CUSTOM_GetInput(ScriptingObjectPtr self, int32_t index)
{
    return PortAt(self, index, kInputs);
}

ScriptingObjectPtr Playable_CUSTOM_GetOutput(ScriptingObjectPtr self, int32_t index)
{
    return PortAt(self, index, kOutputs);
}

ScriptingArrayPtr Playable_CUSTOM_GetInputs(ScriptingObjectPtr self)
{
    return PortsArray(self, kInputs);
}

ScriptingArrayPtr Playable_CUSTOM_GetOutputs(ScriptingObjectPtr self)
{
    return PortsArray(self, kOutputs);
}

int32_t Playable_Get_Custom_PropInputCount(ScriptingObjectPtr self)
{
    return GetRef(self).GetInputCount();
}

int32_t Playable_Get_Custom_PropOutputCount(ScriptingObjectPtr self)
{
    return GetRef(self).GetOutputCount();
}

void Playable_CUSTOM_ClearInputs(ScriptingObjectPtr self)
{
    Playable::ClearInputs(&GetRef(self));
}

void Playable_CUSTOM_GetInputsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillList(self, list, kInputs);
}

void Playable_CUSTOM_GetOutputsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillList(self, list, kOutputs);
}
