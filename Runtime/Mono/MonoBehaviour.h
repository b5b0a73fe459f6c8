#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class AudioCustomFilter;
class BehaviourGUIState;
class MonoScriptCache;
struct Coroutine;
namespace FMOD
{
class DSP;
}

// The native half of a script component, and of a scriptable object (a
// script component without a game object whose class derives from the
// script-side ScriptableObject). It holds the script asset, the shared cache
// of the script class's message methods, and the managed instance (the
// object's cached script object), and turns engine events into script calls:
// the lifecycle (Awake, OnEnable, Start, OnDisable, OnDestroy), the per-frame
// lists (Update, FixedUpdate, LateUpdate, OnGUI, OnRenderObject), built-in
// messages, coroutines and delayed invokes.
//
// "Still alive" means the managed instance still points back at this object:
// a script call may destroy the behaviour, so every call sequence tests it
// after each call and stops once it fails.
//
// Thread safety: main thread only.
// A stamp that moves whenever any script component gains or loses its
// instance or its class's cache: what was worked out from the script
// components of a game object may be kept while it and the game object's
// component list hold.
uint32_t GetScriptBindingStamp();
void MarkScriptBindingsChanged();

class MonoBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = 114;
    static constexpr bool kIsAbstract = false;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "MonoBehaviour"; }

    // The common entries of the method table (MonoScriptCache); built-in
    // message i's handler is at kMessageMethodBase + i.
    enum CommonMethod
    {
        kUpdate = 0,
        kLateUpdate = 1,
        kFixedUpdate = 2,
        kAwake = 3,
        kStartPlain = 4,
        kMainPlain = 5,
        kOnRenderObject = 6,
        kOnEnable = 7,
        kOnDisable = 8,
        kOnDisableINTERNAL = 9,
        kStart = 10,
        kMain = 11,
        kOnRenderImage = 12,
        kOnDrawGizmos = 13,
        kOnGUI = 14,
        kOnValidate = 15,
        kOnSerializeNetworkView = 16,
        kOnNetworkInstantiate = 17,
        kOnDestroy = 18,
        kOnAudioFilterRead = 19,
        kOnDidApplyAnimationProperties = 20,
        kMessageMethodBase = 28,
    };

    explicit MonoBehaviour(MemoryLabel label);
    ~MonoBehaviour() override;

    // Registers the message callback and support test for class 114 and the
    // two field renames of old data.
    static void InitializeClass();
    static void CleanupClass();

    // ---- Object ----
    // Leaves all five lists, releases the audio filter and the script cache.
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Calls the script's "Reset" when the world is not playing.
    void SecondResetHook() override;
    // The game object's name, else the behaviour's own.
    const char* GetName() const override;
    void SetName(const char* name) override;
    int GetClassID() const override { return kClassID; }
    int IsScriptObject() const override { return 1; }

    // Stored form: the behaviour's fields, "m_Script" ("PPtr<MonoScript>"),
    // "m_Name" ("string"), then the script's own fields when there is an
    // instance. Readers set the script (SetScript) before the script fields.
    DECLARE_OBJECT_SERIALIZE()

    // ---- Component and Behaviour ----
    uint32_t GetSupportedMessages() override;
    // Calls OnDestroy once (scriptable objects: OnDisable first).
    void WillDestroyComponent() override;
    // Stops all coroutines, then leaves the lists.
    void Deactivate(int deactivateMode) override;
    void Update() override { CallUpdateMethod(kUpdate); }
    void FixedUpdate() override { CallUpdateMethod(kFixedUpdate); }
    void LateUpdate() override { CallUpdateMethod(kLateUpdate); }
    // Enabling: Start queued, lists joined, Awake (first time), OnEnable, filters.
    void AddToManager() override;
    // Disabling: lists left, OnDisable, the pending Start cancelled.
    void RemoveFromManager() override;
    // Runs OnGUI through the immediate-mode GUI module; false without it.
    virtual bool DoGUI(int layoutType, int skinMode, int display);

    // ---- The script and its instance ----
    // A new script: the instance rebuilt for its class (`instance` bound when
    // given, else created). The same script only reports a missing class.
    void SetScript(const PPtr<MonoScript>& script, ScriptingObjectPtr instance = nullptr);
    // The loader's step for a component it just produced, under its lock:
    // stores the reference and, when the script (`loaded`, alive or being
    // loaded, else null) names a class, makes the instance. Loads nothing.
    void SetScriptWhileLoading(const PPtr<MonoScript>& script, MonoScript* loaded);
    // An instance for a class named directly (adding a component by type,
    // creating a scriptable object).
    void RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance = nullptr);
    // The other behaviour's script and a fresh instance (cloning).
    void CopyScriptFrom(MonoBehaviour& other);
    void RebuildForScript(ScriptingClassPtr klass, ScriptingObjectPtr instance);
    void CreateInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script);
    void ReleaseInstance();
    void ReportMissingScript();

    const PPtr<MonoScript>& GetScript() const { return m_Script; }
    // The script asset when it is in memory; nothing is loaded (queries, the
    // clone walk under the registry lock, unloading).
    MonoScript* GetLoadedScript() const;
    // The stored script reference alone, no instance made: for tools that
    // write player data without a running script runtime.
    void SetScriptReference(const PPtr<MonoScript>& script) { m_Script = script; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingClassPtr GetClass() const;
    // The cache's script type; -1 without a cache.
    int GetScriptType() const;
    EngineString GetScriptClassName() const;
    EngineString GetScriptFullClassName() const;
    ScriptingObjectPtr GetInstance() const { return GetCachedScriptingObject(); }
    bool HasInstance() const { return GetCachedScriptingObject() != nullptr; }
    // Moves the script bindings' stamp, then sets the instance.
    void SetCachedScriptingObject(ScriptingObjectPtr object) override;
    // The instance still points back at this behaviour.
    bool IsStillAlive() const;
    // The method-table entry, the null method outside the table or without one.
    ScriptingMethod GetMethod(int index) const;
    bool HasMethod(int index) const { return !GetMethod(index).IsNull(); }

    // ---- Calling script methods ----
    // The method of that name in the class or its bases; null without an instance.
    ScriptingMethod FindMethod(const char* name) const;
    // A parameterless method by name; true when found.
    bool CallMethodByName(const char* name);
    // One call on the instance, exceptions logged; true when none escaped.
    bool CallMethodInactive(const ScriptingMethod& method);
    // Zero or one argument after checking the parameter count and converting
    // the argument; the result, any exception in `exception` (not logged).
    ScriptingObjectPtr InvokeWithArgument(const ScriptingMethod& method, ScriptingObjectPtr argument,
        ScriptingObjectPtr* exception);
    // InvokeWithArgument, exceptions logged; an enumerator result is started
    // as a coroutine, whose record is answered (null otherwise).
    Coroutine* CallMethodOrCoroutineLogged(const ScriptingMethod& method, ScriptingObjectPtr argument);

    // ---- Lifecycle steps ----
    // Main, then Start, once; first step of every per-frame call.
    void StartIfNeeded();
    // Update (0), LateUpdate (1) or FixedUpdate (2).
    void CallUpdateMethod(int index);
    void CallAwake();
    void CallOnRenderObject();
    // The camera's image filter: OnRenderImage(source, destination).
    void RenderImageFilter(Object* source, Object* destination);
    // A script with OnRenderImage lists (or unlists) its filter on its game
    // object's camera, with its class's "ImageEffectOpaque" and
    // "ImageEffectTransformsToLDR" attributes as the filter's two bytes.
    void UpdateImageFilter(bool add);
    bool GetDidAwake() const { return m_DidAwake != 0; }
    bool GetDidStart() const { return m_DidStart != 0; }
    // True once destruction began (OnDestroy must not destroy again).
    bool IsDestroying() const override { return m_InOnDestroy != 0; }
    // Before the unused-asset collector unloads it: scriptable objects get
    // OnDisable. True to keep going (no script, no instance, or still alive).
    bool PrepareForUnload();

    // ---- Messages ----
    static void DeliverMessage(void* receiver, int messageID, MessageData& data);
    static bool HasMessageMethod(void* receiver, int messageID);

    // ---- Audio filter and GUI ----
    AudioCustomFilter* GetAudioCustomFilter();
    AudioCustomFilter* GetExistingAudioCustomFilter() const { return m_AudioCustomFilter; }
    FMOD::DSP* GetAudioCustomFilterDSP();
    void SetAudioFilterBypass(bool bypass);
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use ? 1 : 0; }
    int32_t GetGUITargetDisplays() const { return m_GUITargetDisplays; }

    // ---- Coroutines (MonoBehaviourCoroutines.cpp) ----
    // A record for `enumerator`, its first step run at once; the record while
    // it is still suspended, else null.
    Coroutine* CreateCoroutine(ScriptingObjectPtr enumerator, const ScriptingMethod& startedBy);
    Coroutine* StartCoroutineManaged(const char* name, ScriptingObjectPtr argument);
    ScriptingObjectPtr StartCoroutineByName(const char* name, ScriptingObjectPtr argument);
    ScriptingObjectPtr StartCoroutineEnumerator(ScriptingObjectPtr enumerator);
    // Starts `value` when `method` returns the enumerator interface.
    Coroutine* StartCoroutineWithMethod(const ScriptingMethod& method, ScriptingObjectPtr value);
    // A script-side Coroutine object for the record; null for null.
    ScriptingObjectPtr WrapCoroutine(Coroutine* record);
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(ScriptingObjectPtr enumerator);
    void StopCoroutineByObject(Coroutine* record);
    void StopAllCoroutines();
    // The behaviour's running coroutines, oldest first.
    List<Coroutine>& GetActiveCoroutines() { return m_ActiveCoroutines; }

    // ---- Delayed invokes (MonoBehaviourInvoke.cpp) ----
    // False (with a script exception raised by the binding) for a bad repeat rate.
    bool InvokeDelayed(const char* methodName, float delay, float repeatRate);
    void CancelInvoke(const char* methodName);
    void CancelInvokeAll();
    bool IsInvoking(const char* methodName) const;
    bool IsInvokingAll() const;

