#pragma once

#include <cstdint>

// File flag bits the local handler's SetFlags understands on the device.
enum IOSFileFlags : uint32_t
{
    kIOSFileFlagExcludeFromBackup = 0x1,
    kIOSFileFlagNoBackup = 0x8,
};

// The device's part of the local handler's SetFlags: `mask` picks the flags
// to change and `values` their new state. Either backup bit in the values
// sets the backup exclusion; with bit 0x8 in the mask and neither bit in the
// values it is removed; with only bit 0x1 in the mask and no bit in the values
// nothing changes. True when nothing had to change, else the shell's answer
// (false for a missing path).
bool ApplyIOSFileFlags(const char* path, uint32_t mask, uint32_t values);

// Hands the local file system the device's side (LocalFileSystemHooks): the
// shell's bundle and caches folders and ApplyIOSFileFlags. Called by the
// engine's entries at start-up, before the file system is used.
void InstallIOSLocalFileSystemHooks();
