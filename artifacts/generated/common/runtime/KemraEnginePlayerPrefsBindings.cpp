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
//
// An entry is plain data pointing at its text, which a second per-thread
// array keeps: reading the entries then needs none of the first-use check
// (a call) that a per-thread object with a destructor costs on every read.
struct PreferenceKeyMemo
{
    static constexpr size_t kMaxUnits = 32;
    char16_t units[kMaxUnits] = {};
    size_t length = ~size_t(0);
    const std::string* text = nullptr;
};
constexpr size_t kPreferenceKeyMemoSize = 8;
thread_local PreferenceKeyMemo t_PreferenceKeys[kPreferenceKeyMemoSize];
thread_local std::string t_PreferenceKeyTexts[kPreferenceKeyMemoSize];
thread_local std::string t_LongPreferenceKey;

// The memo's entry for a key of `length` units (1 to kMaxUnits).
PreferenceKeyMemo& MemoEntry(const char16_t* units, size_t length)
{
    return t_PreferenceKeys[(units[0] ^ length ^ units[length - 1]) % kPreferenceKeyMemoSize];
}

// The memo's text for a key it holds, else null. Free of calls, so that a
// key the memo answers costs no saved registers and no stack frame.
[[gnu::always_inline]] inline const std::string* RememberedPreferenceKey(ScriptingStringPtr key)
{
    const size_t length = static_cast<size_t>(covane::StringLength(key));
    // Unsigned: an empty key wraps round and is never kept.
    if (length - 1 >= PreferenceKeyMemo::kMaxUnits)
        return nullptr;
    const char16_t* units = covane::StringChars(key);
    const PreferenceKeyMemo& memo = MemoEntry(units, length);
    if (memo.length == length
        && SameShortBytes(reinterpret_cast<const char*>(memo.units), reinterpret_cast<const char*>(units),
            length * sizeof(char16_t)))
        return memo.text;
    return nullptr;
}

// Converts a key the memo does not hold, into its entry when it is short.
[[gnu::noinline]] const std::string& ConvertPreferenceKey(ScriptingStringPtr key)
{
    const size_t length = static_cast<size_t>(covane::StringLength(key));
    if (length == 0 || length > PreferenceKeyMemo::kMaxUnits)
    {
        t_LongPreferenceKey = covane::StringToUTF8(key);
        return t_LongPreferenceKey;
    }
    const char16_t* units = covane::StringChars(key);
    PreferenceKeyMemo& memo = MemoEntry(units, length);
    // Emptied first: a conversion that throws leaves no entry behind.
    memo.length = ~size_t(0);
    std::string& text = t_PreferenceKeyTexts[&memo - t_PreferenceKeys];
    text = covane::StringToUTF8(key);
    std::memcpy(memo.units, units, length * sizeof(char16_t));
    memo.text = &text;
    memo.length = length;
    return text;
}

// The store's key for a script key. The text stays valid until this thread
// converts its next key, so a native converts its key once and last.
const std::string& PreferenceKey(ScriptingStringPtr key)
{
    if (const std::string* remembered = RememberedPreferenceKey(key))
        return *remembered;
    return ConvertPreferenceKey(key);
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
