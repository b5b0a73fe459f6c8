#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

// Natives of the script class "PlayerPrefs": each maps onto the preferences
// store one to one; "Save" writes the store's file.
// Thread safety: main thread.

bool PlayerPrefs_CUSTOM_TrySetInt(ScriptingStringPtr key, int32_t value);
bool PlayerPrefs_CUSTOM_TrySetFloat(ScriptingStringPtr key, float value);
bool PlayerPrefs_CUSTOM_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value);
int32_t PlayerPrefs_CUSTOM_GetInt(ScriptingStringPtr key, int32_t defaultValue);
float PlayerPrefs_CUSTOM_GetFloat(ScriptingStringPtr key, float defaultValue);
ScriptingStringPtr PlayerPrefs_CUSTOM_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue);
bool PlayerPrefs_CUSTOM_HasKey(ScriptingStringPtr key);
void PlayerPrefs_CUSTOM_DeleteKey(ScriptingStringPtr key);
void PlayerPrefs_CUSTOM_Save();
