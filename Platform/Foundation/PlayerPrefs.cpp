#include "Platform/Foundation/PlayerPrefs.h"

#include <map>
#include <mutex>
#include <variant>

namespace
{
typedef std::variant<std::string, int, float> PrefValue;

struct PrefStore
{
    std::mutex mutex;
    std::map<std::string, PrefValue> values;
};

PrefStore& GetStore()
{
    static PrefStore s_Store;
    return s_Store;
}

template<class T>
T GetValue(const std::string& key, const T& defaultValue)
{
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    auto found = store.values.find(key);
    if (found == store.values.end())
        return defaultValue;
    const T* value = std::get_if<T>(&found->second);
    return value != nullptr ? *value : defaultValue;
}

template<class T>
bool SetValue(const std::string& key, const T& value)
{
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.values[key] = value;
    return true;
}
}

std::string PlayerPrefsGetString(const std::string& key, const std::string& defaultValue)
{
    return GetValue<std::string>(key, defaultValue);
}

bool PlayerPrefsSetString(const std::string& key, const std::string& value)
{
    return SetValue<std::string>(key, value);
}

int PlayerPrefsGetInt(const std::string& key, int defaultValue)
{
    return GetValue<int>(key, defaultValue);
}

bool PlayerPrefsSetInt(const std::string& key, int value)
{
    return SetValue<int>(key, value);
}

float PlayerPrefsGetFloat(const std::string& key, float defaultValue)
{
    return GetValue<float>(key, defaultValue);
}

bool PlayerPrefsSetFloat(const std::string& key, float value)
{
    return SetValue<float>(key, value);
}

bool PlayerPrefsHasKey(const std::string& key)
{
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.values.count(key) != 0;
}

void PlayerPrefsDeleteKey(const std::string& key)
{
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.values.erase(key);
}

void PlayerPrefsDeleteAll()
{
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.values.clear();
}

bool PlayerPrefsSync()
{
    return true;
}
