#include "artifacts/generated/common/runtime/KemraEnginePlayerPrefsBindings.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/ScriptRuntime/ScriptString.h"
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

uint64_t Load8(const char* bytes)
{
    uint64_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// Eight bytes at a time: keys are a handful of words long, where a loop over
// units spends most of its time on its own branches. From four units on the
// last word overlaps the one before it rather than running past the end.
bool SameUnits(const char16_t* a, const char16_t* b, size_t length)
{
    if (length < 4)
    {
        for (size_t i = 0; i < length; ++i)
        {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }
    const char* x = reinterpret_cast<const char*>(a);
    const char* y = reinterpret_cast<const char*>(b);
    const size_t last = length * sizeof(char16_t) - sizeof(uint64_t);
    for (size_t at = 0; at < last; at += sizeof(uint64_t))
    {
        if (Load8(x + at) != Load8(y + at))
            return false;
    }
    return Load8(x + last) == Load8(y + last);
}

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
    if (memo.length == length && SameUnits(memo.units, units, length))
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
