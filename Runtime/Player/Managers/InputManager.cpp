/*
 * Keeps the key, mouse and joystick state of a frame and answers GetAxis from named axes computed
 * from it. SetKeyState records key changes, ProcessInput merges the joysticks and updates the
 * axes, and NextFrame clears what belongs to a single frame, so it has to come after the readers.
 * Several axes can share a name; GetAxis finds them through a hash index that is rebuilt when the
 * axis array or a name has changed. Key names and codes convert through a static table and a map
 * that lives from InitializeClass to CleanupClass.
 */
#include "Runtime/Player/Managers/InputManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/ShortBytes.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// The names of codes 0-569 by the table's rules; codes without one stay "".
// Fixed arrays: the table is built once and allocates nothing.
struct KeyCodeNameTable
{
    // The longest name, "joystick 11 button 19", takes 22 bytes with its terminator, so it fits
    // without being cut.
    static constexpr size_t kNameSize = 24;
    char names[kKeyCodeCount][kNameSize] = {};

    KeyCodeNameTable()
    {
        const struct
        {
            int code;
            const char* name;
        } kNamed[] = {{8, "backspace"}, {9, "tab"}, {12, "clear"}, {13, "return"}, {19, "pause"}, {27, "escape"},
            {32, "space"}, {127, "delete"}, {266, "[.]"}, {267, "[/]"}, {268, "[*]"}, {269, "[-]"}, {270, "[+]"},
            {271, "enter"}, {272, "equals"}, {273, "up"}, {274, "down"}, {275, "right"}, {276, "left"}, {277, "insert"},
            {278, "home"}, {279, "end"}, {280, "page up"}, {281, "page down"}, {300, "numlock"}, {301, "caps lock"},
            {302, "scroll lock"}, {303, "right shift"}, {304, "left shift"}, {305, "right ctrl"}, {306, "left ctrl"},
            {307, "right alt"}, {308, "left alt"}, {309, "right cmd"}, {310, "left cmd"}, {311, "left super"},
            {312, "right super"}, {313, "alt gr"}, {314, "compose"}, {315, "help"}, {316, "print screen"},
            {317, "sys req"}, {318, "break"}, {319, "menu"}, {320, "power"}, {321, "euro"}, {322, "undo"}};
        for (const auto& entry : kNamed)
            std::snprintf(names[entry.code], kNameSize, "%s", entry.name);
        // Printable ASCII under its own code, except 37 and the capitals.
        for (int code = 33; code <= 122; ++code)
        {
            if (code != 37 && (code < 65 || code > 90))
                names[code][0] = (char)code;
        }
        for (int code = 160; code <= 255; ++code)
            std::snprintf(names[code], kNameSize, "world %d", code - 160);
        for (int code = 256; code <= 265; ++code)
            std::snprintf(names[code], kNameSize, "[%d]", code - 256);
        for (int code = 282; code <= 296; ++code)
            std::snprintf(names[code], kNameSize, "f%d", code - 281);
        for (int code = 323; code <= 329; ++code)
            std::snprintf(names[code], kNameSize, "mouse %d", code - 323);
        for (int code = 330; code <= 349; ++code)
            std::snprintf(names[code], kNameSize, "joystick button %d", code - 330);
        // Twenty codes per joystick, counted from 350: code 371 gives 21 / 20 + 1 = 2 and 21 % 20
        // = 1, hence "joystick 2 button 1".
        for (int code = 350; code < kKeyCodeCount; ++code)
            std::snprintf(names[code], kNameSize, "joystick %d button %d", (code - 350) / 20 + 1, (code - 350) % 20);
    }
};

const KeyCodeNameTable& GetKeyCodeNameTable()
{
    static const KeyCodeNameTable table;
    return table;
}

typedef std::map<EngineString, KeyCode, std::less<EngineString>,
    stl_allocator<std::pair<const EngineString, KeyCode>, kMemResource>> KeyNameMap;
KeyNameMap* s_KeyNameMap = nullptr;
bool s_KeyNameMapBuilt = false;

void BuildKeyNameMap()
{
    if (s_KeyNameMapBuilt)
        return;
    s_KeyNameMapBuilt = true;
    s_KeyNameMap->clear();
    const KeyCodeNameTable& table = GetKeyCodeNameTable();
    // Codes without a name share the key "", where the last one written stays. StringToKeyCode
    // answers 0 for "" before it looks in the map, so that entry does not show.
    for (int code = 0; code < kKeyCodeCount; ++code)
        (*s_KeyNameMap)[EngineString(table.names[code])] = code;
}

}

