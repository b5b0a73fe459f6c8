#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"

// The player's global managers file and the file of the assets they use.
constexpr const char kGlobalGameManagersFile[] = "globalgamemanagers";
constexpr const char kGlobalGameManagersAssetsFile[] = "globalgamemanagers.assets";

// Fills the start-up slots (player settings, input manager, build settings,
// graphics settings, quality settings, runtime-initialise-on-load manager,
// in that order) from `managersFile`, where the manager of slot s has path ID
// s + 1. Stops at the first slot that ends up empty or holds an object of
// another class: that slot is emptied and the answer is "Failed to load %s
// (internal index #%i)..." with the slot's class name and number. Empty on
// success.
// Thread safety: main thread only, during start-up.
EngineString LoadStartupGlobalManagers(const char* managersFile);

// Fills every slot 0-22 whose bit is set in `slotMask` and whose class is
// registered from `managersFile` (a missing object leaves the slot empty and
// is no error; an object of another class empties the slot and answers the
// start-up text), then loads the preload data at path ID 1 of `assetsFile`,
// the assets it lists and the rest of that file, and moves the instance-ID
// counters past the reserved range. Empty on success.
// Thread safety: main thread only, during start-up.
EngineString LoadAllGlobalManagers(const char* managersFile, const char* assetsFile, uint32_t slotMask);

// The text of a start-up slot that did not load.
EngineString FormatFailedToLoadManagerText(int slot);
