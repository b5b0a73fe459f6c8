#pragma once

#include <algorithm>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

// The object model and scripting as the player starts them, for test and
// benchmark programs that run scripts over "KemraEngine.dll" and one test
// assembly of their own. The script runtime can start only once per process,
// so a program starts it once (tests from a global test environment).

// The objects alive once the world had started: what is made later and
// left goes at its end.
inline InstanceIDArray& ScriptingWorldStartObjects()
{
    static InstanceIDArray s_Objects;
    return s_Objects;
}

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
    ScriptingWorldStartObjects().clear();
    ::Object::FindInstanceIDsOfClass(::Object::kClassID, ScriptingWorldStartObjects(), false);
    return manager;
}

// What the tests made and left, newest first, as the player's shutdown
// destroys every object still alive: a GUI pass in a world whose data carry
// no skin, for one, makes the plain default skin and its textures and keeps
// them for the run. Managers stay for the steps that take them down.
inline void DestroyObjectsLeftInScriptingWorld()
{
    const InstanceIDArray& atStart = ScriptingWorldStartObjects();
    InstanceIDArray alive;
    ::Object::FindInstanceIDsOfClass(::Object::kClassID, alive, true);
    for (auto id = alive.rbegin(); id != alive.rend(); ++id)
    {
        if (std::find(atStart.begin(), atStart.end(), *id) != atStart.end())
            continue;
        ::Object* object = ::Object::IDToPointer(*id);
        if (object != nullptr && !object->IsDerivedFromClassID(GameManager::kClassID))
            ::Object::DestroyAndFree(object);
    }
}

// Takes down what StartScriptingWorld started, the objects the tests left
// first, while scripting still runs so that their script sides are collected
// with them. The script assets made for the tests' classes live for the
// program, so they go here too.
inline void StopScriptingWorld(MonoManager* manager)
{
    DestroyObjectsLeftInScriptingWorld();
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
