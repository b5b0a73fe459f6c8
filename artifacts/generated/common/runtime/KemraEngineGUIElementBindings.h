#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/ScriptingTypes.h"

// Natives of the legacy screen element KemraEngine.GUITexture: the texture
// it draws and its pixel rectangle. A destroyed or missing element raises
// NullReferenceException. Main thread, from script code.
ScriptingObjectPtr GUITexture_Get_Custom_PropTexture(ScriptingObjectPtr self);
void GUITexture_Set_Custom_PropTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
void GUITexture_CUSTOM_INTERNAL_set_pixelInset(ScriptingObjectPtr self, Rectf* value);

// The GUI element of KemraEngine.GUILayer's camera under the screen position's
// x and y (pixels) as a script object, null when there is none.
ScriptingObjectPtr GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, Vector3f* screenPosition);
