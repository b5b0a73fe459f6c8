// The automatic layout's classes as scripts see them: the options, the
// entries and groups with their virtual sizing operations in slot order, the
// sizers, the layout utility and the layout front.
#include "ScriptAPI/gui/GUILayout.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/gui/GUINative.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
using namespace GUIDeclaration;

// The flag pair for an overridable method that scripts may call; the entry's sizing operations
// below use it.
constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// The C++ field is a bare ListObject pointer that carries no element type, so the script type has
// to be spelled out. The element is System.Object rather than GUILayoutItem, so script code
// reading the list gets plain objects and must cast them.
constexpr const char* kObjectList = "System.Collections.Generic.List`1<System.Object>";
// Shared by the two static caches of GUILayoutUtility: an int key and an untyped value, so a
// reader has to cast what it finds.
constexpr const char* kCaches = "System.Collections.Generic.Dictionary`2<System.Int32,System.Object>";

// The two fields only make sense together: type decides which box value holds. Kind 0
// (kFixedWidth) goes with a boxed float and kind 6 (kStretchWidth) with a boxed int, so a new kind
// must settle its boxed type as well.
constexpr FieldDef kOptionFields[] = {
    COVANE_FIELD(GUILayoutOption, type, kFieldPrivate),
    COVANE_FIELD_TYPED(GUILayoutOption, value, "System.Object", kFieldPrivate),
};
// Scripts find a constructor under the name .ctor. C++ cannot take the address of a real
// constructor, so an ordinary Construct member is bound instead. The New helpers have no row and
// stay on the C++ side.
constexpr MethodDef kOptionMethods[] = {COVANE_METHOD_NAMED(".ctor", &GUILayoutOption::Construct, kPublic)};
KEMRA_ENGINE_CLASS(GUILayoutOption, With(Declare("GUILayoutOption", "System.Object", kTypePublic | kTypeSealed,
    sizeof(GUILayoutOption)), kOptionFields, kOptionMethods))

constexpr FieldDef kItemFields[] = {
    COVANE_FIELD(GUILayoutItem, minWidth, kFieldPublic),
    COVANE_FIELD(GUILayoutItem, maxWidth, kFieldPublic),
    COVANE_FIELD(GUILayoutItem, minHeight, kFieldPublic),
    COVANE_FIELD(GUILayoutItem, maxHeight, kFieldPublic),
    COVANE_FIELD(GUILayoutItem, rect, kFieldPublic),
    COVANE_FIELD(GUILayoutItem, stretchWidth, kFieldPublic),
    COVANE_FIELD(GUILayoutItem, stretchHeight, kFieldPublic),
    COVANE_FIELD(GUILayoutItem, m_Style, kFieldPrivate),
    COVANE_STATIC_FIELD(GUILayoutItem, dummyRect, kFieldPublic),
    COVANE_STATIC_FIELD(GUILayoutItem, indent, kFieldPublic),
};
// The eight virtual rows come first and their order is the slot order, so a row inserted or moved
// among them shifts the slots after it. The two .ctor rows are told apart by their parameters,
// five against six with the options array. Their C++ functions have different names, so each
// address can be taken without a cast to choose an overload.
constexpr MethodDef kItemMethods[] = {
    COVANE_METHOD(GUILayoutItem, ToString, kVirtual),
    COVANE_METHOD(GUILayoutItem, get_margin, kVirtual),
    COVANE_METHOD(GUILayoutItem, CalcWidth, kVirtual),
    COVANE_METHOD(GUILayoutItem, CalcHeight, kVirtual),
    COVANE_METHOD(GUILayoutItem, PlaceHorizontally, kVirtual),
    COVANE_METHOD(GUILayoutItem, PlaceVertically, kVirtual),
    COVANE_METHOD(GUILayoutItem, ApplyStyleSettings, kVirtual),
    COVANE_METHOD(GUILayoutItem, ApplyHints, kVirtual),
    COVANE_METHOD_NAMED(".ctor", &GUILayoutItem::Construct, kPublic),
    COVANE_METHOD_NAMED(".ctor", &GUILayoutItem::ConstructWithOptions, kPublic),
    COVANE_METHOD(GUILayoutItem, get_style, kPublic),
    COVANE_METHOD(GUILayoutItem, set_style, kPublic),
};
// Left unsealed because the stack, the grid and the wrapped text name it as their base. The C++
// operations choose their form by the entry's class, so another derived class needs a case in that
// dispatch as well as a declaration here.
KEMRA_ENGINE_CLASS(GUILayoutItem, With(Declare("GUILayoutItem", "System.Object", kTypePublic,
    sizeof(GUILayoutItem)), kItemFields, kItemMethods))

