/*
 * Carries script calls over to the native camera, the render manager's camera lists and the
 * physics raycast. Calls on a camera resolve it first, so a null or destroyed one raises before
 * anything is read or changed. Rectangles, matrices, points and rays travel through
 * caller-supplied pointers that are dereferenced unchecked. Command-buffer calls that name an
 * event have it range-checked before any list is touched. Listing cameras takes its count from the
 * same two lists it then copies, on-screen first.
 */
#include "artifacts/generated/common/runtime/KemraEngineCameraBindings.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/IRaycast.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "artifacts/generated/common/runtime/KemraEngineCommandBufferBindings.h"

namespace
{
// The ignore-raycast layer never answers mouse events.
constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;
// Directions no longer than this count as zero. The constant is squared before use (about 1e-10),
// so the test compares squared lengths and needs no square root.
constexpr float kMinimumDirectionLength = 1e-5f;
// A direction whose squared length is this close to 1 is used as it is.
constexpr float kUnitSquaredLengthTolerance = 4e-7f;

Camera& Self(ScriptingObjectPtr self)
{
    return *ScriptingObjectToNative<Camera>(self);
}

// Writes the list into consecutive slots from index and returns the next free slot, so that a
// second list can follow the first. The bounds are not checked here: the caller must have made
// sure that the whole list fits. No entry is skipped, so the slots used equal the list's size.
int FillCameras(ScriptingArrayPtr cameras, int index, const RenderManager::CameraContainer& list)
{
    for (int32_t instanceID : list)
    {
        // The lists hold cameras only: the class-ID test stands in for a dynamic_cast.
        Camera* camera = CheckedObjectCast<Camera>(Object::IDToPointer(instanceID));
        ScriptingArraySetObject(cameras, index++, ScriptingObjectFromNative(camera));
    }
    return index;
}
}

float Camera_Get_Custom_PropFieldOfView(ScriptingObjectPtr self)
{
    return Self(self).GetFov();
}

void Camera_Set_Custom_PropFieldOfView(ScriptingObjectPtr self, float value)
{
    Self(self).SetFov(value);
}

float Camera_Get_Custom_PropNearClipPlane(ScriptingObjectPtr self)
{
    return Self(self).GetNearField();
}

void Camera_Set_Custom_PropNearClipPlane(ScriptingObjectPtr self, float value)
{
    Self(self).SetNear(value);
}

float Camera_Get_Custom_PropFarClipPlane(ScriptingObjectPtr self)
{
    return Self(self).GetFarField();
}

void Camera_Set_Custom_PropFarClipPlane(ScriptingObjectPtr self, float value)
{
    Self(self).SetFar(value);
}

bool Camera_Get_Custom_PropHdr(ScriptingObjectPtr self)
{
    return Self(self).IsHDREnabled();
}

float Camera_Get_Custom_PropOrthographicSize(ScriptingObjectPtr self)
{
    return Self(self).GetOrthographicSize();
}

void Camera_Set_Custom_PropOrthographicSize(ScriptingObjectPtr self, float value)
{
    Self(self).SetOrthographicSize(value);
}

bool Camera_Get_Custom_PropOrthographic(ScriptingObjectPtr self)
{
    return Self(self).GetOrthographic();
}

void Camera_Set_Custom_PropOrthographic(ScriptingObjectPtr self, bool value)
{
    Self(self).SetOrthographic(value);
}

float Camera_Get_Custom_PropDepth(ScriptingObjectPtr self)
{
    return Self(self).GetDepth();
}

float Camera_Get_Custom_PropAspect(ScriptingObjectPtr self)
{
    return Self(self).GetAspect();
}

// The cast keeps the bit pattern, so a mask with all 32 layer bits set reads as -1 in script.
int32_t Camera_Get_Custom_PropCullingMask(ScriptingObjectPtr self)
{
    return (int32_t)Self(self).GetCullingMask();
}

int32_t Camera_Get_Custom_PropEventMask(ScriptingObjectPtr self)
{
    return (int32_t)Self(self).GetEventMask();
}

