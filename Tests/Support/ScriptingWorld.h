#pragma once

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

// The object model and scripting as the player starts them, for test and
// benchmark programs that run scripts over "KemraEngine.dll" and one test
// assembly of their own. The script runtime can start only once per process,
// so a program starts it once (tests from a global test environment).

// Starts the object model and scripting for `programName` and opens
// "KemraEngine.dll" and `testAssembly` through a script manager asset;
// answers that asset.
inline MonoManager* StartScriptingWorld(const char* testAssembly, const char* programName = "kemra-tests")
{
    StartObjectModel();
    const char* argv[] = {programName};
    InitializeScripting("Managed", "Managed", 1, argv, &RegisterAllInternalCalls);
    auto* manager = static_cast<MonoManager*>(
        CreateObjectFromClassID(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->GetAssemblyNames() = {"KemraEngine.dll", testAssembly};
    manager->AwakeFromLoad(kDidLoadFromDisk);
    return manager;
}

// Takes down what StartScriptingWorld started. The script assets made for the
// tests' classes live for the program, so they go here too.
inline void StopScriptingWorld(MonoManager* manager)
{
    ObjectArray scripts;
    ::Object::FindObjectsOfClass(MonoScript::kClassID, scripts, false);
    for (::Object* script : scripts)
        DeleteObject(script);
    ScriptingCollectGarbage();
    ScriptingRunPendingFinalizers();
    DeleteObject(manager);
    CleanupScripting();
    StopObjectModel();
}
