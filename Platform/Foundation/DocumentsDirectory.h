#pragma once

#include <string>

// The application's documents directory: R/Documents, where R is
// $KEMRA_APP_ROOT when set, else $XDG_DATA_HOME/kemra3d/<application name>
// ($XDG_DATA_HOME defaults to ~/.local/share; a relative value is ignored).
// Empty when neither gives an absolute root. Not created here.
std::string GetDocumentsDirectoryPath();
// The root R above (trailing "/" removed); empty when there is none.
std::string GetApplicationRootPath();
// R/Library; empty without a root.
std::string GetLibraryDirectoryPath();
// R/Library/Caches when $KEMRA_APP_ROOT is set, else
// $XDG_CACHE_HOME/kemra3d/<application name> ($XDG_CACHE_HOME defaults to
// ~/.cache; a relative value is ignored). Empty when none is absolute.
std::string GetCachesDirectoryPath();

// The name the documents directory is kept under; "Kemra" until the player sets it.
// Thread safety: both may be called from any thread.
void SetApplicationName(const std::string& name);
std::string GetApplicationName();
