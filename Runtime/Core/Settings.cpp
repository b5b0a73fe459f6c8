/*
 * Keeps settings as PlayerPrefs strings, with booleans written as words.
 */
#include "Runtime/Core/Settings.h"

#include "Platform/Foundation/PlayerPrefs.h"

EngineString GetSettingString(const char* key)
{
    // Passing c_str() drops whatever follows an embedded NUL.
    return EngineString(PlayerPrefsGetString(key, std::string()).c_str());
}

bool GetSettingBool(const char* key, bool defaultValue)
{
    std::string value = PlayerPrefsGetString(key, std::string());
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    // The match is case-sensitive, so "Yes" or "1" also ends here.
    return defaultValue;
}

void SetSettingString(const char* key, const char* value)
{
    PlayerPrefsSetString(key, value);
}

void SetSettingBool(const char* key, bool value)
{
    PlayerPrefsSetString(key, value ? "yes" : "no");
}
