#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/core/Behaviours.h"

class MonoBehaviour;

// Script classes of "KemraTests.dll" that the script-component tests run:
// each reports what the engine calls through the event sink, named after
// its game object (or, without one, its own name).
namespace scriptprobes
{
// Receives (who, event); the script-loop fixture installs its recorder.
typedef void (*EventSink)(const std::string& who, const char* event);
void SetEventSink(EventSink sink);
void Record(covane::Object* self, const std::string& event);
// The native behaviour of a script component's instance; null once it is gone.
::MonoBehaviour* NativeOf(covane::Object* self);
// The name events are reported under.
std::string NameOf(covane::Object* self);

// Every lifecycle message and per-frame call.
struct LifecycleProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "LifecycleProbe";
    void Awake() { Record(this, "Awake"); }
    void OnEnable() { Record(this, "OnEnable"); }
    void Start() { Record(this, "Start"); }
    void Update() { Record(this, "Update"); }
    void FixedUpdate() { Record(this, "FixedUpdate"); }
    void LateUpdate() { Record(this, "LateUpdate"); }
    void OnRenderObject() { Record(this, "OnRenderObject"); }
    void OnDisable() { Record(this, "OnDisable"); }
    void OnDestroy();

    // Game objects whose probe destroys its own game object from OnDestroy.
    static inline std::map<std::string, bool> destroyGameObjectInOnDestroy;
};
// Three classes of their own (execution order belongs to a script asset),
// with the probe's methods.
struct OrderProbeA : LifecycleProbe
{
    static constexpr const char* kScriptTypeName = "OrderProbeA";
};
struct OrderProbeB : LifecycleProbe
{
    static constexpr const char* kScriptTypeName = "OrderProbeB";
};
struct OrderProbeC : LifecycleProbe
{
    static constexpr const char* kScriptTypeName = "OrderProbeC";
};

// Throws from the methods named in `throwIn` ("who.Method" -> "managed" for
// a script exception, "native" for a std::runtime_error).
struct Thrower : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Thrower";
    void Awake() { Step("Awake"); }
    void OnEnable() { Step("OnEnable"); }
    void Start() { Step("Start"); }
    void Update() { Step("Update"); }
    void OnDisable() { Step("OnDisable"); }
    void Step(const char* method);

    static inline std::map<std::string, std::string> throwIn;
};

// Runs `onUpdate` from its Update: adds, destroys and disables others.
struct Mutator : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Mutator";
    void Update();
    static inline std::function<void(::MonoBehaviour& self)> onUpdate;
};

// Runs `onRenderObject` from its OnRenderObject: changes the render list
// while the render manager walks it.
struct RenderMutator : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "RenderMutator";
    void OnRenderObject();
    static inline std::function<void(::MonoBehaviour& self)> onRenderObject;
};

// Arguments of class type for the handlers below.
struct MessageArg : covane::Object
{
    static constexpr const char* kScriptTypeName = "MessageArg";
};
struct MessageSubArg : MessageArg
{
    static constexpr const char* kScriptTypeName = "MessageSubArg";
};

// Handlers of built-in messages and methods of one parameter of each kind;
// each records its name and what it received.
struct MessageProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MessageProbe";
    // Built-in messages.
    void OnWillRenderObject() { Record(this, "OnWillRenderObject"); }
    void OnLevelWasLoaded(int32_t level) { Record(this, "OnLevelWasLoaded:" + std::to_string(level)); }
    void OnApplicationPause(bool paused) { Record(this, std::string("OnApplicationPause:") + (paused ? "true" : "false")); }
    void OnJointBreak(float force) { Record(this, "OnJointBreak:" + Number(force)); }
    void OnControllerColliderHit(MessageArg* hit);
    void OnCollisionEnter(covane::Object* collision);
    void OnTriggerEnter(covane::Object* other);
    void OnBeforeTransformParentChanged() { Record(this, "OnBeforeTransformParentChanged"); }
    void OnTransformParentChanged() { Record(this, "OnTransformParentChanged"); }
    // Called by name with one argument.
    void TakeInt(int32_t value) { Record(this, "TakeInt:" + std::to_string(value)); }
    void TakeFloat(float value) { Record(this, "TakeFloat:" + Number(value)); }
    void TakeDouble(double value) { Record(this, "TakeDouble:" + Number(value)); }
    void TakeString(covane::String* value) { Record(this, "TakeString:" + covane::StringToUTF8(value)); }
    void TakeObject(covane::Object* value) { Record(this, std::string("TakeObject:") + (value ? "set" : "null")); }
    void TakeArg(MessageArg* value);
    void TakeTwo(int32_t a, int32_t b) { Record(this, "TakeTwo:" + std::to_string(a + b)); }
    void TakeNothing() { Record(this, "TakeNothing"); }
    int32_t Answer(int32_t value) { return value + 1; }
    // Overloads that only the script side tells apart.
    void PickInt(int32_t value) { Record(this, "Pick(int):" + std::to_string(value)); }
    void PickString(covane::String* value) { Record(this, "Pick(string):" + covane::StringToUTF8(value)); }

    static std::string Number(double value);
};

// A scriptable object: its lifecycle at creation and destruction.
struct DataProbe : KemraEngine::ScriptableObject
{
    static constexpr const char* kScriptTypeName = "DataProbe";
    void Awake() { Record(this, "Awake"); }
    void OnEnable() { Record(this, "OnEnable"); }
    void OnDisable() { Record(this, "OnDisable"); }
    void OnDestroy() { Record(this, "OnDestroy"); }
};

// Has OnGUI, to see the GUI list and the module's call.
struct GUIProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "GUIProbe";
    void Start() { Record(this, "Start"); }
    void OnGUI() { Record(this, "OnGUI"); }
};

// Its constructor notes how many script constructors the engine counts as
// running, and throws when asked.
struct CtorProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "CtorProbe";
    void Construct();
    void Awake() { Record(this, "Awake"); }
    static inline int runningSeen = -1;
    static inline bool throwInConstructor = false;
};

// The hooks outside the frame: the custom audio filter, animation property
// application, and the editor-time reset.
struct HookProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "HookProbe";
    static covane::Object* OnAudioFilterRead(const covane::Method* method, covane::Object* self, void** args);
    void OnDidApplyAnimationProperties() { Record(this, "OnDidApplyAnimationProperties"); }
    void Reset() { Record(this, "Reset"); }
};

// An audio filter that halves every sample it is given (the player's filter
// check plays the tone scene through it). The tests read what the last block
// brought and may make the next blocks throw; the mixer thread writes these.
struct HalfGainFilter : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "HalfGainFilter";
    static covane::Object* OnAudioFilterRead(const covane::Method* method, covane::Object* self, void** args);
    static inline std::atomic<int> blocks{0};
    static inline std::atomic<int> lastLength{0};
    static inline std::atomic<int> lastChannels{0};
    static inline std::atomic<const void*> lastArray{nullptr};
    static inline std::atomic<int> throwingBlocks{0};
};

// Invoked by name through the delayed invokes.
struct InvokeProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "InvokeProbe";
    void Ping() { Record(this, "Ping"); }
    void Pong() { Record(this, "Pong"); }
};

// Holds one engine object in a serialized script field, and nothing else.
struct HeldAssetProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "HeldAssetProbe";
    KemraEngine::Object* held;
};
}
