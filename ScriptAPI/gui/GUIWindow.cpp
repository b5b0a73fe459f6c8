// Windows on the script side: GUI.Window declares a window to the native
// window list, which later runs it through CallWindowDelegate (looked up by
// name, its arguments in a fixed order); the automatic layout's window front
// and its binding.
#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/gui/GUILayout.h"
#include "ScriptAPI/gui/GUINative.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
// Reads the current event's type afresh on each call, so the two reads in CallWindowDelegate can
// differ if the window function changes the event. With no current event it raises
// NullReferenceException.
int32_t EventTypeNow()
{
    Event* current = Event::get_current();
    if (current == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    return current->get_type();
}

constexpr int32_t kLayoutEvent = static_cast<int32_t>(EventType::Layout);

// Width sits at index 0 and height at index 1. A 200 by 100 window yields Width(200), Height(100).
Array* FixedSizeOptions(float width, float height)
{
    static Class* optionClass = ClassFromFullName(GUILayoutOption::kScriptTypeName);
    Array* options = ArrayNew(optionClass, 2);
    ArraySetObject(options, 0, GUILayout::Width(width));
    ArraySetObject(options, 1, GUILayout::Height(height));
    return options;
}

void Call(Delegate* func, int32_t id)
{
    if (func == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    // The argument goes by address, so args points at this function's own copy of id, which lives
    // until the invocation returns.
    void* args[] = {&id};
    covane::Object* exception = nullptr;
    // An exception thrown by the window function comes back through the out pointer rather than
    // unwinding through the invoke; it is raised again below so that it reaches the caller.
    DelegateInvoke(func, args, 1, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
}
}

Rect GUI::Window(int32_t id, Rect clientRect, Delegate* func, String* text)
{
    // Checked before the skin is read, so a call outside OnGUI fails with ArgumentException and no
    // window is declared.
    GUIUtility::RequireGUIPass();
    GUISkin* skin = get_skin();
    return DoWindow(id, clientRect, func, GUIContent::Temp(text), skin->m_window, skin, true);
}

Rect GUI::WindowStyled(int32_t id, Rect clientRect, Delegate* func, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    return DoWindow(id, clientRect, func, content, style, get_skin(), true);
}

Rect GUI::DoWindow(int32_t id, Rect clientRect, Delegate* func, GUIContent* title, GUIStyle* style, GUISkin* skin,
    bool forceRectOnLayout)
{
    Rect result{};
    INTERNAL_CALL_DoWindow(id, &clientRect, func, title, style, skin, forceRectOnLayout, &result);
    return result;
}

void GUI::INTERNAL_CALL_DoWindow(int32_t id, Rect* clientRect, Delegate* func, GUIContent* title, GUIStyle* style,
    GUISkin* skin, bool forceRectOnLayout, Rect* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUI::INTERNAL_CALL_DoWindow",
        void(int32_t, Rectf*, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, bool,
            Rectf*))(id, NativeRect(clientRect), func, title, style, skin, forceRectOnLayout, NativeRect(value));
}

// Entry point for the native window list: one call handles one event for one window. The caller's
// skin is kept in saved and put back after the window function has run under the window's own
// skin.
void GUI::CallWindowDelegate(Delegate* func, int32_t id, GUISkin* skin, int32_t forceRect, float width, float height,
    GUIStyle* style)
{
    GUILayoutUtility::SelectLayoutRecord(id, true);
    GUISkin* saved = get_skin();
    // Only the Layout event opens a window layout. A nonzero forceRect pins the size through two
    // options; zero passes null and leaves the size open.
    if (EventTypeNow() == kLayoutEvent)
        GUILayoutUtility::BeginWindowLayout(id, style, forceRect != 0 ? FixedSizeOptions(width, height) : nullptr);
    set_skin(skin);
    Call(func, id);
    if (EventTypeNow() == kLayoutEvent)
        GUILayoutUtility::Layout();
    set_skin(saved);
}

// ---------------------------------------------------------------- layout windows

void LayoutWindowBinding::Construct(Delegate* function, Rect screenRect, Array* options, GUIStyle* style)
{
    func = function;
    rect = screenRect;
    this->options = options;
    this->style = style;
}

// Runs in place of the script's function and prepares the top-level group first. The Layout event
// writes the window's rect, options, id and style into it; other events only reset its cursor,
// keeping what Layout stored.
void LayoutWindowBinding::CallInWindow(int32_t windowID)
{
    GUILayoutStack* g = GUILayoutUtility::Current()->topLevel;
    if (EventTypeNow() == kLayoutEvent)
    {
        g->resetCoords = true;
        g->rect = rect;
        if (options != nullptr)
            g->ApplyHints(options);
        g->isWindow = true;
        g->windowID = windowID;
        g->set_style(style);
    }
    else
        g->ResetCursor();
    Call(func, windowID);
}

Rect GUILayout::Window(int32_t id, Rect screenRect, Delegate* func, String* text, Array* options)
{
    return DoWindow(id, screenRect, func, GUIContent::Temp(text), GUI::get_skin()->m_window, options);
}

Rect GUILayout::DoWindow(int32_t id, Rect screenRect, Delegate* func, GUIContent* content, GUIStyle* style,
    Array* options)
{
    GUIUtility::RequireGUIPass();
    auto* binding = NewOf<LayoutWindowBinding>();
    binding->Construct(func, screenRect, options, style);
    static Class* bindingClass = ClassFromFullName(LayoutWindowBinding::kScriptTypeName);
    // Found by name and by its single argument, so renaming CallInWindow or changing its parameter
    // count must be matched here.
    static const Method* callInWindow = ClassGetMethod(bindingClass, "CallInWindow", 1);
    static Class* functionClass = ClassFromFullName(kWindowFunctionTypeName);
    // The delegate's target is the binding, which is how the original function, rect, options and
    // style reach CallInWindow when the window runs later.
    Delegate* inWindow = DelegateNew(functionClass, binding, callInWindow);
    return GUI::WindowStyled(id, screenRect, inWindow, content, style);
}
}
