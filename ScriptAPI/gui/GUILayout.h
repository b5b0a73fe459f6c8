#pragma once

#include "ScriptAPI/gui/GUI.h"
#include "ScriptAPI/gui/GUILayoutUtility.h"

// The automatic layout's front: the controls of GUI without rectangles. Each
// member asks GUILayoutUtility for its rectangle and calls the positioned
// control with it; the group members open and close layout groups, areas and
// scroll views; four members build options. `options` are GUILayoutOption[]
// or null and pass through unchanged.
namespace KemraEngine
{
struct GUILayout : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUILayout";

    static void Label(covane::String* text, covane::Array* options);
    static void LabelStyled(covane::String* text, GUIStyle* style, covane::Array* options);
    static void DoLabel(GUIContent* content, GUIStyle* style, covane::Array* options);
    static bool Button(covane::String* text, covane::Array* options);
    static bool ButtonContent(GUIContent* content, GUIStyle* style, covane::Array* options);
    static bool DoButton(GUIContent* content, GUIStyle* style, covane::Array* options);
    static bool Toggle(bool value, covane::String* text, covane::Array* options);
    static bool DoToggle(bool value, GUIContent* content, GUIStyle* style, covane::Array* options);
    // `contents` GUIContent[].
    static int32_t SelectionGrid(int32_t selected, covane::Array* contents, int32_t xCount, GUIStyle* style,
        covane::Array* options);
    static float HorizontalSlider(float value, float leftValue, float rightValue, covane::Array* options);
    static float DoHorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb,
        covane::Array* options);
    static void Space(float pixels);
    static void FlexibleSpace();
    static void BeginHorizontal(covane::Array* options);
    static void BeginHorizontalStyled(GUIContent* content, GUIStyle* style, covane::Array* options);
    static void EndHorizontal();
    static void BeginVertical(covane::Array* options);
    static void BeginVerticalStyled(GUIContent* content, GUIStyle* style, covane::Array* options);
    static void EndVertical();
    static void BeginArea(Rect screenRect);
    static void BeginAreaStyled(Rect screenRect, GUIContent* content, GUIStyle* style);
    static void EndArea();
    static Vector2 BeginScrollView(Vector2 scrollPosition, covane::Array* options);
    static Vector2 BeginScrollViewShown(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical,
        covane::Array* options);
    static Vector2 BeginScrollViewStyled(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical,
        GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar, GUIStyle* background, covane::Array* options);
    static void EndScrollView() { EndScrollViewWheel(true); }
    static void EndScrollViewWheel(bool handleScrollWheel);
    static GUILayoutOption* Width(float width);
    static GUILayoutOption* Height(float height);
    static GUILayoutOption* ExpandWidth(bool expand);
    static GUILayoutOption* ExpandHeight(bool expand);
    // A window sized by its content within the options' limits.
    static Rect Window(int32_t id, Rect screenRect, covane::Delegate* func, covane::String* text,
        covane::Array* options);
    static Rect DoWindow(int32_t id, Rect screenRect, covane::Delegate* func, GUIContent* content, GUIStyle* style,
        covane::Array* options);
};

// What a layout window runs as its window function: marks the window's
// top-level group as a window group, then calls the user's function.
struct LayoutWindowBinding : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUILayout/LayoutWindowBinding";

    covane::Delegate* func;  // WindowFunction
    Rect rect;
    covane::Array* options;  // GUILayoutOption[] or null
    GUIStyle* style;

    void Construct(covane::Delegate* function, Rect screenRect, covane::Array* options, GUIStyle* style);
    void CallInWindow(int32_t windowID);
};
}
