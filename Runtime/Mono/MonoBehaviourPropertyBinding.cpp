/*
 * Lets float animation curves read and switch the enabled flag of script components.
 * GenerateBinding matches the attribute by its text and BindValue by its hash; the two value
 * accessors then act on the object in the bound target. One instance, kept in s_Binding, lives
 * from the register call to the unregister call.
 */
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"

#include <cstring>

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
constexpr const char* kEnabledAttribute = "m_Enabled";
// Curve values this close to 0 read as off.
constexpr float kEnabledThreshold = 0.001f;

MonoBehaviourPropertyBinding* s_Binding = nullptr;

Behaviour& BehaviourOf(const BoundValueTarget& target)
{
    // The cast is unchecked, so the target must hold a Behaviour; BindValue accepts only objects
    // derived from MonoBehaviour.
    return *static_cast<Behaviour*>(target.targetObject);
}
}

float MonoBehaviourPropertyBinding::GetFloatValue(const BoundValueTarget& target) const
{
    return BehaviourOf(target).GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const BoundValueTarget& target, float value) const
{
    // Both comparisons are strict: 0.001 is off, -0.5 is on, and a NaN fails both and reads as
    // off.
    BehaviourOf(target).SetEnabled(value > kEnabledThreshold || value < -kEnabledThreshold);
}

bool MonoBehaviourPropertyBinding::GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    (void)binding;
    return !isPPtrCurve && std::strcmp(attribute, kEnabledAttribute) == 0;
}

int32_t MonoBehaviourPropertyBinding::BindValue(Object& component, const GenericBinding& binding,
    BoundValueTarget& target) const
{
    (void)target;
    if (binding.isPPtrCurve != 0 || binding.attribute != BindingHash(kEnabledAttribute) ||
        !component.IsDerivedFromClassID(MonoBehaviour::kClassID))
        return kNotBound;
    return kBoundBoolValue;
}

void RegisterMonoBehaviourPropertyBinding()
{
    IAnimation* animation = GetIAnimation();
    // A second call keeps the first binding, so the instance is neither leaked nor registered
    // twice.
    if (s_Binding != nullptr || animation == nullptr)
        return;
    s_Binding = KEMRA_NEW(MonoBehaviourPropertyBinding, kMemAnimation)();
    animation->RegisterBinding(MonoBehaviour::kClassID, MonoBehaviourPropertyBinding::kBindingSlot, s_Binding);
}

void UnregisterMonoBehaviourPropertyBinding()
{
    if (s_Binding != nullptr)
        KEMRA_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}

const MonoBehaviourPropertyBinding* GetMonoBehaviourPropertyBinding()
{
    return s_Binding;
}
