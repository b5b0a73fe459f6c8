/*
 * Finds what lies under the pointer and turns changes between passes into mouse messages.
 * DoSendMouseEvents fills the three current hits from the cameras, then hands each slot to
 * SendEvents, which compares it with the hit of the previous pass and with the one pressed
 * earlier. Those arrays are static and carry the state from one pass to the next, so each slot has
 * its own independent hover and press history. The entry points run the static constructor first,
 * since the arrays are null until then.
 */
#include "ScriptAPI/core/SendMouseEvents.h"

#include <cmath>
#include <limits>

#include "ScriptAPI/core/ScriptHelpers.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/Camera.h"

namespace KemraEngine
{
using namespace covane;
using HitInfo = SendMouseEvents::HitInfo;

bool SendMouseEvents::mouseUsed = false;
Array* SendMouseEvents::lastHit = nullptr;
Array* SendMouseEvents::mouseDownHit = nullptr;
Array* SendMouseEvents::currentHit = nullptr;
Array* SendMouseEvents::cameras = nullptr;

namespace
{
// Length of the hit arrays, one element per kind of hit; DoSendMouseEvents clears and fills
// exactly these slots.
constexpr int32_t kHitCount = 3;

Class* HitInfoClass()
{
    static Class* klass = ClassFromFullName(HitInfo::kScriptTypeName);
    return klass;
}

Class* CameraClass()
{
    static Class* klass = ClassFromFullName(Camera::kScriptTypeName);
    return klass;
}

// Gives a reference into the array's own storage, so assigning to the result changes the stored
// hit. The element size must match the HitInfo layout, two references or 16 bytes.
HitInfo& At(Array* hits, int32_t i)
{
    return *reinterpret_cast<HitInfo*>(ArrayElementAddress(hits, size_t(i), sizeof(HitInfo)));
}

// `hit`'s SendMessage of `name`; the text is made only when it is sent.
void Send(HitInfo hit, const char* name)
{
    // Tested before the name is made into a script string, so a slot with no live target costs no
    // allocation.
    if (KemraEngine::Object::op_Implicit(hit.target))
        hit.SendMessage(StringNew(name));
}

// The GUI element under `position` through the camera's GUI layer, when the
// camera has one: its game object, else null. The layer is found by the
// typed fast path: one native call that searches by the layer's engine
// class, where the general query would also walk up to the game object and
// match the type against every component.
GameObject* GUILayerHit(Camera* camera, Vector3 position)
{
    static TypeObject* layerType = TypeOfName("KemraEngine.GUILayer");
    // The native gets the address of the slot's end field, and the component found is then read
    // from its result field.
    ComponentResultSlot slot;
    camera->GetComponentFastPath(layerType, &slot.end);
    auto* layer = static_cast<Component*>(slot.result);
    // The engine object test is used rather than a plain null check, so a destroyed layer counts
    // as none.
    if (!KemraEngine::Object::op_Implicit(layer))
        return nullptr;
    auto* element = static_cast<Component*>(KEMRA_INTERNAL_CALL(
        "KemraEngine.GUILayer::INTERNAL_CALL_HitTest(KemraEngine.GUILayer,KemraEngine.Vector3&)",
        ScriptingObjectPtr(ScriptingObjectPtr, Vector3f*))(
        layer, reinterpret_cast<Vector3f*>(&position)));
    return KemraEngine::Object::op_Implicit(element) ? element->get_gameObject() : nullptr;
}
}

void HitInfo::SendMessage(String* name)
{
    if (!KemraEngine::Object::op_Implicit(target))
        return;
    target->SendMessage(name, nullptr, SendMessageOptions::ReceiverOptional);
}

bool HitInfo::op_Implicit(HitInfo exists)
{
    return KemraEngine::Object::op_Implicit(exists.target) && KemraEngine::Object::op_Implicit(exists.camera);
}

// Both parts must match: the same object seen through a different camera is a different hit, and
// SendEvents then reports an exit and a new enter.
bool HitInfo::Compare(HitInfo lhs, HitInfo rhs)
{
    return KemraEngine::Object::CompareBaseObjects(lhs.target, rhs.target) &&
        KemraEngine::Object::CompareBaseObjects(lhs.camera, rhs.camera);
}

// Registered as ".cctor" and run through EnsureStaticallyConstructed. The camera array stays null
// here, which makes the first pass allocate it at the right length.
void SendMouseEvents::StaticConstruct()
{
    mouseUsed = false;
    lastHit = ArrayNew(HitInfoClass(), kHitCount);
    mouseDownHit = ArrayNew(HitInfoClass(), kHitCount);
    currentHit = ArrayNew(HitInfoClass(), kHitCount);
    cameras = nullptr;
}

// Marks the pointer as taken for the next pass. That pass skips the hit tests and works with empty
// hits, so an object hovered before gets OnMouseExited, and the pass then clears the flag.
void SendMouseEvents::SetMouseMoved()
{
    EnsureStaticallyConstructed<SendMouseEvents>();
    mouseUsed = true;
}

void SendMouseEvents::DoSendMouseEvents(int32_t skipRTCameras)
{
    EnsureStaticallyConstructed<SendMouseEvents>();
    const Vector3 position = Input::get_mousePosition();
    const int32_t count = Camera::get_allCamerasCount();
    // The length has to equal the camera count exactly, as the loop below walks the whole array. A
    // new array is made when the count changes, say from 2 cameras to 3.
    if (cameras == nullptr || int64_t(ArrayLength(cameras)) != count)
        cameras = ArrayNew(CameraClass(), count);
    Camera::GetAllCameras(cameras);
    // Clearing comes before the mouseUsed test, so a skipped pass sees empty slots and not the
    // hits of the pass before.
    for (int32_t i = 0; i < kHitCount; ++i)
        At(currentHit, i) = HitInfo{};

    if (!mouseUsed)
    {
        const size_t cameraCount = ArrayLength(cameras);
        for (size_t c = 0; c < cameraCount; ++c)
        {
            auto* camera = static_cast<Camera*>(ArrayGetObject(cameras, c));
            if (!KemraEngine::Object::op_Implicit(camera))
                continue;
            if (skipRTCameras != 0 && camera->get_targetTexture() != nullptr)
                continue;
            if (!camera->get_pixelRect().Contains(position))
                continue;

            GameObject* element = GUILayerHit(camera, position);
            // Slot 0 is overwritten by each camera that gets this far, even with an empty hit, so
            // the last such camera decides the GUI element.
            At(currentHit, 0) = element != nullptr ? HitInfo{element, camera} : HitInfo{};

            // A zero mask leaves out the two raycasts below, while the GUI hit just stored still
            // stands.
            const int32_t eventMask = camera->get_eventMask();
            if (eventMask == 0)
                continue;
            const Ray ray = camera->ScreenPointToRay(position);
            const float z = ray.direction.z;
            // Stretches the ray until its z travel equals the depth between the clip planes. With
            // near 1, far 101 and a direction z of 0.5 the length is 100 / 0.5 = 200. A z near
            // zero would divide by almost nothing, so the ray is unbounded instead.
            const float distance = Mathf::Approximately(0.0f, z)
                ? std::numeric_limits<float>::infinity()
                : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / z);
            // A layer must be both drawn by the camera and enabled for its events: a culling mask
            // of binary 0110 with an event mask of 0011 leaves 0010.
            const int32_t mask = camera->get_cullingMask() & eventMask;
            const int32_t clearFlags = camera->get_clearFlags();
            // Decides what a miss means. When true, a miss wipes the hit an earlier camera left in
            // the slot; otherwise that hit stays. A new hit replaces the old one in either case.
            const bool clearsBehind = clearFlags == 1 || clearFlags == 2;

            if (GameObject* hit = camera->RaycastTry(ray, distance, mask); hit != nullptr)
                At(currentHit, 1) = HitInfo{hit, camera};
            else if (clearsBehind)
                At(currentHit, 1) = HitInfo{};
            if (GameObject* hit = camera->RaycastTry2D(ray, distance, mask); hit != nullptr)
                At(currentHit, 2) = HitInfo{hit, camera};
            else if (clearsBehind)
                At(currentHit, 2) = HitInfo{};
        }
    }
    // Empty slots are passed on too, because exits, drags and releases are often due just when
    // nothing is under the pointer.
    for (int32_t i = 0; i < int32_t(ArrayLength(currentHit)); ++i)
        SendEvents(i, At(currentHit, i));
    mouseUsed = false;
}

