/*
 * Bridges the script-side GUI event, control-state, utility and stack classes to native engine
 * calls, and registers them with the script runtime at the end. A GUI pass is opened by BeginGUI,
 * which stores the skin mode and instance id in statics, and closed by EndGUI, which runs layout
 * for Layout events and reselects the stored id's layout record. A pass can also be cut short by
 * raising GUIExitSignal, which EndGUIFromException recognises. Events hold little state of their
 * own: most getters ask the native side each time. Per-control state objects live in one static
 * dictionary keyed by control id.
 */
#include "ScriptAPI/gui/GUIUtility.h"

#include <string>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/core/HandleFinalizer.h"
#include "ScriptAPI/gui/GUI.h"
#include "ScriptAPI/gui/GUILayoutUtility.h"
#include "ScriptAPI/gui/GUINative.h"
#include "ScriptAPI/gui/GUIStyle.h"

namespace KemraEngine
{
using namespace covane;

// ---------------------------------------------------------------- Event

Event* Event::s_Current = nullptr;
// Created on the first Internal_MakeMasterEventCurrent call and reused by later ones; s_Current
// then points at the same object, so changes to one are seen through both.
Event* Event::s_MasterEvent = nullptr;

void Event::Construct(int32_t displayIndex)
{
    Init(displayIndex);
}

// The native call receives the script object itself, not m_Ptr. Internal_MakeMasterEventCurrent
// reads m_Ptr straight after construction, so an Event has to pass through here before its record
// is used.
void Event::Init(int32_t displayIndex)
{
    KEMRA_GUI_NATIVE("KemraEngine.Event::Init(System.Int32)", void(ScriptingObjectPtr, int32_t))(this, displayIndex);
}

void Event::Cleanup()
{
    KEMRA_GUI_NATIVE("KemraEngine.Event::Cleanup()", void(ScriptingObjectPtr))(this);
}

// Set as the class finalizer in the registration below. The cast to Event relies on that: it must
// not be attached to another class.
void Event::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<Event*>(object)->Cleanup(); }, "System.Object");
}

// Creates the shared event once, then makes it current for the given display and hands its record
// to the native side.
void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
{
    if (s_MasterEvent == nullptr)
    {
        Event* event = NewOf<Event>();
        event->Construct(displayIndex);
        s_MasterEvent = event;
    }
    // Needed on every call, because the constructor sees the display index only when the event is
    // first created. A second call with another index would otherwise keep the old one.
    s_MasterEvent->set_displayIndex(displayIndex);
    s_Current = s_MasterEvent;
    Internal_SetNativeEvent(s_MasterEvent->m_Ptr);
}

void Event::Internal_SetNativeEvent(void* record)
{
    KEMRA_GUI_NATIVE("KemraEngine.Event::Internal_SetNativeEvent(System.IntPtr)", void(void*))(record);
}

// The method name is also pasted into the native name, so renaming a getter here changes which
// native function is asked for. Type serves as both the C++ return type and the native signature's
// return type, and the two cannot drift apart.
#define KEMRA_EVENT_GETTER(Type, name)                                                                 \
    Type Event::name()                                                                                 \
    {                                                                                                  \
        return KEMRA_GUI_NATIVE("KemraEngine.Event::" #name "()", Type(ScriptingObjectPtr))(this);    \
    }
KEMRA_EVENT_GETTER(int32_t, get_rawType)
KEMRA_EVENT_GETTER(int32_t, get_type)
KEMRA_EVENT_GETTER(int32_t, get_modifiers)
KEMRA_EVENT_GETTER(int32_t, get_keyCode)
KEMRA_EVENT_GETTER(uint16_t, get_character)
#undef KEMRA_EVENT_GETTER

int32_t Event::GetTypeForControl(int32_t controlID)
{
    return KEMRA_GUI_NATIVE("KemraEngine.Event::GetTypeForControl(System.Int32)",
        int32_t(ScriptingObjectPtr, int32_t))(this, controlID);
}

// The result comes back through the pointer; NativeVector turns the script vector pointer into the
// Vector2f pointer that the native signature takes.
void Event::Internal_GetMousePosition(Vector2* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.Event::Internal_GetMousePosition(KemraEngine.Vector2&)",
        void(ScriptingObjectPtr, Vector2f*))(this, NativeVector(value));
}

