#pragma once

#include <string>
#include <vector>

// A refused file is kept for a support request instead of being overwritten
// by the next refusal: it moves to "<path><suffix>", then "<path><suffix>.1",
// ".2", ... (one past the newest copy kept). At most ten copies are kept;
// the oldest, the lowest number, goes first.
constexpr size_t kMaxKeptAside = 10;

struct KeptAsideResult
{
    // False when the file could not be moved (it stays where it was).
    bool moved = false;
    std::string keptAs;
    // The older copies removed to make room, oldest first, for the caller to log.
    std::vector<std::string> removed;
};

// The name of the copy numbered `index`: "<path><suffix>" for 0, then ".index".
std::string KeptAsideName(const std::string& path, const char* suffix, unsigned long index);
KeptAsideResult KeepFileAside(const std::string& path, const char* suffix);
