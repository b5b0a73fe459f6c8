#pragma once

#include "ScriptAPI/gui/GUILayoutEntries.h"
#include "ScriptAPI/gui/GUIUtility.h"

// The two-pass automatic layout: in the layout event every layout control
// leaves an entry in its owner's tree, Layout computes every rectangle, and
// the following event's same calls take the rectangles back in order. One
// tree per owner id and one per window id, kept for the life of the process.
// Main thread only, inside OnGUI.
namespace KemraEngine
{
// One owner's or window's tree.
struct GUILayoutRecord : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUILayoutUtility/GUILayoutRecord";

    GUILayoutStack* topLevel;      // the innermost open group
    GenericStack* layoutGroups;    // the open groups, the outermost at the bottom
    GUILayoutStack* windows;       // the owner's areas

    void Construct();
};

struct GUILayoutUtility : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUILayoutUtility";

    static covane::DictionaryObject* s_StoredLayouts;  // int to GUILayoutRecord
    static covane::DictionaryObject* s_StoredWindows;  // int to GUILayoutRecord
    static GUILayoutRecord* current;
    static GUIStyle* s_SpaceStyle;

    static GUILayoutRecord* Current();
    static GUILayoutRecord* SelectLayoutRecord(int32_t instanceID, bool isWindow);
    static void Begin(int32_t instanceID);
    static void BeginWindowLayout(int32_t windowID, GUIStyle* style, covane::Array* options);
    static void Layout();
    static void LayoutScreenArea();
    static void LayoutTopLevelStacks(GUILayoutStack* toplevel);
    static void LayoutOneStack(GUILayoutStack* g);
    // An object of the script type, which must be a layout group.
    static GUILayoutStack* CreateLayoutStackOfKind(covane::TypeObject* layoutType);
    static GUILayoutStack* BeginLayoutStack(GUIStyle* style, covane::Array* options, covane::TypeObject* layoutType);
    static void EndLayoutStack();
    static GUILayoutStack* BeginLayoutArea(GUIStyle* style, covane::TypeObject* layoutType);
    static Rect GetRectContent(GUIContent* content, GUIStyle* style, covane::Array* options);
    static Rect GetRectSized(float width, float height, GUIStyle* style, covane::Array* options);
    static Rect DoGetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
        covane::Array* options);
    static GUIStyle* get_spaceStyle();
    static Rect Internal_GetWindowRect(int32_t windowID);
    static void Internal_MoveWindow(int32_t windowID, Rect r);
    static void INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, Rect* value);
    static void INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, Rect* r);

};
}
