#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "ScriptAPI/physics/Physics.h"
#include "ScriptAPI/rendering/CommandBuffer.h"
#include "ScriptAPI/rendering/Textures.h"

// KemraEngine.Camera: the camera component as scripts see it. Every
// engine-backed member forwards to the camera's internal calls (value types by
// reference); a null or destroyed camera raises NullReferenceException from
// them. The three static callback slots are raised by the engine while it
// culls and renders a camera. Main thread only.
namespace KemraEngine
{
// Which depth textures a camera generates: flags, stored as an int.
enum class DepthTextureMode : int32_t
{
    None = 0,
    Depth = 1,
    DepthNormals = 2,
};

struct Camera : Behaviour
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Camera";

    // Handlers of the delegate type "KemraEngine.Camera/CameraCallback"
    // (Camera camera), earliest first.
    static covane::Delegate* onPreCull;
    static covane::Delegate* onPreRender;
    static covane::Delegate* onPostRender;
    // Called by the engine: run the slot's handlers with the camera, or
    // return at once when it is empty. A handler's exception goes to the caller.
    static void FireOnPreCull(Camera* camera);
    static void FireOnPreRender(Camera* camera);
    static void FireOnPostRender(Camera* camera);

    float get_fieldOfView();
    void set_fieldOfView(float value);
    float get_fov() { return get_fieldOfView(); }
    void set_fov(float value) { set_fieldOfView(value); }
    float get_nearClipPlane();
    void set_nearClipPlane(float value);
    float get_farClipPlane();
    void set_farClipPlane(float value);
    float get_far() { return get_farClipPlane(); }
    void set_far(float value) { set_farClipPlane(value); }
    bool get_hdr();
    float get_orthographicSize();
    void set_orthographicSize(float value);
    bool get_orthographic();
    void set_orthographic(bool value);
    float get_depth();
    float get_aspect();
    int32_t get_cullingMask();
    int32_t get_eventMask();
    int32_t get_clearFlags();
    DepthTextureMode get_depthTextureMode();
    void set_depthTextureMode(DepthTextureMode value);
    int32_t get_pixelWidth();
    int32_t get_pixelHeight();

    void set_backgroundColor(Color value);
    void INTERNAL_set_backgroundColor(Color* value);
    Rect get_rect();
    void set_rect(Rect value);
    void INTERNAL_get_rect(Rect* value);
    void INTERNAL_set_rect(Rect* value);
    Rect get_pixelRect();
    void INTERNAL_get_pixelRect(Rect* value);
    Matrix4x4 get_worldToCameraMatrix();
    void INTERNAL_get_worldToCameraMatrix(Matrix4x4* value);
    Matrix4x4 get_projectionMatrix();
    void INTERNAL_get_projectionMatrix(Matrix4x4* value);

    Vector3 WorldToScreenPoint(Vector3 position);
    Vector3 WorldToViewportPoint(Vector3 position);
    Vector3 ViewportToWorldPoint(Vector3 position);
    Vector3 ScreenToWorldPoint(Vector3 position);
    Vector3 ScreenToViewportPoint(Vector3 position);
    Ray ScreenPointToRay(Vector3 position);
    static void INTERNAL_CALL_WorldToScreenPoint(Camera* self, Vector3* position, Vector3* value);
    static void INTERNAL_CALL_WorldToViewportPoint(Camera* self, Vector3* position, Vector3* value);
    static void INTERNAL_CALL_ViewportToWorldPoint(Camera* self, Vector3* position, Vector3* value);
    static void INTERNAL_CALL_ScreenToWorldPoint(Camera* self, Vector3* position, Vector3* value);
    static void INTERNAL_CALL_ScreenToViewportPoint(Camera* self, Vector3* position, Vector3* value);
    static void INTERNAL_CALL_ScreenPointToRay(Camera* self, Vector3* position, Ray* value);

    // Runs `buffer` at `event` of every frame from now on, after the buffers
    // added there before; a null buffer raises NullReferenceException, an
    // event outside 0..22 ArgumentException.
    void AddCommandBuffer(Rendering::CameraEvent event, Rendering::CommandBuffer* buffer);
    // Takes every entry of `buffer` out of `event`'s list.
    void RemoveCommandBuffer(Rendering::CameraEvent event, Rendering::CommandBuffer* buffer);
    void RemoveCommandBuffers(Rendering::CameraEvent event);
    void RemoveAllCommandBuffers();
    // Entries over every event.
    int32_t get_commandBufferCount();

    // The render texture the camera draws into, or null.
    RenderTexture* get_targetTexture();

    static Camera* get_main();
    static int32_t get_allCamerasCount();
    // Fills the Camera[] from index 0 and answers how many it wrote; an
    // array shorter than allCamerasCount raises ArgumentException.
    static int32_t GetAllCameras(covane::Array* cameras);

    // The game object of the first collider the ray meets, triggers left to
    // the physics settings; the 2D form always finds nothing here.
    GameObject* RaycastTry(Ray ray, float distance, int32_t layerMask);
    static GameObject* INTERNAL_CALL_RaycastTry(Camera* self, Ray* ray, float distance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction);
    GameObject* RaycastTry2D(Ray ray, float distance, int32_t layerMask);
    static GameObject* INTERNAL_CALL_RaycastTry2D(Camera* self, Ray* ray, float distance, int32_t layerMask);
};
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::DepthTextureMode, "KemraEngine.DepthTextureMode")
