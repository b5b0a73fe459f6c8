#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimationBinding.h"

// How animation clips switch script components on and off: the one property
// "m_Enabled" on a float curve, written through Behaviour::SetEnabled so that
// the component joins and leaves its update lists as when a script sets it.
// Object-reference curves are not served. Holds no data of its own.
class MonoBehaviourPropertyBinding : public IAnimationBinding
{
public:
    // The registry slot of the script component's binding.
    static constexpr int kBindingSlot = 24;

    // 1 when the behaviour is enabled, else 0.
    float GetFloatValue(const BoundValueTarget& target) const override;
    // Enabled for values farther than 0.001 from 0.
    void SetFloatValue(const BoundValueTarget& target, float value) const override;
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    // kBoundBoolValue for the enabled flag of a script component, else kNotBound.
    int32_t BindValue(Object& component, const GenericBinding& binding, BoundValueTarget& target) const override;
};

// With the animation module: makes the binding (label Animation) and
// registers it for script components; without it nothing is made. Called
// from the script component's class initialisation, after the modules.
void RegisterMonoBehaviourPropertyBinding();
// Frees the binding; nothing when none was made.
void UnregisterMonoBehaviourPropertyBinding();
// The registered binding, null when none.
const MonoBehaviourPropertyBinding* GetMonoBehaviourPropertyBinding();
