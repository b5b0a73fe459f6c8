#pragma once

#include <cstddef>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"

// The script side's event, the GUI utility (control ids, hot and keyboard
// control, the begin and end of an OnGUI pass, the exit signal), the
// control-state table and the display-target attribute; the pass begins and
// ends the owner's automatic layout (GUILayoutUtility.h). The engine calls Event.Internal_MakeMasterEventCurrent,
// GUIUtility.BeginGUI, EndGUI, EndGUIFromException and
// GUITargetAttribute.GetGUITargetAttrValue by name. Main thread only.
namespace KemraEngine
{
struct GUISkin;

enum class EventType : int32_t
{
    MouseDown = 0,
    MouseUp = 1,
    MouseMove = 2,
    MouseDrag = 3,
    KeyDown = 4,
    KeyUp = 5,
    ScrollWheel = 6,
    Repaint = 7,
    Layout = 8,
    Ignore = 11,
    Used = 12,
    ValidateCommand = 13,
    ExecuteCommand = 14,
};

struct Event : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Event";

    void* m_Ptr;

    static Event* s_Current;
    static Event* s_MasterEvent;

    void Construct(int32_t displayIndex);
    void Init(int32_t displayIndex);
    void Cleanup();
    static void Finalize(covane::Object* self);

    static Event* get_current() { return s_Current; }
    static void Internal_MakeMasterEventCurrent(int32_t displayIndex);
    static void Internal_SetNativeEvent(void* record);

    int32_t get_rawType();
    int32_t get_type();
    int32_t GetTypeForControl(int32_t controlID);
    Vector2 get_mousePosition();
    Vector2 get_delta();
    void Internal_GetMousePosition(Vector2* value);
    void Internal_GetMouseDelta(Vector2* value);
    int32_t get_modifiers();
    int32_t get_keyCode();
    uint16_t get_character();
    covane::String* get_commandName();
    void set_displayIndex(int32_t value);
    void Use();
    bool get_isKey();
    bool get_isMouse();

    bool Equals(covane::Object* other);
    int32_t GetHashCode();
    covane::String* ToString();
};
static_assert(offsetof(Event, m_Ptr) == covane::kObjectHeaderSize, "the record's address comes first");

// Control id to the state object of that control.
struct GUIStateObjectTable : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIStateObjectTable";

    static covane::DictionaryObject* s_StateCache;  // int to object
    // An object of exactly `type` for the id: the stored one, or a new one
    // (parameterless constructor) replacing whatever was stored.
    static covane::Object* GetControlStateObject(covane::TypeObject* type, int32_t controlID);
};

// Marks an OnGUI with the displays it draws on.
struct GUITargetAttribute : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUITargetAttribute";

    int32_t displayMask;

    void Construct() { displayMask = -1; }
    void ConstructWithDisplay(int32_t display) { displayMask = 1 << display; }
    // The display mask of the first attribute of exactly this class on the
    // type's method of that name (instance, public or not), or -1.
    static int32_t GetGUITargetAttrValue(covane::TypeObject* type, covane::String* methodName);
};

// A mark with no effect in the player.
struct EditModeAttribute : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.EditModeAttribute";
    void Construct() {}
};

// Thrown to leave an OnGUI pass early; the pass ends quietly.
struct GUIExitSignal : covane::Exception
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIExitSignal";
    void Construct();
};

struct GUIUtility : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIUtility";

    static int32_t s_SkinMode;
    static int32_t s_OriginalID;

    static int32_t GetControlID(int32_t hint, int32_t focus);
    static int32_t GetControlIDFocus(int32_t focus) { return GetControlID(0, focus); }
    static int32_t GetControlIDRect(int32_t hint, int32_t focus, Rect position);
    static int32_t INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focus, Rect* position);
    static covane::Object* GetControlStateObject(covane::TypeObject* type, int32_t controlID)
    {
        return GUIStateObjectTable::GetControlStateObject(type, controlID);
    }
    static int32_t get_hotControl();
    static void set_hotControl(int32_t value);
    static int32_t get_keyboardControl();
    static float get_pixelsPerPoint();
    static int32_t Internal_GetHotControl();
    static void Internal_SetHotControl(int32_t value);
    static float Internal_GetPixelsPerPoint();
    static bool get_mouseUsed();
    static void set_mouseUsed(bool value);
    static int32_t Internal_GetGUIDepth();
    static void Internal_ExitGUI();
    static KemraEngine::Object* Internal_GetDefaultSkin(int32_t skinMode);
    // The pass mode's default skin; when the player data carries none, a
    // plain skin made here once (see GUISkin.cpp).
    static GUISkin* GetDefaultSkin();
    // Raises ArgumentException (0x80070057) outside an OnGUI pass.
    static void RequireGUIPass();
    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
    static void EndGUI(int32_t layoutType);
    static bool EndGUIFromException(covane::Object* exception);
    static void ExitGUI();
    static void RotateAroundPivot(float angle, Vector2 pivotPoint);
};

// A last-in first-out stack of objects; reading an empty one raises
// InvalidOperationException.
struct GenericStack : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngineInternal.GenericStack";

    covane::ListObject* m_Items;

    void Construct();
    static GenericStack* New();
    int32_t get_Count();
    void Push(covane::Object* item);
    covane::Object* Peek();
    covane::Object* Pop();
};
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::EventType, "KemraEngine.EventType")
