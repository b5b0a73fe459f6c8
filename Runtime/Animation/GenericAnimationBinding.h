#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"

namespace Kemra
{
class Component;
class GameObject;
}

// Resolution of clip bindings against a game object's components: the game
// object's active flag, native fields found through the component's type
// tree, script fields, and the properties of custom bindings. Nothing is
// logged; whatever cannot be found stays unbound (kind 0, result -1).
// Thread safety: main thread.

// Class ID of the muscle curves of the animator and the customType marking them.
constexpr int kAnimatorClassID = 95;
constexpr uint8_t kHumanoidMuscleCustomType = 8;

// A binding from texts: path and attribute hashes (CRC-32), muscle curves of
// class 95 by their index, else the first registered binding (in
// registration order) for the class or a base of it that serves the attribute.
GenericBinding GenerateGenericBinding(AnimationBindingRegistry& registry, const char* path, int classID,
    int32_t scriptInstanceID, const char* attribute, bool isPPtrCurve);

int32_t BindFloatValue(AnimationBindingRegistry& registry, const GenericBinding& binding,
    Kemra::GameObject& gameObject, BoundValueTarget& target);
int32_t BindObjectReferenceValue(AnimationBindingRegistry& registry, const GenericBinding& binding,
    Kemra::GameObject& gameObject, BoundValueTarget& target);

float GetBoundFloatValue(const BoundValueTarget& target);
// True when the stored value changed.
bool SetBoundFloatValue(const BoundValueTarget& target, float value);
int32_t GetBoundObjectReference(const BoundValueTarget& target);
// Stores the object only when it derives from the field's declared class,
// else null; true when the stored script object changed.
bool SetBoundObjectReference(const BoundValueTarget& target, int32_t instanceID);

// Field offsets of a type tree with this bit set are into a script
// component's instance data rather than the native object.
constexpr uint32_t kScriptDataOffsetBit = 0x80000000u;

// Whether a stored field animates as a bool: "bool", or "UInt8" marked as one.
bool IsAnimatedBoolType(const char* typeName, uint32_t metaFlags);
// A curve's value as a bool field takes it: true away from zero.
bool IsBoolValue(float value);

// The numeric bound kind of a type-tree node (5 float, 6 bool, 0 none).
int32_t NumericBoundKind(const char* typeName, uint32_t metaFlags);
// The first component of `classID` or a derived class; for script components
// the first that runs `scriptInstanceID`'s class (none without a script).
Kemra::Component* FindBindingComponent(Kemra::GameObject& gameObject, int classID, int32_t scriptInstanceID);
