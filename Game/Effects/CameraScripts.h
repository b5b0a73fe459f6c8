#pragma once

#include "Game/GameAssembly.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/physics/Physics.h"
#include "ScriptAPI/rendering/Camera.h"

// Small scripts that travel with the image effects: three camera
// controllers, a mouse-driven rigidbody dragger and a trigger action. The
// controllers step once a frame in LateUpdate, after whatever they follow
// has moved in Update.

// Orbits the target with the mouse, the pitch held to a range.
struct MouseOrbitCamera : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MouseOrbitCamera";

    KemraEngine::Ref<KemraEngine::Transform> orbitTarget;
    float orbitDistance;
    float orbitSpeedX;
    float orbitSpeedY;
    int32_t orbitMinY;
    int32_t orbitMaxY;
    float orbitX;
    float orbitY;

    void Construct();
    void Start();
    void LateUpdate();
    // The angle brought back by one turn when beyond a turn, then clamped.
    static float ClampAngle(float angle, float min, float max);
};

// Follows the target at a distance and height behind it, damped.
struct SmoothFollowCamera : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "SmoothFollowCamera";

    KemraEngine::Ref<KemraEngine::Transform> followTarget;
    float followDistance;
    float followHeight;
    float followHeightDamping;
    float followTurnDamping;

    void Construct();
    void LateUpdate();
};

// Turns to the target, smoothly or at once.
struct SmoothLookAtCamera : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "SmoothLookAtCamera";

    KemraEngine::Ref<KemraEngine::Transform> lookTarget;
    float lookDamping;
    bool lookSmooth;

    void Construct();
    void Start();
    void LateUpdate();
};

// Drags a clicked rigidbody on a spring under the mouse while button 0 is
// held; the body's drags are raised for the drag and restored on release.
struct RigidbodyMouseDrag : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "RigidbodyMouseDrag";
    static constexpr const char* kDragRoutine = "DragObject";
    static constexpr float kReach = 100.0f;

    float dragSpring;
    float dragDamper;
    float dragDrag;
    float dragAngularDrag;
    float dragDistance;
    bool anchorAtMassCentre;
    KemraEngine::SpringJoint* dragJoint;

    void Construct();
    void Update();
    covane::CoroutineEnumerator* DragObject(float distance);
    KemraEngine::Camera* FindCamera();
};

// Acts on a trigger: broadcasts, replaces, activates, enables, plays or
// deactivates its target; once, when the count of triggers runs out, or on
// every trigger.
struct TriggerActionComponent : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "TriggerActionComponent";
    static constexpr const char* kBroadcastMessage = "DoActivateTrigger";

    // 0 broadcast, 1 replace, 2 activate, 3 enable, 4 animate, 5 deactivate.
    int32_t triggerAction;
    KemraEngine::Ref<KemraEngine::Object> triggerTarget;
    KemraEngine::Ref<KemraEngine::GameObject> replacementSource;
    int32_t remainingTriggers;
    bool alwaysTrigger;

    void Construct();
    void OnTriggerEnter(KemraEngine::Collider* other);
    void DoActivateTrigger();
};

// Classes without behaviour of their own.
struct FirstPassEmptyBehaviourG : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "FirstPassEmptyBehaviourG";
};
struct FirstPassEmptyBehaviourH : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "FirstPassEmptyBehaviourH";
};
struct FirstPassEmptyObjectC : covane::Object
{
    static constexpr const char* kScriptTypeName = "FirstPassEmptyObjectC";
};
struct FirstPassEmptyObjectD : covane::Object
{
    static constexpr const char* kScriptTypeName = "FirstPassEmptyObjectD";
};
