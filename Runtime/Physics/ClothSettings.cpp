/*
 * Range-checks cloth settings on their way into the fields. The bounded float setters pass their
 * member by reference to StoreUnit or StoreNonNegative, which turn away non-finite input, then
 * clamp with a logged message and store. The solver frequency is an integer and needs a lower
 * bound alone; the acceleration has no range and is tested for finiteness.
 */
#include "Runtime/Physics/ClothSettings.h"

#include <cmath>

#include "Runtime/Core/LogAssert.h"

namespace
{
const char* const kAtLeastZero = "value must be greater than or equal to 0";
const char* const kAboveZero = "value must be greater than 0";
const char* const kAtMostOne = "value must be smaller than or equal to 1";
const char* const kAtLeastOne = "value must be greater than or equal to 1";
const char* const kNotFinite = "value must be a finite number; the setting keeps its value";

void Complain(const char* message)
{
    LogString(message, 0, __FILE__, __LINE__, kLogModeError);
}

bool Finite(float value)
{
    if (std::isfinite(value))
        return true;
    Complain(kNotFinite);
    return false;
}

// [low, 1]; below low (or at it, when `lowIsOpen`) stores low.
void StoreUnit(float& setting, float value, bool lowIsOpen)
{
    if (!Finite(value))
        return;
    // NaN compares false against both bounds, so without the Finite test above it would be stored
    // unchanged. With lowIsOpen, 0 itself logs kAboveZero and is stored as 0; 1.5 logs kAtMostOne
    // and stores 1.
    if (lowIsOpen ? value <= 0.0f : value < 0.0f)
    {
        Complain(lowIsOpen ? kAboveZero : kAtLeastZero);
        value = 0.0f;
    }
    else if (value > 1.0f)
    {
        Complain(kAtMostOne);
        value = 1.0f;
    }
    setting = value;
}

void StoreNonNegative(float& setting, float value)
{
    if (!Finite(value))
        return;
    if (value < 0.0f)
    {
        Complain(kAtLeastZero);
        value = 0.0f;
    }
    setting = value;
}
}

void ClothSettings::SetStretchingStiffness(float value)
{
    StoreUnit(m_StretchingStiffness, value, false);
}

void ClothSettings::SetBendingStiffness(float value)
{
    StoreUnit(m_BendingStiffness, value, true);
}

void ClothSettings::SetDamping(float value)
{
    StoreUnit(m_Damping, value, false);
}

void ClothSettings::SetFriction(float value)
{
    StoreUnit(m_Friction, value, false);
}

void ClothSettings::SetCollisionMassScale(float value)
{
    StoreNonNegative(m_CollisionMassScale, value);
}

void ClothSettings::SetSleepThreshold(float value)
{
    StoreNonNegative(m_SleepThreshold, value);
}

void ClothSettings::SetSolverFrequency(uint32_t value)
{
    if (value == 0)
    {
        Complain(kAtLeastOne);
        value = 1;
    }
    m_SolverFrequency = value;
}

void ClothSettings::SetExternalAcceleration(const Vector3f& value)
{
    // The && stops at the first bad component, so (NaN, NaN, 0) logs once, and a vector is stored
    // whole or not at all.
    if (Finite(value.x) && Finite(value.y) && Finite(value.z))
        m_ExternalAcceleration = value;
}
