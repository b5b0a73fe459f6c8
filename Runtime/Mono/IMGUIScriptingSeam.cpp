/*
 * Gives the native GUI code a table of functions that reach the script side, either by invoking a
 * script method or by calling the MonoBehaviour in question. Most script methods come from one
 * member table, which GetIMGUIScriptMembers fills on first use and ReleaseIMGUIScriptMembers
 * deletes, so the next use looks them up again. Clearing the script statics works apart from that
 * table, by opening the assembly directly, because it runs after the scripting manager is gone.
 */
#include "Runtime/Mono/IMGUIScriptingSeam.h"

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIScriptingHooks.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
const char* const kAssembly = "KemraEngine.dll";
const char* const kNamespace = "KemraEngine";
// Owned here; null before the first use and again after each release, which is what triggers a new
// lookup.
IMGUIScriptMembers* s_Members = nullptr;

// Empty because GetIMGUIScriptMembers does the lookup on demand. It still matters as the half of
// the callback pair by which the registration is recognised.
void LookupIMGUIScriptMembers() {}

// A static member's call with its arguments added by `add`; answers the
// exception (null when none or when the member is missing).
template<class AddArguments>
ScriptingObjectPtr CallStatic(const ScriptingMethod& method, AddArguments add, bool log = true)
{
    if (method.IsNull())
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.logException = log;
    add(invocation.arguments);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
    return exception;
}

void MakeMasterEventCurrent(int display)
{
    // The returned exception is dropped here and in the two calls below; logging stays on for
    // them, so a throw is still reported.
    CallStatic(GetIMGUIScriptMembers().makeMasterEventCurrent, [&](ScriptingArguments& a) { a.AddInt(display); });
}

void BeginGUI(int skinMode, int32_t instanceID, int useLayout)
{
    // Arguments are positional: they must be added in the order of the script method's parameters.
    CallStatic(GetIMGUIScriptMembers().beginGUI, [&](ScriptingArguments& a) {
        a.AddInt(skinMode);
        a.AddInt(instanceID);
        a.AddInt(useLayout);
    });
}

void EndGUI(int useLayout)
{
    CallStatic(GetIMGUIScriptMembers().endGUI, [&](ScriptingArguments& a) { a.AddInt(useLayout); });
}

// A missing script method answers false, which the caller can't tell from a false given by the
// script.
bool EndGUIFromException(ScriptingObjectPtr thrown)
{
    const ScriptingMethod& method = GetIMGUIScriptMembers().endGUIFromException;
    if (method.IsNull())
        return false;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(thrown);
    ScriptingObjectPtr exception = nullptr;
    return invocation.InvokeReturnsBool(&exception, false);
}

ScriptingObjectPtr InvokeOnGUI(const ScriptingMethod& onGUI, int32_t instanceID)
{
    // Looked up by ID on each call, so a behaviour that no longer exists, or an ID of some other
    // kind of object, gives null and the call is skipped. The null answer then looks the same as a
    // run without an exception.
    MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(instanceID));
    if (behaviour == nullptr || onGUI.IsNull())
        return nullptr;
    ScriptingInvocationNoArgs invocation(onGUI);
    invocation.object = behaviour->GetInstance();
    invocation.logContext = instanceID;
    // The GUI decides whether to log: its own exit signal is quiet.
    invocation.logException = false;
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception;
}

void LogException(ScriptingObjectPtr exception, int32_t instanceID)
{
    LogScriptingException(exception, instanceID, "");
}

void SetMouseMoved()
{
    // Asks for the table without filling it, so a mouse move before the first fill does nothing
    // instead of starting the lookups.
    CommonScriptingClasses* common = GetCommonScriptingClassesIfFilled();
    if (common == nullptr || common->setMouseMoved.IsNull())
        return;
    ScriptingInvocationNoArgs invocation(common->setMouseMoved);
    invocation.InvokeIgnoringException();
}