int32_t Camera_Get_Custom_PropClearFlags(ScriptingObjectPtr self)
{
    return Self(self).GetClearFlags();
}

int32_t Camera_Get_Custom_PropDepthTextureMode(ScriptingObjectPtr self)
{
    return Self(self).GetDepthTextureMode();
}

void Camera_Set_Custom_PropDepthTextureMode(ScriptingObjectPtr self, int32_t value)
{
    Self(self).SetDepthTextureMode(value);
}

// Reads the integer rectangle, while get_pixelRect returns the one that is not rounded, so the two
// widths can differ by a fraction of a pixel.
int32_t Camera_Get_Custom_PropPixelWidth(ScriptingObjectPtr self)
{
    return Self(self).GetScreenViewportRectInt().width;
}

int32_t Camera_Get_Custom_PropPixelHeight(ScriptingObjectPtr self)
{
    return Self(self).GetScreenViewportRectInt().height;
}

void Camera_CUSTOM_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    Self(self).SetBackgroundColor(*value);
}

void Camera_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value)
{
    *value = Self(self).GetNormalizedViewportRect();
}

void Camera_CUSTOM_INTERNAL_set_rect(ScriptingObjectPtr self, Rectf* value)
{
    Self(self).SetNormalizedViewportRect(*value);
}

void Camera_CUSTOM_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* value)
{
    *value = Self(self).GetScreenViewportRect();
}

void Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = Self(self).GetWorldToCameraMatrix();
}

void Camera_CUSTOM_INTERNAL_get_projectionMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = Self(self).GetProjectionMatrix();
}

// This and the following point conversions read the input through position and write the result
// through value. If the camera raises, value is left as it was.
void Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* value)
{
    *value = Self(self).WorldToScreenPoint(*position);
}

void Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* value)
{
    *value = Self(self).WorldToViewportPoint(*position);
}

void Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* value)
{
    *value = Self(self).ViewportToWorldPoint(*position);
}

void Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* value)
{
    *value = Self(self).ScreenToWorldPoint(*position);
}

void Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* value)
{
    *value = Self(self).ScreenToViewportPoint(*position);
}

void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr self, Vector3f* position, Ray* value)
{
    *value = Self(self).ScreenPointToRay(*position);
}

ScriptingObjectPtr Camera_Get_Custom_PropMain()
{
    Camera* camera = FindMainCamera();
    return camera != nullptr ? ScriptingObjectFromNative(camera) : nullptr;
}

// Adds up the same two sizes that GetAllCameras checks its array against, so an array of this
// length is long enough as long as the lists do not grow between the two calls.
int32_t Camera_Get_Custom_PropAllCamerasCount()
{
    const RenderManager& manager = GetRenderManager();
    return (int32_t)(manager.GetOnscreenCameras().size() + manager.GetOffscreenCameras().size());
}

namespace
{
// Resolves the camera, then checks the event, so a bad camera is reported ahead of a bad event.
// With 23 events, 0 and 22 pass while -1 and 23 raise. The result is the camera's whole set of
// lists, not the one for the event, so callers must pass the event again to the operation they
// call.
CommandBufferEventLists& CommandBuffersAt(ScriptingObjectPtr self, int32_t event)
{
    CommandBufferEventLists& lists = Self(self).GetCommandBuffers();
    if (event < 0 || event >= lists.GetEventCount())
        RaiseArgumentException("Invalid camera event %d", event);
    return lists;
}
}

void Camera_CUSTOM_AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    // The event is checked before the buffer is resolved, and both come before the add, so a raise
    // from either leaves the lists unchanged.
    CommandBufferEventLists& lists = CommandBuffersAt(self, event);
    lists.AddCommandBuffer(event, &ScriptingCommandBufferToNative(buffer));
}

void Camera_CUSTOM_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    CommandBufferEventLists& lists = CommandBuffersAt(self, event);
    lists.RemoveCommandBuffer(event, &ScriptingCommandBufferToNative(buffer));
}

