/*
 * Answers the object model's questions about scripts by forwarding them to script components,
 * script assets, the scripting manager and the table of common classes. Methods that receive a
 * plain Object first check its kind, and one of the wrong kind yields a neutral answer (null,
 * zero, an empty string, the not-initialized type) or no action. The last methods call into
 * managed code instead, and do nothing until the common classes are filled in. A single static
 * instance serves all callers once InstallMonoScriptingSeam has registered it, until
 * RemoveMonoScriptingSeam takes it out.
 */
#include "Runtime/Mono/MonoScriptingSeam.h"

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
const MonoScript* AsScript(const Object& object)
{
    // The class ID must match exactly, which is what makes the unchecked static_cast valid; any
    // other ID gives null, and the script queries below turn that into their neutral answers.
    return object.GetClassID() == MonoScript::kClassID ? static_cast<const MonoScript*>(&object) : nullptr;
}

// The behaviour's script when it is in memory; nothing is loaded for a query.
const MonoScript* LoadedScriptOf(const Object& behaviour)
{
    const MonoBehaviour* component = CheckedObjectCast<MonoBehaviour>(&behaviour);
    return component != nullptr ? component->GetLoadedScript() : nullptr;
}

// Static storage keeps the address valid while it is registered as the seam.
MonoScriptingSeam s_Seam;
}

int32_t MonoScriptingSeam::GetScriptExecutionOrder(const Object& behaviour) const
{
    const MonoScript* script = LoadedScriptOf(behaviour);
    // Zero also stands for "not a behaviour" and "script not in memory", so callers cannot tell
    // these from a script whose order is 0.
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

Object* MonoScriptingSeam::GetScript(const Object& behaviour) const
{
    const MonoBehaviour* component = CheckedObjectCast<MonoBehaviour>(&behaviour);
    // Resolves the stored reference, unlike the order and name queries, which ask only for the
    // script already loaded.
    return component != nullptr ? component->GetScript().Dereference() : nullptr;
}

ScriptingClassPtr MonoScriptingSeam::GetBehaviourClass(const Object& behaviour) const
{
    const MonoBehaviour* component = CheckedObjectCast<MonoBehaviour>(&behaviour);
    return component != nullptr ? component->GetClass() : nullptr;
}

const char* MonoScriptingSeam::GetBehaviourDisplayName(const Object& behaviour) const
{
    // The script's own class name comes first; without a loaded script the name of the behaviour's
    // class is used, and GetClassName turns a null class into "". The pointer reaches into a
    // string owned elsewhere, so copy it if it must outlast that string.
    if (const MonoScript* script = LoadedScriptOf(behaviour))
        return script->GetScriptClassName().c_str();
    return GetClassName(GetBehaviourClass(behaviour));
}

int32_t MonoScriptingSeam::GetScriptInstanceID(const Object& behaviour) const
{
    const MonoBehaviour* component = CheckedObjectCast<MonoBehaviour>(&behaviour);
    // The ID is read from the reference itself, without resolving it to a script object.
    return component != nullptr ? component->GetScript().GetInstanceID() : 0;
}

void MonoScriptingSeam::GetCoroutineEnumerators(Object& behaviour, dynamic_array<ScriptingObjectPtr>& out)
{
    MonoBehaviour* component = CheckedObjectCast<MonoBehaviour>(&behaviour);
    if (component == nullptr)
        return;
    // Appends to `out` without clearing it, and skips records that have no enumerator: with one
    // entry already in `out` and three records, one of them lacking an enumerator, `out` ends with
    // three entries.
    for (ListNode<Coroutine>& node : component->GetActiveCoroutines())
    {
        Coroutine* record = node.GetData();
        if (record != nullptr && record->m_CoroutineEnumerator != nullptr)
            out.push_back(record->m_CoroutineEnumerator);
    }
}

void MonoScriptingSeam::ProduceScriptInstance(Object& behaviour, int32_t scriptInstanceID, Object* script)
{
    // The reference is built from the ID alone, so it keeps naming the script even when the object
    // pointer passed beside it is null.
    if (MonoBehaviour* component = CheckedObjectCast<MonoBehaviour>(&behaviour))
        component->SetScriptWhileLoading(PPtr<MonoScript>::FromInstanceID(scriptInstanceID),
            CheckedObjectCast<MonoScript>(script));
}

void MonoScriptingSeam::SetScript(Object& behaviour, Object* script)
{
    if (MonoBehaviour* component = CheckedObjectCast<MonoBehaviour>(&behaviour))
        component->SetScript(PPtr<MonoScript>(CheckedObjectCast<MonoScript>(script)));
}

void MonoScriptingSeam::RebuildInstance(Object& behaviour, ScriptingClassPtr klass)
{
    if (MonoBehaviour* component = CheckedObjectCast<MonoBehaviour>(&behaviour))
        component->RebuildInstance(klass);
}

void MonoScriptingSeam::CopyScriptFrom(Object& copy, Object& source)
{
    MonoBehaviour* to = CheckedObjectCast<MonoBehaviour>(&copy);
    MonoBehaviour* from = CheckedObjectCast<MonoBehaviour>(&source);
    // Both objects must be behaviours; if either is not, the copy is left untouched.
    if (to != nullptr && from != nullptr)
        to->CopyScriptFrom(*from);
}

void MonoScriptingSeam::PrepareForUnload(Object& behaviour)
{
    if (MonoBehaviour* component = CheckedObjectCast<MonoBehaviour>(&behaviour))
        component->PrepareForUnload();
}

Object* MonoScriptingSeam::GetScriptForClass(ScriptingClassPtr klass) const
{
    ScriptingManager* manager = GetScriptingManager();
    // Null means either that there is no manager or that the manager found no script.
    return manager != nullptr ? manager->GetScriptForClass(klass) : nullptr;
}

Object* MonoScriptingSeam::GetScriptByName(const char* className) const
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? manager->GetScriptByName(className) : nullptr;
}

