#pragma once

#include "Runtime/Objects/ScriptingSeam.h"

// The scripting subsystem's answers to the object model: script assets and
// their classes through the script manager asset, and the script
// components' scripts, classes and instances.
//
// Thread safety: main thread, as the seam.
class MonoScriptingSeam : public IScriptingSeam
{
public:
    int32_t GetScriptExecutionOrder(const Object& behaviour) const override;
    Object* GetScript(const Object& behaviour) const override;
    ScriptingClassPtr GetBehaviourClass(const Object& behaviour) const override;
    const char* GetBehaviourDisplayName(const Object& behaviour) const override;
    int32_t GetScriptInstanceID(const Object& behaviour) const override;
    void GetCoroutineEnumerators(Object& behaviour, dynamic_array<ScriptingObjectPtr>& out) override;
    void ProduceScriptInstance(Object& behaviour, int32_t scriptInstanceID, Object* script) override;
    void SetScript(Object& behaviour, Object* script) override;
    void RebuildInstance(Object& behaviour, ScriptingClassPtr klass) override;
    void CopyScriptFrom(Object& copy, Object& source) override;
    void PrepareForUnload(Object& behaviour) override;
    // Through the common class's "SendReapplyDrivenProperties" with the rect
    // transform's script wrapper; nothing before the classes are looked up.
    void SendReapplyDrivenProperties(Object& rectTransform) override;

    Object* GetScriptForClass(ScriptingClassPtr klass) const override;
    Object* GetScriptByName(const char* className) const override;
    Object* CreateScriptForClass(ScriptingClassPtr klass) override;
    ScriptingClassPtr GetScriptClass(const Object& script) const override;
    int GetScriptType(const Object& script) const override;
    bool IsEditorScript(const Object& script) const override;
    const char* GetScriptName(const Object& script) const override;
    EngineString GetScriptFullClassName(const Object& script) const override;

    ScriptingClassPtr GetClassForClassID(int classID) const override;
    ScriptingClassPtr GetMonoBehaviourClass() const override;
    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) const override;
    const char* GetClassName(ScriptingClassPtr klass) const override;
    const char* GetClassNamespace(ScriptingClassPtr klass) const override;

    // The script side's AttributeHelperEngine answers, with the class's
    // System.Type; a missing helper or a script exception (logged) answers
    // nothing.
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) const override;
    void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out) const override;
};

// Installed by InitializeScripting, removed by CleanupScripting.
void InstallMonoScriptingSeam();
void RemoveMonoScriptingSeam();
