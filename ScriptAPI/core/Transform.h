#pragma once

#include "ScriptAPI/core/Behaviours.h"

// KemraEngine.Transform: position, rotation and scale in the parent's space
// and in the world, and the place in the hierarchy. The engine's transform
// does the work through the internal calls; the script side composes them
// with the vector and quaternion arithmetic. Euler angles are degrees; the
// rotate-around internal calls take radians. A null or destroyed transform
// raises NullReferenceException from every engine-backed member.
namespace KemraEngine
{
enum class Space : int32_t
{
    World = 0,
    Self = 1,
};

struct TransformEnumerator;

struct Transform : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Transform";
    // Degrees to radians as a 32-bit float (bits 0x3C8EFA35).
    static constexpr float kDegreesToRadians = 0.017453292f;

    // The two position getters are inline: game code reads positions more
    // than anything else, and the call that remains is the engine's own.
    Vector3 get_position()
    {
        Vector3 value{};
        INTERNAL_get_position(&value);
        return value;
    }
    void set_position(Vector3 value);
    void INTERNAL_get_position(Vector3* value);
    void INTERNAL_set_position(Vector3* value);
    Vector3 get_localPosition()
    {
        Vector3 value{};
        INTERNAL_get_localPosition(&value);
        return value;
    }
    void set_localPosition(Vector3 value);
    void INTERNAL_get_localPosition(Vector3* value);
    void INTERNAL_set_localPosition(Vector3* value);
    Vector3 get_eulerAngles();
    void set_eulerAngles(Vector3 value);
    Vector3 get_localEulerAngles();
    void set_localEulerAngles(Vector3 value);
    void INTERNAL_get_localEulerAngles(Vector3* value);
    void INTERNAL_set_localEulerAngles(Vector3* value);
    Vector3 get_right();
    Vector3 get_up();
    Vector3 get_forward();
    void set_forward(Vector3 value);
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    void INTERNAL_get_rotation(Quaternion* value);
    void INTERNAL_set_rotation(Quaternion* value);
    Quaternion get_localRotation();
    void set_localRotation(Quaternion value);
    void INTERNAL_get_localRotation(Quaternion* value);
    void INTERNAL_set_localRotation(Quaternion* value);
    Vector3 get_localScale();
    void set_localScale(Vector3 value);
    void INTERNAL_get_localScale(Vector3* value);
    void INTERNAL_set_localScale(Vector3* value);
    Vector3 get_lossyScale();
    void INTERNAL_get_lossyScale(Vector3* value);

    Transform* get_parent() { return get_parentInternal(); }
    // A rectangle transform first logs a warning that points to SetParent.
    void set_parent(Transform* value);
    Transform* get_parentInternal();
    void set_parentInternal(Transform* value);

    Matrix4x4 get_worldToLocalMatrix();
    void INTERNAL_get_worldToLocalMatrix(Matrix4x4* value);
    Matrix4x4 get_localToWorldMatrix();
    void INTERNAL_get_localToWorldMatrix(Matrix4x4* value);

