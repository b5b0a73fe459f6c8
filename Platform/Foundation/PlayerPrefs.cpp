/*
 * Keeps typed preference values in one process-wide map, guarded by a single mutex, and mirrors it
 * to a property list file on request. Getters go through Read and setters through Store, which
 * escape the key and take the lock. Changes set a dirty flag; PlayerPrefsSync writes the whole map
 * when the flag is set and clears it after a good write. PlayerPrefsOpenFile belongs before the
 * other calls, since it replaces whatever is in memory.
 */
#include "Platform/Foundation/PlayerPrefs.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include "Platform/Foundation/KeptAside.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/PropertyList.h"

namespace
{
// The ten integral type codes: signed and unsigned char, int, short, long
// and long long.
const char kIntegralTypeCodes[] = "cCiIsSlLqQ";

// The mutex guards the other three fields; dirty means the map holds changes not yet written.
struct PrefStore
{
    std::mutex mutex;
    std::map<std::string, PropertyListValue> values;
    std::string path;
    bool dirty = false;
};

// Built on first use, so calls made during static initialisation find it ready.
PrefStore& GetStore()
{
    static PrefStore s_Store;
    return s_Store;
}

std::string Escaped(const std::string& key)
{
    std::string escaped = key;
    for (char& c : escaped)
    {
        if (c == '@')
            c = '_';
    }
    return escaped;
}

// Calls `read` with the value under the escaped key, or answers the default.
template<class T, class Reader>
T Read(const std::string& key, const T& defaultValue, Reader read)
{
    // The lock is held while `read` runs, so `read` must not call back into this store: the mutex
    // is not recursive.
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    auto found = store.values.find(Escaped(key));
    return found != store.values.end() ? read(found->second, defaultValue) : defaultValue;
}

bool Store(const std::string& key, PropertyListValue value)
{
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.values[Escaped(key)] = std::move(value);
    store.dirty = true;
    return true;
}

bool HasIntegralTypeCode(const PropertyListValue& value)
{
    // strchr also finds the terminating zero of the list, so a type code of 0 has to be ruled out
    // first.
    return value.kind == PropertyListValue::kNumber && value.typeCode != 0 &&
        std::strchr(kIntegralTypeCodes, value.typeCode) != nullptr;
}
}

std::string PlayerPrefsGetString(const std::string& key, const std::string& defaultValue)
{
    return Read(key, defaultValue, [](const PropertyListValue& value, const std::string& fallback) {
        return value.kind == PropertyListValue::kString ? value.text : fallback;
    });
}

bool PlayerPrefsSetString(const std::string& key, const std::string& value)
{
    return Store(key, PropertyListValue::String(value));
}

int PlayerPrefsGetInt(const std::string& key, int defaultValue)
{
    // A value set as a float has the code "f" and yields the fallback here; nothing is converted
    // between types.
    return Read(key, defaultValue, [](const PropertyListValue& value, int fallback) {
        return HasIntegralTypeCode(value) ? (int)value.integer : fallback;
    });
}

bool PlayerPrefsSetInt(const std::string& key, int value)
{
    return Store(key, PropertyListValue::Integer(value, 'i'));
}

float PlayerPrefsGetFloat(const std::string& key, float defaultValue)
{
    return Read(key, defaultValue, [](const PropertyListValue& value, float fallback) {
        const bool real = value.kind == PropertyListValue::kNumber && (value.typeCode == 'f' || value.typeCode == 'd');
        return real ? (float)value.real : fallback;
    });
}

bool PlayerPrefsSetFloat(const std::string& key, float value)
{
    return Store(key, PropertyListValue::Real(value, 'f'));
}

bool PlayerPrefsHasKey(const std::string& key)
{
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.values.count(Escaped(key)) != 0;
}

void PlayerPrefsDeleteKey(const std::string& key)
{
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    // Deleting an absent key leaves the flag alone and so causes no file write.
    if (store.values.erase(Escaped(key)) != 0)
        store.dirty = true;
}

void PlayerPrefsDeleteAll()
{
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    // Tested before the clear, after which the map would look empty in every case.
    if (!store.values.empty())
        store.dirty = true;
    store.values.clear();
}

bool PlayerPrefsSync()
{
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    if (store.path.empty() || !store.dirty)
        return true;
    PropertyListValue root;
    root.kind = PropertyListValue::kDictionary;
    for (const auto& entry : store.values)
        root.dictionary.emplace_back(entry.first, entry.second);
    // The lock stays held through the write, so other calls wait for the disk and no change can
    // slip in between the copy and the clearing of dirty.
    if (!WritePropertyListFile(store.path, root))
        return false;
    store.dirty = false;
    return true;
}

PlayerPrefsFileState PlayerPrefsOpenFile(const std::string& path)
{
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    // Changes not yet synced are dropped here, so sync before switching files.
    store.values.clear();
    store.dirty = false;
    store.path = path;
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return kPlayerPrefsFileMissing;
    PropertyListValue root;
    if (!ReadPropertyListFile(path, root) || root.kind != PropertyListValue::kDictionary)
    {
        // Kept for whoever wants to look; the next sync starts a new file.
        for (const std::string& removed : KeepFileAside(path, ".corrupt").removed)
            NSLog("Removed the oldest kept preferences file %s", removed.c_str());
        return kPlayerPrefsFileCorrupt;
    }
    // Keys go in as the file has them, and dirty stays false because memory now matches the file.
    for (auto& entry : root.dictionary)
        store.values[entry.first] = std::move(entry.second);
    return kPlayerPrefsFileLoaded;
}

std::string PlayerPrefsGetFilePath()
{
    PrefStore& store = GetStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.path;
}
