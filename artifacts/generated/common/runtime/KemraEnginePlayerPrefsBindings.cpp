#include "artifacts/generated/common/runtime/KemraEnginePlayerPrefsBindings.h"

#include <cstring>
#include <string>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/ShortBytes.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// One conversion, straight into the store's key type.
std::string ToStdString(ScriptingStringPtr text)
{
    return covane::StringToUTF8(text);
}

// Short keys a thread converted lately, with their text. Scripts ask for
// the same few keys frame after frame; a key's text depends on its code
// units alone, so an entry answers a key of exactly its units and nothing
// else. Only the key is kept: every value is read from the store.
struct PreferenceKeyMemo
{
    static constexpr size_t kMaxUnits = 32;
    char16_t units[kMaxUnits];
    size_t length = ~size_t(0);
    std::string text;
};
constexpr size_t kPreferenceKeyMemoSize = 8;
thread_local PreferenceKeyMemo t_PreferenceKeys[kPreferenceKeyMemoSize];
thread_local std::string t_LongPreferenceKey;

// Converts a key the memo does not hold, into `memo` when there is one.
[[gnu::noinline]] const std::string& ConvertPreferenceKey(ScriptingStringPtr key, PreferenceKeyMemo* memo)
{
    if (memo == nullptr)
    {
        t_LongPreferenceKey = covane::StringToUTF8(key);
        return t_LongPreferenceKey;
    }
    // Emptied first: a conversion that throws leaves no entry behind.
    memo->length = ~size_t(0);
    memo->text = covane::StringToUTF8(key);
    const size_t length = static_cast<size_t>(covane::StringLength(key));
    std::memcpy(memo->units, covane::StringChars(key), length * sizeof(char16_t));
    memo->length = length;
    return memo->text;
}

// The store's key for a script key. The text stays valid until this thread
// converts its next key, so a native converts its key once and last.
const std::string& PreferenceKey(ScriptingStringPtr key)
{
    const size_t length = static_cast<size_t>(covane::StringLength(key));
    if (length == 0 || length > PreferenceKeyMemo::kMaxUnits)
        return ConvertPreferenceKey(key, nullptr);
    const char16_t* units = covane::StringChars(key);
    PreferenceKeyMemo& memo = t_PreferenceKeys[(units[0] ^ length ^ units[length - 1]) % kPreferenceKeyMemoSize];
    if (memo.length == length
        && SameShortBytes(reinterpret_cast<const char*>(memo.units), reinterpret_cast<const char*>(units),
            length * sizeof(char16_t)))
        return memo.text;
    return ConvertPreferenceKey(key, &memo);
}
}

bool PlayerPrefs_CUSTOM_TrySetInt(ScriptingStringPtr key, int32_t value)
{
    return PlayerPrefsSetInt(PreferenceKey(key), value);
}

bool PlayerPrefs_CUSTOM_TrySetFloat(ScriptingStringPtr key, float value)
{
    return PlayerPrefsSetFloat(PreferenceKey(key), value);
}

bool PlayerPrefs_CUSTOM_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
{
    std::string text = ToStdString(value);
    return PlayerPrefsSetString(PreferenceKey(key), text);
}

int32_t PlayerPrefs_CUSTOM_GetInt(ScriptingStringPtr key, int32_t defaultValue)
{
    return PlayerPrefsGetInt(PreferenceKey(key), defaultValue);
}

float PlayerPrefs_CUSTOM_GetFloat(ScriptingStringPtr key, float defaultValue)
{
    return PlayerPrefsGetFloat(PreferenceKey(key), defaultValue);
}

ScriptingStringPtr PlayerPrefs_CUSTOM_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    const std::string fallback = ToStdString(defaultValue);
    return ScriptingStringNew(PlayerPrefsGetString(PreferenceKey(key), fallback).c_str());
}

bool PlayerPrefs_CUSTOM_HasKey(ScriptingStringPtr key)
{
    return PlayerPrefsHasKey(PreferenceKey(key));
}

void PlayerPrefs_CUSTOM_DeleteKey(ScriptingStringPtr key)
{
    PlayerPrefsDeleteKey(PreferenceKey(key));
}

void PlayerPrefs_CUSTOM_Save()
{
    PlayerPrefsSync();
}