bool DoBehaviourGUI(Object& behaviour, int layoutType, int skinMode, int display)
{
    // The cast is unchecked, here and in the next two functions: the caller must pass a
    // MonoBehaviour.
    return static_cast<MonoBehaviour&>(behaviour).DoGUI(layoutType, skinMode, display);
}

bool UsesGUILayout(Object& behaviour)
{
    return static_cast<MonoBehaviour&>(behaviour).GetUseGUILayout();
}

int TargetDisplays(Object& behaviour)
{
    return static_cast<MonoBehaviour&>(behaviour).GetGUITargetDisplays();
}

ScriptingObjectPtr CallWindowDelegate(ScriptingGCHandle function, int id, ScriptingGCHandle skin, int forceRect,
    float width, float height, ScriptingGCHandle style)
{
    // The handles are resolved only while the arguments are added, just before the call. Logging
    // is off because the exception goes back to the caller, as in InvokeOnGUI.
    return CallStatic(
        GetIMGUIScriptMembers().callWindowDelegate,
        [&](ScriptingArguments& a) {
            a.AddObject(ScriptingGCHandleGetTarget(function));
            a.AddInt(id);
            a.AddObject(ScriptingGCHandleGetTarget(skin));
            a.AddInt(forceRect);
            a.AddFloat(width);
            a.AddFloat(height);
            a.AddObject(ScriptingGCHandleGetTarget(style));
        },
        false);
}

// Asks the script side for the mask belonging to the class's OnGUI method. Answers -1, a value
// with every bit set, when the script method is missing or throws; the number returned by a call
// that threw is ignored.
int GetTargetAttrValue(ScriptingClassPtr scriptClass)
{
    const ScriptingMethod& method = GetIMGUIScriptMembers().getTargetAttrValue;
    if (method.IsNull())
        return -1;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(ScriptingClassGetReflectionType(scriptClass));
    invocation.arguments.AddString("OnGUI");
    ScriptingObjectPtr exception = nullptr;
    const int mask = invocation.InvokeReturnsInt(&exception, false);
    return exception != nullptr ? -1 : mask;
}

ScriptingClassPtr GetStyleClass()
{
    return GetIMGUIScriptMembers().styleClass;
}

// A script GUIStyle holds its native record as its first field.
GUIStyle* ResolveStyle(ScriptingGCHandle handle)
{
    // A handle whose target is gone resolves to null, so callers must expect a null style.
    ScriptingObjectPtr object = ScriptingGCHandleGetTarget(handle);
    if (object == nullptr)
        return nullptr;
    return ScriptingObjectRecordField<GUIStyle>(object);
}

void ReleaseHandle(ScriptingGCHandle handle)
{
    ScriptingGCHandleFree(handle);
}

// Filled by position, so the order must match the struct's members. MakeMasterEventCurrent and
// EndGUI share a signature: swapping them would still compile and call the wrong script method.
const IMGUIScriptingHooks kIMGUIScriptingHooks = {&MakeMasterEventCurrent, &BeginGUI, &EndGUI,
    &EndGUIFromException, &InvokeOnGUI, &LogException, &SetMouseMoved, &DoBehaviourGUI, &UsesGUILayout,
    &TargetDisplays, &CallWindowDelegate, &GetTargetAttrValue, &GetStyleClass, &ResolveStyle, &ReleaseHandle};
}

void InstallIMGUIScriptingSeam()
{
    // Only the address is handed over; the table has static storage, so it stays valid for as long
    // as it is installed.
    SetIMGUIScriptingHooks(&kIMGUIScriptingHooks);
}

void RemoveIMGUIScriptingSeam()
{
    SetIMGUIScriptingHooks(nullptr);
}

