#pragma once

#include <string>

#include "Platform/Foundation/PropertyList.h"

// Bundles: the main bundle (the application's folder and its information
// dictionary) and the system framework bundles that are loaded at run time.
// This host has no system frameworks on disk: a platform layer that stands in
// for one registers its path and its exported symbols, and loading that path
// then succeeds. Symbols are found by name among the loaded frameworks, as a
// lookup among the running process's symbols would find them.
// Thread safety: main thread only.
class NSBundle
{
public:
    typedef void* (*SymbolLookup)(const char* name);

    // The main bundle at `path`: reads <path>/Info.plist. A missing file gives
    // an empty dictionary; a malformed one logs an error to the system log and
    // gives an empty dictionary too.
    static void SetMainBundlePath(const std::string& path);
    static const std::string& GetMainBundlePath();
    static const PropertyListValue& GetMainBundleInfoDictionary();

    // A framework this host carries; `lookup` answers its symbols by name.
    static void RegisterFramework(const std::string& path, SymbolLookup lookup);
    // Takes a registered framework off the system (tests of a missing one).
    static void UnregisterFramework(const std::string& path);

    // Loads the framework bundle at `path`; false when the system has none.
    static bool Load(const std::string& path);
    static void Unload(const std::string& path);
    static bool IsLoaded(const std::string& path);
};

// The address of the exported symbol `name` of a loaded framework, or null.
void* NSLookupProcessSymbol(const char* name);
