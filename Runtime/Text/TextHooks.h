#pragma once

class Font;

// What the text module asks of layers above it. Null members fall back: no
// script is told of a glyph texture rebuild, and the platform reports no
// fallback families of its own.

// Installed by the scripting layer.
struct TextScriptingHooks
{
    // Calls the font's script object's "InvokeTextureRebuilt_Internal".
    void (*invokeTextureRebuilt)(Font& font) = nullptr;
};
void SetTextScriptingHooks(const TextScriptingHooks& hooks);
const TextScriptingHooks& GetTextScriptingHooks();

// Installed by the platform layer of the player.
struct TextPlatformHooks
{
    // A null-terminated list of family names, owned by the platform.
    const char* const* (*getSystemFallbackFontNames)() = nullptr;
};
void SetTextPlatformHooks(const TextPlatformHooks& hooks);
const TextPlatformHooks& GetTextPlatformHooks();
