/*
 * Binds a native component to its script object and runs the script's methods. The instance and
 * the method table come from the script cache of a class, and calls go by index into that table.
 * Joining the manager schedules Start, enters the update lists, then runs Awake and OnEnable;
 * leaving it takes these steps back. The update, render and GUI entry points run Start first if it
 * is still due. Script code may destroy the behaviour in the middle of a call, so methods hold the
 * instance in a local and ask it, not the behaviour, whether they may go on.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

namespace
{
// Script constructors running on this thread (inside CreateInstance).
thread_local int t_ScriptConstructorsRunning = 0;

constexpr float kStartDelay = -10.0f;
// Start-of-frame, fixed-step and after-Update/LateUpdate passes: whichever
// pass of the delayed-call manager comes first runs Start.
constexpr int kStartDelayedCallMode = DelayedCallManager::kRunFixedFrameRate |
    DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunStartupFrame;
constexpr int32_t kScriptWarningMode = kLogModeWarning;

// The instance still points back at its native object: destroying the
// native object clears that pointer. Takes the instance, not the behaviour,
// because the behaviour may already be freed when this is asked.
inline bool IsAlive(ScriptingObjectPtr instance)
{
    return instance != nullptr && ScriptingObjectGetCachedPtr(instance) != nullptr;
}

void ReportError(const EngineString& text, int32_t instanceID)
{
    // File and line are those of this helper, not of its caller, so the text and the instance ID
    // must be enough to find the source of the message.
    LogString(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

void ReportWarning(const EngineString& text, int32_t instanceID)
{
    LogString(text.c_str(), 0, __FILE__, __LINE__, kScriptWarningMode, instanceID);
}

void RunDelayedStart(Object* object, void* userData)
{
    (void)userData;
    // The callback is scheduled from MonoBehaviour::AddToManager alone, so the downcast holds. An
    // update or render call may have run Start already; StartIfNeeded then returns at once.
    static_cast<MonoBehaviour*>(object)->StartIfNeeded();
}

// Keeps a null name from reaching a %s format or a string assignment.
const char* NameOrEmpty(const char* name)
{
    return name != nullptr ? name : "";
}

// Float and double to System.Int32 truncate toward zero; values beyond the
// type saturate and NaN becomes 0, where a plain cast would be undefined.
int32_t TruncateToInt32(double value)
{
    // NaN compares false against both bounds below, so without this test it would fall through to
    // the cast.
    if (std::isnan(value))
        return 0;
    // Both limits are exact as doubles, so 2147483646.9 still passes and becomes 2147483646, while
    // 3e9 gives 2147483647.
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    // In range by now, so the cast is defined: 2.9 becomes 2 and -2.9 becomes -2.
    return static_cast<int32_t>(value);
}

// Widens a boxed Int32 (8), float (12) or double (13) to double, which holds each of them exactly.
// The code must be that of the object's own class, since it decides how many bytes are read; any
// other code gives 0.
double UnboxNumber(ScriptingObjectPtr boxed, int elementType)
{
    const void* value = ScriptingUnboxValue(boxed);
    switch (elementType)
    {
        case 8: return *static_cast<const int32_t*>(value);
        case 12: return *static_cast<const float*>(value);
        case 13: return *static_cast<const double*>(value);
        default: return 0.0;
    }
}

// Hands an exception caught outside an invocation to the invocation's own
// handling: stored, logged against the context, the unhandled-exception event.
class ReportingInvocation : public ScriptingInvocationNoArgs
{
public:
    explicit ReportingInvocation(const ScriptingMethod& method) : ScriptingInvocationNoArgs(method) {}
    void Report(ScriptingObjectPtr thrown) { HandleException(thrown, nullptr); }
};

// The message whose handler is at 28 + ID, or -1 while the registry has not
// numbered it.
int MessageID(const MessageIdentifier& message)
{
    return message.messageID;
}

// The render manager's call on a listed script component.
void RenderImageFilterOf(Object& behaviour, RenderTexture* source, RenderTexture* destination)
{
    // UpdateImageFilter registers this callback together with a MonoBehaviour as the owner, so the
    // downcast holds.
    static_cast<MonoBehaviour&>(behaviour).RenderImageFilter(source, destination);
}

void CallOnRenderObjectOf(Behaviour& behaviour)
{
    // The node carrying this callback is a member of MonoBehaviour and was built with it, so the
    // Behaviour handed in is one.
    static_cast<MonoBehaviour&>(behaviour).CallOnRenderObject();
}
}

// Leaves the object without instance, cache or methods; SetScript, SetScriptWhileLoading or
// RebuildInstance brings them later. The list nodes know their owner from the start but join a
// list only in AddToUpdateLists.
MonoBehaviour::MonoBehaviour(MemoryLabel label)
    : Behaviour(label),
      m_Name(),
      m_ScriptCache(nullptr),
      m_Methods(nullptr),
      m_UpdateNode(this),
      m_FixedUpdateNode(this),
      m_LateUpdateNode(this),
      m_GUINode(this),
      m_OnRenderObjectNode(this, &CallOnRenderObjectOf),
      m_GUIState(nullptr),
      m_GUITargetDisplays(1),
      m_DidAwake(0),
      m_DidStart(0),
      m_UseGUILayout(1),
      m_InOnDestroy(0),
      m_AudioCustomFilter(nullptr)
{
}

// Frees only what is plain memory. The script cache, the audio filter and the list nodes must
// already have been let go by MainThreadCleanup.
MonoBehaviour::~MonoBehaviour()
{
    // DoGUI makes this record at the first OnGUI, so it is null for scripts that never got there.
    // The memory label must match the one used there.
    if (m_GUIState != nullptr)
        KEMRA_DELETE(m_GUIState, kMemDynamicArray);
    m_GUIState = nullptr;
    // MainThreadCleanup stopped every coroutine; records still listed here
    // would point at freed memory, so the head only lets go of them.
    m_ActiveCoroutines.clear();
    // Swapping with a temporary frees the name's buffer right here, where clearing the string
    // could keep it.
    EngineString().swap(m_Name);
}

void MonoBehaviour::InitializeClass()
{
    // One callback delivers a message, the other answers whether the script handles it. Both turn
    // the ID into a table index as kMessageMethodBase + ID and must stay in step.
    MessageRegistry::RegisterMessageCheckCallback(kClassID, &MonoBehaviour::DeliverMessage,
        &MonoBehaviour::HasMessageMethod);
    // Both are in the reader's table of engine renames already; registering
    // them again is a no-op there and keeps them for a registry built anew.
    RegisterFieldRename("GUISkin", "customStyles", "m_CustomStyles");
    RegisterFieldRename("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    // The modules are in place by now: with the animation module, clips may
    // switch script components on and off.
    RegisterMonoBehaviourPropertyBinding();
}

void MonoBehaviour::CleanupClass()
{
    UnregisterMonoBehaviourPropertyBinding();
}

// ---- Object ----

void MonoBehaviour::MainThreadCleanup()
{
    // Unlinks the nodes before anything is released, so that no update, GUI or render list can
    // reach a half-dismantled behaviour.
    RemoveFromUpdateLists();
    // A coroutine still listed would be released later through this freed
    // behaviour by its queued continuation's clean-up.
    StopAllCoroutines();
    if (IAudio* audio = GetIAudio())
    {
        // A filter can only have been created through the audio module, so the null test is all
        // that is needed before giving it back.
        if (m_AudioCustomFilter != nullptr)
            audio->DestroyAudioCustomFilter(m_AudioCustomFilter);
    }
    m_AudioCustomFilter = nullptr;
    // The table points into the cache's array. It is cleared before the cache is released, since
    // giving up the reference may free that array.
    m_Methods = nullptr;
    if (m_ScriptCache != nullptr)
    {
        m_ScriptCache->Release();
        m_ScriptCache = nullptr;
        MarkScriptBindingsChanged();
    }
    // The lists are left above: Behaviour's clean-up would call OnDisable on
    // an object that is already being destroyed.
    Component::MainThreadCleanup();
}

// Takes one of three routes. Without an instance only the base runs. An enabled, active behaviour
// leaves Awake to AddToManager. The rest get their Awake here: a disabled component on an active
// object gets Awake without OnEnable, and an object with a lifecycle free of game objects gets
// both.
void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The attached script decides which messages the game object supports, so the mask is
    // refreshed before any script code runs.
    if (Kemra::GameObject* gameObject = GetGameObjectPtr())
        gameObject->UpdateMessageMask();
    if (!HasInstance())
    {
        Super::AwakeFromLoad(mode);
        return;
    }
    ScriptingObjectPtr instance = GetInstance();
    const bool inert = IsInertStateMachineAsset();
    // Asks for an active object but not for an enabled component, so a disabled script gets this
    // callback as well. On this path it comes ahead of an Awake that is still due.
    if ((mode & 0x10) != 0 && IsActiveInHierarchy() && !inert && HasMethod(kOnDidApplyAnimationProperties))
    {
        CallMethodInactive(GetMethod(kOnDidApplyAnimationProperties));
        if (!IsAlive(instance))
            return;
    }
    if (!inert && GetEnabled() && IsActiveInHierarchy())
    {
        Super::AwakeFromLoad(mode);
        return;
    }
    // Both answers must be worked out before CallAwake, which sets m_DidAwake. On a first load
    // with m_DidAwake 0, a script object without a game object has free true whatever its active
    // state; on a second load m_DidAwake is 1 and both are false.
    const bool needsAwake = !inert && m_DidAwake == 0 && IsActiveInHierarchy();
    const bool free = m_DidAwake == 0 && HasGameObjectFreeLifecycle();
    if (needsAwake || free)
    {
        CallAwake();
        if (!IsAlive(instance))
            return;
        // A disabled component gets no OnEnable here; AddToManager calls it once the component is
        // enabled.
        if (free)
        {
            if (HasMethod(kOnEnable))
                CallMethodInactive(GetMethod(kOnEnable));
            if (!IsAlive(instance))
                return;
        }
    }
    Super::AwakeFromLoad(mode);
}

void MonoBehaviour::SecondResetHook()
{
    // The script's Reset runs outside play only. It is looked up by name without parameters, and a
    // script lacking it is passed over.
    if (!IsWorldPlaying())
        CallMethodByName("Reset");
}

// A component goes by its game object's name; m_Name serves objects that have no game object.
const char* MonoBehaviour::GetName() const
{
    if (Kemra::GameObject* gameObject = GetGameObjectPtr())
        return gameObject->GetName();
    return m_Name.c_str();
}

// Writes to the place GetName reads from, so renaming an attached component renames its whole game
// object.
void MonoBehaviour::SetName(const char* name)
{
    if (Kemra::GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name.assign(NameOrEmpty(name));
}

// ---- Component and Behaviour ----

uint32_t MonoBehaviour::GetSupportedMessages()
{
    // The 0 for an unbound behaviour is not stored: the slot belongs to the cache, which other
    // behaviours of the class may use too.
    if (!HasInstance() || m_Methods == nullptr || m_ScriptCache == nullptr)
        return 0;
    // Relaxed order is enough, because the mask is one self-contained word and no other data is
    // read on the strength of it.
    std::atomic<uint32_t>& known = m_ScriptCache->GetSupportedMessagesSlot();
    const uint32_t cached = known.load(std::memory_order_relaxed);
    if (cached != MonoScriptCache::kSupportedMessagesUnknown)
        return cached;
    // One bit with up to three messages; a handler for any of them sets the bit.
    struct Row
    {
        uint32_t bit;
        const MessageIdentifier* messages[3];
    };
    // A script with only OnCollisionExit and OnTriggerStay gets 0x2 | 0x200 = 0x202.
    const Row rows[] = {
        {0x1, {&kOnCollisionStay, nullptr, nullptr}},
        {0x2, {&kOnCollisionEnter, &kOnCollisionExit, nullptr}},
        {0x10, {&kOnWillRenderObject, nullptr, nullptr}},
        {0x40, {&kAnimatorMove, nullptr, nullptr}},
        {0x80, {&kAnimatorIK, nullptr, nullptr}},
        {0x100, {&kOnCollisionEnter2D, &kOnCollisionExit2D, &kOnCollisionStay2D}},
        {0x200, {&kOnTriggerStay, nullptr, nullptr}},
    };
    uint32_t mask = 0;
    // Messages not yet numbered have the ID -1 and are skipped; otherwise the index would be
    // kMessageMethodBase - 1, which is not a message's slot.
    for (const Row& row : rows)
        for (const MessageIdentifier* message : row.messages)
            if (message != nullptr && MessageID(*message) >= 0 && HasMethod(kMessageMethodBase + MessageID(*message)))
                mask |= row.bit;
    known.store(mask, std::memory_order_relaxed);
    return mask;
}

void MonoBehaviour::WillDestroyComponent()
{
    // The flag is set on the first pass and not reset afterwards, so a DestroyImmediate from
    // inside OnDisable or OnDestroy ends here instead of running the callbacks a second time.
    if (m_InOnDestroy != 0)
    {
        LogString("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", 0,
            __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    m_InOnDestroy = 1;
    // A script whose Awake never ran hears neither OnDisable nor OnDestroy; only its coroutines
    // are ended.
    if (!HasInstance() || m_DidAwake == 0)
    {
        StopAllCoroutines();
        return;
    }
    ScriptingObjectPtr instance = GetInstance();
    const int type = GetScriptType();
    // These types are not switched off through a game object, so their OnDisable comes here. A
    // component hears its own from RemoveFromManager.
    if (type == MonoScriptCache::kScriptTypeScriptableObject || type == 2)
    {
        if (HasMethod(kOnDisable))
            CallMethodInactive(GetMethod(kOnDisable));
        if (IsAlive(instance) && HasMethod(kOnDisableINTERNAL))
            CallMethodInactive(GetMethod(kOnDisableINTERNAL));
    }
    if (IsAlive(instance) && HasMethod(kOnDestroy))
        CallMethodInactive(GetMethod(kOnDestroy));
    // Coroutines that OnDisable or OnDestroy started must not outlive the
    // component (its game object may stay active, so nothing else stops them).
    if (IsAlive(instance))
        StopAllCoroutines();
}

void MonoBehaviour::Deactivate(int deactivateMode)
{
    // Coroutines end on deactivation but not on disabling, which is why the call stands here and
    // not in RemoveFromManager.
    StopAllCoroutines();
    Super::Deactivate(deactivateMode);
}

void MonoBehaviour::AddToManager()
{
    // The order below matters: Start is scheduled and the lists are joined before any script code
    // runs. Should Awake or OnEnable lead to RemoveFromManager, it finds both in place and undoes
    // them, and the early returns have nothing left to clean up.
    if (!HasInstance() || IsInertStateMachineAsset())
        return;
    ScriptingObjectPtr instance = GetInstance();
    // Scheduled on each enabling without looking at m_DidStart; for a script already started, the
    // delayed call does nothing.
    if (HasMethod(kStart) || HasMethod(kMain))
    {
        if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
            calls->CallDelayed(&RunDelayedStart, GetInstanceID(), kStartDelay, nullptr, 0.0f, nullptr,
                kStartDelayedCallMode);
    }
    AddToUpdateLists();
    if (m_DidAwake == 0)
    {
        CallAwake();
        // Awake may have switched the component off, and CallAwake does so itself when Awake
        // throws. OnEnable must not follow then.
        if (!IsAlive(instance) || !GetEnabled())
            return;
    }
    // The active state is asked again because Awake may have deactivated the game object.
    if (HasMethod(kOnEnable) && IsActiveInHierarchy())
    {
        CallMethodInactive(GetMethod(kOnEnable));
        if (!IsAlive(instance) || !GetEnabled())
            return;
    }
    // Reached only while the component is still alive and enabled, so a script that switched
    // itself off in Awake or OnEnable leaves no filter on the camera.
    UpdateImageFilter(true);
    SetAudioFilterBypass(false);
}

void MonoBehaviour::UpdateImageFilter(bool add)
{
    if (!HasMethod(kOnRenderImage))
        return;
    GameObject* gameObject = GetGameObjectPtr();
    // The filter attaches to a camera on the same game object. Without a game object or a camera
    // there is nothing to hook into, and OnRenderImage is not called this way.
    Camera* camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return;
    // The two attributes of the script's class say where the filter runs.
    const CommonScriptingClasses& classes = GetCommonScriptingClasses();
    const ScriptingClassPtr klass = GetClass();
    // Adding and removing build the same record from the same class, since removal passes a full
    // filter and not a handle. An attribute class that was not found counts as an attribute not
    // set.
    ImageFilter filter{this, &RenderImageFilterOf,
        klass != nullptr && classes.imageEffectOpaque != nullptr && ScriptingClassHasAttribute(klass, classes.imageEffectOpaque),
        klass != nullptr && classes.imageEffectTransformsToLDR != nullptr &&
            ScriptingClassHasAttribute(klass, classes.imageEffectTransformsToLDR)};
    if (add)
        camera->AddImageFilter(filter);
    else
        camera->RemoveImageFilter(filter);
}

void MonoBehaviour::RemoveFromManager()
{
    // Done ahead of OnDisable, so that an OnDisable which destroys the behaviour leaves no node
    // behind in a list.
    RemoveFromUpdateLists();
    if (IsInertStateMachineAsset())
        return;
    ScriptingObjectPtr instance = GetInstance();
    // OnDisable is tied to Awake: a script that never woke is not told that it is being disabled.
    // The instance is asked again before each further call, because the one before may have
    // destroyed the object.
    if (IsAlive(instance) && m_DidAwake != 0 && HasMethod(kOnDisable))
        CallMethodInactive(GetMethod(kOnDisable));
    if (IsAlive(instance) && m_DidAwake != 0 && HasMethod(kOnDisableINTERNAL))
        CallMethodInactive(GetMethod(kOnDisableINTERNAL));
    if (IsAlive(instance) && (HasMethod(kStart) || HasMethod(kMain)))
    {
        // Enabled and disabled again before the Start call ran: Start waits
        // for the next enabling.
        if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
            calls->CancelCallDelayed(GetInstanceID(), &RunDelayedStart, nullptr, nullptr);
    }
    UpdateImageFilter(false);
    if (IsAlive(instance))
        SetAudioFilterBypass(true);
}

void MonoBehaviour::AddToUpdateLists()
{
    const MonoScript* script = LookUpScript();
    // The execution order places the behaviour among the others in the three update lists. Without
    // a script asset it counts as 0.
    const int order = script != nullptr ? script->GetExecutionOrder() : 0;
    // A node joins a list only if the script has the method, so a script without Update adds
    // nothing to the per-frame walk.
    if (HasMethod(kUpdate))
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (HasMethod(kFixedUpdate))
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (HasMethod(kLateUpdate))
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    // The render-object and GUI lists are not given the execution order.
    if (HasMethod(kOnRenderObject))
        GetRenderManager().AddOnRenderObject(m_OnRenderObjectNode);
    if (HasMethod(kOnGUI))
    {
        if (IIMGUI* gui = GetIIMGUI())
        {
            // Fetched anew at each joining, because RebuildForScript may have given the behaviour
            // another class in the meantime.
            m_GUITargetDisplays = gui->GetGUITargetDisplays(GetClass());
            gui->AddGUIScript(m_GUINode);
        }
        else
        {
            ConsolePrintf("%s", "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
        }
    }
}

void MonoBehaviour::RemoveFromUpdateLists()
{
    // All five nodes are unlinked whatever methods the script has, and MainThreadCleanup may do it
    // again after RemoveFromManager, so a node need not be in any list at this point.
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_OnRenderObjectNode.RemoveFromList();
}

bool MonoBehaviour::IsInertStateMachineAsset() const
{
    // A state machine behaviour stored as an asset gets no lifecycle, update or message calls from
    // here. If it is shared between animators the asset itself runs, and copies that are not
    // persistent run as well.
    return m_ScriptCache != nullptr && m_ScriptCache->IsStateMachineBehaviour() &&
        !m_ScriptCache->IsSharedBetweenAnimators() && IsPersistent();
}

bool MonoBehaviour::HasGameObjectFreeLifecycle() const
{
    if (m_ScriptCache == nullptr)
        return false;
    // For state machine behaviours this is the exact opposite of IsInertStateMachineAsset: shared,
    // or not persistent.
    if (m_ScriptCache->IsStateMachineBehaviour())
        return m_ScriptCache->IsSharedBetweenAnimators() || !IsPersistent();
    const int type = m_ScriptCache->GetScriptType();
    return type == 1 || type == 2;
}

bool MonoBehaviour::IsActiveInHierarchy() const
{
    return IsActive();
}

// ---- Lifecycle steps ----

void MonoBehaviour::StartIfNeeded()
{
    if (m_DidStart != 0)
        return;
    // Set before the calls, so that script code which leads back here does not run Main and Start
    // twice. It also means that a Start which throws is not tried again.
    m_DidStart = 1;
    ScriptingObjectPtr instance = GetInstance();
    if (HasMethod(kMain))
    {
        // Main comes before Start. Either may return a result that goes on as a coroutine, which
        // is why both take this route and not CallMethodInactive.
        CallMethodOrCoroutineLogged(GetMethod(kMain), nullptr);
        if (!IsAlive(instance))
            return;
    }
    if (HasMethod(kStart))
        CallMethodOrCoroutineLogged(GetMethod(kStart), nullptr);
}

void MonoBehaviour::CallUpdateMethod(int index)
{
    if (IsInertStateMachineAsset())
        return;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    // The first update can come before the scheduled Start; running it here keeps Start ahead of
    // every update.
    if (m_DidStart == 0)
    {
        StartIfNeeded();
        if (!IsAlive(instance))
            return;
    }
    // The method and the active state are asked after Start, whose code may have deactivated the
    // object.
    const ScriptingMethod method = GetMethod(index);
    if (method.IsNull() || !IsActiveInHierarchy())
        return;
    // The hot path calls the runtime directly; only a throw builds the
    // invocation that logs and reports it as every script call does.
    ScriptingObjectPtr thrown = nullptr;
    ScriptingRuntimeInvokeNoArgs(method, instance, &thrown);
    if (thrown != nullptr)
    {
        ReportingInvocation invocation(method);
        invocation.object = instance;
        invocation.logContext = GetInstanceID();
        invocation.Report(thrown);
    }
}

void MonoBehaviour::CallAwake()
{
    // Set before the call, so that Awake is not run again if its own code leads back here. It is
    // set for scripts without an Awake too, because OnDisable and OnDestroy depend on it.
    m_DidAwake = 1;
    if (!HasMethod(kAwake))
        return;
    ScriptingObjectPtr instance = GetInstance();
    const bool clean = CallMethodInactive(GetMethod(kAwake));
    // A script whose Awake threw is switched off, so it gets no updates in a half-initialised
    // state. AddToManager notices this through GetEnabled.
    if (!clean && IsAlive(instance))
        SetEnabled(false);
}

void MonoBehaviour::CallOnRenderObject()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    // The object may be rendered before its delayed Start has come up, so Start is made up for
    // here.
    StartIfNeeded();
    if (!IsAlive(instance))
        return;
    if (HasMethod(kOnRenderObject) && IsActiveInHierarchy())
        CallMethodInactive(GetMethod(kOnRenderObject));
}

void MonoBehaviour::RenderImageFilter(Object* source, Object* destination)
{
    if (IsInertStateMachineAsset())
        return;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    StartIfNeeded();
    if (!IsAlive(instance) || !HasMethod(kOnRenderImage))
        return;
    ScriptingInvocation invocation(GetMethod(kOnRenderImage));
    invocation.object = instance;
    invocation.logContext = GetInstanceID();
    // The two native textures are wrapped as script objects and added in the order of
    // OnRenderImage's parameters, source before destination.
    invocation.arguments.AddObject(ScriptingObjectFromNative(source));
    invocation.arguments.AddObject(ScriptingObjectFromNative(destination));
    // An exception stops at this local; the caller gets no sign of it and goes on rendering.
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
}

// False means that there was nothing to run: no instance, no OnGUI, no GUI module, or a Start that
// destroyed the object. Otherwise the GUI module's own answer is returned.
bool MonoBehaviour::DoGUI(int layoutType, int skinMode, int display)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || !HasMethod(kOnGUI))
        return false;
    StartIfNeeded();
    if (!IsAlive(instance))
        return false;
    IIMGUI* gui = GetIIMGUI();
    if (gui == nullptr)
        return false;
    // Made at the first GUI call, so scripts that never draw carry no such record. It stays until
    // the destructor, which keeps the GUI state from one call to the next.
    if (m_GUIState == nullptr)
        m_GUIState = KEMRA_NEW(BehaviourGUIState, kMemDynamicArray)();
    ScriptingMethod method = GetMethod(kOnGUI);
    return gui->DoGUI(display, *m_GUIState, layoutType, skinMode, method, GetInstanceID());
}

// The result says whether the object still exists. After false, OnDisable has destroyed it and the
// caller must not touch it again.
bool MonoBehaviour::PrepareForUnload()
{
    // Asks for a script already in memory and not through LookUpScript, so that unloading does not
    // load one. With nothing to call, the object counts as surviving.
    if (GetLoadedScript() == nullptr || !HasInstance())
        return true;
    ScriptingObjectPtr instance = GetInstance();
    // Components hear OnDisable when they leave the manager; objects without a game object are
    // told here.
    if (HasGameObjectFreeLifecycle())
    {
        if (HasMethod(kOnDisable))
            CallMethodInactive(GetMethod(kOnDisable));
        if (IsAlive(instance) && HasMethod(kOnDisableINTERNAL))
            CallMethodInactive(GetMethod(kOnDisableINTERNAL));
    }
    return IsAlive(instance);
}

// ---- The script and its instance ----

namespace
{
// The class a script asset names: its cache's, or, while a script being
// loaded has no cache yet, the class found by its names.
ScriptingClassPtr ClassOfScript(const MonoScript* script)
{
    if (script == nullptr)
        return nullptr;
    if (ScriptingClassPtr klass = script->GetClass())
        return klass;
    // A cache without a class is taken as the final answer. The search by name is only for a
    // script that has no cache yet.
    if (script->GetScriptCache() != nullptr || script->GetScriptClassName().empty())
        return nullptr;
    return FindScriptingClassQuiet(script->GetAssemblyName().c_str(), script->GetNameSpace().c_str(),
        script->GetScriptClassName().c_str());
}
}

void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, ScriptingObjectPtr instance)
{
    // Setting the same script again is not a rebuild: the current instance and its state stay, and
    // a missing class is all that gets reported.
    if (script == m_Script)
    {
        ReportMissingScript();
        return;
    }
    // Must come before the rebuild, because LookUpScript reads this reference here and again in
    // RebuildForScript.
    m_Script = script;
    RebuildForScript(ClassOfScript(LookUpScript()), instance);
}

void MonoBehaviour::SetScriptWhileLoading(const PPtr<MonoScript>& script, MonoScript* loaded)
{
    // Leaves out the leaving and rejoining of RebuildForScript; Awake and the lists follow later
    // through AwakeFromLoad. If the script is not loaded, only the reference is kept and no
    // instance is made.
    m_Script = script;
    if (loaded == nullptr)
        return;
    if (ScriptingClassPtr klass = ClassOfScript(loaded))
        CreateInstance(klass, nullptr, loaded);
}

void MonoBehaviour::RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    if (klass == nullptr)
    {
        ReportMissingScript();
        return;
    }
    // Starts from a class and looks for its script asset. If a usable one exists, the work goes
    // through SetScript, so that the stored reference and the instance agree.
    ScriptingManager* manager = GetScriptingManager();
    MonoScript* script = manager != nullptr ? manager->GetScriptForClass(klass) : nullptr;
    if (script != nullptr)
    {
        // After either error below the code still goes on to RebuildForScript, which releases the
        // old instance.
        const int type = script->GetScriptType();
        if (type != 0 && type != 1 && type != 2)
        {
            ReportError(FormatString("Instance of %s couldn't be created. The the script class needs to derive from "
                                  "ScriptableObject.",
                         NameOrEmpty(ScriptingClassGetName(klass))),
                GetInstanceID());
        }
        else if (script->GetClass() != nullptr)
        {
            SetScript(PPtr<MonoScript>(script), instance);
            return;
        }
        else
        {
            ReportError(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!",
                         NameOrEmpty(ScriptingClassGetName(klass))),
                GetInstanceID());
        }
    }
    RebuildForScript(klass, instance);
}

void MonoBehaviour::CopyScriptFrom(MonoBehaviour& other)
{
    // Prefers the script reference and falls back to the bare class for a behaviour without a
    // script asset. The null instance makes this behaviour create its own object and not share the
    // other's.
    if (other.LookUpScript() != nullptr)
        SetScript(other.m_Script, nullptr);
    else
        RebuildInstance(other.GetClass(), nullptr);
}

void MonoBehaviour::RebuildForScript(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    // Leaving with the old methods still in place sends OnDisable to the old instance. Rejoining
    // afterwards enters the lists according to the new method table.
    const bool wasAdded = IsAddedToManager();
    if (wasAdded)
        RemoveFromManager();
    CreateInstance(klass, instance, LookUpScript());
    // Asked a second time because OnDisable or the new constructor may have taken the behaviour
    // out of the manager meanwhile.
    if (wasAdded && IsAddedToManager())
        AddToManager();
}

void MonoBehaviour::CreateInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script)
{
    // The old cache must go first: methods and instance below have to come from one and the same
    // class.
    ReleaseInstance();
    if (m_ScriptCache == nullptr)
    {
        // The script's own class wins. The class passed in serves when there is no script, or when
        // a script being loaded has no class of its own yet.
        ScriptingClassPtr cacheClass = script != nullptr && script->GetClass() != nullptr ? script->GetClass() : klass;
        // The cache comes back already retained. That reference belongs to this behaviour until
        // ReleaseInstance or MainThreadCleanup gives it up.
        m_ScriptCache = GetOrCreateRetainedScriptCache(cacheClass, this);
        MarkScriptBindingsChanged();
    }
    if (m_ScriptCache == nullptr)
        return;
    const int type = m_ScriptCache->GetScriptType();
    if (IsWorldPlaying() && !IsValidScriptType(type))
    {
        ReportWarning(MonoScript::ValidateClass(type, GetScriptFullClassName().c_str()), GetInstanceID());
    }
    // With an unsuitable type the cache is kept, so the class and its names can still be asked,
    // but there are no methods and no instance. The warning above appears in play only.
    if (!IsValidScriptType(type))
        return;
    const dynamic_array<ScriptingMethod>& methods = m_ScriptCache->GetMethods();
    // Points straight into the cache's array and is valid only while the cache reference is held,
    // so both places that release the cache clear it first.
    m_Methods = methods.empty() ? nullptr : methods.data();
    if (instance != nullptr)
    {
        // An instance handed in is only bound; no constructor is run for it.
        BindScriptObjectToNative(instance, this);
        return;
    }
    ScriptingObjectPtr created = ScriptingNewObject(m_ScriptCache->GetClass());
    if (created == nullptr)
    {
        if (IsWorldPlaying())
            ReportWarning(FormatString("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str()),
                GetInstanceID());
        return;
    }
    // Bound before the constructor runs, so that field initialisers and constructor code already
    // find the native object behind the instance.
    created = BindScriptObjectToNative(created, this);
    ScriptingObjectPtr exception = nullptr;
    // A counter and not a flag, because a constructor may create a further behaviour and nest. A
    // script exception comes back through the out parameter, so the decrement is still reached.
    ++t_ScriptConstructorsRunning;
    ScriptingRuntimeObjectInitWithException(created, &exception);
    --t_ScriptConstructorsRunning;
    // The instance stays attached after a throwing constructor.
    if (exception != nullptr)
        LogScriptingException(exception, GetInstanceID(), "");
}

// Takes the behaviour back to its unbound state: no instance, no methods, no cache reference. The
// script reference, the name and the Awake and Start flags stay as they are.
void MonoBehaviour::ReleaseInstance()
{
    if (HasInstance())
        SetCachedScriptingObject(nullptr);
    m_Methods = nullptr;
    if (m_ScriptCache != nullptr)
    {
        m_ScriptCache->Release();
        m_ScriptCache = nullptr;
        MarkScriptBindingsChanged();
    }
}

namespace
{
// One counter for all behaviours. Code that keeps something looked up from a binding can store the
// stamp beside it and look again once the value differs. Only equality means anything, not the
// number itself.
std::atomic<uint32_t> s_ScriptBindingStamp{0};
}

uint32_t GetScriptBindingStamp()
{
    // Acquire pairs with the increment's release half: a reader that sees the new stamp also sees
    // what was written before it was raised.
    return s_ScriptBindingStamp.load(std::memory_order_acquire);
}

void MarkScriptBindingsChanged()
{
    s_ScriptBindingStamp.fetch_add(1, std::memory_order_acq_rel);
}

void MonoBehaviour::SetCachedScriptingObject(ScriptingObjectPtr object)
{
    MarkScriptBindingsChanged();
    Behaviour::SetCachedScriptingObject(object);
}

void MonoBehaviour::ReportMissingScript()
{
    // A known class means that the script is not missing, even if there is no instance. Outside
    // play nothing is reported.
    if ((m_ScriptCache != nullptr && m_ScriptCache->GetClass() != nullptr) || !IsWorldPlaying())
        return;
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    const char* name = gameObject != nullptr ? gameObject->GetName() : nullptr;
    ReportWarning(FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!",
                   name != nullptr ? name : "<null>"),
        GetInstanceID());
}

ScriptingClassPtr MonoBehaviour::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr;
}

int MonoBehaviour::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetScriptType() : MonoScriptCache::kScriptTypeNotInitialized;
}

EngineString MonoBehaviour::GetScriptClassName() const
{
    // The script asset answers first; the class name serves behaviours built from a bare class.
    // With neither, the name is empty.
    if (const MonoScript* script = LookUpScript())
        return script->GetScriptClassName();
    if (ScriptingClassPtr klass = GetClass())
        return EngineString(NameOrEmpty(ScriptingClassGetName(klass)));
    return EngineString();
}

EngineString MonoBehaviour::GetScriptFullClassName() const
{
    if (const MonoScript* script = LookUpScript())
        return script->GetFullClassName();
    if (ScriptingClassPtr klass = GetClass())
    {
        // Namespace "Game" and class "Door" give "Game.Door"; without a namespace the result is
        // plain "Door".
        const char* nameSpace = NameOrEmpty(ScriptingClassGetNamespace(klass));
        const char* name = NameOrEmpty(ScriptingClassGetName(klass));
        if (nameSpace[0] == '\0')
            return EngineString(name);
        EngineString full(nameSpace);
        full += '.';
        full += name;
        return full;
    }
    return EngineString();
}

MonoScript* MonoBehaviour::GetLoadedScript() const
{
    // Finds the script only if it is in memory already and loads nothing, unlike LookUpScript.
    return CheckedObjectCast<MonoScript>(Object::IDToPointer(m_Script.GetInstanceID()));
}

MonoScript* MonoBehaviour::LookUpScript() const
{
    if (MonoScript* loaded = GetLoadedScript())
        return loaded;
    // Under the registry lock (the clone walk) nothing may be loaded.
    return Object::RegistryLockDepth() == 0 ? m_Script.Dereference() : nullptr;
}

bool MonoBehaviour::IsStillAlive() const
{
    return IsAlive(GetInstance());
}

ScriptingMethod MonoBehaviour::GetMethod(int index) const
{
    // An unbound behaviour or an index outside the table gives a null method, so message IDs and
    // slots can be asked for without a check beforehand.
    if (m_Methods == nullptr || m_ScriptCache == nullptr || index < 0 ||
        (size_t)index >= m_ScriptCache->GetMethods().size())
        return ScriptingMethod();
    return m_Methods[index];
}

// ---- Calling script methods ----

ScriptingMethod MonoBehaviour::FindMethod(const char* name) const
{
    ScriptingMethod method;
    // The -1 accepts any number of parameters, whereas CallMethodByName passes 0 because it calls
    // without arguments.
    if (HasInstance())
        ScriptingMethodLookupWithFlags(method, GetClass(), name, -1, 0);
    return method;
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    ScriptingClassPtr klass = GetClass();
    if (klass == nullptr || !HasInstance())
        return false;
    ScriptingMethod method;
    ScriptingMethodLookupWithFlags(method, klass, name, 0, 0);
    if (method.IsNull())
        return false;
    // The result is dropped: true from this method means that a method was found and called, even
    // if it threw.
    CallMethodInactive(method);
    return true;
}

// Checks neither the enabled nor the active state; that is left to the callers, and it is how
// Awake, OnDisable and OnDestroy reach objects that are switched off. Returns true if the method
// ended without an exception.
bool MonoBehaviour::CallMethodInactive(const ScriptingMethod& method)
{
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = GetInstance();
    invocation.logContext = GetInstanceID();
    invocation.logException = true;
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

namespace
{
// The uncommon ends of a message's call, out of line: the common call keeps
// a small frame.
[[gnu::noinline]] ScriptingObjectPtr InvokeWithoutMethod(const ScriptingMethod& method, ScriptingObjectPtr* exception)
{
    // Refused and logged as any call without a method.
    ScriptingInvocation invocation(method);
    return invocation.Invoke(exception, false);
}

[[gnu::noinline]] void ReportParameterMismatch(
    const MonoBehaviour& behaviour, const ScriptingMethod& method, ScriptingObjectPtr argument, int parameterCount)
{
    const char* name = NameOrEmpty(ScriptingMethodGetName(method));
    // A null argument selects the first text. A method with two parameters called with one
    // argument reads "with 1 parameter but the function requires 2".
    ReportError(FormatString("Failed to call function %s of class %s\n", name, behaviour.GetScriptClassName().c_str()) +
            FormatString(argument == nullptr ? "Calling function %s with no parameters but the function requires %d."
                                             : "Calling function %s with 1 parameter but the function requires %d.",
                name, parameterCount),
        behaviour.GetInstanceID());
}

// The script side resolves what native code cannot convert.
[[gnu::noinline]] ScriptingObjectPtr InvokeThroughScript(const MonoBehaviour& behaviour,
    const ScriptingMethod& method, ScriptingObjectPtr argument, ScriptingObjectPtr* exception)
{
    // The script helper gets the target, the method's name and the argument, in that order.
    // Logging is off because the exception goes back to the caller, who reports it.
    ScriptingInvocation member(GetCommonScriptingClasses().invokeMember);
    member.logContext = behaviour.GetInstanceID();
    member.logException = false;
    member.arguments.AddObject(behaviour.GetInstance());
    member.arguments.AddString(NameOrEmpty(ScriptingMethodGetName(method)));
    member.arguments.AddObject(argument);
    return member.Invoke(exception, false);
}

// The body of InvokeWithArgument, inlined into the logged call as well: a
// message sent to a game object comes through here for every receiver, and
// one call less is a good part of what the delivery costs besides the method.
[[gnu::always_inline]] inline ScriptingObjectPtr InvokeWithArgumentInline(const MonoBehaviour& behaviour,
    const ScriptingMethod& method, ScriptingObjectPtr argument, ScriptingObjectPtr* exception)
{
    // Cleared up front, so that the caller can rely on it after each way out, the refused calls
    // included.
    if (exception != nullptr)
        *exception = nullptr;
    if (method.method == nullptr)
        return InvokeWithoutMethod(method, exception);

    // The method's metadata is read in place: a message sent to a game object
    // comes through here for every receiver.
    const int parameterCount = method.method->ParamCount();
    // At most one parameter can be served. One parameter with a null argument is refused too,
    // while a method without parameters may be given an argument, which is then left out of the
    // call.
    if ((parameterCount > 0 && argument == nullptr) || parameterCount > 1)
    {
        ReportParameterMismatch(behaviour, method, argument, parameterCount);
        return nullptr;
    }

    // The one argument's pointer and kind, and a converted value, live here
    // until the call returns: a message's call is made straight to the
    // runtime, without an invocation record to build for every receiver.
    void* pointer = nullptr;
    // For strings and objects the pointer is the object itself; for values it is the address of
    // the data. The kind has to match whichever was stored.
    int32_t kind = ScriptingArguments::kObject;
    float asFloat = 0.0f;
    double asDouble = 0.0;
    int32_t asInt = 0;
    if (parameterCount == 1)
    {
        ScriptingTypePtr parameterType = method.method->params[0];
        const int parameterKind = parameterType != nullptr ? static_cast<int>(parameterType->kind) : 0;
        ScriptingClassPtr parameterClass = parameterType != nullptr ? parameterType->klass : nullptr;
        // The argument cannot be null here: with one parameter, the check above has already
        // refused that.
        ScriptingClassPtr argumentClass = argument->m_Class;
        // The element-type code of the argument's class (8 for a boxed
        // System.Int32, 18 for an object of a class, ...).
        const int argumentKind = argumentClass != nullptr ? static_cast<int>(argumentClass->type.kind) : 0;
        bool added = true;
        // Codes 2 to 13 are the primitive values from Boolean to Double. With equal codes on both
        // sides the boxed data is passed in place, without a conversion.
        if (parameterKind >= 2 && parameterKind <= 13 && argumentKind == parameterKind)
        {
            pointer = covane::UnboxValue(argument);
            kind = ScriptingArguments::kStruct;
        }
        else if (parameterKind == 12 && (argumentKind == 13 || argumentKind == 8))
        {
            // Narrowing to float may round: a boxed Int32 of 16777217 arrives as 16777216.
            asFloat = static_cast<float>(UnboxNumber(argument, argumentKind));
            pointer = &asFloat;
            kind = ScriptingArguments::kFloat;
        }
        else if (parameterKind == 13 && (argumentKind == 12 || argumentKind == 8))
        {
            // Widening an Int32 or a float to double loses nothing.
            asDouble = UnboxNumber(argument, argumentKind);
            pointer = &asDouble;
            kind = ScriptingArguments::kStruct;
        }
        else if (parameterKind == 8 && (argumentKind == 13 || argumentKind == 12))
        {
            // A fraction is cut off and extremes are clamped: 3.7 arrives as 3, 1e10 as
            // 2147483647.
            asInt = TruncateToInt32(UnboxNumber(argument, argumentKind));
            pointer = &asInt;
            kind = ScriptingArguments::kInt;
        }
        else if (parameterKind == 14 && argumentKind == 14)
            pointer = argument;
        else if (parameterKind == 17 && argumentClass == parameterClass)
        {
            // A value type fits only if the classes are identical; object parameters also take
            // subclasses.
            pointer = covane::UnboxValue(argument);
            kind = ScriptingArguments::kStruct;
        }
        else if (parameterKind == 18 && parameterClass != nullptr && ScriptingClassIsSubclassOf(argumentClass, parameterClass))
            pointer = argument;
        else if (parameterKind == 28)
            pointer = argument;
        else
            added = false;

        // A boxed Int64 for an Int32 parameter ends up here, since none of the branches above
        // pairs these two codes.
        if (!added)
            return InvokeThroughScript(behaviour, method, argument, exception);
    }
    ScriptingObjectPtr thrown = nullptr;
    ScriptingObjectPtr result =
        covane::RuntimeInvoke(method.method, behaviour.GetInstance(), &pointer, parameterCount, &kind, &thrown);
    if (thrown == nullptr) [[likely]]
        return result;
    // As an invocation that does not log: the caller logs against its own
    // context; the domain still hears of the exception.
    if (exception != nullptr)
        *exception = thrown;
    covane::RaiseUnhandledException(covane::GetRootDomain(), thrown);
    return nullptr;
}
}

ScriptingObjectPtr MonoBehaviour::InvokeWithArgument(const ScriptingMethod& method, ScriptingObjectPtr argument,
    ScriptingObjectPtr* exception)
{
    return InvokeWithArgumentInline(*this, method, argument, exception);
}

Coroutine* MonoBehaviour::CallMethodOrCoroutineLogged(const ScriptingMethod& method, ScriptingObjectPtr argument)
{
    // Instance and ID are read before the call, because the method may destroy this behaviour; the
    // log and the check afterwards must not read its members.
    ScriptingObjectPtr instance = GetInstance();
    const int32_t instanceID = GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeWithArgumentInline(*this, method, argument, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, instanceID, "");
        return nullptr;
    }
    // Without a result there is nothing to continue as a coroutine, and a destroyed behaviour must
    // not start one.
    if (result == nullptr || !IsAlive(instance))
        return nullptr;
    return StartCoroutineWithMethod(method, result);
}

// ---- Messages ----

void MonoBehaviour::DeliverMessage(void* receiver, int messageID, MessageData& data)
{
    // The receiver is a void pointer that stands for an Object, so the cast goes by way of Object;
    // going straight to MonoBehaviour would skip any base-class offset.
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(static_cast<Object*>(receiver));
    if (behaviour.IsInertStateMachineAsset() || !behaviour.HasInstance())
        return;
    const ScriptingMethod method = behaviour.GetMethod(kMessageMethodBase + messageID);
    if (method.IsNull())
        return;
    const MessageRegistry* registry = GetMessageRegistry();
    // Disabled behaviours do receive messages as a rule; only those marked kDontSendToDisabled are
    // held back.
    if (!behaviour.GetEnabled() && registry != nullptr &&
        (registry->GetMessageIdentifier(messageID).options & MessageIdentifier::kDontSendToDisabled) != 0)
        return;

    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.logContext = behaviour.GetInstanceID();
    // The type says how the payload is to be read. Type 0 carries none and calls the handler
    // without an argument; the other cases add exactly one.
    switch (data.type)
    {
        case 0:
            break;
        case MessageIdentifier::kIntParameter:
            invocation.arguments.AddInt(static_cast<int32_t>(data.data));
            break;
        case MessageIdentifier::kBoolParameter:
            invocation.arguments.AddBoolean(data.data != 0);
            break;
        case MessageIdentifier::kFloatParameter:
        {
            // The sender stores the float's bits in the low 32 bits.
            const uint32_t bits = static_cast<uint32_t>(static_cast<uintptr_t>(data.data));
            float value;
            // Copies the bits and not the number: 0x3F800000 becomes 1.0, where a numeric cast
            // would give 1065353216.0.
            std::memcpy(&value, &bits, sizeof(value));
            invocation.arguments.AddFloat(value);
            break;
        }
        case MessageIdentifier::kScriptingObjectParameter:
        {
            ScriptingObjectPtr object = data.scriptingObject;
            // Null passes without a check, and so does an object sent to a handler that takes no
            // parameter.
            if (object != nullptr && ScriptingMethodGetParamCount(method) > 0)
            {
                ScriptingClassPtr expected = ScriptingClassFromType(ScriptingMethodGetParamType(method, 0));
                ScriptingClassPtr actual = ScriptingObjectGetClass(object);
                // A wrong class is refused before the call, so the handler does not get an object
                // of a type it does not expect.
                if (expected != nullptr && !ScriptingClassIsSubclassOf(actual, expected))
                {
                    ReportError(FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                 NameOrEmpty(ScriptingMethodGetName(method)), NameOrEmpty(ScriptingClassGetName(expected)),
                                 NameOrEmpty(ScriptingClassGetName(actual))),
                        behaviour.GetInstanceID());
                    return;
                }
            }
            invocation.arguments.AddObject(object);
            break;
        }
        case MessageIdentifier::kCollisionParameter:
        {
            IPhysics* physics = GetIPhysics();
            // The collision is converted only now that a handler is known, so a collision which no
            // script handles costs no script object.
            invocation.arguments.AddObject(
                physics != nullptr ? physics->ConvertCollisionToScript(reinterpret_cast<const void*>(data.data)) : nullptr);
            break;
        }
        default:
            // Any other type carries a native object's pointer, and the handler gets the script
            // object that belongs to it.
            invocation.arguments.AddObject(ScriptingObjectFromNative(reinterpret_cast<Object*>(data.data)));
            break;
    }
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception, false);
    // As with Start, a handler's result may go on as a coroutine, provided the handler neither
    // threw nor destroyed its own object.
    if (result != nullptr && exception == nullptr && IsAlive(instance))
        behaviour.StartCoroutineWithMethod(method, result);
}

bool MonoBehaviour::HasMessageMethod(void* receiver, int messageID)
{
    const MonoBehaviour& behaviour = *static_cast<const MonoBehaviour*>(static_cast<Object*>(receiver));
    // Says only whether a handler exists. The checks for a disabled behaviour and an inert asset
    // are made by DeliverMessage at the time of the call.
    return behaviour.HasInstance() && behaviour.HasMethod(kMessageMethodBase + messageID);
}

// ---- Audio filter ----

AudioCustomFilter* MonoBehaviour::GetAudioCustomFilter()
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    // Created on the first request, and only for a script with OnAudioFilterRead on an active
    // object. Once made, the filter is returned whatever the active state is.
    if (m_AudioCustomFilter == nullptr && HasMethod(kOnAudioFilterRead) && IsActiveInHierarchy())
        m_AudioCustomFilter = audio->CreateAudioCustomFilter(this);
    return m_AudioCustomFilter;
}

FMOD::DSP* MonoBehaviour::GetAudioCustomFilterDSP()
{
    IAudio* audio = GetIAudio();
    // Unlike GetAudioCustomFilter this creates nothing; without an existing filter there is no DSP
    // to return.
    if (audio == nullptr || m_AudioCustomFilter == nullptr)
        return nullptr;
    return audio->GetDSPFromAudioCustomFilter(m_AudioCustomFilter);
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return;
    // The getter creates on demand, so the first enabling of a script can be what brings its
    // filter into being.
    if (AudioCustomFilter* filter = GetAudioCustomFilter())
        audio->SetBypass(audio->GetDSPFromAudioCustomFilter(filter), bypass);
}

// ---- Free functions ----

ScriptingArrayPtr InvokeAttributeHelper(ScriptingClassPtr klass)
{
    ScriptingInvocation invocation(GetCommonScriptingClasses().getRequiredComponents);
    // The script helper works on reflection types, so the class is passed as its type object.
    invocation.arguments.AddObject(ScriptingClassGetReflectionType(klass));
    ScriptingObjectPtr exception = nullptr;
    return reinterpret_cast<ScriptingArrayPtr>(invocation.Invoke(&exception, false));
}

void AwakeAndActivate(MonoBehaviour& behaviour, bool activate)
{
    // The order counts: native defaults first, then the script's own Reset, which can override
    // them, and waking last, when the values are settled.
    behaviour.Reset();
    behaviour.SecondResetHook();
    if (activate)
        behaviour.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

int GetScriptConstructorRunningCount()
{
    // Counted per thread, so a constructor running on another thread does not show here. Above 0
    // means that the calling code was reached from within a script constructor.
    return t_ScriptConstructorsRunning;
}