// Runs the press logic first and the hover logic second, for one slot. The press part uses the
// stored mouseDownHit, the hover part the stored lastHit, and both are compared with the fresh
// hit.
void SendMouseEvents::SendEvents(int32_t i, HitInfo hit)
{
    EnsureStaticallyConstructed<SendMouseEvents>();
    const bool down = Input::GetMouseButtonDown(0);
    const bool held = Input::GetMouseButton(0);
    if (down)
    {
        // A press over nothing stores nothing, so the later release or drag has no new target to
        // report to.
        if (HitInfo::op_Implicit(hit))
        {
            At(mouseDownHit, i) = hit;
            Send(At(mouseDownHit, i), "OnMousePressed");
        }
    }
    else if (!held)
    {
        // Neither pressed nor held means the button is up. The object pressed earlier gets
        // OnMouseClicked if the pointer is still on it, then OnMouseReleased in either case; press
        // on one object and let go over another, and the first gets the release alone. Clearing
        // the slot keeps this from repeating in later passes.
        if (HitInfo::op_Implicit(At(mouseDownHit, i)))
        {
            if (HitInfo::Compare(hit, At(mouseDownHit, i)))
                Send(At(mouseDownHit, i), "OnMouseClicked");
            Send(At(mouseDownHit, i), "OnMouseReleased");
            At(mouseDownHit, i) = HitInfo{};
        }
    }
    else if (HitInfo::op_Implicit(At(mouseDownHit, i)))
    {
        // The drag goes to the object that was pressed, wherever the pointer is now, on each pass
        // while the button stays held.
        Send(At(mouseDownHit, i), "OnMouseDragged");
    }

    // An unchanged hit repeats OnMouseOverObject. A move from one object to another sends the old
    // one OnMouseExited, then the new one OnMouseEntered and OnMouseOverObject, in that order. The
    // liveness tests keep empty hits silent on either side.
    if (HitInfo::Compare(hit, At(lastHit, i)))
    {
        if (HitInfo::op_Implicit(hit))
            Send(hit, "OnMouseOverObject");
    }
    else
    {
        if (HitInfo::op_Implicit(At(lastHit, i)))
            Send(At(lastHit, i), "OnMouseExited");
        if (HitInfo::op_Implicit(hit))
        {
            Send(hit, "OnMouseEntered");
            Send(hit, "OnMouseOverObject");
        }
    }
    // Stored after the comparisons, even when empty, so that coming back to the same object counts
    // as a new enter.
    At(lastHit, i) = hit;
}

