#pragma once

#include <cstdint>

#include <string>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/InputBindingHooks.h"

// Natives of KemraEngine.Input and of the other script members that the
// platform side answers (reachability, device generation). Keys, mouse
// buttons, axes, the pointer and the texts come from the input manager of
// the current frame (none loaded: nothing held, empty texts). Touches,
// acceleration and the rest come from the platform side, which sits above
// the natives and installs its answers at start-up; a missing one answers
// 0 / no touch.
// Thread safety: main thread (the hooks are installed before scripts run).

// Key codes: 0 is false; 1 to 569 are answered; any other value raises
// ArgumentException "Invalid KeyCode enum.". Held means held now or went
// down this frame.
bool Input_CUSTOM_GetKeyInt(int32_t key);
bool Input_CUSTOM_GetKeyDownInt(int32_t key);
bool Input_CUSTOM_GetKeyUpInt(int32_t key);
// Button n (0 to 6, taken unsigned) is key code 323 + n; any other value
// raises ArgumentException "Invalid mouse button index.".
bool Input_CUSTOM_GetMouseButton(int32_t button);
bool Input_CUSTOM_GetMouseButtonDown(int32_t button);
bool Input_CUSTOM_GetMouseButtonUp(int32_t button);
// The axis of that name with the largest magnitude; 0 for none (no log).
float Input_CUSTOM_GetAxis(ScriptingStringPtr axisName);
// (x, y, 0) in screen pixels.
void Input_CUSTOM_INTERNAL_get_mousePosition(Vector3f* value);
ScriptingStringPtr Input_Get_Custom_PropInputString();
ScriptingStringPtr Input_Get_Custom_PropCompositionString();
void Input_Set_Custom_PropImeCompositionMode(int32_t value);
void Input_CUSTOM_INTERNAL_set_compositionCursorPos(Vector2f* value);

int32_t Input_Get_Custom_PropTouchCount();
// Raises ArgumentException "Index out of bounds." for an index past the
// touches of this frame, KemraException "Internal error." when the platform
// cannot copy a touch in range.
void Input_CUSTOM_GetTouch(int32_t index, ScriptTouch* out);
void Input_CUSTOM_INTERNAL_get_acceleration(Vector3f* value);
int32_t Application_Get_Custom_PropInternetReachability();
int32_t Device_Get_Custom_PropGeneration();
// The shell releases the ad wrapper a script banner or interstitial held
// (null and unknown wrappers do nothing).
void ADBannerView_CUSTOM_Native_DestroyBanner(void* banner);
void ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(void* ad);
// Null raises NullReferenceException; the platform decides what opens.
void Application_CUSTOM_OpenURL(ScriptingStringPtr url);
// Always IPhonePlayer (8): the platform the game's scripts were written for.
int32_t Application_Get_Custom_PropPlatform();
