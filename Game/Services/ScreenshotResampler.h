#pragma once

#include "Game/GameAssembly.h"
#include "Platform/ScriptRuntime/Coroutine.h"

namespace KemraEngine
{
struct Texture2D;
}

// Scales a texture to a size by bilinear sampling and knows the path of a
// shared screenshot. Nothing in the game calls it.
struct ScreenshotResampler : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ScreenshotResampler";
    static constexpr const char* kFileName = "kemra-share.png";
    static constexpr const char* kSeparator = "/";
    static constexpr const char* kSizeError = "ScreenshotResampler: cannot resample to %d x %d";

    static covane::Object* owner;
    static covane::String* fileName;
    static covane::String* filePath;

    static covane::String* PreparePath(covane::Object* asker);
    // A new texture of width x height in the source's format; null, with an
    // error logged, for a size that is not positive.
    static KemraEngine::Texture2D* Resample(KemraEngine::Texture2D* source, int32_t width, int32_t height);
    static covane::CoroutineEnumerator* Capture();
    static void ResetState();
};