void Event::Internal_GetMouseDelta(Vector2* value)
{
    KEMRA_GUI_NATIVE("KemraEngine.Event::Internal_GetMouseDelta(KemraEngine.Vector2&)",
        void(ScriptingObjectPtr, Vector2f*))(this, NativeVector(value));
}

Vector2 Event::get_mousePosition()
{
    // Starts at zero so that the returned vector is defined before the native call writes to it.
    Vector2 value(0.0f, 0.0f);
    Internal_GetMousePosition(&value);
    return value;
}

Vector2 Event::get_delta()
{
    Vector2 value(0.0f, 0.0f);
    Internal_GetMouseDelta(&value);
    return value;
}

String* Event::get_commandName()
{
    return static_cast<String*>(
        KEMRA_GUI_NATIVE("KemraEngine.Event::get_commandName()", ScriptingStringPtr(ScriptingObjectPtr))(this));
}

void Event::set_displayIndex(int32_t value)
{
    KEMRA_GUI_NATIVE("KemraEngine.Event::set_displayIndex(System.Int32)", void(ScriptingObjectPtr, int32_t))(
        this, value);
}

void Event::Use()
{
    KEMRA_GUI_NATIVE("KemraEngine.Event::Use()", void(ScriptingObjectPtr))(this);
}

// Types 4 and 5 count as key events. Equals, GetHashCode and ToString all branch on this test, so
// widening it changes the three together.
bool Event::get_isKey()
{
    const int32_t type = get_type();
    return type == 4 || type == 5;
}

// Types 0 to 3 count as mouse events. The range does not overlap the key types, so no event is
// both.
bool Event::get_isMouse()
{
    const int32_t type = get_type();
    return type >= 0 && type <= 3;
}

// Compares by content for key and mouse events only. Two distinct objects of another type are
// unequal even when type and modifiers match; such an event equals only itself.
bool Event::Equals(covane::Object* other)
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    // The exact class is checked before the cast below, which would be invalid for an unrelated
    // object.
    if (ObjectGetClass(other) != ObjectGetClass(this))
        return false;
    auto* event = static_cast<Event*>(other);
    // Bit 0x20 of the modifiers is masked out on both sides, so 0x21 and 0x01 compare as equal
    // while 0x02 and 0x01 do not.
    if (get_type() != event->get_type() || (get_modifiers() & ~0x20) != (event->get_modifiers() & ~0x20))
        return false;
    if (get_isKey())
        return get_keyCode() == event->get_keyCode();
    if (get_isMouse())
    {
        const Vector2 a = get_mousePosition();
        const Vector2 b = event->get_mousePosition();
        const float dx = a.x - b.x;
        const float dy = a.y - b.y;
        // Compares the squared distance, which avoids a square root. The limit corresponds to a
        // distance of about 0.00001, so positions match only when they are practically identical.
        return dx * dx + dy * dy < 9.9999994e-11f;
    }
    return false;
}

// Mixes the key code or the mouse position with the modifiers; other types keep the starting value
// 1. For key code 65 and modifiers 2, 65 * 37 is 2405, and OR with 2 gives 2407.
int32_t Event::GetHashCode()
{
    uint32_t h = 1;
    if (get_isKey())
        h = static_cast<uint16_t>(get_keyCode());
    if (get_isMouse())
        h = static_cast<uint32_t>(get_mousePosition().GetHashCode());
    // The multiplication is done unsigned so that a large position hash wraps around instead of
    // overflowing a signed integer, which would be undefined.
    return static_cast<int32_t>(static_cast<uint32_t>(get_modifiers()) | (h * 37u));
}

