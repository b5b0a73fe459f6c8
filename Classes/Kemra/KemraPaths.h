#pragma once

// The shell's answers about the application's folders, as plain C. Each path
// is computed on the first call that yields one and kept for the process;
// callers neither free nor keep the pointer. Null when the host gives no
// path (asked again next time).
// Thread safety: any thread.

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

// $KEMRA_BUNDLE_PATH, else the path KemraSetBundlePath gave, else the
// folder of the running executable. Not created.
const char* KemraGetBundlePath(void);
// The documents folder of the platform layer (R/Documents). Created 0700
// with any missing parents when first computed.
const char* KemraGetDocumentsDirectory(void);
// R/Library, created like the documents folder.
const char* KemraGetLibraryDirectory(void);
// $XDG_CACHE_HOME/kemra3d/<application name>, or R/Library/Caches under
// $KEMRA_APP_ROOT; created like the documents folder.
const char* KemraGetCachesDirectory(void);
// Sets (exclude true) or removes the backup-exclusion attribute of the path.
// True exactly when the system call succeeded: false for a missing path, for
// removing an attribute that is not there and on file systems without user
// attributes.
bool KemraSetExcludeFromBackup(const char* path, bool exclude);

// Host only: the player's main names the bundle folder (a copy is kept).
void KemraSetBundlePath(const char* path);
// Host only, for tests: forgets every kept path, so the next call computes
// it again. Pointers answered before become invalid.
void KemraResetDirectories(void);

#ifdef __cplusplus
}
#endif