Object* MonoScriptingSeam::CreateScriptForClass(ScriptingClassPtr klass)
{
    return MonoScript::CreateForClass(klass);
}

ScriptingClassPtr MonoScriptingSeam::GetScriptClass(const Object& script) const
{
    const MonoScript* asset = AsScript(script);
    return asset != nullptr ? asset->GetClass() : nullptr;
}

int MonoScriptingSeam::GetScriptType(const Object& script) const
{
    const MonoScript* asset = AsScript(script);
    // The fallback is -1, which IsValidScriptType rejects like every negative type, so a
    // non-script object reads as unusable.
    return asset != nullptr ? asset->GetScriptType() : MonoScriptCache::kScriptTypeNotInitialized;
}

bool MonoScriptingSeam::IsEditorScript(const Object& script) const
{
    const MonoScript* asset = AsScript(script);
    return asset != nullptr && asset->IsEditorScript();
}

const char* MonoScriptingSeam::GetScriptName(const Object& script) const
{
    const MonoScript* asset = AsScript(script);
    return asset != nullptr ? asset->GetScriptClassName().c_str() : "";
}

EngineString MonoScriptingSeam::GetScriptFullClassName(const Object& script) const
{
    const MonoScript* asset = AsScript(script);
    // Returned by value, so the text does not depend on the script staying alive, unlike the
    // pointer from GetScriptName.
    return asset != nullptr ? asset->GetFullClassName() : EngineString();
}

ScriptingClassPtr MonoScriptingSeam::GetClassForClassID(int classID) const
{
    return GetScriptingClassForClassID(classID);
}

ScriptingClassPtr MonoScriptingSeam::GetMonoBehaviourClass() const
{
    return GetCommonScriptingClasses().monoBehaviour;
}

bool MonoScriptingSeam::IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) const
{
    return ScriptingClassIsSubclassOf(klass, base);
}

const char* MonoScriptingSeam::GetClassName(ScriptingClassPtr klass) const
{
    // A null class never reaches the runtime call, and a null name becomes "", so callers can use
    // the result as a string without testing it. GetBehaviourDisplayName relies on this.
    const char* name = klass != nullptr ? ScriptingClassGetName(klass) : nullptr;
    return name != nullptr ? name : "";
}

const char* MonoScriptingSeam::GetClassNamespace(ScriptingClassPtr klass) const
{
    const char* name = klass != nullptr ? ScriptingClassGetNamespace(klass) : nullptr;
    return name != nullptr ? name : "";
}

void InstallMonoScriptingSeam()
{
    SetScriptingSeam(&s_Seam);
}

void RemoveMonoScriptingSeam()
{
    // Clears the seam only while this instance is the registered one, so a different seam
    // installed since then stays in place.
    if (&GetScriptingSeam() == &s_Seam)
        SetScriptingSeam(nullptr);
}

namespace
{
// One call of an attribute helper with the class's type object; null when
// the helper is missing or threw (the invocation logs it).
ScriptingObjectPtr CallAttributeHelper(const ScriptingMethod& helper, ScriptingClassPtr klass)
{
    if (helper.IsNull() || klass == nullptr)
        return nullptr;
    ScriptingInvocation invocation(helper);
    invocation.arguments.AddObject(ScriptingClassGetReflectionType(klass));
    // The exception ends in this local and is not passed on; callers see only the result, so a
    // throw looks the same to them as a helper that returned null.
    ScriptingObjectPtr exception = nullptr;
    return invocation.Invoke(&exception, false);
}
}

void MonoScriptingSeam::SendReapplyDrivenProperties(Object& rectTransform)
{
    CommonScriptingClasses* common = GetCommonScriptingClassesIfFilled();
    // Tested before the wrapper is requested, so no wrapper is looked up when there is no method
    // to call with it.
    if (common == nullptr || !ScriptingMethodHasBody(common->sendReapplyDrivenProperties))
        return;
    ScriptingObjectPtr wrapper = ScriptingObjectFromNative(&rectTransform);
    if (wrapper == nullptr)
        return;
    ScriptingInvocation invocation(common->sendReapplyDrivenProperties);
    invocation.arguments.AddObject(wrapper);
    invocation.InvokeIgnoringException();
}

ScriptingClassPtr MonoScriptingSeam::GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) const
{
    CommonScriptingClasses* common = GetCommonScriptingClassesIfFilled();
    if (common == nullptr)
        return nullptr;
    // A null helper result goes straight into the conversion, which therefore has to accept null.
    return ScriptingClassFromReflectionType(CallAttributeHelper(common->getParentTypeDisallowingMultipleInclusion, klass));
}

void MonoScriptingSeam::GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out) const
{
    CommonScriptingClasses* common = GetCommonScriptingClassesIfFilled();
    if (common == nullptr)
        return;
    // The cast is unchecked, so the managed helper must return an array of type objects. A null
    // result counts as length zero and adds nothing. Otherwise each element appends one class
    // after whatever `out` already holds: two required types on top of one existing entry make
    // three.
    ScriptingArrayPtr types = static_cast<ScriptingArrayPtr>(CallAttributeHelper(common->getRequiredComponents, klass));
    for (int i = 0; i < ScriptingArrayGetLengthOrZero(types); ++i)
        out.push_back(ScriptingClassFromReflectionType(ScriptingArrayGetPointer(types, i)));
}
