/*
 * Turns raw input into the value of one virtual axis. The setters load the presets for a kind of
 * axis, and Update then computes one frame, choosing by type between joystick, mouse and buttons.
 * Button axes build on the value of the frame before, while joystick and mouse axes compute theirs
 * afresh.
 */
#include "Runtime/Player/Managers/InputAxis.h"

#include "Runtime/Player/Managers/InputManager.h"

void InputAxis::SetName(const char* name)
{
    m_Name = name != nullptr ? name : "";
    m_NameHash = HashStringFNV(m_Name.c_str());
    // Raised after the name has changed, so that tables built from the old names count as stale.
    NameEpochMark::Raise();
}

void InputAxis::SetKeyAxis(KeyCode negative, KeyCode positive, KeyCode altNegative, KeyCode altPositive)
{
    negativeButton = negative;
    positiveButton = positive;
    altNegativeButton = altNegative;
    altPositiveButton = altPositive;
    type = kKeyOrButton;
    gravity = 3.0f;
    sensitivity = 3.0f;
    snap = true;
}

void InputAxis::SetButtonAxis(KeyCode positive, KeyCode altPositive)
{
    positiveButton = positive;
    altPositiveButton = altPositive;
    negativeButton = 0;
    altNegativeButton = 0;
    type = kKeyOrButton;
    // At 1000 per second a frame longer than 1 ms carries the value from 0 to 1, or back, in one
    // step.
    gravity = 1000.0f;
    sensitivity = 1000.0f;
    snap = false;
}

void InputAxis::SetMouseAxis(int mouseAxis)
{
    type = kMouseMovement;
    axis = mouseAxis;
    dead = 0.0f;
    sensitivity = 0.1f;
}

void InputAxis::SetJoystickAxis(int joystickAxis)
{
    type = kJoystickAxis;
    axis = joystickAxis;
    gravity = 0.0f;
    dead = 0.19f;
    sensitivity = 1.0f;
    snap = false;
    invert = false;
}

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // Undoes the negation stored last frame, so that UpdateButtons continues from a value that the
    // positive button raises; the negation at the end restores the stored form.
    if (invert)
        m_Value = -m_Value;
    switch (type)
    {
        case kJoystickAxis:
            m_Value = JoystickValue(input);
            break;
        case kMouseMovement:
        {
            const float* delta = input.GetMouseDelta();
            const int component = axis == 0 ? 0 : axis == 1 ? 1 : axis == 3 ? 2 : 3;
            m_Value = delta[component] * sensitivity;
            break;
        }
        case kKeyOrButton:
            UpdateButtons(input, deltaTime);
            break;
        default:
            break;
    }
    if (invert)
        m_Value = -m_Value;
}

float InputAxis::JoystickValue(const InputManager& input) const
{
    const float v = input.GetJoystickAxis(joyNum, axis) * sensitivity;
    if (v > 1.0f)
        return 1.0f;
    if (v < -1.0f)
        return -1.0f;
    if (-dead < v && v < dead)
        return 0.0f;
    // A dead zone of 1 or more leaves only the ends: the stretch would divide
    // by zero or flip the sign.
    if (dead >= 1.0f)
        return v > 0.0f ? 1.0f : -1.0f;
    // Stretches the range beyond the dead zone to 0-1: with dead 0.19, v 0.595 gives 0.405 / 0.81
    // = 0.5.
    if (v > 0.0f)
        return (v - dead) / (1.0f - dead);
    return -((-v - dead) / (1.0f - dead));
}

void InputAxis::UpdateButtons(const InputManager& input, float deltaTime)
{
    const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
    const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
    if (positive && negative)
        return;
    if (positive)
    {
        // With snap, a value of the other sign spends this frame going to 0 and rises from the
        // next. Without it, gravity helps until 0 is crossed: at 3 for both rates and 0.1 s, -0.5
        // becomes -0.2, then 0.1.
        if (snap && m_Value < 0.0f)
            m_Value = 0.0f;
        else
        {
            m_Value += sensitivity * deltaTime;
            if (m_Value < 0.0f)
                m_Value += gravity * deltaTime;
        }
        m_Value = m_Value > 1.0f ? 1.0f : m_Value;
    }
    else if (negative)
    {
        if (snap && m_Value > 0.0f)
            m_Value = 0.0f;
        else
        {
            m_Value -= sensitivity * deltaTime;
            if (m_Value > 0.0f)
                m_Value -= gravity * deltaTime;
        }
        m_Value = m_Value < -1.0f ? -1.0f : m_Value;
    }
    else
        ApplyGravity(deltaTime);
}

void InputAxis::ApplyGravity(float deltaTime)
{
    if (gravity == 0.0f)
        return;
    const float step = gravity * deltaTime;
    if (m_Value > 0.0f)
        m_Value = m_Value - step > 0.0f ? m_Value - step : 0.0f;
    else if (m_Value < 0.0f)
        m_Value = m_Value + step < 0.0f ? m_Value + step : 0.0f;
}
