#pragma once

#include "Runtime/Core/StringUtilities.h"

// String and yes/no values kept by key in the platform preferences store.

// The stored string, or "" (also when the key holds another kind of value).
EngineString GetSettingString(const char* key);
// True for a stored "yes", false for "no" (exactly), otherwise `defaultValue`.
bool GetSettingBool(const char* key, bool defaultValue);
void SetSettingString(const char* key, const char* value);
// Stores "yes" or "no".
void SetSettingBool(const char* key, bool value);
