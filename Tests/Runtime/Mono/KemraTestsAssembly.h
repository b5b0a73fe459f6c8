#pragma once

#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/EngineAssembly.h"

// Script classes of "KemraTests.dll", the test assembly of the script asset
// and cache tests. They register themselves; their metadata is all that the
// cache tests use, so the collector-free program links them too.
namespace kemratests
{
constexpr const char* kAssembly = "KemraTests.dll";

// The class of that namespace and name in the test assembly, or null.
ScriptingClassPtr TestClass(const char* nameSpace, const char* name);

// Script components whose methods the cache sorts. Bodies never run.
struct Spinner : KemraEngine::Object
{
    static constexpr const char* kScriptTypeName = "Spinner";
    void Update() {}
    void Awake() {}
    void OnApplicationPause(bool) {}
};
struct BadUpdate : KemraEngine::Object
{
    static constexpr const char* kScriptTypeName = "BadUpdate";
    void Update(int32_t) {}
};
struct CoroutineMethods : KemraEngine::Object
{
    static constexpr const char* kScriptTypeName = "CoroutineMethods";
    covane::CoroutineEnumerator* Update() { return nullptr; }
    covane::CoroutineEnumerator* Start() { return nullptr; }
    covane::CoroutineEnumerator* Awake() { return nullptr; }
};
struct Collider : covane::Object
{
    static constexpr const char* kScriptTypeName = "Collider";
};
struct CollisionTakesCollider : KemraEngine::Object
{
    static constexpr const char* kScriptTypeName = "CollisionTakesCollider";
    void OnCollisionEnter(Collider*) {}
};
struct CollisionTakesObject : KemraEngine::Object
{
    static constexpr const char* kScriptTypeName = "CollisionTakesObject";
    void OnCollisionEnter(covane::Object*) {}
};
struct BadMessages : KemraEngine::Object
{
    static constexpr const char* kScriptTypeName = "BadMessages";
    void OnBecameVisible(int32_t) {}
    void OnTriggerEnter(covane::Object*, covane::Object*) {}
    void OnApplicationPause(float) {}
};
struct OneImage : KemraEngine::Object
{
    static constexpr const char* kScriptTypeName = "OneImage";
    void OnRenderImage(Collider*) {}
};
struct Base : KemraEngine::Object
{
    static constexpr const char* kScriptTypeName = "Base";
    void Update() {}
    void LateUpdate() {}
};
struct Derived : Base
{
    static constexpr const char* kScriptTypeName = "Derived";
    void Update() {}
};
// Logs one line from script code.
struct ScriptLog : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptLog";
    static void Write();
};
// Names that hash alike.
struct Script31474 : KemraEngine::Object
{
    static constexpr const char* kScriptTypeName = "Script31474";
    void Update() {}
};
struct Script69297 : KemraEngine::Object
{
    static constexpr const char* kScriptTypeName = "Script69297";
    void FixedUpdate() {}
};
}
