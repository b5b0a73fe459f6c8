#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"

class IAnimationBinding;
class Object;
struct GenericBinding;

// Bound-value kinds below the custom binding slots (which use their slot
// number as the kind).
enum BoundValueKind : int32_t
{
    kUnboundValue = 0,
    kBoundFloat = 5,
    kBoundBool = 6,
    kBoundGameObjectActive = 7,
    kBoundScriptObjectReference = 9,
};

// Bind results that are no class ID.
enum : int32_t
{
    kNotBound = -1,
    kBoundBoolValue = 100001,
    kBoundFloatValue = 100002,
};

// Where one resolved animated value is read and written. `target` is the
// value's address, or a custom binding's own index. A script object-reference
// field also remembers the engine class its field is declared with, so that a
// write never stores an object of another class in it.
struct BoundValueTarget
{
    void* target = nullptr;
    int32_t kind = kUnboundValue;
    IAnimationBinding* binding = nullptr;
    Object* targetObject = nullptr;
    int32_t referencedClassID = -1;
};

// What a module implements to have properties animated that are no plain
// field of its component. Registered per class in the binding registry.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() {}
    virtual float GetFloatValue(const BoundValueTarget& target) const = 0;
    virtual void SetFloatValue(const BoundValueTarget& target, float value) const = 0;
    virtual void SetPPtrValue(const BoundValueTarget& target, int32_t instanceID) const
    {
        (void)target;
        (void)instanceID;
    }
    virtual int32_t GetPPtrValue(const BoundValueTarget& target) const
    {
        (void)target;
        return 0;
    }
    // Puts the attribute's hash into `binding` and answers whether this
    // binding serves the attribute.
    virtual bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const = 0;
    // Fills `target` (a property index in its target field) and answers a
    // bind result, -1 when the attribute is not served.
    virtual int32_t BindValue(Object& component, const GenericBinding& binding, BoundValueTarget& target) const = 0;
    virtual EngineString SerializedPropertyPathToCurveAttribute(Object& object, const char* path) const
    {
        (void)object;
        (void)path;
        return EngineString();
    }
    virtual EngineString BoundTargetToSerializedPropertyPath(const BoundValueTarget& target) const
    {
        (void)target;
        return EngineString();
    }
};
