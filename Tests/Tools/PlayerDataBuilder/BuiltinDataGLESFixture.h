#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Player/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"
#include "Tools/PlayerDataBuilder/DefaultResources.h"

// The OpenGL ES device on a headless surface (level 2) with the built-in
// resources the player-data builder writes into a fresh temporary folder,
// found there as the player's "kemra default resources", and the error
// shader packed from Data/Shaders. A fixture starts its own parts after
// StartBuiltinData and stops them before StopBuiltinData.
class BuiltinDataGLESFixture : public GLESDeviceFixture
{
protected:
    static void SetUpTestSuite() { StartObjectModel(); }
    static void TearDownTestSuite() { StopObjectModel(); }

    // `pattern` names the folder, ending in XXXXXX. Call under ASSERT_NO_FATAL_FAILURE.
    void StartBuiltinData(int width, int height, const char* pattern)
    {
        StartDevice(3, width, height);
        std::string error;
        shadertests::s_ErrorShader =
            shadertests::NewPackedShader(ReadDataShaderSource("Internal-ErrorShader.shader"), error);
        ASSERT_NE(nullptr, shadertests::s_ErrorShader) << error;
        SetShaderAssetHooks(&shadertests::kBuiltins);
        CreateAsyncReadManager();
        CreatePersistentManager();
        std::string folder = pattern;
        ASSERT_NE(nullptr, mkdtemp(folder.data()));
        m_Folder = folder;
        ASSERT_TRUE(WriteDefaultResources(EngineString(m_Folder.c_str()), false));
        PathNamePersistentManager& manager = static_cast<PathNamePersistentManager&>(GetPersistentManager());
        manager.SetPathRemap("library/kemra default resources", (m_Folder + "/kemra default resources").c_str());
        GetBuiltinResourceManager().RegisterBuiltinResources();
    }

    void StopBuiltinData()
    {
        {
            TextMeshGenerator::Flush();
            GetBuiltinResourceManager().UnloadAll();
            SetShaderAssetHooks(nullptr);
            if (shadertests::s_ErrorShader != nullptr)
                DeleteObject(shadertests::s_ErrorShader);
            Shader::CleanupDefaultShader();
            shadertests::s_ErrorShader = nullptr;
        }
        GLESDeviceFixture::TearDown();
        CleanupPersistentManager();
        // The manager clears the conversions it registered; put the start-up's back.
        RegisterTypeTreeConversions();
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder);
    }

    std::string m_Folder;
};
