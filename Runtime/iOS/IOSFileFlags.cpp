/*
 * Translates the local file system's flag changes into a single backup-exclusion switch and
 * installs that translation as a hook.
 */
#include "Runtime/iOS/IOSFileFlags.h"

#include "Classes/Kemra/KemraPaths.h"
#include "Runtime/Files/LocalFileSystemHooks.h"

bool ApplyIOSFileFlags(const char* path, uint32_t mask, uint32_t values)
{
    const uint32_t kBackupBits = kIOSFileFlagExcludeFromBackup | kIOSFileFlagNoBackup;
    if ((mask & kBackupBits) == 0)
        return true;
    // `values` is not narrowed by `mask`: mask 0x1 with values 0x8 still excludes the file.
    bool exclude = (values & kBackupBits) != 0;
    if ((mask & kIOSFileFlagNoBackup) == 0 && !exclude)
        return true;
    return KemraSetExcludeFromBackup(path, exclude);
}

void InstallIOSLocalFileSystemHooks()
{
    // Static, so the address passed on stays valid after the return.
    static const LocalFileSystemHooks kHooks = {&KemraGetBundlePath, &KemraGetCachesDirectory, &ApplyIOSFileFlags};
    SetLocalFileSystemHooks(&kHooks);
}
