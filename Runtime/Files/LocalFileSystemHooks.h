#pragma once

#include <cstdint>

// What the device flavour of the local handler (LocalFileSystemiPhone) asks
// of the platform side: the application's folders and the device's file
// flags. The platform side installs it at start-up, before the file system is
// used; until then (and for null members) the folders are absent (empty
// paths) and file flags need no change (SetFlags answers true).
//
// Thread safety: installed on the main thread while no file is in use; the
// members may be called from any thread.
struct LocalFileSystemHooks
{
    // The application bundle's folder, kept by the platform side (the caller
    // neither frees nor keeps it); null when there is none.
    const char* (*getBundlePath)();
    // The caches folder, kept and created by the platform side; null when there is none.
    const char* (*getCachesDirectory)();
    // The device's part of SetFlags: `mask` picks the flags to change and
    // `values` their new state. True when nothing had to change or the change
    // was made.
    bool (*applyFileFlags)(const char* path, uint32_t mask, uint32_t values);
};

// Copies `hooks`; null puts the defaults back.
void SetLocalFileSystemHooks(const LocalFileSystemHooks* hooks);
const LocalFileSystemHooks& GetLocalFileSystemHooks();
