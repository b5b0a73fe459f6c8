#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.Camera over the camera component's operations. A null
// or destroyed camera raises NullReferenceException (no message). Main thread only.

float Camera_Get_Custom_PropFieldOfView(ScriptingObjectPtr self);
void Camera_Set_Custom_PropFieldOfView(ScriptingObjectPtr self, float value);
float Camera_Get_Custom_PropNearClipPlane(ScriptingObjectPtr self);
void Camera_Set_Custom_PropNearClipPlane(ScriptingObjectPtr self, float value);
float Camera_Get_Custom_PropFarClipPlane(ScriptingObjectPtr self);
void Camera_Set_Custom_PropFarClipPlane(ScriptingObjectPtr self, float value);
// The effective decision: the camera's flag with the device, quality and path.
bool Camera_Get_Custom_PropHdr(ScriptingObjectPtr self);
float Camera_Get_Custom_PropOrthographicSize(ScriptingObjectPtr self);
void Camera_Set_Custom_PropOrthographicSize(ScriptingObjectPtr self, float value);
bool Camera_Get_Custom_PropOrthographic(ScriptingObjectPtr self);
void Camera_Set_Custom_PropOrthographic(ScriptingObjectPtr self, bool value);
float Camera_Get_Custom_PropDepth(ScriptingObjectPtr self);
float Camera_Get_Custom_PropAspect(ScriptingObjectPtr self);
int32_t Camera_Get_Custom_PropCullingMask(ScriptingObjectPtr self);
int32_t Camera_Get_Custom_PropEventMask(ScriptingObjectPtr self);
int32_t Camera_Get_Custom_PropClearFlags(ScriptingObjectPtr self);
int32_t Camera_Get_Custom_PropDepthTextureMode(ScriptingObjectPtr self);
void Camera_Set_Custom_PropDepthTextureMode(ScriptingObjectPtr self, int32_t value);
// The pixel rectangle's size, rounded.
int32_t Camera_Get_Custom_PropPixelWidth(ScriptingObjectPtr self);
int32_t Camera_Get_Custom_PropPixelHeight(ScriptingObjectPtr self);
void Camera_CUSTOM_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* value);
void Camera_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value);
void Camera_CUSTOM_INTERNAL_set_rect(ScriptingObjectPtr self, Rectf* value);
void Camera_CUSTOM_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* value);
void Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix(ScriptingObjectPtr self, Matrix4x4f* value);
void Camera_CUSTOM_INTERNAL_get_projectionMatrix(ScriptingObjectPtr self, Matrix4x4f* value);
void Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* value);
void Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* value);
void Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* value);
void Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* value);
void Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* value);
void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr self, Vector3f* position, Ray* value);
// The camera of the first "MainCamera"-tagged game object with an enabled camera, or null.
ScriptingObjectPtr Camera_Get_Custom_PropMain();
// Both of the render manager's lists together.
int32_t Camera_Get_Custom_PropAllCamerasCount();
// The camera's command-buffer lists (ours): an event outside 0..22 raises
// ArgumentException "Invalid camera event %d", a null or released buffer
// NullReferenceException; nothing changes then.
void Camera_CUSTOM_AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer);
void Camera_CUSTOM_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer);
void Camera_CUSTOM_RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event);
void Camera_CUSTOM_RemoveAllCommandBuffers(ScriptingObjectPtr self);
int32_t Camera_Get_Custom_PropCommandBufferCount(ScriptingObjectPtr self);
// The script object of the target texture; null without one.
ScriptingObjectPtr Camera_Get_Custom_PropTargetTexture(ScriptingObjectPtr self);
// Fills `cameras` with the on-screen then the off-screen cameras (null for a
// gone one), the rest with null, and answers their count. A null array
// raises NullReferenceException "(null)", a short one ArgumentException,
// the array untouched.
int32_t Camera_CUSTOM_GetAllCameras(ScriptingArrayPtr cameras);
// The game object the mouse-event ray hits within `distance` on the
// camera's culling and event layers (never the ignore-raycast layer); null
// without physics, for a distance below the float epsilon or a zero
// direction. `layerMask` is not consulted.
ScriptingObjectPtr Camera_CUSTOM_INTERNAL_CALL_RaycastTry(ScriptingObjectPtr self, Ray* ray, float distance,
    int32_t layerMask, int32_t queryTriggerInteraction);
// No two-dimensional physics in this player: always null.
ScriptingObjectPtr Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D(ScriptingObjectPtr self, Ray* ray, float distance,
    int32_t layerMask);