// Builds a different text for key, mouse and command events, and just the type number for the
// rest. Types, characters, modifiers and key codes are printed as numbers, not names.
String* Event::ToString()
{
    const int32_t type = get_type();
    std::string text;
    if (get_isKey())
    {
        // A zero character means there is none to show, so the text leaves that part out. This
        // variant also puts a space after each colon, which matters to code that compares the
        // strings.
        if (get_character() != 0)
            text = "Event:" + std::to_string(type) + "   Character:" + std::to_string(get_character()) +
                "   Modifiers:" + std::to_string(get_modifiers()) + "   KeyCode:" + std::to_string(get_keyCode());
        else
            text = "Event: " + std::to_string(type) + "   Modifiers: " + std::to_string(get_modifiers()) +
                "   KeyCode: " + std::to_string(get_keyCode());
    }
    else if (get_isMouse())
    {
        const Vector2 p = get_mousePosition();
        // std::to_string prints a float with six decimals, so x = 1.5 appears as 1.500000.
        text = "Event: " + std::to_string(type) + "   Position: (" + std::to_string(p.x) + ", " +
            std::to_string(p.y) + ") Modifiers: " + std::to_string(get_modifiers());
    }
    else if (type == 13 || type == 14)
        text = "Event: " + std::to_string(type) + "  \"" + StringToUTF8(get_commandName()) + "\"";
    else
        text = std::to_string(type);
    return StringNew(text.c_str());
}

// ---------------------------------------------------------------- GUIStateObjectTable

DictionaryObject* GUIStateObjectTable::s_StateCache = nullptr;

namespace
{
// A new instance of the class through its parameterless constructor.
covane::Object* CreateByActivator(Class* klass)
{
    covane::Object* exception = nullptr;
    covane::Object* instance = NewObjectConstructed(klass, &exception);
    // A constructor failure is reported through the out parameter, so it has to be raised here or
    // the caller would receive an object whose constructor did not complete.
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    return instance;
}

DictionaryObject* NewDictionary(const char* fullName)
{
    return static_cast<DictionaryObject*>(NewObject(ClassFromFullName(fullName)));
}
}

// Returns the state object stored for a control id, creating it when there is none or when the
// stored one is of another class. An id holds one object at a time: asking id 7 for class A, then
// B, then A again builds three objects, and the first A's state is lost.
covane::Object* GUIStateObjectTable::GetControlStateObject(TypeObject* type, int32_t controlID)
{
    if (s_StateCache == nullptr)
        s_StateCache = NewDictionary("System.Collections.Generic.Dictionary`2<System.Int32,System.Object>");
    // A type that yields no class raises before anything is looked up or stored.
    Class* klass = ClassFromReflectionType(type);
    if (klass == nullptr)
        RaiseNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: type");
    const int32_t index = DictionaryFind(s_StateCache, &controlID);
    auto** values = reinterpret_cast<covane::Object**>(ArrayElements(s_StateCache->_values));
    // The class must match exactly; an instance of a derived class is replaced too. The index test
    // comes first because a missing key gives a negative index, which must not reach the array.
    if (index >= 0 && values[index] != nullptr && ObjectGetClass(values[index]) == klass)
        return values[index];
    // Built before the table is touched, so a constructor that raises leaves the previous entry in
    // place.
    covane::Object* instance = CreateByActivator(klass);
    // An existing key is overwritten in its slot; only a new key goes through DictionaryAdd. The
    // values pointer is not used after the add, since growing the dictionary may replace the
    // array.
    if (index >= 0)
        values[index] = instance;
    else
        DictionaryAdd(s_StateCache, &controlID, &instance);
    return instance;
}

// ---------------------------------------------------------------- GUITargetAttribute

