/*
 * Bridges script calls to a native GUITexture or GUILayer. The script object is first resolved to
 * its native object, one member call does the work, and an object result is turned back into a
 * script object. No state is kept here.
 */
#include "artifacts/generated/common/runtime/KemraEngineGUIElementBindings.h"

#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"

ScriptingObjectPtr GUITexture_Get_Custom_PropTexture(ScriptingObjectPtr self)
{
    return ScriptingObjectFromNative(ScriptingObjectToNative<GUITexture>(self)->GetTexture());
}

void GUITexture_Set_Custom_PropTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // A null or destroyed texture clears it.
    ScriptingObjectToNative<GUITexture>(self)->SetTexture(static_cast<Texture*>(ScriptingObjectGetCachedPtr(texture)));
}

void GUITexture_CUSTOM_INTERNAL_set_pixelInset(ScriptingObjectPtr self, Rectf* value)
{
    ScriptingObjectToNative<GUITexture>(self)->SetPixelInset(*value);
}

ScriptingObjectPtr GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, Vector3f* screenPosition)
{
    GUILayer* layer = ScriptingObjectToNative<GUILayer>(self);
    // Only x and y take part in the hit test; a position of (120, 45, 7) tests the point (120,
    // 45).
    return ScriptingObjectFromNative(layer->HitTest(Vector2f(screenPosition->x, screenPosition->y)));
}
