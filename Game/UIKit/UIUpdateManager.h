#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/BufferList.h"
#include "Platform/ScriptRuntime/Coroutine.h"

// Runs callbacks of components the engine does not update themselves: every
// frame, every late frame, or on real time (independent of the time scale),
// and destroys objects after a real-time delay. There is one manager, on an
// object of its own that survives scene loads, made by the first
// registration in play mode; it removes itself when it has nothing to do.
struct UIUpdateManager : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIUpdateManager";
    // The name of the manager's own object.
    static constexpr const char* kObjectName = "_UIUpdateManager";

    // Called with the elapsed seconds.
    struct UpdateCallback : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "UIUpdateManager/UpdateCallback";
    };
    struct UpdateEntry : covane::Object
    {
        static constexpr const char* kScriptTypeName = "UIUpdateManager/UpdateEntry";
        int32_t index;
        UpdateCallback* callback;
        KemraEngine::Ref<KemraEngine::Behaviour> owner;
        bool hasOwner;
    };
    struct DestroyEntry : covane::Object
    {
        static constexpr const char* kScriptTypeName = "UIUpdateManager/DestroyEntry";
        KemraEngine::Ref<KemraEngine::Object> target;
        float time;
    };
    struct EntryList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<UIUpdateManager/UpdateEntry>";
    };

    EntryList* onUpdate;
    EntryList* onLateUpdate;
    EntryList* onCoroutine;
    BufferList<DestroyEntry*>* destroyList;
    float lastTime;
    // Set when the manager went idle and destroys itself: registrations later
    // in that frame go to a new manager instead.
    bool retired;

    static UIUpdateManager* instance;

    void Construct();

    static void AddToUpdate(KemraEngine::Behaviour* owner, int32_t index, UpdateCallback* callback);
    static void AddToLateUpdate(KemraEngine::Behaviour* owner, int32_t index, UpdateCallback* callback);
    static void AddToCoroutine(KemraEngine::Behaviour* owner, int32_t index, UpdateCallback* callback);
    static void AddDestroy(KemraEngine::Object* target, float delay);
    // The instance: the scene's manager, else a new one in play mode;
    // outside play mode without one, null (the registration is dropped).
    static UIUpdateManager* CreateInstance();

    // A callback of `method` (one float parameter) on `target`.
    static UpdateCallback* NewCallback(covane::Object* target, const char* method);

    // The real-time step: false once the manager has gone idle.
    bool CoroutineUpdate();
    covane::CoroutineEnumerator* Routine();

    void Start();
    void Update();
    void LateUpdate();
    void OnApplicationQuit();

private:
    static void Add(EntryList* list, KemraEngine::Behaviour* owner, int32_t index, UpdateCallback* callback);
    static void UpdateList(EntryList* list, float delta);
    bool IsIdle();
};
