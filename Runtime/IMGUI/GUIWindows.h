#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Objects/ScriptingTypes.h"

struct GUIDisplayState;

// One window that OnGUI code declares anew every frame; kept between frames
// by its id with its rectangle, depth and focus.
struct GUIWindow
{
    GUIWindow();
    ~GUIWindow();
    void ReleaseReferences();

    int id = 0;
    BehaviourGUIState idList;
    Rectf rect;
    // Position after the last sort; -1 comes to the front at the next sort.
    int depth = -1;
    GUIContent title;
    uint8_t used = 0;
    // Set by MoveWindow: the next declaration keeps the moved rectangle.
    uint8_t moved = 0;
    uint8_t forceRect = 0;
    // Strong handles from a declaration to the end of its dispatch (0: none).
    ScriptingGCHandle function = 0;
    ScriptingGCHandle skin = 0;
    ScriptingGCHandle style = 0;
    ColorRGBAf color;
    ColorRGBAf backgroundColor;
    ColorRGBAf contentColor;
    uint8_t enabled = 1;
    Matrix4x4f matrix;
};

// One display's windows, front-most first.
struct GUIWindowList
{
    GUIWindowList() : windows(kMemEditorGui) {}
    ~GUIWindowList();

    dynamic_array<GUIWindow*> windows;
    int focusedWindow = -1;
    uint8_t changed = 0;
    GUIWindow* currentWindow = nullptr;
    GUIWindow* modalWindow = nullptr;
};

void DestroyGUIWindowList(GUIWindowList* list);

// Declares a window for this frame and answers its rectangle. The handles
// are taken over (released when the window lets them go).
Rectf DoWindow(GUIDisplayState& state, int id, const Rectf& clientRect, ScriptingGCHandle function,
    const GUIContent& title, ScriptingGCHandle style, ScriptingGCHandle skin, bool forceRect, bool modal);
Rectf GetWindowRect(GUIDisplayState& state, int id);
void MoveWindow(GUIDisplayState& state, int id, const Rectf& rect);
void BeginWindows(GUIDisplayState& state, bool setupClip);
void EndWindows(GUIDisplayState& state);
void RepaintModalWindow(GUIDisplayState& state);
bool HasModalWindow(GUIDisplayState& state);
GUIWindow* FindWindowUnderMouse(GUIDisplayState& state);
GUIWindow* GetFocusedWindow(GUIDisplayState& state);
void SortWindows(GUIWindowList& list);
// Drops every window's strong handles.
void ReleaseWindowReferences(GUIDisplayState& state);