int32_t GUITargetAttribute::GetGUITargetAttrValue(TypeObject* type, String* methodName)
{
    // A null type raises, whereas an unknown method or one without the attribute gives -1. Callers
    // therefore have to treat -1 as "no attribute found".
    if (type == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    Class* klass = ClassFromReflectionType(type);
    const std::string name = methodName != nullptr ? StringToUTF8(methodName) : std::string();
    const Method* method = klass != nullptr ? ClassGetMethod(klass, name.c_str(), -1, kLookupInstanceOnly) : nullptr;
    if (method == nullptr)
        return -1;
    // The method's own records and those of the base definitions it overrides.
    covane::Object* exception = nullptr;
    MetaVector<covane::Object*> attributes;
    if (!GetMethodAttributesOfKind(method, nullptr, true, attributes, &exception))
        Raise(static_cast<Exception*>(exception));
    // Looked up once, on the first call that gets this far, and then kept for later calls.
    static Class* targetClass = ClassFromFullName(GUITargetAttribute::kScriptTypeName);
    for (covane::Object* attribute : attributes)
    {
        if (attribute == nullptr)
            RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
        // Records of other classes are passed over and the first exact match decides the result;
        // an attribute class derived from GUITargetAttribute would not be recognised.
        if (ObjectGetClass(attribute) == targetClass)
            return static_cast<GUITargetAttribute*>(attribute)->displayMask;
    }
    return -1;
}

// ---------------------------------------------------------------- GUIExitSignal

void GUIExitSignal::Construct()
{
    // Sets the result code only. The message text comes from the code that raises the signal, as
    // in ExitGUI.
    _HResult = kHResultException;
}

// ---------------------------------------------------------------- GUIUtility

int32_t GUIUtility::s_SkinMode = 0;
// Written by BeginGUI and read by EndGUI, which uses it to return to the layout record of the
// instance that opened the pass.
int32_t GUIUtility::s_OriginalID = 0;

int32_t GUIUtility::GetControlID(int32_t hint, int32_t focus)
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIUtility::GetControlID(System.Int32,KemraEngine.FocusType)",
        int32_t(int32_t, int32_t))(hint, focus);
}

int32_t GUIUtility::GetControlIDRect(int32_t hint, int32_t focus, Rect position)
{
    // position is a by-value parameter, so the pointer refers to this call's own copy and a native
    // write would not reach the caller's rectangle.
    return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, &position);
}

int32_t GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focus, Rect* position)
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2",
        int32_t(int32_t, int32_t, Rectf*))(hint, focus, NativeRect(position));
}

int32_t GUIUtility::Internal_GetHotControl()
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIUtility::Internal_GetHotControl()", int32_t())();
}

void GUIUtility::Internal_SetHotControl(int32_t value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIUtility::Internal_SetHotControl(System.Int32)", void(int32_t))(value);
}

int32_t GUIUtility::get_hotControl()
{
    return Internal_GetHotControl();
}

void GUIUtility::set_hotControl(int32_t value)
{
    Internal_SetHotControl(value);
}

int32_t GUIUtility::get_keyboardControl()
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIUtility::get_keyboardControl()", int32_t())();
}

float GUIUtility::Internal_GetPixelsPerPoint()
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIUtility::Internal_GetPixelsPerPoint()", float())();
}

float GUIUtility::get_pixelsPerPoint()
{
    return Internal_GetPixelsPerPoint();
}

bool GUIUtility::get_mouseUsed()
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIUtility::get_mouseUsed()", bool())();
}

void GUIUtility::set_mouseUsed(bool value)
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIUtility::set_mouseUsed(System.Boolean)", void(bool))(value);
}

int32_t GUIUtility::Internal_GetGUIDepth()
{
    return KEMRA_GUI_NATIVE("KemraEngine.GUIUtility::Internal_GetGUIDepth()", int32_t())();
}

void GUIUtility::Internal_ExitGUI()
{
    KEMRA_GUI_NATIVE("KemraEngine.GUIUtility::Internal_ExitGUI()", void())();
}