namespace
{
// Names one static field of a script class in kNamespace.
struct ScriptStatic
{
    const char* className;
    const char* fieldName;
};
// Event.s_Current holds the master event between events, and the skin
// fields the plain default skin, whose styles own records: they go too, as
// do the layout's kept records, whose groups own their margins' records.
constexpr ScriptStatic kRecordOwningStatics[] = {{"Event", "s_Current"}, {"Event", "s_MasterEvent"},
    {"GUIStyle", "s_None"}, {"GUISkin", "ms_Error"}, {"GUISkin", "current"}, {"GUISkin", "s_PlainSkin"},
    {"GUI", "s_Skin"}, {"GUILayoutUtility", "s_StoredLayouts"}, {"GUILayoutUtility", "s_StoredWindows"},
    {"GUILayoutUtility", "current"}, {"GUILayoutUtility", "s_SpaceStyle"}};
}

// Nulls each listed static so that it no longer keeps its object, and the records that object
// owns, alive. For {"GUI", "s_Skin"} it finds KemraEngine.GUI, then its field s_Skin, and writes
// null there. A class or field that isn't found is skipped, and the rest are still cleared.
void ReleaseIMGUIScriptStatics()
{
    // By the assembly itself: the scripting manager that finds classes is gone by now.
    ScriptingImagePtr image = ScriptingOpenAssemblyImage(kAssembly);
    if (image == nullptr)
        return;
    for (const ScriptStatic& entry : kRecordOwningStatics)
    {
        ScriptingClassPtr klass = ScriptingClassFromName(image, kNamespace, entry.className);
        ScriptingFieldPtr field = klass != nullptr ? ScriptingClassGetFieldByName(klass, entry.fieldName) : nullptr;
        // The write is one object reference wide, so the list may name only reference-type fields;
        // a static without an address has no storage to clear.
        if (field != nullptr && field->IsStatic() && field->staticAddress != nullptr)
            *static_cast<ScriptingObjectPtr*>(field->staticAddress) = nullptr;
    }
}

// References obtained earlier from GetIMGUIScriptMembers dangle after this, so callers fetch the
// table anew instead of keeping it.
void ReleaseIMGUIScriptMembers()
{
    KEMRA_DELETE(s_Members, kMemScriptManager);
    s_Members = nullptr;
}

IMGUIScriptMembers& GetIMGUIScriptMembers()
{
    if (s_Members != nullptr)
        return *s_Members;
    // The registration can outlive the table: after a release s_Members is null while the pair may
    // still be registered, and without this check each refill would add it again.
    if (!HasScriptingClassLookupCallback(LookupIMGUIScriptMembers))
        RegisterScriptingClassLookupCallbacks(LookupIMGUIScriptMembers, ReleaseIMGUIScriptMembers);
    s_Members = KEMRA_NEW(IMGUIScriptMembers, kMemScriptManager)();
    IMGUIScriptMembers& m = *s_Members;
    // A method that isn't found stays null without a logged error, which is why the functions
    // above test IsNull before invoking.
    FindScriptingMethodQuiet(m.makeMasterEventCurrent, kAssembly, kNamespace, "Event", "Internal_MakeMasterEventCurrent");
    FindScriptingMethodQuiet(m.callWindowDelegate, kAssembly, kNamespace, "GUI", "CallWindowDelegate");
    m.skinClass = FindScriptingClass(kAssembly, kNamespace, "GUISkin");
    m.styleClass = FindScriptingClass(kAssembly, kNamespace, "GUIStyle");
    FindScriptingMethodQuiet(m.getTargetAttrValue, kAssembly, kNamespace, "GUITargetAttribute",
        "GetGUITargetAttrValue");
    FindScriptingMethodQuiet(m.endGUIFromException, kAssembly, kNamespace, "GUIUtility", "EndGUIFromException");
    FindScriptingMethodQuiet(m.beginGUI, kAssembly, kNamespace, "GUIUtility", "BeginGUI");
    FindScriptingMethodQuiet(m.endGUI, kAssembly, kNamespace, "GUIUtility", "EndGUI");
    m.sliderStateClass = FindScriptingClass(kAssembly, kNamespace, "SliderState");
    return m;
}
