#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/IgnoreTimeScale.h"
#include "ScriptAPI/physics/Physics.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"

// The kit's motion examples: followers that lag behind their parent, a
// look-at, spins (by time, or by dragging), panning with the mouse and two
// window tilts, stepped by the update manager where said.
struct LagPosition : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "LagPosition";

    int32_t updateOrder;
    KemraEngine::Vector3 speed;
    bool ignoreTimeScale;
    // Not stored.
    KemraEngine::Ref<KemraEngine::Transform> trans;
    KemraEngine::Vector3 relative;
    KemraEngine::Vector3 absolute;

    void Construct() { speed = KemraEngine::Vector3(10.0f, 10.0f, 10.0f); }
    void Start();
    void OnEnable();
    void CoroutineUpdate(float delta);
};

struct LagRotation : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "LagRotation";

    int32_t updateOrder;
    float speed;
    bool ignoreTimeScale;
    // Not stored.
    KemraEngine::Ref<KemraEngine::Transform> trans;
    KemraEngine::Quaternion relative;
    KemraEngine::Quaternion absolute;

    void Construct() { speed = 10.0f; }
    void Start();
    void CoroutineUpdate(float delta);
};

struct LookAtTarget : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "LookAtTarget";

    KemraEngine::Ref<KemraEngine::Transform> target;
    float speed;
    KemraEngine::Ref<KemraEngine::Transform> trans;

    void Construct() { speed = 8.0f; }
    void Start();
    void LateUpdate();
};

// Turns its object (with a rigid body: the body, on the fixed step).
struct Spin : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Spin";

    KemraEngine::Vector3 turnsPerSecond;
    KemraEngine::Ref<KemraEngine::Rigidbody> rb;
    KemraEngine::Ref<KemraEngine::Transform> trans;

    void Construct() { turnsPerSecond = KemraEngine::Vector3(0.0f, 0.1f, 0.0f); }
    void Start();
    void Update();
    void FixedUpdate();
    void ApplyDelta(float delta);
};

// Turns its target about y as it is dragged; the drag is never a click.
struct SpinWithMouse : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "SpinWithMouse";

    KemraEngine::Ref<KemraEngine::Transform> target;
    float speed;
    KemraEngine::Ref<KemraEngine::Transform> trans;

    void Construct() { speed = 1.0f; }
    void Start();
    void OnDrag(KemraEngine::Vector2 delta);
};

struct PanWithMouse : IgnoreTimeScale
{
    static constexpr const char* kScriptTypeName = "PanWithMouse";

    KemraEngine::Vector2 degrees;
    float range;
    KemraEngine::Ref<KemraEngine::Transform> trans;
    KemraEngine::Quaternion startRotation;
    KemraEngine::Vector2 rotation;

    void Construct();
    void Start();
    void Update();
};

// Yaws a window by where it stands across the UI camera's view.
struct WindowAutoYaw : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "WindowAutoYaw";

    int32_t updateOrder;
    KemraEngine::Ref<KemraEngine::Camera> uiCamera;
    float maxYaw;
    KemraEngine::Ref<KemraEngine::Transform> trans;

    void Construct() { maxYaw = 20.0f; }
    void Start();
    void OnDisable();
    void CoroutineUpdate(float delta);
};

// Tilts a window as it is dragged sideways, springing back when it stops.
struct WindowDragTilt : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "WindowDragTilt";

    int32_t updateOrder;
    float degrees;
    KemraEngine::Vector3 lastPosition;
    KemraEngine::Ref<KemraEngine::Transform> trans;
    float angle;
    bool init;

    void Construct();
    void Start();
    void OnEnable();
    void CoroutineUpdate(float delta);
};