KemraEngine::Object* GUIUtility::Internal_GetDefaultSkin(int32_t skinMode)
{
    return static_cast<KemraEngine::Object*>(KEMRA_GUI_NATIVE("KemraEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)",
        ScriptingObjectPtr(int32_t))(skinMode));
}

// Prefers the native skin for the mode last stored by BeginGUI, which is 0 before the first pass.
// A null object, one of another class or one that fails op_Implicit leads to the plain skin
// instead.
GUISkin* GUIUtility::GetDefaultSkin()
{
    KemraEngine::Object* skin = Internal_GetDefaultSkin(s_SkinMode);
    static Class* skinClass = ClassFromFullName(GUISkin::kScriptTypeName);
    // The null test has to come first, because the class lookup and the cast need a real object.
    if (skin != nullptr && ObjectGetClass(skin) == skinClass && KemraEngine::Object::op_Implicit(skin))
        return static_cast<GUISkin*>(skin);
    return GUISkin::MakePlainDefaultSkin();
}

// Guard for functions that work only during a GUI pass: a depth of 1 or more returns quietly,
// while 0 or less raises an ArgumentException.
void GUIUtility::RequireGUIPass()
{
    if (Internal_GetGUIDepth() > 0)
        return;
    static Class* argument = ClassFromFullName("System.ArgumentException");
    Raise(ExceptionNew(argument, "You can only call GUI functions from inside OnGUI."));
}

// Opens a pass. The skin mode and id are stored first so that whatever runs next, including
// GetDefaultSkin, sees the values of this pass rather than the last one.
void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
{
    s_SkinMode = skinMode;
    s_OriginalID = instanceID;
    GUI::EnsureStatics();
    GUI::DoSetSkin(nullptr);
    // With useGUILayout at 0 no layout record is selected or begun, but the id has still been
    // stored because EndGUI selects it regardless.
    if (useGUILayout != 0)
    {
        GUILayoutUtility::SelectLayoutRecord(instanceID, false);
        GUILayoutUtility::Begin(instanceID);
    }
    // Clears the changed flag so that a change reported in an earlier pass does not show up in
    // this one.
    GUI::set_changed(false);
}

// Closes a pass. Internal_ExitGUI runs once whether the work succeeds or a script exception is
// raised; without the call in the handler, a failing layout would leave the pass open on the
// native side.
void GUIUtility::EndGUI(int32_t layoutType)
{
    try
    {
        Event* current = Event::get_current();
        if (current != nullptr && current->get_type() == static_cast<int32_t>(EventType::Layout))
        {
            // Layout is computed only while the current event is a Layout event: 1 runs the normal
            // layout, 2 the screen-area one, and other values none.
            if (layoutType == 1)
                GUILayoutUtility::Layout();
            else if (layoutType == 2)
                GUILayoutUtility::LayoutScreenArea();
        }
        // Done for every event type, since the pass may have selected another record in the
        // meantime.
        GUILayoutUtility::SelectLayoutRecord(s_OriginalID, false);
        GUIContent::ClearTempContents();
    }
    catch (const ExceptionCarrier&)
    {
        Internal_ExitGUI();
        // A bare throw passes on the same exception, so the caller still sees the original error
        // after the clean-up.
        throw;
    }
    Internal_ExitGUI();
}

// Decides whether an exception was a request to leave the GUI. If so, it ends the native pass and
// returns true; otherwise it returns false without touching the pass, and the exception remains
// the caller's to deal with.
bool GUIUtility::EndGUIFromException(covane::Object* exception)
{
    if (exception == nullptr)
        return false;
    static Class* exitClass = ClassFromFullName(GUIExitSignal::kScriptTypeName);
    auto* thrown = static_cast<Exception*>(exception);
    // Looks at the exception and its direct inner exception, so a signal wrapped once is found but
    // one wrapped twice is not. Comparing exact classes is enough because GUIExitSignal is
    // registered as sealed.
    const bool exits = ObjectGetClass(thrown) == exitClass ||
        (thrown->_innerException != nullptr && ObjectGetClass(thrown->_innerException) == exitClass);
    if (!exits)
        return false;
    Internal_ExitGUI();
    return true;
}

