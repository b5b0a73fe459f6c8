#pragma once

#include <gtest/gtest.h>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"

// Brings the object model up in the engine's start-up order: the runtime
// initialise table, class registration, message IDs, manager names, the
// class initialise callbacks (where `registerHandlers` stands in for the
// classes' own message registrations), then the graphics half. Tears it down
// in the engine's clean-up order.
class ObjectsStartup : public testing::Environment
{
public:
    explicit ObjectsStartup(void (*registerHandlers)() = nullptr) : m_RegisterHandlers(registerHandlers) {}

    void SetUp() override
    {
        SetCurrentThreadAsMainThread();
        GetRuntimeInitializeCleanupTable().ExecuteInitializations();
        RegisterAllClasses();
        InitializeAllClasses();
        MessageRegistry::Create();
        GetManagerContext().InitializeNames();
        if (m_RegisterHandlers != nullptr)
            m_RegisterHandlers();
        CallClassInitializeCallbacks();
        CallClassPostInitializeCallbacks();
        MessageRegistry::Initialize();
    }

    void TearDown() override
    {
        CallClassCleanupCallbacks();
        GetRuntimeInitializeCleanupTable().ExecuteCleanup();
    }

private:
    void (*m_RegisterHandlers)();
};