const char* KeyCodeToString(KeyCode code)
{
    // The unsigned cast turns a negative code into a huge number, so one comparison rejects both
    // ends.
    if ((uint32_t)code >= (uint32_t)kKeyCodeCount)
        return "";
    return GetKeyCodeNameTable().names[code];
}

KeyCode StringToKeyCode(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    if (s_KeyNameMap == nullptr)
    {
        // Before the class initialise (tools, early fixtures): the table itself.
        const KeyCodeNameTable& table = GetKeyCodeNameTable();
        // Runs downwards so that a name held by two codes would give the higher one, as in the
        // map, where later codes overwrite earlier ones. Code 0 is left out because it is also the
        // answer for an unknown name.
        for (int code = kKeyCodeCount - 1; code > 0; --code)
        {
            if (std::strcmp(table.names[code], name) == 0)
                return code;
        }
        return 0;
    }
    KeyNameMap::const_iterator found = s_KeyNameMap->find(EngineString(name));
    return found != s_KeyNameMap->end() ? found->second : 0;
}

namespace
{
// An axis name's first and last eight bytes (four for shorter names, the
// first, middle and last for the shortest; they overlap when the length is
// not a multiple). With the length they are the whole name up to 16 bytes.
struct AxisNameWords
{
    uint64_t first;
    uint64_t last;
};
[[gnu::always_inline]] inline AxisNameWords WordsOfAxisName(const char* name, size_t length)
{
    // The second word is read back from the end, so neither read passes the name: "Horizontal", 10
    // bytes long, gives "Horizont" and "rizontal".
    if (length >= 8)
        return {LoadWord64(name), LoadWord64(name + length - 8)};
    if (length >= 4)
        return {LoadWord32(name), LoadWord32(name + length - 4)};
    if (length > 0)
        return {uint64_t(uint8_t(name[0])) | uint64_t(uint8_t(name[length / 2])) << 8 |
                    uint64_t(uint8_t(name[length - 1])) << 16,
            0};
    return {0, 0};
}

// An axis name's hash: its two words, any words between folded into the
// first, each side multiplied on its own so the two products are worked out
// side by side.
[[gnu::always_inline]] inline uint32_t HashAxisName(const char* name, size_t length, AxisNameWords words)
{
    uint64_t first = words.first;
    // Names up to 16 bytes skip the loop. "Mouse ScrollWheel" has 17, so bytes 8 to 15 are folded
    // in once and the last word covers bytes 9 to 16.
    for (size_t i = 8; i + 8 < length; i += 8)
        first = (first * 0xFF51AFD7ED558CCDull) ^ LoadWord64(name + i);
    const uint64_t hash = (first * 0x9E3779B97F4A7C15ull) ^ ((words.last + length) * 0xC2B2AE3D27D4EB4Full);
    // Mixes the high half into the low bits, because the lookups take their starting slot from the
    // low bits through a mask.
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}
}

InputManager::InputManager(MemoryLabel label)
    : GlobalGameManager(label), m_CurrentKeyState(kMemDefault), m_ThisFrameKeyDown(kMemDefault), m_ThisFrameKeyUp(kMemDefault)
{
    m_CurrentKeyState.resize_initialized(kKeyWords, 0);
    m_ThisFrameKeyDown.resize_initialized(kKeyWords, 0);
    m_ThisFrameKeyUp.resize_initialized(kKeyWords, 0);
    MakeDefaultAxes();
}

InputManager::~InputManager() {}

void InputManager::InitializeClass()
{
    if (s_KeyNameMap == nullptr)
        s_KeyNameMap = KEMRA_NEW(KeyNameMap, kMemResource)();
    BuildKeyNameMap();
}

void InputManager::CleanupClass()
{
    KEMRA_DELETE(s_KeyNameMap, kMemResource);
    s_KeyNameMap = nullptr;
    // A later initialise in the same process fills the new map again.
    s_KeyNameMapBuilt = false;
}

