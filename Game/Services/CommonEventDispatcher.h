#pragma once

#include "Game/GameAssembly.h"

// Listeners of numbered events implement this one operation.
struct ICommonEventListener : covane::Object
{
    static constexpr const char* kScriptTypeName = "ICommonEventListener";
};

// The process-wide registry of listeners for numbered events (0:
// connectivity, whose argument is a boxed boolean that is true when the
// internet is not reachable; 1: store items). Broadcasts event 0 at start
// and again whenever more than five seconds of game time have passed.
// A listener that changes the list of the event being dispatched ends that
// dispatch with InvalidOperationException.
struct CommonEventDispatcher : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "CommonEventDispatcher";
    static constexpr const char* TextDispatcherObjectName = "CommonEventDispatcher";
    static constexpr int32_t kConnectivityEvent = 0;
    static constexpr float kConnectivityPeriod = 5.0f;

    // Event number to List`1 of listeners.
    covane::DictionaryObject* listeners;
    float lastConnectivityBroadcast;

    static CommonEventDispatcher* instance;

    void Construct();
    void Awake();
    void Start();
    void Update();
    // The dispatcher: the known one, one found in the scene, or a new one on
    // a game object that survives scene loads.
    static CommonEventDispatcher* get_Instance();
    bool AddListener(int32_t eventNumber, covane::Object* listener);
    bool RemoveListener(int32_t eventNumber, covane::Object* listener);
    void Dispatch(int32_t eventNumber, covane::Object* argument);

private:
    void BroadcastConnectivity();
    covane::ListObject* ListOf(int32_t eventNumber);
};
