#pragma once

#include <cstdio>

// The player's usage text: its switches and the environment variables it
// reads, one line each, in the groups of the user guide's player page
// (docs/player.md), which holds the longer story of each.
// Thread safety: none needed; it only prints constant text.

// Whether the arguments ask for the usage text ("-help", "--help" or "-h"
// anywhere after the program name).
bool IsPlayerUsageRequest(int argc, const char* const* argv);
// Writes the usage text to `out`.
void PrintPlayerUsage(std::FILE* out);
