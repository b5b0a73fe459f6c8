#pragma once

// What text asks of the player's platform layer, which lives above the
// modules: the family names the platform falls back on for characters no
// named face has. The platform layer installs it at start-up; without it
// (null member) the platform adds no names.
//
// Thread safety: installed on the main thread; called on the main thread.
struct TextPlatformHooks
{
    // A null-terminated list of family names, owned by the platform.
    const char* const* (*getSystemFallbackFontNames)();
};

void SetTextPlatformHooks(const TextPlatformHooks* hooks);
const TextPlatformHooks& GetTextPlatformHooks();
