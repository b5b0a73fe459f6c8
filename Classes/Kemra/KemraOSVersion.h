#pragma once

// The system-version flags, computed once at process start from
// KemraGetSystemVersion by numeric comparison ("10.0" is not lower than
// "9.1"), read by every part of the shell.
// Until computed they hold for the default version "9.3".
// Thread safety: computed on the main thread before other threads exist.

#ifdef __cplusplus
extern "C" {
#endif

extern bool osAtLeast70;
extern bool osAtLeast80;
extern bool osAtLeast81;
extern bool osAtLeast82;
extern bool osAtLeast90;
extern bool osAtLeast91;

// Sets the flags from `version` (null: KemraGetSystemVersion).
void KemraComputeOSVersionFlags(const char* version);
// <0, 0 or >0 as `a` is lower than, equal to or higher than `b`, comparing
// the dot-separated numbers one by one (missing ones count as 0).
int KemraCompareVersions(const char* a, const char* b);

#ifdef __cplusplus
}
#endif
