#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ScriptingTypes.h"

class Object;

// What the object model asks of the scripting subsystem: script execution
// orders, script assets and their classes, the attribute queries of script
// classes, the binding of a new script component, the pre-unload callbacks of
// script components, and the driven-properties call of rect transforms. The
// scripting subsystem installs its own implementation at start-up; until
// then, and whenever null is installed, a default answers as a program
// without scripts: no script assets, no script classes, order 0, calls that
// do nothing.
//
// `script` arguments are script assets (MonoScript objects); `behaviour`
// arguments are script components (MonoBehaviour objects).
//
// Thread safety: installed on the main thread while nothing calls it; called
// on the main thread.
class IScriptingSeam
{
public:
    virtual ~IScriptingSeam() {}

    // Script components and their scripts.
    // The execution order of the behaviour's script; 0 without a script.
    virtual int32_t GetScriptExecutionOrder(const Object& behaviour) const { (void)behaviour; return 0; }
    // The behaviour's script asset, or null.
    virtual Object* GetScript(const Object& behaviour) const { (void)behaviour; return nullptr; }
    // The script class of the behaviour's script, or null.
    virtual ScriptingClassPtr GetBehaviourClass(const Object& behaviour) const { (void)behaviour; return nullptr; }
    // The behaviour's script display name (its script's class name); "" when unknown.
    virtual const char* GetBehaviourDisplayName(const Object& behaviour) const { (void)behaviour; return ""; }
    // The instance ID the behaviour's script reference holds; 0 without one.
    virtual int32_t GetScriptInstanceID(const Object& behaviour) const { (void)behaviour; return 0; }
    // The enumerators of the behaviour's running coroutines: the script side
    // holds them only through strong handles, which the live-object walk
    // does not follow, so the unused-asset walk takes them as roots.
    virtual void GetCoroutineEnumerators(Object& behaviour, dynamic_array<ScriptingObjectPtr>& out)
    {
        (void)behaviour;
        (void)out;
    }
    // A script component just produced by the loader: stores the script
    // reference and, when `script` (the referenced object found alive or
    // being loaded, else null) is a script asset, makes the component's
    // script instance for its class. Called under the loader's lock, never
    // loads anything.
    virtual void ProduceScriptInstance(Object& behaviour, int32_t scriptInstanceID, Object* script)
    {
        (void)behaviour; (void)scriptInstanceID; (void)script;
    }

    // Script assets.
    // The script asset registered for a script class, or null.
    virtual Object* GetScriptForClass(ScriptingClassPtr klass) const { (void)klass; return nullptr; }
    // The script asset of a class name, or null.
    virtual Object* GetScriptByName(const char* className) const { (void)className; return nullptr; }
    // Creates and registers a script asset for a script class that has none.
    virtual Object* CreateScriptForClass(ScriptingClassPtr klass) { (void)klass; return nullptr; }
    // The script's class, null when it has no usable class.
    virtual ScriptingClassPtr GetScriptClass(const Object& script) const { (void)script; return nullptr; }
    // The script type code: 0 a script component class, 1 a scriptable object
    // class, -1 no compiled class, -3 file and class name differ, -4 abstract,
    // -5 interface, -6 generic.
    virtual int GetScriptType(const Object& script) const { (void)script; return -1; }
    virtual bool IsEditorScript(const Object& script) const { (void)script; return false; }
    virtual const char* GetScriptName(const Object& script) const { (void)script; return ""; }
    // "Namespace.Class" of a script asset (the class alone without a
    // namespace); "" when unknown.
    virtual EngineString GetScriptFullClassName(const Object& script) const { (void)script; return EngineString(); }

    // Script classes.
    // The script class of a native class ID (0: the script base of engine objects), or null.
    virtual ScriptingClassPtr GetClassForClassID(int classID) const { (void)classID; return nullptr; }
    // The script-side MonoBehaviour class, or null.
    virtual ScriptingClassPtr GetMonoBehaviourClass() const { return nullptr; }
    // True when `klass` is `base` or derives from it.
    virtual bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) const { return klass != nullptr && klass == base; }
    virtual const char* GetClassName(ScriptingClassPtr klass) const { (void)klass; return ""; }
    virtual const char* GetClassNamespace(ScriptingClassPtr klass) const { (void)klass; return ""; }

    // Attributes of script classes.
    // The class in `klass`'s inheritance that forbids several instances on one
    // game object, or null.
    virtual ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) const { (void)klass; return nullptr; }
    // Appends the classes `klass` requires (null entries included as reported).
    virtual void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out) const { (void)klass; (void)out; }

    // Binding a new script component. Either may destroy the behaviour.
    virtual void SetScript(Object& behaviour, Object* script) { (void)behaviour; (void)script; }
    virtual void RebuildInstance(Object& behaviour, ScriptingClassPtr klass) { (void)behaviour; (void)klass; }
    // Gives a cloned behaviour the source's script and a fresh script
    // instance. Runs under the registry lock while the clone walk creates
    // objects: it may look objects up in the instance-ID map only, never load.
    virtual void CopyScriptFrom(Object& copy, Object& source) { (void)copy; (void)source; }
    // A script component the unused-asset collector is about to unload: its
    // script's pre-unload callbacks run (they may destroy objects).
    virtual void PrepareForUnload(Object& behaviour) { (void)behaviour; }

    // Lets script code that drives a rect transform's rectangle re-apply it;
    // a script exception is logged and goes no further.
    virtual void SendReapplyDrivenProperties(Object& rectTransform) { (void)rectTransform; }
};

// The installed seam, or the default without scripts.
IScriptingSeam& GetScriptingSeam();
// Borrows `seam`, which must stay alive while installed; null puts the
// default back.
void SetScriptingSeam(IScriptingSeam* seam);
