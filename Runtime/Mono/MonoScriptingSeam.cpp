#include "Runtime/Mono/MonoScriptingSeam.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
const MonoScript* AsScript(const Object& object)
{
    return object.GetClassID() == MonoScript::kClassID ? static_cast<const MonoScript*>(&object) : nullptr;
}

MonoScriptingSeam s_Seam;
}

Object* MonoScriptingSeam::GetScriptForClass(ScriptingClassPtr klass) const
{
    ScriptingManager* manager = GetScriptingManager();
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
    if (&GetScriptingSeam() == &s_Seam)
        SetScriptingSeam(nullptr);
}
