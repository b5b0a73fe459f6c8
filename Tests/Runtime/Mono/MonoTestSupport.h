#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/core/EngineAssembly.h"

#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ScriptingEngineObject.h"

// The scripting tests' world: the object model started as the engine starts
// it, the script runtime running, and a small script manager whose list of
// opened images the tests set (the script manager asset comes later).
namespace monotests
{
// The script manager of the tests: core library first, then its images in
// order; names in `hidden` are not found, to stand for a missing class.
class TestScriptingManager : public ScriptingManager
{
public:
    TestScriptingManager();
    ScriptingClassPtr FindClass(const char* nameSpace, const char* name) override;
    int GetAssemblyCount() const override { return static_cast<int>(images.size()); }
    ScriptingImagePtr GetAssemblyImage(int index) const override { return images[static_cast<size_t>(index)]; }

    std::vector<ScriptingImagePtr> images;
    std::vector<std::string> hidden;
    // Names answered by another class, to stand in for a script-side class.
    std::map<std::string, ScriptingClassPtr> replaced;
};

constexpr const char* kMonoTestAssembly = "MonoTests.dll";
ScriptingClassPtr MonoTestClass(const char* name);

// ---- Script classes of "MonoTests.dll" ----

struct MyBehaviour : KemraEngine::Object
{
    static constexpr const char* kScriptTypeName = "Tests.MyBehaviour";
};
struct MyAsset : KemraEngine::Object
{
    static constexpr const char* kScriptTypeName = "Tests.MyAsset";
};

// Raises from native code the way a binding does. Each row's local records
// that its destructor ran.
struct Raiser : covane::Object
{
    static constexpr const char* kScriptTypeName = "Tests.Raiser";
    static void Raise(int32_t row, int32_t messageLength);
    static inline int destructorsRun = 0;
};

struct ScriptLogger : covane::Object
{
    static constexpr const char* kScriptTypeName = "Tests.ScriptLogger";
    static void LogFrom(int32_t mode);
};

// Stand-ins for StackTraceUtility whose calls fail or log.
struct ThrowingTraces : covane::Object
{
    static constexpr const char* kScriptTypeName = "Tests.ThrowingTraces";
    static covane::String* ExtractStackTrace();
    static void ExtractStringFromExceptionInternal(covane::Object* exception, covane::String*& message,
        covane::String*& stackTrace);
};
struct LoggingTraces : covane::Object
{
    static constexpr const char* kScriptTypeName = "Tests.LoggingTraces";
    static covane::String* ExtractStackTrace();
    static inline int calls = 0;
};

struct StaticHolder : covane::Object
{
    static constexpr const char* kScriptTypeName = "Tests.StaticHolder";
    static KemraEngine::Object* s_Held;
};

struct Callbacks : covane::Object
{
    static constexpr const char* kScriptTypeName = "Tests.Callbacks";
    static void WithObject(covane::Object* object);
    static inline covane::Object* lastObject = nullptr;
    static inline int calls = 0;
    static void Throw();
    static int32_t Seven() { return 7; }
    static bool True() { return true; }
};

ScriptingImagePtr EngineImage();
ScriptingClassPtr EngineClass(const char* name);

// Installs a fresh TestScriptingManager over "KemraEngine.dll" and the
// runtime's test assembly, rebuilt as the script manager asset's awakening does.
class ScriptingFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    TestScriptingManager* m_Manager = nullptr;
};

// A native object of a class ID, registered; destroyed under the registry lock.
::Object* NewNative(int classID);
void DestroyNative(::Object* object);

// A wrapper as the script side holds it: the native's ID (0 for none) and
// pointer.
struct BoundWrapper
{
    explicit BoundWrapper(::Object* native)
    {
        wrapper.instanceID = native != nullptr ? native->GetInstanceID() : 0;
        wrapper.cachedPtr = native;
    }
    ScriptingObjectPtr Get() { return &wrapper; }
    ScriptingEngineObject wrapper{};
};
}
