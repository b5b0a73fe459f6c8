#pragma once

#include "Game/GameAssembly.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

// Shows a picture fetched by a web request on the texture widget of its
// object, in a material of its own, at the picture's pixel size. Without an
// address it shows the sample picture shipped in the player data (a file:
// URL, so nothing leaves the machine).
struct DownloadTexture : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DownloadTexture";
    static constexpr const char* kShaderName = "UIKit/Unlit Transparent Colored";
    // The sample picture's place under the player data's folder.
    static constexpr const char* kSamplePath = "/UI/Sample.png";

    covane::String* url;
    KemraEngine::Ref<KemraEngine::Material> material;
    KemraEngine::Ref<KemraEngine::Texture> texture;

    // "file://" + the player data's folder + kSamplePath.
    static covane::String* SampleURL();

    covane::CoroutineEnumerator* Start();
    void OnDestroy();
};