constexpr FieldDef kStackFields[] = {
    COVANE_FIELD_TYPED(GUILayoutStack, entries, kObjectList, kFieldPublic),
    COVANE_FIELD(GUILayoutStack, isVertical, kFieldPublic),
    COVANE_FIELD(GUILayoutStack, resetCoords, kFieldPublic),
    COVANE_FIELD(GUILayoutStack, spacing, kFieldPublic),
    COVANE_FIELD(GUILayoutStack, isWindow, kFieldPublic),
    COVANE_FIELD(GUILayoutStack, windowID, kFieldPublic),
    COVANE_FIELD(GUILayoutStack, cursor, kFieldPublic),
    COVANE_FIELD(GUILayoutStack, stretchableCountX, kFieldFamily),
    COVANE_FIELD(GUILayoutStack, stretchableCountY, kFieldFamily),
    COVANE_FIELD(GUILayoutStack, padHorizontalEdges, kFieldFamily),
    COVANE_FIELD(GUILayoutStack, padVerticalEdges, kFieldFamily),
    COVANE_FIELD(GUILayoutStack, childMinWidth, kFieldFamily),
    COVANE_FIELD(GUILayoutStack, childMaxWidth, kFieldFamily),
    COVANE_FIELD(GUILayoutStack, childMinHeight, kFieldFamily),
    COVANE_FIELD(GUILayoutStack, childMaxHeight, kFieldFamily),
    COVANE_FIELD(GUILayoutStack, m_Margin, kFieldPrivate),
};
// The Stack forms of the sizing operations have no rows. A script calling CalcWidth on a stack
// goes through the GUILayoutItem row, whose C++ function picks the stack form. Add, ResetCursor
// and GetNext serve the replay: after three Adds and a ResetCursor, three GetNext calls return the
// entries in order and a fourth raises ArgumentException.
constexpr MethodDef kStackMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GUILayoutStack::Construct, kPublic),
    COVANE_METHOD(GUILayoutStack, Add, kPublic),
    COVANE_METHOD(GUILayoutStack, ResetCursor, kPublic),
    COVANE_METHOD(GUILayoutStack, GetNext, kPublic),
};
// The base is given as text, so nothing in C++ ties it to the struct's real base; the two must be
// kept equal by hand. The size counts the inherited fields too, while the field table lists only
// those the stack adds.
KEMRA_ENGINE_CLASS(GUILayoutStack, With(Declare("GUILayoutStack", "KemraEngine.GUILayoutItem", kTypePublic,
    sizeof(GUILayoutStack)), kStackFields, kStackMethods))

constexpr FieldDef kScrollFields[] = {
    COVANE_FIELD(GUIScrollStack, calcMinWidth, kFieldPublic),
    COVANE_FIELD(GUIScrollStack, calcMaxWidth, kFieldPublic),
    COVANE_FIELD(GUIScrollStack, calcMinHeight, kFieldPublic),
    COVANE_FIELD(GUIScrollStack, calcMaxHeight, kFieldPublic),
    COVANE_FIELD(GUIScrollStack, clientWidth, kFieldPublic),
    COVANE_FIELD(GUIScrollStack, clientHeight, kFieldPublic),
    COVANE_FIELD(GUIScrollStack, allowHorizontalScroll, kFieldPublic),
    COVANE_FIELD(GUIScrollStack, allowVerticalScroll, kFieldPublic),
    COVANE_FIELD(GUIScrollStack, needsHorizontalScrollbar, kFieldPublic),
    COVANE_FIELD(GUIScrollStack, needsVerticalScrollbar, kFieldPublic),
    COVANE_FIELD(GUIScrollStack, horizontalScrollbar, kFieldPublic),
    COVANE_FIELD(GUIScrollStack, verticalScrollbar, kFieldPublic),
};
// Only the constructor needs a row: Add and GetNext come from the stack, and the scroll forms of
// sizing are reached through the virtual rows of GUILayoutItem.
constexpr MethodDef kScrollMethods[] = {COVANE_METHOD_NAMED(".ctor", &GUIScrollStack::Construct, kPublic)};
// The base is the stack, not the plain entry, because a scroll view holds child entries and
// replays them like any group. Unlike those two classes it is declared without kTypePublic.
KEMRA_ENGINE_CLASS(GUIScrollStack, With(Declare("GUIScrollStack", "KemraEngine.GUILayoutStack", kTypeSealed,
    sizeof(GUIScrollStack)), kScrollFields, kScrollMethods))

