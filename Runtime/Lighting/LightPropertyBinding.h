#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimationBinding.h"

// How animation clips animate a light's settings: twelve property paths,
// each written through the light's own setters so copy-on-write and the
// recompute rules hold for animated values too.
class LightPropertyBinding : public IAnimationBinding
{
public:
    static constexpr int kPropertyCount = 12;
    // The registry slot of the light's binding.
    static constexpr int kBindingSlot = 25;

    float GetFloatValue(const BoundValueTarget& target) const override;
    void SetFloatValue(const BoundValueTarget& target, float value) const override;
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    int32_t BindValue(Object& component, const GenericBinding& binding, BoundValueTarget& target) const override;

    // The property index of a path's CRC-32 key; -1 for none of the twelve.
    static int PropertyIndex(uint32_t key);
    // The curve type of a bound attribute: -1 when unknown or an object
    // reference.
    static int32_t GetCurveType(uint32_t key, bool isPPtrCurve);
};

// With the animation module: registers the binding for lights once.
void RegisterLightPropertyBinding();
void UnregisterLightPropertyBinding();
