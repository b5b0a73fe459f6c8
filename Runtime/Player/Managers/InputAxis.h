#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/HashFunctions.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class InputManager;

// A key code 0-569: keys, mouse buttons (323 + b) and joystick buttons; 0 is no key.
typedef int32_t KeyCode;
constexpr int kKeyCodeCount = 570;

// The name of a code; "" for codes without one and outside 0-569.
const char* KeyCodeToString(KeyCode code);
// Exact, case-sensitive; 0 for "" and names the table lacks.
KeyCode StringToKeyCode(const char* name);

// A named virtual control read by InputManager::GetAxis: a pair of buttons
// with an alternative pair (type 0), the mouse movement (1) or one joystick
// axis (2). While `invert` is set the stored value is the negation of what
// scripts read.
// Thread safety: main thread only.
class InputAxis
{
public:
    enum Type
    {
        kKeyOrButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };

    InputAxis() = default;
    explicit InputAxis(const char* name) { SetName(name); }
    virtual ~InputAxis() = default;
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;

    // One frame of the axis with the frame's delta time.
    virtual void Update(const InputManager& input, float deltaTime);

    void SetName(const char* name);
    const EngineString& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return m_NameHash; }
    // Changes whenever any axis may have taken a name: made, copied, renamed
    // or transferred. A table of axis names holds while it stays the same.
    static uint32_t GetNameEpoch() { return s_NameEpoch.load(std::memory_order_relaxed); }
    float GetValue() const { return m_Value; }
    void SetValue(float value) { m_Value = value; }

    // The four kinds of default axis.
    void SetKeyAxis(KeyCode negative, KeyCode positive, KeyCode altNegative, KeyCode altPositive);
    void SetButtonAxis(KeyCode positive, KeyCode altPositive);
    void SetMouseAxis(int mouseAxis);
    void SetJoystickAxis(int joystickAxis);

    // Stored form, version 3: buttons as key names.
    DECLARE_SERIALIZE(InputAxis)

    EngineString descriptiveName;
    EngineString descriptiveNegativeName;
    KeyCode positiveButton = 0;
    KeyCode negativeButton = 0;
    KeyCode altPositiveButton = 0;
    KeyCode altNegativeButton = 0;
    int32_t joyNum = 0;
    int32_t type = kKeyOrButton;
    int32_t axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

private:
    void UpdateButtons(const InputManager& input, float deltaTime);
    void ApplyGravity(float deltaTime);
    float JoystickValue(const InputManager& input) const;

    // Raises the name epoch whenever an axis is made, copied or assigned,
    // through the defaulted members as well.
    struct NameEpochMark
    {
        NameEpochMark() { Raise(); }
        NameEpochMark(const NameEpochMark&) { Raise(); }
        NameEpochMark& operator=(const NameEpochMark&)
        {
            Raise();
            return *this;
        }
        static void Raise() { s_NameEpoch.fetch_add(1, std::memory_order_relaxed); }
    };
    static inline std::atomic<uint32_t> s_NameEpoch{0};

    [[no_unique_address]] NameEpochMark m_NameEpochMark;
    EngineString m_Name;
    uint32_t m_NameHash = HashStringFNV("");
    float m_Value = 0.0f;
};

// The stored key name of `code`; reading turns the name back into a code
// (an absent field keeps the code it has).
template<class TransferFunction>
void TransferKeyName(TransferFunction& transfer, KeyCode& code, const char* name)
{
    EngineString keyName(KeyCodeToString(code));
    transfer.Transfer(keyName, name, 0x800);
    if constexpr (TransferFunction::kIsReading)
        code = StringToKeyCode(keyName.c_str());
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    // Every kind recomputes the hash, so it never goes stale.
    m_NameHash = HashStringFNV(m_Name.c_str());
    NameEpochMark::Raise();
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKeyName(transfer, negativeButton, "negativeButton");
    TransferKeyName(transfer, positiveButton, "positiveButton");
    TransferKeyName(transfer, altNegativeButton, "altNegativeButton");
    TransferKeyName(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", 0x800);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type", 0x800);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}
