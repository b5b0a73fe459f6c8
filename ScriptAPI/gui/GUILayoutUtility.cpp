/*
 * Hands rectangles to GUI controls from trees cached per owner and window id. Begin or
 * BeginWindowLayout picks the tree and points the static `current` record at its parts; groups are
 * then opened and closed through that record's stack, with topLevel naming the innermost one. In
 * the layout event the calls add entries, which Layout or LayoutScreenArea sizes, widths before
 * heights. In later events the same calls step through the entries by cursor, so their sequence
 * has to match.
 */
#include "ScriptAPI/gui/GUILayoutUtility.h"

#include <algorithm>
#include <string>

#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/gui/GUINative.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
constexpr int32_t kLayoutEvent = static_cast<int32_t>(EventType::Layout);
constexpr int32_t kUsedEvent = static_cast<int32_t>(EventType::Used);

[[noreturn]] void RaiseArgument(const std::string& text)
{
    static Class* argument = ClassFromFullName("System.ArgumentException");
    Raise(ExceptionNew(argument, text.c_str()));
}

int32_t EventTypeNow()
{
    Event* current = Event::get_current();
    if (current == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    return current->get_type();
}

GUILayoutStack* AsGroup(covane::Object* object)
{
    static Class* stackClass = ClassFromFullName(GUILayoutStack::kScriptTypeName);
    if (!ObjectIsInstanceOf(object, stackClass))
        RaiseNew("System", "InvalidCastException", "Specified cast is not valid.");
    return static_cast<GUILayoutStack*>(object);
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Screen sizes come in pixels and the layout works in points: 1920 pixels at 2 per point are 960.
float ScreenWidthInPoints()
{
    return static_cast<float>(Screen::get_width()) / GUIUtility::get_pixelsPerPoint();
}

float ScreenHeightInPoints()
{
    return static_cast<float>(Screen::get_height()) / GUIUtility::get_pixelsPerPoint();
}

// A fresh tree: one new top-level group, alone on the stack, and a new
// group for the areas.
void Rebuild(GUILayoutRecord* cache, GUILayoutStack* top)
{
    // SelectLayoutRecord has just adopted this cache, so now->layoutGroups is the cache's own
    // stack, and clearing it here empties it for both records.
    GUILayoutRecord* now = GUILayoutUtility::Current();
    cache->topLevel = now->topLevel = top;
    ListClear(now->layoutGroups->m_Items);
    now->layoutGroups->Push(top);
    cache->windows = now->windows = GUILayoutStack::New();
}

// Shares the objects instead of copying them, so entries added through current land in the cached
// tree. Opening a group moves just current's topLevel, and the cached one goes on naming the root.
void Adopt(GUILayoutRecord* cache)
{
    GUILayoutRecord* now = GUILayoutUtility::Current();
    now->topLevel = cache->topLevel;
    now->layoutGroups = cache->layoutGroups;
    now->windows = cache->windows;
}

// The group the replay hands out where a group was opened in the layout event.
GUILayoutStack* NextGroup(GUILayoutStack* parent)
{
    GUILayoutItem* next = parent->GetNext();
    static Class* stackClass = ClassFromFullName(GUILayoutStack::kScriptTypeName);
    // Trips when the calls differ from those of the layout event, say a group opened where a
    // label's entry was stored.
    if (!ObjectIsInstanceOf(next, stackClass))
        RaiseArgument("GUILayout: Mismatched LayoutGroup." + std::to_string(EventTypeNow()));
    auto* group = static_cast<GUILayoutStack*>(next);
    // Several events may replay one layout, and each has to start at the group's first entry.
    group->ResetCursor();
    return group;
}

// The stack's top and topLevel have to name the same group; EndLayoutStack restores this when the
// group closes.
GUILayoutStack* Open(GUILayoutStack* group)
{
    GUILayoutRecord* now = GUILayoutUtility::Current();
    now->layoutGroups->Push(group);
    now->topLevel = group;
    return group;
}
}

void GUILayoutRecord::Construct()
{
    topLevel = GUILayoutStack::New();
    layoutGroups = GenericStack::New();
    layoutGroups->Push(topLevel);
    windows = GUILayoutStack::New();
}

DictionaryObject* GUILayoutUtility::s_StoredLayouts = nullptr;
DictionaryObject* GUILayoutUtility::s_StoredWindows = nullptr;
GUILayoutRecord* GUILayoutUtility::current = nullptr;
GUIStyle* GUILayoutUtility::s_SpaceStyle = nullptr;

// Made on first use and kept outside both dictionaries, as a view onto whichever cache was
// selected last.
GUILayoutRecord* GUILayoutUtility::Current()
{
    if (current == nullptr)
    {
        current = NewOf<GUILayoutRecord>();
        current->Construct();
    }
    return current;
}

GUILayoutRecord* GUILayoutUtility::SelectLayoutRecord(int32_t instanceID, bool isWindow)
{
    constexpr const char* kCaches = "System.Collections.Generic.Dictionary`2<System.Int32,System.Object>";
    // Owners and windows have separate dictionaries, so equal ids of the two kinds do not share a
    // tree.
    DictionaryObject*& caches = isWindow ? s_StoredWindows : s_StoredLayouts;
    if (caches == nullptr)
        caches = static_cast<DictionaryObject*>(NewObject(ClassFromFullName(kCaches)));
    const int32_t index = DictionaryFind(caches, &instanceID);
    GUILayoutRecord* cache = nullptr;
    if (index >= 0)
        cache = reinterpret_cast<GUILayoutRecord**>(ArrayElements(caches->_values))[index];
    else
    {
        cache = NewOf<GUILayoutRecord>();
        cache->Construct();
        DictionaryAdd(caches, &instanceID, &cache);
    }
    Adopt(cache);
    return cache;
}

void GUILayoutUtility::Begin(int32_t instanceID)
{
    GUILayoutRecord* cache = SelectLayoutRecord(instanceID, false);
    if (EventTypeNow() == kLayoutEvent)
        Rebuild(cache, GUILayoutStack::New());
    else
        Adopt(cache);
}

void GUILayoutUtility::BeginWindowLayout(int32_t windowID, GUIStyle* style, Array* options)
{
    GUILayoutRecord* cache = SelectLayoutRecord(windowID, true);
    if (EventTypeNow() != kLayoutEvent)
    {
        Adopt(cache);
        return;
    }
    GUILayoutStack* top = GUILayoutStack::New();
    top->set_style(style);
    top->windowID = windowID;
    if (options != nullptr)
        top->ApplyHints(options);
    Rebuild(cache, top);
}

// Widths are placed before heights are calculated because wrapped text needs its final width. An
// owner's tree takes its maximum, cut to the screen: on a screen 800 wide, a maximum of 300 gives
// 300 and one of 1000 gives 800.
void GUILayoutUtility::Layout()
{
    GUILayoutStack* top = Current()->topLevel;
    if (top->windowID == -1)
    {
        top->CalcWidth();
        top->PlaceHorizontally(0.0f, std::min(ScreenWidthInPoints(), top->maxWidth));
        top->CalcHeight();
        top->PlaceVertically(0.0f, std::min(ScreenHeightInPoints(), top->maxHeight));
    }
    else
        LayoutOneStack(top);
    LayoutTopLevelStacks(Current()->windows);
}

// Places the top group over the whole screen, whatever maximum its content asks for.
void GUILayoutUtility::LayoutScreenArea()
{
    GUILayoutStack* top = Current()->topLevel;
    top->CalcWidth();
    top->PlaceHorizontally(0.0f, ScreenWidthInPoints());
    top->CalcHeight();
    top->PlaceVertically(0.0f, ScreenHeightInPoints());
    LayoutTopLevelStacks(Current()->windows);
}

void GUILayoutUtility::LayoutTopLevelStacks(GUILayoutStack* toplevel)
{
    for (int32_t i = 0; i < toplevel->Count(); ++i)
        LayoutOneStack(AsGroup(toplevel->At(i)));
    // Lets BeginLayoutArea start at the first area in the next event.
    toplevel->ResetCursor();
}

void GUILayoutUtility::LayoutOneStack(GUILayoutStack* g)
{
    if (!g->isWindow)
    {
        // CalcWidth overwrites both limits, so the ones set beforehand are saved to clamp its
        // result. Limits of 100 and 200 with content up to 250 wide give 200.
        const float minWidth = g->minWidth;
        const float maxWidth = g->maxWidth;
        g->CalcWidth();
        g->PlaceHorizontally(g->rect.x, Clamp(g->maxWidth, minWidth, maxWidth));
        const float minHeight = g->minHeight;
        const float maxHeight = g->maxHeight;
        g->CalcHeight();
        g->PlaceVertically(g->rect.y, Clamp(g->maxHeight, minHeight, maxHeight));
        return;
    }
    // A layout window takes the size its content needs within its limits.
    g->CalcWidth();
    const Rect r = Internal_GetWindowRect(g->windowID);
    // Here the freshly calculated limits do the clamping: a window 120 wide whose content needs
    // 150 is placed at 150.
    g->PlaceHorizontally(r.x, Clamp(r.width, g->minWidth, g->maxWidth));
    g->CalcHeight();
    g->PlaceVertically(r.y, Clamp(r.height, g->minHeight, g->maxHeight));
    Internal_MoveWindow(g->windowID, g->rect);
}

GUILayoutStack* GUILayoutUtility::CreateLayoutStackOfKind(TypeObject* layoutType)
{
    static Class* stackClass = ClassFromFullName(GUILayoutStack::kScriptTypeName);
    // The type is checked before anything is built, which is what makes the static_cast at the end
    // valid.
    Class* klass = ClassFromReflectionType(layoutType);
    if (klass == nullptr || (klass != stackClass && !ClassIsSubclassOf(klass, stackClass)))
        RaiseArgument("LayoutType needs to be of type GUILayoutGroup");
    covane::Object* exception = nullptr;
    covane::Object* group = NewObjectConstructed(klass, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    return static_cast<GUILayoutStack*>(group);
}

GUILayoutStack* GUILayoutUtility::BeginLayoutStack(GUIStyle* style, Array* options, TypeObject* layoutType)
{
    // A used event builds a new group as well: controls take no entries then, so the cursor no
    // longer follows the calls, and EndLayoutStack still has a group to close.
    const int32_t type = EventTypeNow();
    GUILayoutRecord* now = Current();
    if (type != kLayoutEvent && type != kUsedEvent)
        return Open(NextGroup(now->topLevel));
    GUILayoutStack* group = CreateLayoutStackOfKind(layoutType);
    group->set_style(style);
    if (options != nullptr)
        group->ApplyHints(options);
    // Has to come before Open, which makes the group the topLevel; afterwards it would be added to
    // itself.
    now->topLevel->Add(group);
    return Open(group);
}

// Needs a matching Begin, because the root group must remain for Peek. It closes areas too, as
// they are pushed on the same stack.
void GUILayoutUtility::EndLayoutStack()
{
    // Called for its null check alone; the type is not used.
    EventTypeNow();
    GUILayoutRecord* now = Current();
    now->layoutGroups->Pop();
    now->topLevel = AsGroup(now->layoutGroups->Peek());
}

// Areas go into the windows group instead of the open one, so they take no room in the surrounding
// layout and are placed separately by LayoutTopLevelStacks.
GUILayoutStack* GUILayoutUtility::BeginLayoutArea(GUIStyle* style, TypeObject* layoutType)
{
    const int32_t type = EventTypeNow();
    GUILayoutRecord* now = Current();
    if (type != kLayoutEvent && type != kUsedEvent)
        return Open(NextGroup(now->windows));
    GUILayoutStack* group = CreateLayoutStackOfKind(layoutType);
    group->set_style(style);
    now->windows->Add(group);
    return Open(group);
}

Rect GUILayoutUtility::GetRectContent(GUIContent* content, GUIStyle* style, Array* options)
{
    GUIUtility::RequireGUIPass();
    const int32_t type = EventTypeNow();
    if (type == kUsedEvent)
        return GUILayoutItem::dummyRect;
    if (type != kLayoutEvent)
        return Current()->topLevel->GetNext()->rect;
    // The height of such a style is not known until its width is placed, so the entry measures
    // itself later.
    if (style->get_isHeightDependantOnWidth())
    {
        auto* wrapped = NewOf<GUIWrappedTextItem>();
        wrapped->Construct(style, content, options);
        Current()->topLevel->Add(wrapped);
        return GUILayoutItem::dummyRect;
    }
    // An axis without a maximum option stays zero; of several such options the last one counts.
    Vector2 constraints(0.0f, 0.0f);
    for (size_t i = 0; options != nullptr && i < ArrayLength(options); ++i)
    {
        auto* option = static_cast<GUILayoutOption*>(ArrayGetObject(options, i));
        if (option == nullptr)
            continue;
        if (option->type == GUILayoutOption::kMaxWidth)
            constraints.x = option->FloatValue();
        else if (option->type == GUILayoutOption::kMaxHeight)
            constraints.y = option->FloatValue();
    }
    const Vector2 size = style->CalcSizeWithConstraints(content, constraints);
    Current()->topLevel->Add(GUILayoutItem::New(size.x, size.x, size.y, size.y, style, options));
    return GUILayoutItem::dummyRect;
}

Rect GUILayoutUtility::GetRectSized(float width, float height, GUIStyle* style, Array* options)
{
    return DoGetRect(width, width, height, height, style, options);
}

Rect GUILayoutUtility::DoGetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
    Array* options)
{
    const int32_t type = EventTypeNow();
    if (type == kLayoutEvent)
    {
        Current()->topLevel->Add(GUILayoutItem::New(minWidth, maxWidth, minHeight, maxHeight, style, options));
        return GUILayoutItem::dummyRect;
    }
    // A used event neither adds nor takes an entry, so the tree and its cursor stay as they were.
    if (type == kUsedEvent)
        return GUILayoutItem::dummyRect;
    return Current()->topLevel->GetNext()->rect;
}

GUIStyle* GUILayoutUtility::get_spaceStyle()
{
    if (s_SpaceStyle == nullptr)
        s_SpaceStyle = GUIStyle::New();
    // Set on each call, since the style is shared and a caller may have changed it.
    s_SpaceStyle->set_stretchWidth(false);
    return s_SpaceStyle;
}

Rect GUILayoutUtility::Internal_GetWindowRect(int32_t windowID)
{
    Rect r{0.0f, 0.0f, 0.0f, 0.0f};
    INTERNAL_CALL_Internal_GetWindowRect(windowID, &r);
    return r;
}

void GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, Rect* value)
{
    // NativeRect reinterprets the pointer, so Rect and Rectf must have the same memory layout.
    KEMRA_GUI_NATIVE("KemraEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect",
        void(int32_t, Rectf*))(windowID, NativeRect(value));
}

void GUILayoutUtility::Internal_MoveWindow(int32_t windowID, Rect r)
{
    INTERNAL_CALL_Internal_MoveWindow(windowID, &r);
}

void GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, Rect* r)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
        void(int32_t, Rectf*))(windowID, NativeRect(r));
}
}
