#pragma once

#include <string>
#include <vector>

#include "ScriptAPI/core/Behaviours.h"

// Script methods of "KemraTests.dll" that load-time method tables name. Each
// call is printed as "InitOnLoadProbe: <what>" and recorded in order.
namespace initonloadprobes
{
std::vector<std::string>& Calls();

struct InitOnLoadProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "InitOnLoadProbe";
    static void EngineBefore();
    static void GameBefore();
    static void EngineAfter();
    static void GameAfter();
    static void Again();
    static void Throws();
    // Two overloads under one name; the lookup's first one is called.
    static void OverloadFirst();
    static void OverloadSecond(int32_t value);
    // Never callable without a target or an argument.
    void Instance();
    static void OneParameter(int32_t value);
    // The scene's probe component: its awakening between the lists.
    void Awake();
};
}