constexpr FieldDef kGridFields[] = {
    COVANE_FIELD(GUIGridItem, count, kFieldPublic),
    COVANE_FIELD(GUIGridItem, xCount, kFieldPublic),
    COVANE_FIELD(GUIGridItem, minButtonWidth, kFieldPublic),
    COVANE_FIELD(GUIGridItem, maxButtonWidth, kFieldPublic),
    COVANE_FIELD(GUIGridItem, minButtonHeight, kFieldPublic),
    COVANE_FIELD(GUIGridItem, maxButtonHeight, kFieldPublic),
};
// GetRect is static and needs no existing grid, whereas get_rows reads an instance that Construct
// has already sized.
constexpr MethodDef kGridMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GUIGridItem::Construct, kPublic),
    COVANE_METHOD(GUIGridItem, get_rows, kPublic),
    COVANE_METHOD(GUIGridItem, GetRect, kStatic),
};
// Derives from the plain entry, not the stack: the buttons are not entries of their own, so the
// grid has no child list or cursor.
KEMRA_ENGINE_CLASS(GUIGridItem, With(Declare("GUIGridItem", "KemraEngine.GUILayoutItem", kTypeSealed,
    sizeof(GUIGridItem)), kGridFields, kGridMethods))

constexpr FieldDef kWrappedFields[] = {
    COVANE_FIELD(GUIWrappedTextItem, content, kFieldPublic),
    COVANE_FIELD(GUIWrappedTextItem, forcedMinHeight, kFieldPublic),
    COVANE_FIELD(GUIWrappedTextItem, forcedMaxHeight, kFieldPublic),
};
// WrappedCalcWidth and WrappedCalcHeight are not listed, since scripts reach them through
// CalcWidth and CalcHeight. The height form depends on the width already placed, so the width pass
// must come first.
constexpr MethodDef kWrappedMethods[] = {COVANE_METHOD_NAMED(".ctor", &GUIWrappedTextItem::Construct, kPublic)};
KEMRA_ENGINE_CLASS(GUIWrappedTextItem, With(Declare("GUIWrappedTextItem", "KemraEngine.GUILayoutItem", kTypeSealed,
    sizeof(GUIWrappedTextItem)), kWrappedFields, kWrappedMethods))