    // Self: along the transform's own axes; any other space: world axes.
    void Translate(Vector3 translation, Space relativeTo);
    void Translate(Vector3 translation) { Translate(translation, Space::Self); }
    void Translate(float x, float y, float z, Space relativeTo) { Translate(Vector3(x, y, z), relativeTo); }
    void Translate(float x, float y, float z) { Translate(Vector3(x, y, z), Space::Self); }
    // Euler angles in degrees.
    void Rotate(Vector3 eulerAngles, Space relativeTo);
    void Rotate(Vector3 eulerAngles) { Rotate(eulerAngles, Space::Self); }
    void Rotate(float xAngle, float yAngle, float zAngle) { Rotate(Vector3(xAngle, yAngle, zAngle), Space::Self); }
    void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo)
    {
        Rotate(Vector3(xAngle, yAngle, zAngle), relativeTo);
    }
    // Radians about a world axis.
    void RotateAroundInternal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundInternal(this, &axis, angle); }
    static void INTERNAL_CALL_RotateAroundInternal(Transform* self, Vector3* axis, float angle);
    // Degrees: moves the position a turn about `point` and turns the transform with it.
    void RotateAround(Vector3 point, Vector3 axis, float angle);

    // A target that tests false (null or destroyed) changes nothing.
    void LookAt(Transform* target, Vector3 worldUp);
    void LookAt(Transform* target) { LookAt(target, Vector3(0.0f, 1.0f, 0.0f)); }
    void LookAt(Vector3 worldPosition, Vector3 worldUp) { INTERNAL_CALL_LookAt(this, &worldPosition, &worldUp); }
    void LookAt(Vector3 worldPosition) { LookAt(worldPosition, Vector3(0.0f, 1.0f, 0.0f)); }
    static void INTERNAL_CALL_LookAt(Transform* self, Vector3* worldPosition, Vector3* worldUp);

    Vector3 TransformDirection(Vector3 direction);
    static void INTERNAL_CALL_TransformDirection(Transform* self, Vector3* direction, Vector3* value);
    Vector3 InverseTransformDirection(Vector3 direction);
    static void INTERNAL_CALL_InverseTransformDirection(Transform* self, Vector3* direction, Vector3* value);
    Vector3 TransformPoint(Vector3 position);
    static void INTERNAL_CALL_TransformPoint(Transform* self, Vector3* position, Vector3* value);
    Vector3 InverseTransformPoint(Vector3 position);
    Vector3 InverseTransformPoint(float x, float y, float z) { return InverseTransformPoint(Vector3(x, y, z)); }
    static void INTERNAL_CALL_InverseTransformPoint(Transform* self, Vector3* position, Vector3* value);

    Transform* get_root();
    // Stops at the first child the engine refuses to let go.
    void DetachChildren();
    // "/"-separated child names, ".." for the parent; null when none.
    Transform* Find(covane::String* name);
    Transform* FindChild(covane::String* name) { return Find(name); }
    int32_t get_childCount();
    // Obsolete: childCount.
    int32_t GetChildCount();
    // KemraException "Transform child out of bounds" outside 0 to childCount - 1.
    Transform* GetChild(int32_t index);
    TransformEnumerator* GetEnumerator();

    // Obsolete: the angle is in radians, unchanged.
    void RotateAround(Vector3 axis, float angle) { INTERNAL_CALL_RotateAround(this, &axis, angle); }
    static void INTERNAL_CALL_RotateAround(Transform* self, Vector3* axis, float angle);
    void RotateAroundLocal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundLocal(this, &axis, angle); }
    static void INTERNAL_CALL_RotateAroundLocal(Transform* self, Vector3* axis, float angle);
};

// KemraEngine.Transform/Enumerator: by index, reading the child count on
// every step, so children added or removed during a walk shift what it sees.
struct TransformEnumerator : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Transform/Enumerator";

    Transform* outer;
    int32_t currentIndex;

    void Construct(Transform* transform);
    // Raises "Transform child out of bounds" before the first MoveNext.
    covane::Object* get_Current() { return outer->GetChild(currentIndex); }
    bool MoveNext();
    void Reset() { currentIndex = -1; }
    // What `transform.GetEnumerator()` makes.
    static TransformEnumerator* New(Transform* transform);
};

// KemraEngine.RectTransform: the rectangle transform's notification that
// script code driving its rectangle should apply it again.
struct RectTransform : Transform
{
    static constexpr const char* kScriptTypeName = "KemraEngine.RectTransform";

    // Of the delegate type "KemraEngine.RectTransform/ReapplyDrivenProperties"
    // (RectTransform driven), earliest first.
    static covane::Delegate* reapplyDrivenProperties;
    // Engine-invoked when a rect transform is loaded, awoken or activated:
    // runs the handlers with it, or returns at once when there are none.
    static void SendReapplyDrivenProperties(RectTransform* driven);
};
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::Space, "KemraEngine.Space")
