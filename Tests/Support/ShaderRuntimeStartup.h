#pragma once

#include <gtest/gtest.h>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Tesslar.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"

// The start-up of test programs that make shaders without the player, once
// per program: the runtime initialise table (property names, tags, keywords),
// the class list and, as graphics start-up does before any shader exists, the
// global LOD limit.
class ShaderRuntimeStartup : public testing::Environment
{
public:
    void SetUp() override
    {
        SetCurrentThreadAsMainThread();
        GetRuntimeInitializeCleanupTable().ExecuteInitializations();
        RegisterAllClasses();
        InitializeAllClasses();
        Tesslar::InitializeGlobalMaximumLOD();
    }
    void TearDown() override
    {
        RuntimeCleanup();
    }
};