constexpr FieldDef kUtilityFields[] = {
    KEMRA_GUI_STATIC_FIELD(GUILayoutUtility, s_StoredLayouts, kCaches, kFieldPrivate),
    KEMRA_GUI_STATIC_FIELD(GUILayoutUtility, s_StoredWindows, kCaches, kFieldPrivate),
    COVANE_STATIC_FIELD(GUILayoutUtility, current, kFieldPrivate),
    COVANE_STATIC_FIELD(GUILayoutUtility, s_SpaceStyle, kFieldPrivate),
};
// A plain row uses the C++ identifier as the script name, so renaming such a function also renames
// what scripts look up. The named rows let two C++ functions share the script name GetRect, which
// works only while their parameter lists differ.
constexpr MethodDef kUtilityMethods[] = {
    COVANE_METHOD(GUILayoutUtility, SelectLayoutRecord, kStatic),
    COVANE_METHOD(GUILayoutUtility, Begin, kStatic),
    COVANE_METHOD(GUILayoutUtility, BeginWindowLayout, kStatic),
    COVANE_METHOD(GUILayoutUtility, Layout, kStatic),
    COVANE_METHOD(GUILayoutUtility, LayoutScreenArea, kStatic),
    COVANE_METHOD(GUILayoutUtility, LayoutTopLevelStacks, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUILayoutUtility, LayoutOneStack, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUILayoutUtility, CreateLayoutStackOfKind, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUILayoutUtility, BeginLayoutStack, kStatic),
    COVANE_METHOD(GUILayoutUtility, EndLayoutStack, kStatic),
    COVANE_METHOD(GUILayoutUtility, BeginLayoutArea, kStatic),
    COVANE_METHOD_NAMED("GetRect", &GUILayoutUtility::GetRectContent, kStatic),
    COVANE_METHOD_NAMED("GetRect", &GUILayoutUtility::GetRectSized, kStatic),
    COVANE_METHOD(GUILayoutUtility, DoGetRect, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUILayoutUtility, get_spaceStyle, kStatic),
    COVANE_METHOD(GUILayoutUtility, Internal_GetWindowRect, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUILayoutUtility, Internal_MoveWindow, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUILayoutUtility, INTERNAL_CALL_Internal_GetWindowRect, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUILayoutUtility, INTERNAL_CALL_Internal_MoveWindow, kMethodPrivate | kMethodStatic),
};
// Each field row is static, so the caches and the current layout belong to the class and are
// shared by all callers.
KEMRA_ENGINE_CLASS(GUILayoutUtility, With(Declare("GUILayoutUtility", "System.Object", kTypePublic,
    sizeof(GUILayoutUtility)), kUtilityFields, kUtilityMethods))

constexpr FieldDef kRecordFields[] = {
    COVANE_FIELD(GUILayoutRecord, topLevel, kFieldPublic),
    COVANE_FIELD(GUILayoutRecord, layoutGroups, kFieldPublic),
    COVANE_FIELD(GUILayoutRecord, windows, kFieldPublic),
};
constexpr MethodDef kRecordMethods[] = {COVANE_METHOD_NAMED(".ctor", &GUILayoutRecord::Construct, kPublic)};
// The slash marks a nested type: scripts see the record inside GUILayoutUtility although the C++
// struct stands at namespace level. The part before the slash must stay equal to the outer class's
// declared name.
KEMRA_ENGINE_CLASS(GUILayoutRecord, With(Declare("GUILayoutUtility/GUILayoutRecord", "System.Object", kTypeSealed,
    sizeof(GUILayoutRecord)), kRecordFields, kRecordMethods))

