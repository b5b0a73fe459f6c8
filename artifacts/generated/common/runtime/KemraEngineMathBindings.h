#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingObject.h"

// Natives of the math family's handle classes: RectOffset, Gradient and
// AnimationCurve keep their engine record in the script object's first
// field after the header. Init creates it, Cleanup frees it when the object
// and the record are set (without clearing the field); every other member
// raises NullReferenceException "GetRef" for a null object or record.

void RectOffset_CUSTOM_Init(ScriptingObjectPtr self);
void RectOffset_CUSTOM_Cleanup(ScriptingObjectPtr self);
int32_t RectOffset_Get_Custom_PropLeft(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropLeft(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropRight(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropRight(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropTop(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropTop(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropBottom(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropBottom(ScriptingObjectPtr self, int32_t value);

// A default gradient: two opaque white colour keys and two alpha keys.
void Gradient_CUSTOM_Init(ScriptingObjectPtr self);
void Gradient_CUSTOM_Cleanup(ScriptingObjectPtr self);

// A curve with both wrap modes 2 and rotation order 4; non-null `keys` are
// copied in, keys with an infinite or NaN time or value dropped, the rest
// sorted by time.
void AnimationCurve_CUSTOM_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys);
void AnimationCurve_CUSTOM_Cleanup(ScriptingObjectPtr self);
