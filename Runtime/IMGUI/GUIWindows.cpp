/*
 * Keeps the windows that OnGUI code declares on a display and runs their script delegates.
 * DoWindow finds or creates a window by id and captures the GUI state at that point; the delegate
 * runs later. BeginWindows hands an input event to one target window at most, while EndWindows
 * runs the whole list for layout and repaint. SortWindows keeps that list front to back, with the
 * modal window held apart from it. A window that is not declared again during a layout pass is
 * destroyed at its end.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include <algorithm>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIScriptingHooks.h"

namespace
{
// Zeroes the handle even when no release hook is set, so a second call on the same handle does
// nothing.
void ReleaseHandle(ScriptingGCHandle& handle)
{
    if (handle != 0)
    {
        if (auto release = GetIMGUIScriptingHooks().releaseHandle)
            release(handle);
    }
    handle = 0;
}

bool IsWindowHovered(GUIDisplayState& state, const GUIWindow& window)
{
    const Vector2f& mouse = state.GetEvent().mousePosition;
    return window.rect.Contains(mouse.x, mouse.y);
}

GUIWindow* FindWindow(GUIWindowList& list, int id)
{
    for (GUIWindow* window : list.windows)
    {
        if (window->id == id)
            return window;
    }
    if (list.modalWindow != nullptr && list.modalWindow->id == id)
        return list.modalWindow;
    return nullptr;
}

// What BeginWindows and EndWindows put back.
struct SavedPassValues
{
    // RunWindow overwrites these with the values captured at the window's declaration. Depth and
    // keyboard focus visibility are not among them, because RunWindow puts those back itself.
    Matrix4x4f matrix;
    ColorRGBAf color, backgroundColor, contentColor;
    int enabled;
};

SavedPassValues SavePassValues(GUIDisplayState& state)
{
    return {state.clipState.GetMatrix(), state.passState.color, state.passState.backgroundColor,
        state.passState.contentColor, state.passState.enabled};
}

void RestorePassValues(GUIDisplayState& state, const SavedPassValues& saved)
{
    state.clipState.SetMatrix(state.GetEvent(), saved.matrix);
    state.passState.color = saved.color;
    state.passState.backgroundColor = saved.backgroundColor;
    state.passState.contentColor = saved.contentColor;
    state.passState.enabled = saved.enabled;
}

// Runs one window's delegate for the current event inside its own clip rectangle and id pass. The
// passes are closed again after a script exception too; colours, enabled flag and matrix are left
// to the caller's RestorePassValues.
void RunWindow(GUIWindow& window, GUIDisplayState& state)
{
    GUIWindowList& list = *state.windows;
    GUIEvent& event = state.GetEvent();
    state.passState.color = window.color;
    state.passState.backgroundColor = window.backgroundColor;
    state.passState.contentColor = window.contentColor;
    state.passState.enabled = window.enabled;
    state.clipState.SetMatrix(event, window.matrix);
    // While this is set DoWindow refuses declarations, so a delegate cannot add windows to the
    // array that EndWindows is walking.
    list.currentWindow = &window;
    const bool hovered = IsWindowHovered(state, window);
    // DoGUIEvent carries this flag on to the input events that follow the repaint.
    if (event.type == GUIEvent::kRepaint && hovered)
        state.mouseUsed = true;
    const int outerFocusVisible = state.passState.keyboardFocusVisible;
    const bool focused = list.focusedWindow == window.id;
    state.passState.keyboardFocusVisible = focused ? 1 : 0;
    // The frame is drawn before the clip is pushed, since window.rect is in the outer coordinates.
    // Focus is passed as `on`, not as keyboard focus.
    if (event.type == GUIEvent::kRepaint && window.style != 0)
    {
        if (auto resolve = GetIMGUIScriptingHooks().resolveStyle)
        {
            if (GUIStyle* style = resolve(window.style))
                style->Draw(state, window.rect, window.title, hovered, false, focused, false);
        }
    }
    Vector2f scroll(0.0f, 0.0f);
    state.clipState.Push(event, window.rect, scroll, Vector2f(0.0f, 0.0f), false);
    BehaviourGUIState* outerState = state.objectGUIState;
    const int outerDepth = state.passState.depth;
    state.BeginPass(&window.idList);
    const IMGUIScriptingHooks& hooks = GetIMGUIScriptingHooks();
    ScriptingObjectPtr exception = nullptr;
    if (hooks.callWindowDelegate != nullptr)
        exception = hooks.callWindowDelegate(window.function, window.id, window.skin, window.forceRect,
            window.rect.width, window.rect.height, window.style);
    state.passState.keyboardFocusVisible = list.focusedWindow == window.id ? 1 : 0;
    if (exception != nullptr)
    {
        // An exit signal is a normal way out of a delegate and is not logged.
        const bool exitSignal = hooks.endGUIFromException != nullptr && hooks.endGUIFromException(exception);
        if (!exitSignal && hooks.logException != nullptr)
            hooks.logException(exception, 0);
    }
    state.EndPass();
    state.passState.depth = outerDepth;
    state.objectGUIState = outerState;
    state.clipState.Pop(state.GetEvent());
    list.currentWindow = nullptr;
    state.passState.keyboardFocusVisible = outerFocusVisible;
}

// Shifts the later entries down, because the array order is the front-to-back order. The window
// itself is not deleted; `index` must be in range.
void EraseAt(dynamic_array<GUIWindow*>& windows, size_t index)
{
    for (size_t i = index + 1; i < windows.size(); ++i)
        windows[i - 1] = windows[i];
    windows.pop_back();
}

void DestroyWindow(GUIWindow* window)
{
    KEMRA_DELETE(window, kMemEditorGui);
}
}

GUIWindow::GUIWindow()
{
    matrix.SetIdentity();
}

GUIWindow::~GUIWindow()
{
    ReleaseReferences();
}

void GUIWindow::ReleaseReferences()
{
    ReleaseHandle(function);
    ReleaseHandle(skin);
    ReleaseHandle(style);
}

GUIWindowList::~GUIWindowList()
{
    for (GUIWindow* window : windows)
        DestroyWindow(window);
    windows.clear();
    DestroyWindow(modalWindow);
    modalWindow = nullptr;
}

void DestroyGUIWindowList(GUIWindowList* list)
{
    KEMRA_DELETE(list, kMemEditorGui);
}

bool HasModalWindow(GUIDisplayState& state)
{
    return state.windows != nullptr && state.windows->modalWindow != nullptr;
}

// A depth of -1 sorts before the numbered windows, then the depths are renumbered from 0: A 0, B
// 1, C -1 becomes C 0, A 1, B 2. The sort is stable, so several new windows at -1 keep the order
// in which they were declared.
void SortWindows(GUIWindowList& list)
{
    std::stable_sort(list.windows.begin(), list.windows.end(),
        [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < list.windows.size(); ++i)
        list.windows[i]->depth = (int)i;
    list.changed = 0;
}

// Only records the declaration. Each path either stores the three handles in the window or
// releases them, so the caller must not release them afterwards.
Rectf DoWindow(GUIDisplayState& state, int id, const Rectf& clientRect, ScriptingGCHandle function,
    const GUIContent& title, ScriptingGCHandle style, ScriptingGCHandle skin, bool forceRect, bool modal)
{
    if (state.windows == nullptr)
        state.windows = KEMRA_NEW(GUIWindowList, kMemEditorGui)();
    GUIWindowList& list = *state.windows;
    if (list.currentWindow != nullptr)
    {
        LogError("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a "
                 "OnGUI code path.");
        ReleaseHandle(function);
        ReleaseHandle(style);
        ReleaseHandle(skin);
        return Rectf();
    }
    GUIWindow* window = FindWindow(list, id);
    if (window == nullptr)
    {
        if (modal && list.modalWindow != nullptr)
        {
            LogError("You cannot show two modal windows at once");
            ReleaseHandle(function);
            ReleaseHandle(style);
            ReleaseHandle(skin);
            return clientRect;
        }
        window = KEMRA_NEW(GUIWindow, kMemEditorGui)();
        window->id = id;
        window->depth = -1;
        if (modal)
        {
            list.modalWindow = window;
        }
        else
        {
            list.windows.push_back(window);
            list.changed = 1;
        }
    }
    else if (modal && window != list.modalWindow)
    {
        // An ordinary window that turns modal leaves the array but stays the same object, so its
        // rectangle and id list survive. While another window is modal it stays an ordinary one.
        if (list.modalWindow == nullptr)
        {
            auto it = std::find(list.windows.begin(), list.windows.end(), window);
            if (it != list.windows.end())
                EraseAt(list.windows, (size_t)(it - list.windows.begin()));
            list.modalWindow = window;
            list.changed = 1;
        }
        else
        {
            LogError("Attempting to show modal windows at once; the newer windows will not be modal");
        }
    }
    // A rectangle set by MoveWindow wins over the script's once. The script has to pass the
    // returned rectangle back in its next declaration to keep it.
    if (window->moved)
        window->moved = 0;
    else
        window->rect = clientRect;
    window->title = title;
    // Frees the handles of an earlier declaration first; after the assignments below this would
    // drop the new ones.
    window->ReleaseReferences();
    window->function = function;
    window->style = style;
    window->skin = skin;
    window->used = 1;
    window->enabled = state.passState.enabled ? 1 : 0;
    window->color = state.passState.color;
    window->backgroundColor = state.passState.backgroundColor;
    window->contentColor = state.passState.contentColor;
    window->matrix = state.clipState.GetMatrix();
    window->forceRect = forceRect ? 1 : 0;
    return window->rect;
}

Rectf GetWindowRect(GUIDisplayState& state, int id)
{
    if (state.windows == nullptr)
        return Rectf();
    GUIWindow* window = FindWindow(*state.windows, id);
    return window != nullptr ? window->rect : Rectf();
}

void MoveWindow(GUIDisplayState& state, int id, const Rectf& rect)
{
    if (state.windows == nullptr)
        return;
    GUIWindow* window = FindWindow(*state.windows, id);
    if (window != nullptr && !(window->rect == rect))
    {
        window->rect = rect;
        window->moved = 1;
    }
}

GUIWindow* FindWindowUnderMouse(GUIDisplayState& state)
{
    if (state.windows == nullptr)
        return nullptr;
    GUIWindowList& list = *state.windows;
    const GUIEvent& event = state.GetEvent();
    if (list.modalWindow != nullptr && list.modalWindow->rect.Contains(event.mousePosition.x, event.mousePosition.y))
        return list.modalWindow;
    // The array runs front to back, so the first hit is the window on top. Where the matrix has no
    // inverse the mouse position is used as it is.
    for (GUIWindow* window : list.windows)
    {
        // The mouse in the window's own GUI space, on a copy of the event.
        Matrix4x4f inverse;
        Vector2f mouse = event.mousePosition;
        if (Matrix4x4f::InvertFull(window->matrix, inverse))
            mouse = ProjectGUIPoint(inverse, event.mousePosition);
        if (window->rect.Contains(mouse.x, mouse.y))
            return window;
    }
    return nullptr;
}

GUIWindow* GetFocusedWindow(GUIDisplayState& state)
{
    if (state.windows == nullptr || state.windows->focusedWindow == -1)
        return nullptr;
    for (GUIWindow* window : state.windows->windows)
    {
        if (window->id == state.windows->focusedWindow)
            return window;
    }
    return nullptr;
}

// Layout only marks the windows and repaint only tests the mouse; other events go to a single
// target. `setupClip` opens a clip pass for the duration of the call.
void BeginWindows(GUIDisplayState& state, bool setupClip)
{
    if (state.windows == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    const SavedPassValues saved = SavePassValues(state);
    GUIEvent& event = state.GetEvent();
    if (setupClip)
        state.clipState.BeginPass(event);
    if (list.changed)
        SortWindows(list);
    GUIWindow* modal = list.modalWindow;
    GUIWindow* target = nullptr;
    // Read before the delegate runs, because a control in it may take or give up the hot control.
    const bool noHotControl = state.shared->hotControl == 0;
    switch (event.type)
    {
        case GUIEvent::kMouseDown:
            list.focusedWindow = -1;
            target = modal != nullptr ? modal : FindWindowUnderMouse(state);
            if (target != nullptr)
            {
                target->depth = -1;
                list.focusedWindow = target->id;
                SortWindows(list);
            }
            break;
        case GUIEvent::kMouseUp:
        case GUIEvent::kMouseMove:
        case GUIEvent::kMouseDrag:
            // While a control is hot the focused window keeps receiving the mouse, even when the
            // pointer leaves it during a drag.
            target = modal != nullptr ? modal : noHotControl ? FindWindowUnderMouse(state) : GetFocusedWindow(state);
            break;
        case GUIEvent::kScrollWheel:
        case 9:
        case 10:
        case 15:
            target = modal != nullptr ? modal : FindWindowUnderMouse(state);
            break;
        case GUIEvent::kRepaint:
            state.shared->mouseNotOverWindow = modal == nullptr && FindWindowUnderMouse(state) == nullptr ? 1 : 0;
            break;
        case GUIEvent::kLayout:
            for (GUIWindow* window : list.windows)
                window->used = 0;
            if (modal != nullptr)
                modal->used = 0;
            break;
        default:
            target = modal != nullptr ? modal : GetFocusedWindow(state);
            break;
    }
    // The handle comes from the declaration in the preceding layout pass. It is 0 for a window
    // whose references were released and that was not declared since.
    if (target != nullptr && target->function != 0)
    {
        // Kept because the delegate may use the event, which changes its type.
        const int type = event.type;
        RunWindow(*target, state);
        const bool mouseType = type == GUIEvent::kMouseUp || type == GUIEvent::kMouseMove ||
            type == GUIEvent::kMouseDrag;
        // A modal window keeps these mouse events from the rest of the GUI, whether or not its
        // delegate used them. A release, move or drag passes if a control was hot beforehand.
        if (modal != nullptr &&
            (type == GUIEvent::kMouseDown || type == GUIEvent::kScrollWheel || (mouseType && noHotControl)))
            state.GetEvent().type = GUIEvent::kIgnore;
    }
    RestorePassValues(state, saved);
    if (setupClip)
        state.clipState.EndPass(state.GetEvent());
}

void EndWindows(GUIDisplayState& state)
{
    if (state.windows == nullptr)
        return;
    GUIWindowList& list = *state.windows;
    const SavedPassValues saved = SavePassValues(state);
    GUIEvent& event = state.GetEvent();
    if (event.type == GUIEvent::kRepaint)
    {
        GUIWindow* mouseWindow = list.modalWindow != nullptr ? list.modalWindow : FindWindowUnderMouse(state);
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            GUIWindow* window = list.windows[i];
            // 1 only for the front-most window under the mouse, and for none while a modal window
            // is up.
            state.shared->mouseNotOverWindow = window == mouseWindow && list.modalWindow == nullptr ? 1 : 0;
            RunWindow(*window, state);
        }
        // What is painted after this lies in front of the ordinary windows, so they no longer
        // cover the mouse there.
        state.shared->mouseNotOverWindow = list.modalWindow == nullptr ? 1 : 0;
    }
    else if (event.type == GUIEvent::kLayout)
    {
        // Walking from the end keeps the index valid, since erasing shifts only entries already
        // visited.
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            if (!list.windows[i]->used)
            {
                DestroyWindow(list.windows[i]);
                EraseAt(list.windows, i);
                list.changed = 1;
            }
        }
        if (list.modalWindow != nullptr && !list.modalWindow->used)
        {
            DestroyWindow(list.modalWindow);
            list.modalWindow = nullptr;
        }
        bool focusKept = false;
        for (GUIWindow* window : list.windows)
            focusKept = focusKept || window->id == list.focusedWindow;
        if (list.modalWindow != nullptr && list.modalWindow->id == list.focusedWindow)
            focusKept = true;
        // A destroyed window must not keep the focus, or a later window declared with the same id
        // would start focused.
        if (!focusKept)
            list.focusedWindow = -1;
        if (list.changed)
            SortWindows(list);
        if (list.modalWindow != nullptr)
            RunWindow(*list.modalWindow, state);
        for (size_t i = 0; i < list.windows.size(); ++i)
            RunWindow(*list.windows[i], state);
    }
    RestorePassValues(state, saved);
    // After layout the handles have to last, because the real event runs the same delegates next.
    // With a modal window, RepaintModalWindow or the end of DoGUIEvent releases them.
    if (state.GetEvent().type != GUIEvent::kLayout && list.modalWindow == nullptr)
        ReleaseWindowReferences(state);
}

// Runs after everything else on the display has painted, which puts the modal window on top.
// EndWindows leaves it out of its own repaint and keeps the handles alive until here.
void RepaintModalWindow(GUIDisplayState& state)
{
    if (state.windows == nullptr || state.windows->modalWindow == nullptr)
        return;
    GUIEvent& event = state.GetEvent();
    if (event.type == GUIEvent::kRepaint)
    {
        state.shared->mouseNotOverWindow = 1;
        RunWindow(*state.windows->modalWindow, state);
    }
    if (state.GetEvent().type != GUIEvent::kLayout)
        ReleaseWindowReferences(state);
}

void ReleaseWindowReferences(GUIDisplayState& state)
{
    if (state.windows == nullptr)
        return;
    for (GUIWindow* window : state.windows->windows)
        window->ReleaseReferences();
    if (state.windows->modalWindow != nullptr)
        state.windows->modalWindow->ReleaseReferences();
}
