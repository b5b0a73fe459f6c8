#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/InputAxis.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// Every piece of input state between the platform layer and the scripts:
// held keys (mouse and joystick buttons included) and the keys that went down
// or up this frame, the joystick axes, the mouse position and movement, the
// frame's text and the composition state, the configured axes and the quit
// request. Only the axes are stored.
//
// The platform writes key states and joystick axes between frames; the
// player loop calls ProcessInput at the start of a frame (while the world
// plays) and NextFrame at its end.
// Thread safety: main thread only.
class InputManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 13;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "InputManager"; }

    static constexpr int kKeyWords = (kKeyCodeCount + 31) / 32;
    static constexpr int kJoystickRows = 12;
    static constexpr int kJoystickAxes = 28;
    // Mouse button b is key code kMouseButtonBase + b.
    static constexpr KeyCode kMouseButtonBase = 323;

    typedef std::vector<InputAxis, stl_allocator<InputAxis, kMemInput>> Axes;

    explicit InputManager(MemoryLabel label);
    ~InputManager() override;
    int GetClassID() const override { return kClassID; }

    // The key-name map, built once per process.
    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();

    // A load that checks consistency leaves the input cleared.
    void CheckConsistency() override { ResetInputState(); }
    // The default axes; the composition text emptied.
    void Reset() override;

    // state 1 presses the key, anything else releases it; codes outside
    // 0-569 are ignored. A press of a held key and a release of a key not
    // held record nothing.
    void SetKeyState(KeyCode code, int state);
    // Held: held or went down this frame.
    bool GetKey(KeyCode code) const { return TestBit(m_CurrentKeyState, code) || TestBit(m_ThisFrameKeyDown, code); }
    bool GetKeyDown(KeyCode code) const { return TestBit(m_ThisFrameKeyDown, code); }
    bool GetKeyUp(KeyCode code) const { return TestBit(m_ThisFrameKeyUp, code); }
    bool GetMouseButton(int button) const { return GetKey(kMouseButtonBase + button); }

    // Indexes outside the 12 x 28 table are ignored, and read as 0.
    void SetJoystickAxis(int joystick, int axis, float value)
    {
        if (IsJoystickIndex(joystick, axis))
            m_JoystickAxes[joystick][axis] = value;
    }
    float GetJoystickAxis(int joystick, int axis) const
    {
        return IsJoystickIndex(joystick, axis) ? m_JoystickAxes[joystick][axis] : 0.0f;
    }

    // The axis of that name with the largest magnitude (the earlier one on
    // ties); 0 for a name no axis has.
    float GetAxis(const char* name) const;
    Axes& GetAxes() { return m_Axes; }
    const Axes& GetAxes() const { return m_Axes; }

    // Row 0 of the joysticks becomes their combination, then every axis
    // takes a frame with the time manager's delta time.
    void ProcessInput();
    void ProcessInput(float deltaTime);
    // Ends the frame's went-down and went-up state, the mouse movement and the text.
    void NextFrame();
    void ResetInputState();
    bool GetResetInputPending() const { return m_ResetInputPending; }
    void SetResetInputPending(bool pending) { m_ResetInputPending = pending; }

    void MakeDefaultAxes();
    void AddSubmitCancelAxes();

    // Movement x, y and two wheel components.
    const float* GetMouseDelta() const { return m_MouseDelta; }
    float* GetMouseDelta() { return m_MouseDelta; }
    const float* GetMousePosition() const { return m_MousePos; }
    void SetMousePosition(float x, float y)
    {
        m_MousePos[0] = x;
        m_MousePos[1] = y;
    }

    // Set by a script's quit request and by the player's quit; read after
    // each frame. Never cleared; not stored.
    bool GetShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }

    // Stored form, version 2: the axes.
    DECLARE_OBJECT_SERIALIZE()

    EngineString m_InputString;
    EngineString m_CompositionString;
    float m_CompositionCursorPos[2] = {};
    int32_t m_IMECompositionMode = 0;
    bool m_SimulateMouseWithTouches = true;

private:
    static bool IsJoystickIndex(int joystick, int axis)
    {
        return (unsigned)joystick < (unsigned)kJoystickRows && (unsigned)axis < (unsigned)kJoystickAxes;
    }
    static bool TestBit(const dynamic_array<uint32_t>& bits, KeyCode code)
    {
        return (uint32_t)code < (uint32_t)kKeyCodeCount && (bits[code >> 5] & (1u << (code & 31))) != 0;
    }
    static void SetBit(dynamic_array<uint32_t>& bits, KeyCode code, bool value)
    {
        if (value)
            bits[code >> 5] |= 1u << (code & 31);
        else
            bits[code >> 5] &= ~(1u << (code & 31));
    }

    // The axes grouped by name, for GetAxis: one group per distinct name (the
    // text of its first axis, its hash and length, and where its axes'
    // positions start in `positions`, in axis order), found through an open
    // table of group + 1 (0 empty) at most half full. Rebuilt when the axes'
    // storage, end or name epoch differ from what it was built from, which
    // is also all that could move or change a group's text. The end is kept
    // as an address: the count would be a division by the axis size on
    // every lookup. An empty list never reaches the index (GetAxis answers
    // 0 first), so the null addresses it starts with need no other mark.
    struct AxisNameGroup
    {
        const char* text;
        uint32_t hash;
        uint32_t length;
        uint32_t first;
        uint32_t count;
    };
    // A group as a lookup reads it, kept in a second open table of the same
    // size (count 0 empty): the first and last words of its name, which with
    // the length are the whole of a name of up to kWholeNameLength bytes,
    // and its first axes' positions. A lookup then reads one entry and the
    // axes, where the group, its text and its positions were three loads
    // more, each waiting on the one before.
    static constexpr size_t kWholeNameLength = 16;
    static constexpr uint32_t kEntryPositions = 4;
    struct AxisNameEntry
    {
        uint64_t firstWord;
        uint64_t lastWord;
        const char* text;
        uint32_t hash;
        uint32_t length;
        uint32_t count;
        uint32_t first;
        uint32_t positions[kEntryPositions];
    };
    struct AxisNameIndex
    {
        dynamic_array<uint32_t> slots{kMemInput};
        dynamic_array<AxisNameGroup> groups{kMemInput};
        dynamic_array<uint32_t> positions{kMemInput};
        dynamic_array<AxisNameEntry> entries{kMemInput};
        const InputAxis* builtFrom = nullptr;
        const InputAxis* builtEnd = nullptr;
        uint32_t epoch = 0;
    };
    const AxisNameIndex& GetAxisNameIndex() const;
    const AxisNameIndex& RebuildAxisNameIndex(uint32_t epoch) const;
    // The slot holding the group of `name`, or the empty slot where it would go.
    static uint32_t FindAxisGroupSlot(const AxisNameIndex& index, const char* name, size_t length, uint32_t hash);
    mutable AxisNameIndex m_AxisNameIndex;

    Axes m_Axes;
    dynamic_array<uint32_t> m_CurrentKeyState;
    dynamic_array<uint32_t> m_ThisFrameKeyDown;
    dynamic_array<uint32_t> m_ThisFrameKeyUp;
    float m_MouseDelta[4] = {};
    float m_MousePos[2] = {};
    float m_JoystickAxes[kJoystickRows][kJoystickAxes] = {};
    bool m_ResetInputPending = false;
    bool m_ShouldQuit = false;
};

// The manager in slot 1; callers assume it exists.
InputManager& GetInputManager();
InputManager* GetInputManagerPtr();

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes", 0x800);
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            AddSubmitCancelAxes();
    }
}