// Leaves the GUI by raising the signal, so code after the call does not run. It does not end the
// native pass itself; EndGUIFromException does that once the exception reaches it.
void GUIUtility::ExitGUI()
{
    static Class* exitClass = ClassFromFullName(GUIExitSignal::kScriptTypeName);
    Raise(ExceptionNew(exitClass, "Exception of type 'KemraEngine.GUIExitSignal' was thrown."));
}

// Adds a rotation about a point to the current GUI matrix. The result stays in force, so a caller
// who wants the old matrix back has to save it beforehand.
void GUIUtility::RotateAroundPivot(float angle, Vector2 pivotPoint)
{
    const Matrix4x4 old = GUI::get_matrix();
    Matrix4x4 identity{};
    identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1.0f;
    // The pivot is unclipped with the identity matrix in place, so the matrix saved in old does
    // not influence that step; old is multiplied back in below.
    GUI::set_matrix(identity);
    const Vector2 unclipped = GUIClip::Unclip(pivotPoint);
    const Vector3 p(unclipped.x, unclipped.y, 0.0f);
    const Vector3 one(1.0f, 1.0f, 1.0f);
    // Read from right to left: apply the old matrix, move the pivot to the origin, rotate about z,
    // and move back. With the pivot at (100, 50), that point goes to (0, 0), is unchanged by the
    // rotation and returns to (100, 50), so it stays fixed. Swapping the factors would rotate
    // about another point.
    const Matrix4x4 rotated = Matrix4x4::TRS(p, Quaternion::Euler(0.0f, 0.0f, angle), one) *
        Matrix4x4::TRS(Vector3(-p.x, -p.y, -p.z), Quaternion::get_identity(), one) * old;
    GUI::set_matrix(rotated);
}

// ---------------------------------------------------------------- GenericStack

void GenericStack::Construct()
{
    // The other methods use m_Items without a null test, so this must run before any of them.
    m_Items = ListNew(ClassFromFullName("System.Collections.Generic.List`1<System.Object>"));
}

// Allocates and constructs in one step; native code should create stacks this way so that the list
// exists.
GenericStack* GenericStack::New()
{
    GenericStack* stack = NewOf<GenericStack>();
    stack->Construct();
    return stack;
}

int32_t GenericStack::get_Count()
{
    return m_Items->_size;
}

void GenericStack::Push(covane::Object* item)
{
    ListAdd(m_Items, &item);
}

// The top is the last list element, so with three items it is index 2. An empty stack raises
// instead of returning null, which means a null result is an item that was pushed as null.
covane::Object* GenericStack::Peek()
{
    if (m_Items->_size == 0)
        RaiseNew("System", "InvalidOperationException", "Stack empty.");
    return *static_cast<covane::Object**>(ListElementAddress(m_Items, m_Items->_size - 1));
}

covane::Object* GenericStack::Pop()
{
    // Peek runs first for two reasons: it raises on an empty stack before an index of -1 could
    // reach ListRemoveAt, and it reads the item while it is still in the list.
    covane::Object* top = Peek();
    ListRemoveAt(m_Items, m_Items->_size - 1);
    return top;
}

// ---------------------------------------------------------------- registration