private:
    // The script asset, loaded when needed unless the registry lock is held.
    MonoScript* LookUpScript() const;
    void AddToUpdateLists();
    void RemoveFromUpdateLists();
    bool IsInertStateMachineAsset() const;
    bool HasGameObjectFreeLifecycle() const;
    bool IsActiveInHierarchy() const;

    PPtr<MonoScript> m_Script;
    EngineString m_Name;
    MonoScriptCache* m_ScriptCache;
    const ScriptingMethod* m_Methods;
    List<Coroutine> m_ActiveCoroutines;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    ListNode<Object> m_GUINode;
    RenderObjectNode m_OnRenderObjectNode;
    BehaviourGUIState* m_GUIState;
    int32_t m_GUITargetDisplays;
    uint8_t m_DidAwake;
    uint8_t m_DidStart;
    uint8_t m_UseGUILayout;
    uint8_t m_InOnDestroy;
    AudioCustomFilter* m_AudioCustomFilter;
};

// The managed object for a stored object reference (script serialization).
// Flag 0x800000: the caller is the loading thread; the ID is looked up under
// the registry lock, else read through the persistent manager.
ScriptingObjectPtr ScriptingObjectFromInstanceID(int32_t instanceID, int transferFlags);
// The script-side AttributeHelperEngine's GetRequiredComponents of the class.
ScriptingArrayPtr InvokeAttributeHelper(ScriptingClassPtr klass);
// Reset and the second reset hook; with `activate`, AwakeFromLoad(4) too.
void AwakeAndActivate(MonoBehaviour& behaviour, bool activate);
// Script constructors running on this thread inside CreateInstance.
int GetScriptConstructorRunningCount();

// The delayed invoke record's callback (the named parameterless method of a
// behaviour with an instance), its clean-up (frees the name copy) and the
// name predicate of the cancels and queries.
void InvokeDelayedCallback(Object* object, void* userData);
void InvokeDelayedCleanup(void* userData);
bool InvokeMethodNameEquals(void* callUserData, void* cancelUserData);