namespace
{
constexpr uint32_t kStaticField = kFieldPrivate | kFieldStatic;
constexpr FieldDef kHitInfoFields[] = {
    COVANE_FIELD(HitInfo, target, kFieldPublic),
    COVANE_FIELD(HitInfo, camera, kFieldPublic),
};
constexpr MethodDef kHitInfoMethods[] = {
    COVANE_METHOD(HitInfo, op_Implicit, kMethodPublic | kMethodStatic),
    COVANE_METHOD(HitInfo, Compare, kMethodPublic | kMethodStatic),
};
KEMRA_ENGINE_CLASS(HitInfo, With(DeclareEngineClass("KemraEngine", "SendMouseEvents/HitInfo", "System.ValueType",
    kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(HitInfo)), kHitInfoFields, kHitInfoMethods))

constexpr FieldDef kSendMouseEventsFields[] = {
    FieldDef{"mouseUsed", "System.Boolean", 0, static_cast<uint16_t>(kStaticField), &SendMouseEvents::mouseUsed, nullptr},
    FieldDef{"lastHit", "KemraEngine.SendMouseEvents/HitInfo[]", 0, static_cast<uint16_t>(kStaticField),
        &SendMouseEvents::lastHit, nullptr},
    FieldDef{"mouseDownHit", "KemraEngine.SendMouseEvents/HitInfo[]", 0, static_cast<uint16_t>(kStaticField),
        &SendMouseEvents::mouseDownHit, nullptr},
    FieldDef{"currentHit", "KemraEngine.SendMouseEvents/HitInfo[]", 0, static_cast<uint16_t>(kStaticField),
        &SendMouseEvents::currentHit, nullptr},
    FieldDef{"cameras", "KemraEngine.Camera[]", 0, static_cast<uint16_t>(kStaticField), &SendMouseEvents::cameras,
        nullptr},
};
// The ".cctor" row is what lets EnsureStaticallyConstructed reach StaticConstruct, and without it
// the hit arrays would stay null.
constexpr MethodDef kSendMouseEventsMethods[] = {
    COVANE_METHOD_NAMED(".cctor", &SendMouseEvents::StaticConstruct, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(SendMouseEvents, SetMouseMoved, kMethodPublic | kMethodStatic),
    COVANE_METHOD(SendMouseEvents, DoSendMouseEvents, kMethodPublic | kMethodStatic),
    COVANE_METHOD(SendMouseEvents, SendEvents, kMethodPrivate | kMethodStatic),
};
KEMRA_ENGINE_CLASS(SendMouseEvents, With(DeclareEngineClass("KemraEngine", "SendMouseEvents", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(covane::Object)), kSendMouseEventsFields, kSendMouseEventsMethods))
}
}
