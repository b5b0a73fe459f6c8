/*
 * Holds the main bundle's path and information dictionary, and a table of frameworks keyed by
 * path. A framework must be registered before Load can succeed, and its symbols are found only
 * while it is marked loaded. Everything lives in one state object that the functions reach through
 * State().
 */
#include "Platform/Foundation/NSBundle.h"

#include <map>
#include <sys/stat.h>

#include "Platform/Foundation/NSLog.h"

namespace
{
struct Framework
{
    NSBundle::SymbolLookup lookup = nullptr;
    bool loaded = false;
};

struct BundleState
{
    std::string mainPath;
    PropertyListValue info;
    std::map<std::string, Framework> frameworks;
};

// Built on first use, so a registration made during static initialisation finds it ready.
BundleState& State()
{
    static BundleState s_State;
    return s_State;
}
}

void NSBundle::SetMainBundlePath(const std::string& path)
{
    BundleState& state = State();
    state.mainPath = path;
    // Reset to an empty dictionary first, so the early returns below leave no entries of an
    // earlier bundle behind.
    state.info = PropertyListValue();
    state.info.kind = PropertyListValue::kDictionary;
    const std::string file = path + "/Info.plist";
    struct stat status;
    if (stat(file.c_str(), &status) != 0)
        return;
    PropertyListValue read;
    if (!ReadPropertyListFile(file, read) || read.kind != PropertyListValue::kDictionary)
    {
        NSLog("Error: the information dictionary %s is malformed; the bundle has none\n", file.c_str());
        return;
    }
    state.info = std::move(read);
}

const std::string& NSBundle::GetMainBundlePath()
{
    return State().mainPath;
}

const PropertyListValue& NSBundle::GetMainBundleInfoDictionary()
{
    return State().info;
}

void NSBundle::RegisterFramework(const std::string& path, SymbolLookup lookup)
{
    // Registering a path again replaces its lookup but keeps its loaded flag.
    Framework& framework = State().frameworks[path];
    framework.lookup = lookup;
}

void NSBundle::UnregisterFramework(const std::string& path)
{
    State().frameworks.erase(path);
}

bool NSBundle::Load(const std::string& path)
{
    auto found = State().frameworks.find(path);
    if (found == State().frameworks.end())
        return false;
    // A flag, not a count: one Unload undoes any number of Loads.
    found->second.loaded = true;
    return true;
}

void NSBundle::Unload(const std::string& path)
{
    auto found = State().frameworks.find(path);
    if (found != State().frameworks.end())
        found->second.loaded = false;
}

bool NSBundle::IsLoaded(const std::string& path)
{
    auto found = State().frameworks.find(path);
    return found != State().frameworks.end() && found->second.loaded;
}

void* NSLookupProcessSymbol(const char* name)
{
    // The map is ordered by path, so when two loaded frameworks export the same name, the one
    // whose path sorts first answers.
    for (const auto& entry : State().frameworks)
    {
        if (!entry.second.loaded || entry.second.lookup == nullptr)
            continue;
        if (void* symbol = entry.second.lookup(name))
            return symbol;
    }
    return nullptr;
}