namespace
{
using namespace GUIDeclaration;

KEMRA_ENGINE_ENUM(EventTypeEnum, "KemraEngine", "EventType")

constexpr FieldDef kEventFields[] = {
    COVANE_FIELD_TYPED(Event, m_Ptr, "System.IntPtr", kFieldPrivate),
    COVANE_STATIC_FIELD(Event, s_Current, kFieldPrivate),
    COVANE_STATIC_FIELD(Event, s_MasterEvent, kFieldPrivate),
};
// Script code finds methods by these names. Construct has to be registered as ".ctor", the
// runtime's name for constructors, and the private helpers are listed alongside the public
// methods.
constexpr MethodDef kEventMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Event::Construct, kPublic),
    COVANE_METHOD(Event, Init, kMethodPrivate),
    COVANE_METHOD(Event, Cleanup, kMethodPrivate),
    COVANE_METHOD(Event, get_current, kStatic),
    COVANE_METHOD(Event, Internal_MakeMasterEventCurrent, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(Event, Internal_SetNativeEvent, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(Event, get_rawType, kPublic),
    COVANE_METHOD(Event, get_type, kPublic),
    COVANE_METHOD(Event, GetTypeForControl, kPublic),
    COVANE_METHOD(Event, get_mousePosition, kPublic),
    COVANE_METHOD(Event, get_delta, kPublic),
    COVANE_METHOD(Event, Internal_GetMousePosition, kMethodPrivate),
    COVANE_METHOD(Event, Internal_GetMouseDelta, kMethodPrivate),
    COVANE_METHOD(Event, get_modifiers, kPublic),
    COVANE_METHOD(Event, get_keyCode, kPublic),
    COVANE_METHOD(Event, get_character, kPublic),
    COVANE_METHOD(Event, get_commandName, kPublic),
    COVANE_METHOD(Event, set_displayIndex, kPublic),
    COVANE_METHOD(Event, Use, kPublic),
    COVANE_METHOD(Event, get_isKey, kPublic),
    COVANE_METHOD(Event, get_isMouse, kPublic),
    COVANE_METHOD(Event, Equals, kPublic | kMethodVirtual),
    COVANE_METHOD(Event, GetHashCode, kPublic | kMethodVirtual),
    COVANE_METHOD(Event, ToString, kPublic | kMethodVirtual),
};
// The lambda is called on the spot because the finalizer has to be set on the finished definition
// before it is registered. Without it, Cleanup would not run when an Event is collected.
KEMRA_ENGINE_CLASS(Event, [] {
    ClassDef def = With(Declare("Event", "System.Object", kTypePublic | kTypeSealed, sizeof(Event)), kEventFields,
        kEventMethods);
    def.finalizer = &Event::Finalize;
    return def;
}())

constexpr FieldDef kStateTableFields[] = {KEMRA_GUI_STATIC_FIELD(GUIStateObjectTable, s_StateCache,
    "System.Collections.Generic.Dictionary`2<System.Int32,System.Object>", kFieldPrivate)};
constexpr MethodDef kStateTableMethods[] = {COVANE_METHOD(GUIStateObjectTable, GetControlStateObject, kStatic)};
KEMRA_ENGINE_CLASS(GUIStateObjectTable, With(Declare("GUIStateObjectTable", "System.Object", kTypeSealed,
    sizeof(GUIStateObjectTable)), kStateTableFields, kStateTableMethods))

constexpr FieldDef kTargetFields[] = {COVANE_FIELD(GUITargetAttribute, displayMask, kFieldPublic)};
// Both constructors share the name ".ctor" and are told apart by their parameters.
constexpr MethodDef kTargetMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GUITargetAttribute::Construct, kPublic),
    COVANE_METHOD_NAMED(".ctor", &GUITargetAttribute::ConstructWithDisplay, kPublic),
    COVANE_METHOD(GUITargetAttribute, GetGUITargetAttrValue, kMethodPrivate | kMethodStatic),
};
KEMRA_ENGINE_CLASS(GUITargetAttribute, With(Declare("GUITargetAttribute", "System.Attribute", kTypePublic,
    sizeof(GUITargetAttribute)), kTargetFields, kTargetMethods))

constexpr MethodDef kEditModeMethods[] = {COVANE_METHOD_NAMED(".ctor", &EditModeAttribute::Construct, kPublic)};
KEMRA_ENGINE_CLASS(EditModeAttribute, WithMethods(Declare("EditModeAttribute", "System.Attribute",
    kTypePublic | kTypeSealed, sizeof(EditModeAttribute)), kEditModeMethods))