void Camera_CUSTOM_RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    CommandBuffersAt(self, event).RemoveCommandBuffers(event);
}

void Camera_CUSTOM_RemoveAllCommandBuffers(ScriptingObjectPtr self)
{
    Self(self).GetCommandBuffers().RemoveAllCommandBuffers();
}

int32_t Camera_Get_Custom_PropCommandBufferCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(Self(self).GetCommandBuffers().GetCommandBufferCount());
}

ScriptingObjectPtr Camera_Get_Custom_PropTargetTexture(ScriptingObjectPtr self)
{
    return ScriptingObjectFromNative(Self(self).GetTargetTexture());
}

int32_t Camera_CUSTOM_GetAllCameras(ScriptingArrayPtr cameras)
{
    ScriptingCheckNotNull(cameras);
    const RenderManager& manager = GetRenderManager();
    // Gone cameras are counted too, because they still take up a slot in the array.
    const int count = (int)(manager.GetOnscreenCameras().size() + manager.GetOffscreenCameras().size());
    const int length = ScriptingArrayGetLength(cameras);
    // This check must come before the first write: it keeps a short array untouched and is what
    // makes the unchecked writes of FillCameras fit.
    if (length < count)
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. "
                               "Use Camera.allCamerasCount to get the needed size.");
    int index = FillCameras(cameras, 0, manager.GetOnscreenCameras());
    index = FillCameras(cameras, index, manager.GetOffscreenCameras());
    // Clears the slots left over, so an array reused from an earlier call keeps no stale cameras.
    // With 2 cameras and a length of 5, slots 2 to 4 become null and the answer is 2.
    for (; index < length; ++index)
        ScriptingArraySetObject(cameras, index, nullptr);
    return count;
}

ScriptingObjectPtr Camera_CUSTOM_INTERNAL_CALL_RaycastTry(ScriptingObjectPtr self, Ray* ray, float distance,
    int32_t layerMask, int32_t queryTriggerInteraction)
{
    (void)layerMask;
    // Resolved ahead of the early returns, so a bad camera raises even when there is no physics or
    // the distance is too short.
    const Camera& camera = Self(self);
    IRaycast* raycast = GetIRaycast();
    if (distance < FLT_EPSILON || raycast == nullptr)
        return nullptr;
    // Rays from the camera come unit long already; others are made so.
    const float squaredLength = SqrMagnitude(ray->direction);
    if (squaredLength <= kMinimumDirectionLength * kMinimumDirectionLength)
        return nullptr;
    // A direction that is nearly unit long skips the square root and keeps its exact components.
    // Otherwise (0, 0, 2), with squared length 4, is divided by 2 and becomes (0, 0, 1), so
    // distance is measured along a unit direction and not in multiples of the ray's own length.
    const bool unit = std::fabs(squaredLength - 1.0f) <= kUnitSquaredLengthTolerance;
    const Ray normalized{ray->origin, unit ? ray->direction : ray->direction / std::sqrt(squaredLength)};
    // A layer must be in both masks to be hit. With culling mask 0b0111 and event mask 0b1110 the
    // overlap is 0b0110; dropping bit 2 leaves 0b0010, so only layer 1 can answer.
    const uint32_t mask = camera.GetCullingMask() & camera.GetEventMask() & ~kIgnoreRaycastLayerBit;
    RaycastHit hit{};
    if (!raycast->Raycast(normalized, distance, (int)mask, queryTriggerInteraction, hit))
        return nullptr;
    // The hit is read only after the raycast has reported success; before that it holds just its
    // zero initialisation.
    return ScriptingObjectFromNative(raycast->GetHitGameObject(hit));
}

ScriptingObjectPtr Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D(ScriptingObjectPtr self, Ray* ray, float distance,
    int32_t layerMask)
{
    (void)ray;
    (void)distance;
    (void)layerMask;
    // Resolved only for its exception: a null or destroyed camera raises here just as in the
    // three-dimensional version, instead of quietly answering null.
    Self(self);
    return nullptr;
}