void InputManager::Reset()
{
    Super::Reset();
    // MakeDefaultAxes appends, so without this clear the old axes would stay beside the new
    // defaults.
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::SetKeyState(KeyCode code, int state)
{
    if ((uint32_t)code >= (uint32_t)kKeyCodeCount)
        return;
    // A this-frame bit is set when the held state changes, so a repeated press adds none. A press
    // and a release within one frame leave both this-frame bits set while the key reads as not
    // held. Any state other than 1 counts as a release.
    const bool held = TestBit(m_CurrentKeyState, code);
    if (state == 1)
    {
        if (!held)
            SetBit(m_ThisFrameKeyDown, code, true);
        SetBit(m_CurrentKeyState, code, true);
    }
    else
    {
        if (held)
            SetBit(m_ThisFrameKeyUp, code, true);
        SetBit(m_CurrentKeyState, code, false);
    }
}

inline const InputManager::AxisNameIndex& InputManager::GetAxisNameIndex() const
{
    AxisNameIndex& index = m_AxisNameIndex;
    const uint32_t epoch = InputAxis::GetNameEpoch();
    const InputAxis* axes = m_Axes.data();
    // The epoch catches axes that were added, copied or renamed, but destroying one does not raise
    // it; the end pointer catches a removal at the back. A stale index must not be used, since its
    // groups and entries point into the axes' own name strings.
    if (__builtin_expect(index.builtFrom == axes && index.builtEnd == std::to_address(m_Axes.end()) && index.epoch == epoch, 1))
        return index;
    return RebuildAxisNameIndex(epoch);
}

// Inline: a call of its own, with its frame and its arguments moved into
// place, was a fifth of a GetAxis.
[[gnu::always_inline]] inline uint32_t InputManager::FindAxisGroupSlot(
    const AxisNameIndex& index, const char* name, size_t length, uint32_t hash)
{
    // Answers the slot of the matching group, or the empty slot where that group belongs. The slot
    // count is a power of two, so the mask wraps the probe, and at least half the slots stay
    // empty, so the probe ends for an absent name too.
    const uint32_t mask = static_cast<uint32_t>(index.slots.size()) - 1;
    uint32_t i = hash & mask;
    for (; index.slots[i] != 0; i = (i + 1) & mask)
    {
        const AxisNameGroup& group = index.groups[index.slots[i] - 1];
        if (group.hash == hash && group.length == length && SameShortBytes(group.text, name, length))
            break;
    }
    return i;
}

const InputManager::AxisNameIndex& InputManager::RebuildAxisNameIndex(uint32_t epoch) const
{
    AxisNameIndex& index = m_AxisNameIndex;
    const uint32_t axisCount = static_cast<uint32_t>(m_Axes.size());
    // Grows to a power of two of at least twice the axis count: the 18 default axes ask for 36 and
    // get 64.
    size_t slotCount = 4;
    while (slotCount < size_t(axisCount) * 2)
        slotCount *= 2;
    index.slots.resize_initialized(slotCount, 0);
    // A slot holds a group's index plus one, so 0 can mean empty; a value left from the last build
    // would lead to a group that is gone.
    for (uint32_t& slot : index.slots)
        slot = 0;
    index.groups.clear();
    // The group of each axis first, then the positions placed group by
    // group, each group in axis order.
    dynamic_array<uint32_t> groupOf(kMemTempAlloc);
    groupOf.resize_uninitialized(axisCount);
    for (uint32_t position = 0; position < axisCount; ++position)
    {
        const char* name = m_Axes[position].GetName().c_str();
        const size_t length = std::strlen(name);
        const uint32_t hash = HashAxisName(name, length, WordsOfAxisName(name, length));
        const uint32_t slot = FindAxisGroupSlot(index, name, length, hash);
        if (index.slots[slot] == 0)
        {
            index.groups.push_back(AxisNameGroup{name, hash, static_cast<uint32_t>(length), 0, 0});
            index.slots[slot] = static_cast<uint32_t>(index.groups.size());
        }
        groupOf[position] = index.slots[slot] - 1;
        ++index.groups[groupOf[position]].count;
    }
    uint32_t start = 0;
    // Turns the counts into start offsets and zeroes them, so that the filling loop can use each
    // count as its cursor and bring it back to the old value. Among the default axes "Horizontal"
    // sits at 0 and 9 and "Vertical" at 1 and 10, so the positions begin 0, 9, 1, 10.
    for (AxisNameGroup& group : index.groups)
    {
        group.first = start;
        start += group.count;
        group.count = 0;
    }
    index.positions.resize_uninitialized(axisCount);
    for (uint32_t position = 0; position < axisCount; ++position)
    {
        AxisNameGroup& group = index.groups[groupOf[position]];
        index.positions[group.first + group.count++] = position;
    }
    // Each group's entry where its hash first finds an empty one; the
    // groups are distinct, so none is compared.
    index.entries.resize_uninitialized(slotCount);
    // A count of 0 marks an empty entry, both for the probe below and for the one in GetAxis.
    for (AxisNameEntry& entry : index.entries)
        entry.count = 0;
    const uint32_t mask = static_cast<uint32_t>(slotCount) - 1;
    for (const AxisNameGroup& group : index.groups)
    {
        uint32_t i = group.hash & mask;
        while (index.entries[i].count != 0)
            i = (i + 1) & mask;
        AxisNameEntry& entry = index.entries[i];
        const AxisNameWords words = WordsOfAxisName(group.text, group.length);
        entry.firstWord = words.first;
        entry.lastWord = words.last;
        entry.text = group.text;
        entry.hash = group.hash;
        entry.length = group.length;
        entry.count = group.count;
        entry.first = group.first;
        for (uint32_t k = 0; k < kEntryPositions; ++k)
            entry.positions[k] = k < group.count ? index.positions[group.first + k] : 0;
    }
    index.builtFrom = m_Axes.data();
    index.builtEnd = std::to_address(m_Axes.end());
    index.epoch = epoch;
    return index;
}

float InputManager::GetAxis(const char* name) const
{
    if (name == nullptr || m_Axes.empty())
        return 0.0f;
    // The name is hashed and compared a word at a time, and only against
    // the one entry of its group: hashing and comparing it byte by byte
    // against every axis of the name was most of a call.
    const size_t length = std::strlen(name);
    const AxisNameWords words = WordsOfAxisName(name, length);
    const uint32_t hash = HashAxisName(name, length, words);
    const AxisNameIndex& index = GetAxisNameIndex();
    const uint32_t mask = static_cast<uint32_t>(index.entries.size()) - 1;
    const AxisNameEntry* entry = index.entries.data() + (hash & mask);
    for (;; entry = index.entries.data() + ((entry - index.entries.data() + 1) & mask))
    {
        // An empty entry ends the search: the rebuild put each group in the first free place from
        // its hash, so the name would have been met by now. Unknown names read as 0.
        if (entry->count == 0)
            return 0.0f;
        // Up to kWholeNameLength the length and the two words settle the match; a longer name has
        // a middle they leave out, so its text is compared as well.
        if (entry->hash == hash && entry->length == length && entry->firstWord == words.first &&
            entry->lastWord == words.last && (length <= kWholeNameLength || SameShortBytes(entry->text, name, length)))
            break;
    }
    const InputAxis* axes = m_Axes.data();
    const uint32_t count = entry->count;
    float result = 0.0f;
    for (uint32_t k = 0; k < count && k < kEntryPositions; ++k)
    {
        const float value = axes[entry->positions[k]].GetValue();
        // The value furthest from 0 wins and keeps its sign: 0.4 from the keys and -0.7 from the
        // stick give -0.7. On a tie the axis earlier in m_Axes stays.
        if (std::fabs(value) > std::fabs(result))
            result = value;
    }
    for (uint32_t k = kEntryPositions; k < count; ++k)
    {
        const float value = axes[index.positions[entry->first + k]].GetValue();
        if (std::fabs(value) > std::fabs(result))
            result = value;
    }
    return result;
}

void InputManager::ProcessInput()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the step is 0: button axes neither ramp nor fall back, while joystick
    // and mouse axes, which use no time step, still update.
    ProcessInput(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void InputManager::ProcessInput(float deltaTime)
{
    // Per column, the value of largest magnitude over joysticks 1-11; the
    // strict comparison keeps the lower joystick on ties.
    for (int column = 0; column < kJoystickAxes; ++column)
    {
        // Row 0 receives the merged value: 0.3 on joystick 1 and -0.8 on joystick 2 give -0.8. The
        // merge comes first because the axis updates read joystick values from this manager.
        float best = 0.0f;
        for (int row = 1; row < kJoystickRows; ++row)
        {
            const float value = m_JoystickAxes[row][column];
            best = std::fabs(value) > std::fabs(best) ? value : best;
        }
        m_JoystickAxes[0][column] = best;
    }
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

void InputManager::NextFrame()
{
    // Held keys, joystick values and axis values carry over. Run before ProcessInput, this would
    // leave the mouse axes at 0.
    for (int word = 0; word < kKeyWords; ++word)
    {
        m_ThisFrameKeyDown[word] = 0;
        m_ThisFrameKeyUp[word] = 0;
    }
    for (float& delta : m_MouseDelta)
        delta = 0.0f;
    m_InputString.clear();
}

void InputManager::ResetInputState()
{
    for (InputAxis& axis : m_Axes)
        axis.SetValue(0.0f);
    // Held bits are dropped without a this-frame release, so a key let go later reports none, and
    // one reported down again counts as a new press.
    for (int word = 0; word < kKeyWords; ++word)
    {
        m_CurrentKeyState[word] = 0;
        m_ThisFrameKeyDown[word] = 0;
        m_ThisFrameKeyUp[word] = 0;
    }
    for (float* row : m_JoystickAxes)
    {
        for (int column = 0; column < kJoystickAxes; ++column)
            row[column] = 0.0f;
    }
    for (float& delta : m_MouseDelta)
        delta = 0.0f;
}

void InputManager::MakeDefaultAxes()
{
    struct KeyRow
    {
        const char* name;
        const char* positive;
        const char* negative;
        const char* altPositive;
        const char* altNegative;
    };
    const KeyRow kKeyAxes[] = {{"Horizontal", "right", "left", "d", "a"}, {"Vertical", "up", "down", "w", "s"}};
    for (const KeyRow& row : kKeyAxes)
    {
        m_Axes.emplace_back(row.name);
        m_Axes.back().SetKeyAxis(StringToKeyCode(row.negative), StringToKeyCode(row.positive),
            StringToKeyCode(row.altNegative), StringToKeyCode(row.altPositive));
    }
    const char* const kButtons[][3] = {{"Fire1", "left ctrl", "mouse 0"}, {"Fire2", "left alt", "mouse 1"},
        {"Fire3", "left shift", "mouse 2"}, {"Jump", "space", ""}};
    for (const auto& row : kButtons)
    {
        m_Axes.emplace_back(row[0]);
        m_Axes.back().SetButtonAxis(StringToKeyCode(row[1]), StringToKeyCode(row[2]));
    }
    const char* const kMouseAxes[] = {"Mouse X", "Mouse Y", "Mouse ScrollWheel"};
    for (int axis = 0; axis < 3; ++axis)
    {
        m_Axes.emplace_back(kMouseAxes[axis]);
        // The array index becomes the mouse axis, so the order of the names matters: "Mouse
        // ScrollWheel" is axis 2, which InputAxis::Update reads from component 3.
        m_Axes.back().SetMouseAxis(axis);
    }
    m_Axes.emplace_back("Horizontal");
    m_Axes.back().SetJoystickAxis(0);
    m_Axes.emplace_back("Vertical");
    m_Axes.back().SetJoystickAxis(1);
    // Has to follow SetJoystickAxis, which sets invert to false. A stick value of 0.5 then reads
    // as -0.5.
    m_Axes.back().invert = true;
    const char* const kJoystickButtons[][2] = {{"Fire1", "joystick button 0"}, {"Fire2", "joystick button 1"},
        {"Fire3", "joystick button 2"}, {"Jump", "joystick button 3"}};
    for (const auto& row : kJoystickButtons)
    {
        m_Axes.emplace_back(row[0]);
        m_Axes.back().SetButtonAxis(StringToKeyCode(row[1]), 0);
    }
    AddSubmitCancelAxes();
}

void InputManager::AddSubmitCancelAxes()
{
    const char* const kRows[][3] = {
        {"Submit", "return", "joystick button 0"}, {"Submit", "enter", "space"}, {"Cancel", "escape", "joystick button 1"}};
    // A button axis holds two positive codes, so the four controls of "Submit" take two axes of
    // that name, which GetAxis combines.
    for (const auto& row : kRows)
    {
        m_Axes.emplace_back(row[0]);
        m_Axes.back().SetButtonAxis(StringToKeyCode(row[1]), StringToKeyCode(row[2]));
    }
}

InputManager& GetInputManager()
{
    // The pointer is dereferenced without a test, so the manager must already be in its slot.
    return *GetInputManagerPtr();
}

InputManager* GetInputManagerPtr()
{
    return static_cast<InputManager*>(GetManagerInSlot<kInputManager>());
}

IMPLEMENT_OBJECT_SERIALIZE(InputManager)
