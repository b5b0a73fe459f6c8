#pragma once

#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/gui/GUIRecording.h"

// The immediate-mode GUI members the game's screens call: styles, the
// automatic-layout area, row, spacer and label, fixed boxes and labels, and
// control ids. They record into GUIRecording (see there); inside a pass of
// the GUI module, the fixed label and button also draw and answer through it.
namespace KemraEngine
{
enum class TextAnchor : int32_t
{
    UpperLeft = 0,
    LowerRight = 8,
};

enum class FocusType : int32_t
{
    Native = 0,
    Keyboard = 1,
    Passive = 2,
};

struct GUIStyle : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIStyle";

    int32_t alignment;

    void Construct() { alignment = 0; }
    static GUIStyle* New();
    int32_t get_alignment() { return alignment; }
    void set_alignment(int32_t value) { alignment = value; }
};

struct GUILayoutOption : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUILayoutOption";
    // 0 expand height.
    int32_t type;
    int32_t value;
};

struct GUI : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUI";

    static void Box(Rect position, covane::String* text);
    static void Label(Rect position, covane::String* text);
    // True in the pass where the button is released over itself.
    static bool Button(Rect position, covane::String* text);
};

struct GUILayout : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUILayout";

    static void BeginArea(Rect screenRect);
    static void EndArea();
    static void BeginHorizontal(covane::Array* options);
    static void EndHorizontal();
    static void FlexibleSpace();
    static GUILayoutOption* ExpandHeight(bool expand);
    // `options` GUILayoutOption[] or null.
    static void Label(covane::String* text, GUIStyle* style, covane::Array* options);
};

struct GUIUtility : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIUtility";

    static int32_t GetControlID(FocusType focus);
};
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::FocusType, "KemraEngine.FocusType")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::TextAnchor, "KemraEngine.TextAnchor")