constexpr MethodDef kLayoutMethods[] = {
    COVANE_METHOD(GUILayout, Label, kStatic),
    COVANE_METHOD_NAMED("Label", &GUILayout::LabelStyled, kStatic),
    COVANE_METHOD(GUILayout, DoLabel, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUILayout, Button, kStatic),
    COVANE_METHOD_NAMED("Button", &GUILayout::ButtonContent, kStatic),
    COVANE_METHOD(GUILayout, DoButton, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUILayout, Toggle, kStatic),
    COVANE_METHOD(GUILayout, DoToggle, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUILayout, SelectionGrid, kStatic),
    COVANE_METHOD(GUILayout, HorizontalSlider, kStatic),
    COVANE_METHOD(GUILayout, DoHorizontalSlider, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUILayout, Space, kStatic),
    COVANE_METHOD(GUILayout, FlexibleSpace, kStatic),
    COVANE_METHOD(GUILayout, BeginHorizontal, kStatic),
    COVANE_METHOD_NAMED("BeginHorizontal", &GUILayout::BeginHorizontalStyled, kStatic),
    COVANE_METHOD(GUILayout, EndHorizontal, kStatic),
    COVANE_METHOD(GUILayout, BeginVertical, kStatic),
    COVANE_METHOD_NAMED("BeginVertical", &GUILayout::BeginVerticalStyled, kStatic),
    COVANE_METHOD(GUILayout, EndVertical, kStatic),
    COVANE_METHOD(GUILayout, BeginArea, kStatic),
    COVANE_METHOD_NAMED("BeginArea", &GUILayout::BeginAreaStyled, kStatic),
    COVANE_METHOD(GUILayout, EndArea, kStatic),
    COVANE_METHOD(GUILayout, BeginScrollView, kStatic),
    COVANE_METHOD_NAMED("BeginScrollView", &GUILayout::BeginScrollViewShown, kStatic),
    COVANE_METHOD_NAMED("BeginScrollView", &GUILayout::BeginScrollViewStyled, kStatic),
    COVANE_METHOD(GUILayout, EndScrollView, kStatic),
    COVANE_METHOD_NAMED("EndScrollView", &GUILayout::EndScrollViewWheel, kStatic),
    COVANE_METHOD(GUILayout, Width, kStatic),
    COVANE_METHOD(GUILayout, Height, kStatic),
    COVANE_METHOD(GUILayout, ExpandWidth, kStatic),
    COVANE_METHOD(GUILayout, ExpandHeight, kStatic),
    COVANE_METHOD(GUILayout, Window, kStatic),
    COVANE_METHOD(GUILayout, DoWindow, kMethodPrivate | kMethodStatic),
};
// WithMethods takes no field table, as this class declares no state; its rows are all static.
// Overloads share one script name, such as the three BeginScrollView rows, while the Do functions
// behind the controls are private.
KEMRA_ENGINE_CLASS(GUILayout, WithMethods(Declare("GUILayout", "System.Object", kTypePublic, sizeof(GUILayout)),
    kLayoutMethods))

constexpr FieldDef kBindingFields[] = {
    COVANE_FIELD_TYPED(LayoutWindowBinding, func, kWindowFunctionTypeName, kFieldPublic),
    COVANE_FIELD(LayoutWindowBinding, rect, kFieldPublic),
    COVANE_FIELD_TYPED(LayoutWindowBinding, options, "KemraEngine.GUILayoutOption[]", kFieldPublic),
    COVANE_FIELD(LayoutWindowBinding, style, kFieldPublic),
};
// CallInWindow is an instance method, so the function, rectangle, options and style travel in the
// binding object rather than as arguments.
constexpr MethodDef kBindingMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &LayoutWindowBinding::Construct, kPublic),
    COVANE_METHOD(LayoutWindowBinding, CallInWindow, kPublic),
};
KEMRA_ENGINE_CLASS(LayoutWindowBinding, With(Declare("GUILayout/LayoutWindowBinding", "System.Object",
    kTypeSealed, sizeof(LayoutWindowBinding)), kBindingFields, kBindingMethods))

// The window function's invocation: every target in order.
covane::Object* InvokeWindowFunction(const Method*, covane::Object* target, void** arguments)
{
    // Must start as null, because the test after the call takes any other value to mean that a
    // target threw.
    covane::Object* exception = nullptr;
    // The 1 is the argument count and has to match the single System.Int32 in
    // kWindowFunctionParameters. The cast is unchecked and relies on Invoke being called on a
    // delegate.
    DelegateInvoke(static_cast<Delegate*>(target), arguments, 1, &exception);
    // The exception comes back through the pointer instead of unwinding by itself. Without this
    // step it would be lost and the caller would carry on as if the window function had finished.
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    // Invoke is declared System.Void, but the raw signature still requires an object pointer, so
    // null stands for no result.
    return nullptr;
}
// The raw function has the same C++ signature whatever the script method takes, so the parameter
// types must be written out. The method table keeps a pointer to this array, which therefore needs
// static lifetime.
const char* const kWindowFunctionParameters[] = {"System.Int32"};
constexpr MethodDef kWindowFunctionMethods[] = {
    COVANE_METHOD_RAW("Invoke", InvokeWindowFunction, "System.Void", kWindowFunctionParameters,
        kMethodPublic | kMethodVirtual),
};
// The delegate adds no fields, so its size is that of covane::Delegate and only Invoke is
// declared.
KEMRA_ENGINE_CLASS(WindowFunction, WithMethods(Declare("GUI/WindowFunction", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(covane::Delegate)), kWindowFunctionMethods))
}
}
