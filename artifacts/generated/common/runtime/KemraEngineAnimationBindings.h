#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingObject.h"

// Natives of the legacy animation script classes and of the animator's name
// hash. A null or destroyed component raises NullReferenceException without
// message; a state wrapper that is null or whose state is gone raises it
// with "GetRef". Names arrive as script strings and reach the component as
// UTF-8. (AnimationClip::get_length lives with the asset natives.)

void Animation_INTERNAL_CALL_Stop(ScriptingObjectPtr self);
void Animation_INTERNAL_CALL_Sample(ScriptingObjectPtr self);
// Any state enabled.
bool Animation_get_isPlaying(ScriptingObjectPtr self);
bool Animation_IsPlaying(ScriptingObjectPtr self, ScriptingStringPtr name);
bool Animation_Play(ScriptingObjectPtr self, ScriptingStringPtr animation, int32_t mode);
void Animation_CrossFade(ScriptingObjectPtr self, ScriptingStringPtr animation, float fadeLength, int32_t mode);
void Animation_Blend(ScriptingObjectPtr self, ScriptingStringPtr animation, float targetWeight, float fadeLength);
// The queued state's script object; null (after the component's message) when no state has the name.
ScriptingObjectPtr Animation_PlayQueued(ScriptingObjectPtr self, ScriptingStringPtr animation, int32_t queue, int32_t mode);
bool Animation_PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode);
ScriptingObjectPtr Animation_GetState(ScriptingObjectPtr self, ScriptingStringPtr name);
// Outside [0, state count) raises "Animation State out of bounds!".
ScriptingObjectPtr Animation_GetStateAtIndex(ScriptingObjectPtr self, int32_t index);
int32_t Animation_GetStateCount(ScriptingObjectPtr self);

float AnimationState_get_time(ScriptingObjectPtr self);
void AnimationState_set_time(ScriptingObjectPtr self, float value);
float AnimationState_get_speed(ScriptingObjectPtr self);
void AnimationState_set_speed(ScriptingObjectPtr self, float value);
float AnimationState_get_length(ScriptingObjectPtr self);
// Marks the layer change for the component's next sort.
void AnimationState_set_layer(ScriptingObjectPtr self, int32_t value);
ScriptingObjectPtr AnimationState_get_clip(ScriptingObjectPtr self);
ScriptingStringPtr AnimationState_get_name(ScriptingObjectPtr self);

// The signed CRC-32 of the name's UTF-8 bytes up to the first zero byte; 0 for null.
int32_t Animator_StringToHash(ScriptingStringPtr name);
