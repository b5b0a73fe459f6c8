#pragma once

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.Font as scripts see it: the notifications of a rebuilt glyph
// texture. The engine calls InvokeTextureRebuilt_Internal after a font's
// texture was re-created (its glyphs are then all gone); the handlers of the
// static textureRebuilt event run first, with the font, then the font's own
// textureRebuildCallback handlers; a null font raises NullReferenceException
// after the static handlers ran. A handler's exception goes to the caller.
// Main thread only.
namespace KemraEngine
{
struct Font : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Font";

    // Of the delegate type "KemraEngine.Font/TextureRebuiltHandler" (Font font).
    static covane::Delegate* textureRebuilt;
    // Of the delegate type "KemraEngine.Font/FontTextureRebuildCallback" ().
    covane::Delegate* textureRebuildCallback;

    static void add_textureRebuilt(covane::Delegate* handler);
    static void remove_textureRebuilt(covane::Delegate* handler);
    void add_textureRebuildCallback(covane::Delegate* handler);
    void remove_textureRebuildCallback(covane::Delegate* handler);

    static void InvokeTextureRebuilt_Internal(Font* font);
};
}
