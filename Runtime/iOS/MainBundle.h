#pragma once

#include "Runtime/Core/StringUtilities.h"

// The application bundle's information dictionary (<bundle>/Info.plist,
// written by the player-data builder) and the preferences file it names.
// Thread safety: main thread only.

// Reads <bundlePath>/Info.plist, replacing what was read before; a missing or
// unreadable file leaves an empty dictionary.
void LoadMainBundleInfo(const char* bundlePath);
// The dictionary's string under `key`, or empty when missing or not a string.
EngineString GetMainBundleString(const char* key);
// "UILaunchStoryboardName" as read at start-up, or null when the entry is
// missing.
const char* GetLaunchStoryboardName();

// Opens the preferences file <Library>/Preferences/<identifier>.plist for the
// bundle's "CFBundleIdentifier" (the identifier must be a plain file name).
// Without one the preferences stay in memory. A file that does not parse is
// moved aside with one logged error.
void OpenPreferencesForMainBundle();
