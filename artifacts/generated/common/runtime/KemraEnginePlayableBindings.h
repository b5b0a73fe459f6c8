#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.Experimental.Director.Playable over the director's
// nodes. A script playable keeps its node in its first field (null before
// InstantiateEnginePlayable and after ReleaseEnginePlayable); members that
// need it raise NullReferenceException "GetRef" for a null object or node.
// Other playables passed in (connections) may be null: they stand for no
// node. Main thread only, but for GenerateUniqueId.

// A node for `self`, owned by the director, which queues its creation.
void Playable_CUSTOM_InstantiateEnginePlayable(ScriptingObjectPtr self);
// Clears `self`'s node, then hands a set one to the director for destruction;
// a second release finds null and does nothing.
void Playable_CUSTOM_ReleaseEnginePlayable(ScriptingObjectPtr self);
// The node's serial: no other live node shares it (an address cut to 32 bits could).
int32_t Playable_CUSTOM_GetUniqueIDInternal(ScriptingObjectPtr self);
// A new process-wide ID (atomic); the director exists afterwards. Any thread
// once the director exists; the first call makes it, on the main thread.
int32_t Playable_CUSTOM_GenerateUniqueId();
// Negative weights and indexes out of range change nothing; answers true.
bool Playable_CUSTOM_SetInputWeightInternal(ScriptingObjectPtr self, int32_t index, float weight);
// -1 for an index out of range.
float Playable_CUSTOM_GetInputWeightInternal(ScriptingObjectPtr self, int32_t index);
double Playable_Get_Custom_PropTime(ScriptingObjectPtr self);
void Playable_Set_Custom_PropTime(ScriptingObjectPtr self, double value);
int32_t Playable_Get_Custom_PropState(ScriptingObjectPtr self);
void Playable_Set_Custom_PropState(ScriptingObjectPtr self, int32_t value);
// The target takes the source at its input, then the source the target at
// its output; true only when both were stored. A connection that would close
// a loop is refused (false, logged).
bool Playable_CUSTOM_ConnectInternal(ScriptingObjectPtr source, ScriptingObjectPtr target, int32_t sourceOutputIndex,
    int32_t targetInputIndex);
void Playable_CUSTOM_DisconnectInternal(ScriptingObjectPtr target, int32_t inputIndex);
// Null for an index out of range (the node untouched) and for an empty port.
ScriptingObjectPtr Playable_CUSTOM_GetInput(ScriptingObjectPtr self, int32_t index);
ScriptingObjectPtr Playable_CUSTOM_GetOutput(ScriptingObjectPtr self, int32_t index);
// New arrays of Playable, one element per port in port order.
ScriptingArrayPtr Playable_CUSTOM_GetInputs(ScriptingObjectPtr self);
ScriptingArrayPtr Playable_CUSTOM_GetOutputs(ScriptingObjectPtr self);
int32_t Playable_Get_Custom_PropInputCount(ScriptingObjectPtr self);
int32_t Playable_Get_Custom_PropOutputCount(ScriptingObjectPtr self);
// Leaves the node with no inputs and no outputs.
void Playable_CUSTOM_ClearInputs(ScriptingObjectPtr self);
// Fills `list` (a List`1 of Playable or one of its bases) with the ports'
// playables: a shorter backing array is replaced by one of exactly the
// count, later elements are left as they were, the size becomes the count
// and the version grows by one. Null raises ArgumentException "The results
// list cannot be null"; any other object ArgumentException naming its
// class, with nothing written.
void Playable_CUSTOM_GetInputsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
void Playable_CUSTOM_GetOutputsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
