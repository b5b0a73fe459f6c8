#pragma once

#include <gtest/gtest.h>

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

// A script manager asset over "KemraEngine.dll" and "KemraTests.dll", with
// its tables built as its awakening builds them, but without the catcher
// call and the log hook: what building caches needs, nothing that runs
// script code.
class ScriptAssetFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = new MonoManager(kMemScriptManager);
        m_Manager->GetAssemblyNames() = {"KemraEngine.dll", kemratests::kAssembly};
        m_Manager->OpenAssemblies();
        RebuildCoreScriptingClasses(m_Manager->GetCoreClasses());
        m_Manager->RebuildClassIDToScriptingClass();
    }
    void TearDown() override
    {
        delete m_Manager;
        m_Manager = nullptr;
        ReleaseCommonScriptingClasses();
    }

    MonoManager* m_Manager = nullptr;
};
