/*
 * Lets animation read and write a light's settings by property path. A path is hashed to a CRC-32
 * key, BindValue turns that key into a position in the path table, and the position travels inside
 * the bound target, so reading or writing a value needs no further hashing. The table and the two
 * switches therefore have to agree on one order. A single binding object is shared by all lights
 * and lives from registration to unregistration.
 */
#include "Runtime/Lighting/LightPropertyBinding.h"

#include <cstring>

#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
// The position in this table is the case number in GetFloatValue and SetFloatValue, so "m_Range"
// at position 7 is case 7 in both. Moving or inserting a path means changing both switches and
// kDrawHaloIndex with it.
const char* const kPaths[LightPropertyBinding::kPropertyCount] = {"m_Color.r", "m_Color.g", "m_Color.b", "m_Color.a",
    "m_CookieSize", "m_DrawHalo", "m_Intensity", "m_Range", "m_Shadows.m_Strength", "m_Shadows.m_Bias",
    "m_Shadows.m_NormalBias", "m_SpotAngle"};
constexpr int kDrawHaloIndex = 5;

// Owned here; null means that nothing is registered.
LightPropertyBinding* s_Binding = nullptr;

uint32_t KeyOf(const char* path)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), path, std::strlen(path)));
}

// The cast is unchecked. It relies on BindValue having refused components that are not lights, and
// on the caller having filled in targetObject, which BindValue leaves alone.
Light& LightOf(const BoundValueTarget& target)
{
    return *static_cast<Light*>(target.targetObject);
}

// The pointer is never dereferenced here; it carries the small table position that BindValue
// stored in it.
int IndexOf(const BoundValueTarget& target)
{
    return int(reinterpret_cast<intptr_t>(target.target));
}
}

int LightPropertyBinding::PropertyIndex(uint32_t key)
{
    for (int i = 0; i < kPropertyCount; ++i)
        if (KeyOf(kPaths[i]) == key)
            return i;
    return -1;
}

int32_t LightPropertyBinding::GetCurveType(uint32_t key, bool isPPtrCurve)
{
    const int index = PropertyIndex(key);
    if (isPPtrCurve || index < 0)
        return kNotBound;
    return index == kDrawHaloIndex ? kBoundBoolValue : kBoundFloatValue;
}

float LightPropertyBinding::GetFloatValue(const BoundValueTarget& target) const
{
    const SharedLightData& data = LightOf(target).GetSharedLightData();
    switch (IndexOf(target))
    {
    case 0: return data.m_Color.r;
    case 1: return data.m_Color.g;
    case 2: return data.m_Color.b;
    case 3: return data.m_Color.a;
    case 4: return data.m_CookieSize;
    case 5: return data.m_DrawHalo ? 1.0f : 0.0f;
    case 6: return data.m_Intensity;
    case 7: return data.m_Range;
    case 8: return data.m_Shadows.m_Strength;
    case 9: return data.m_Shadows.m_Bias;
    case 10: return data.m_Shadows.m_NormalBias;
    case 11: return data.m_SpotAngle;
    default: return 0.0f;
    }
}

void LightPropertyBinding::SetFloatValue(const BoundValueTarget& target, float value) const
{
    Light& light = LightOf(target);
    const int index = IndexOf(target);
    if (index >= 0 && index <= 3)
    {
        // The setter takes a whole colour, so one channel is changed in a copy and the others are
        // written back as they were. Indexing from r relies on r, g, b and a being consecutive
        // floats.
        ColorRGBAf color = light.GetColor();
        (&color.r)[index] = value;
        light.SetColor(color);
        return;
    }
    switch (index)
    {
    case 4: light.SetCookieSize(value); break;
    // Any value other than exactly zero turns the halo on, so 0.25 counts as on.
    case 5: light.SetDrawHalo(value != 0.0f); break;
    case 6: light.SetIntensity(value); break;
    case 7: light.SetRange(value); break;
    // Shadow values are stored as animated; the next consistency check clamps them.
    case 8: light.GetWritableLightData().m_Shadows.m_Strength = value; break;
    case 9: light.GetWritableLightData().m_Shadows.m_Bias = value; break;
    case 10: light.GetWritableLightData().m_Shadows.m_NormalBias = value; break;
    case 11: light.SetSpotAngle(value); break;
    default: break;
    }
}

bool LightPropertyBinding::GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    (void)isPPtrCurve;
    // The key is written even when the path is unknown; only the result tells the two cases apart.
    binding.attribute = KeyOf(attribute);
    return PropertyIndex(binding.attribute) >= 0;
}

int32_t LightPropertyBinding::BindValue(Object& component, const GenericBinding& binding, BoundValueTarget& target) const
{
    const int32_t type = GetCurveType(binding.attribute, binding.isPPtrCurve != 0);
    if (type == kNotBound || !component.IsDerivedFromClassID(Light::kClassID))
        return kNotBound;
    target.target = reinterpret_cast<void*>(intptr_t(PropertyIndex(binding.attribute)));
    return type;
}

void RegisterLightPropertyBinding()
{
    IAnimation* animation = GetIAnimation();
    // Without the module s_Binding stays null, so a later call can still register.
    if (s_Binding != nullptr || animation == nullptr)
        return;
    s_Binding = KEMRA_NEW(LightPropertyBinding, kMemAnimation)();
    animation->RegisterBinding(Light::kClassID, LightPropertyBinding::kBindingSlot, s_Binding);
}

void UnregisterLightPropertyBinding()
{
    if (s_Binding == nullptr)
        return;
    // The module's slot must not keep the binding freed here.
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterBinding(Light::kClassID, LightPropertyBinding::kBindingSlot, nullptr);
    KEMRA_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}
