#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"

namespace KemraEngine
{
struct GUIContent;
struct GUIStyle;
}

// The entries: a List<GUIContent>.
struct GUIContentList : covane::ListObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<KemraEngine.GUIContent>";
};

// A drop-down list for the immediate-mode GUI: a button that opens a
// scrollable one-column list of entries below it. Choosing an entry closes
// the list; releasing the mouse anywhere closes it unless the press only
// scrolled the list; opening one drop-down closes the one open before it in
// the next pass. Show is called in every GUI pass that draws it.
struct ImmediateDropDown : covane::Object
{
    static constexpr const char* kScriptTypeName = "ImmediateDropDown";
    // The skin style of the button when the caller gives none.
    static constexpr const char* kDefaultButtonStyle = "button";
    static constexpr int32_t kPassiveFocus = 2;
    static constexpr int32_t kMouseDown = 0;
    static constexpr int32_t kMouseUp = 1;

    bool isOpen;
    KemraEngine::Vector2 scrollPosition;
    bool scrolled;
    int32_t selectedIndex;

    static bool closeOthers;
    static int32_t openControlId;

    static ImmediateDropDown* New();

    // `entries` List<GUIContent>. Answers the selection after this pass.
    int32_t Show(KemraEngine::GUIContent* content, GUIContentList* entries, KemraEngine::GUIStyle* buttonStyle,
        KemraEngine::GUIStyle* listStyle);
    int32_t ShowText(covane::String* text, GUIContentList* entries, KemraEngine::GUIStyle* listStyle);
    int32_t ShowContent(KemraEngine::GUIContent* content, GUIContentList* entries, KemraEngine::GUIStyle* listStyle);
    int32_t ShowTextStyled(covane::String* text, GUIContentList* entries, KemraEngine::GUIStyle* buttonStyle,
        KemraEngine::GUIStyle* listStyle);
    int32_t GetSelectedIndex() { return selectedIndex; }
    void SelectByText(covane::String* text, GUIContentList* entries);
};