constexpr MethodDef kExitMethods[] = {COVANE_METHOD_NAMED(".ctor", &GUIExitSignal::Construct, kPublic)};
// The System.Exception parent is what allows the signal to be raised and handled as an Exception
// by ExitGUI and EndGUIFromException.
KEMRA_ENGINE_CLASS(GUIExitSignal, WithMethods(Declare("GUIExitSignal", "System.Exception",
    kTypePublic | kTypeSealed, sizeof(GUIExitSignal)), kExitMethods))

constexpr FieldDef kUtilityFields[] = {
    COVANE_STATIC_FIELD(GUIUtility, s_SkinMode, kFieldPrivate),
    COVANE_STATIC_FIELD(GUIUtility, s_OriginalID, kFieldPrivate),
};
// Three C++ functions appear to scripts as overloads of GetControlID. The Focus and Rect variants
// have their own C++ names, so they need the form that states the script name.
constexpr MethodDef kUtilityMethods[] = {
    COVANE_METHOD(GUIUtility, GetControlID, kStatic),
    COVANE_METHOD(GUIUtility, INTERNAL_CALL_Internal_GetNextControlID2, kMethodPrivate | kMethodStatic),
    COVANE_METHOD_NAMED("GetControlID", &GUIUtility::GetControlIDFocus, kStatic),
    COVANE_METHOD_NAMED("GetControlID", &GUIUtility::GetControlIDRect, kStatic),
    COVANE_METHOD(GUIUtility, GetControlStateObject, kStatic),
    COVANE_METHOD(GUIUtility, get_hotControl, kStatic),
    COVANE_METHOD(GUIUtility, set_hotControl, kStatic),
    COVANE_METHOD(GUIUtility, Internal_GetHotControl, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIUtility, Internal_SetHotControl, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIUtility, Internal_GetPixelsPerPoint, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIUtility, get_keyboardControl, kStatic),
    COVANE_METHOD(GUIUtility, get_pixelsPerPoint, kStatic),
    COVANE_METHOD(GUIUtility, get_mouseUsed, kStatic),
    COVANE_METHOD(GUIUtility, set_mouseUsed, kStatic),
    COVANE_METHOD(GUIUtility, Internal_GetGUIDepth, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIUtility, Internal_ExitGUI, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIUtility, Internal_GetDefaultSkin, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIUtility, GetDefaultSkin, kStatic),
    COVANE_METHOD(GUIUtility, RequireGUIPass, kStatic),
    COVANE_METHOD(GUIUtility, BeginGUI, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIUtility, EndGUI, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIUtility, EndGUIFromException, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GUIUtility, ExitGUI, kStatic),
    COVANE_METHOD(GUIUtility, RotateAroundPivot, kStatic),
};
KEMRA_ENGINE_CLASS(GUIUtility, With(Declare("GUIUtility", "System.Object", kTypePublic, sizeof(GUIUtility)),
    kUtilityFields, kUtilityMethods))

constexpr FieldDef kStackFields[] = {
    COVANE_FIELD_TYPED(GenericStack, m_Items, "System.Collections.Generic.List`1<System.Object>", kFieldPrivate),
};
constexpr MethodDef kStackMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GenericStack::Construct, kPublic),
    COVANE_METHOD(GenericStack, get_Count, kPublic),
    COVANE_METHOD(GenericStack, Push, kPublic),
    COVANE_METHOD(GenericStack, Peek, kPublic),
    COVANE_METHOD(GenericStack, Pop, kPublic),
};
// Unlike the other classes registered here, this one names its namespace explicitly, so scripts
// find it under KemraEngineInternal.
KEMRA_ENGINE_CLASS(GenericStack, With(DeclareEngineClass("KemraEngineInternal", "GenericStack", "System.Object",
    kTypePublic, sizeof(GenericStack)), kStackFields, kStackMethods))
}
}
