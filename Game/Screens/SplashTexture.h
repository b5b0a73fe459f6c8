#pragma once

#include "Game/GameAssembly.h"

namespace KemraEngine
{
struct Texture;
}

// Gives the loading picture the texture that matches the device's screen,
// chosen once at start by the device generation; the fallback covers
// generations without a row and rows whose texture is not set.
struct SplashTexture : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "SplashTexture";
    static constexpr const char* kNoGuiTexture = "SplashTexture: the object has no GUITexture";

    KemraEngine::Ref<KemraEngine::Texture> splashTexture1;
    KemraEngine::Ref<KemraEngine::Texture> splashTexture2;
    KemraEngine::Ref<KemraEngine::Texture> splashTexture3;
    KemraEngine::Ref<KemraEngine::Texture> splashTexture4;
    KemraEngine::Ref<KemraEngine::Texture> splashTexture5;
    KemraEngine::Ref<KemraEngine::Texture> fallbackTexture;

    void Start();
    // The field's texture for a generation: null for one without a row.
    KemraEngine::Texture* TextureForGeneration(int32_t generation);
};
