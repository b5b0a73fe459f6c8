#pragma once

// Device facts the shell answers as plain values.
// Thread safety: any thread.

#ifdef __cplusplus
extern "C" {
#endif

// $KEMRA_SCREEN_DPI when it is a positive number, else 0 (the machine's own
// screen reports no density).
float KemraGetScreenDPI(void);
// The hardware model identifier: $KEMRA_DEVICE_MODEL, else the machine name.
const char* KemraGetDeviceModel(void);
// The generation number of a model identifier ("iPhone5,2" 13, "iPad6,7" 27,
// any other "iPad" 10002, an unknown family 0).
int KemraGetDeviceGenerationOf(const char* model);
// Of KemraGetDeviceModel, computed on the first call and kept.
int KemraGetDeviceGeneration(void);
// Generation 27 or 30.
int KemraDeviceIsIPadPro(void);

// "iPhone OS", and the system version: $KEMRA_OS_VERSION, else "9.3" (the
// operating-system flags compare it; never the host kernel's release).
const char* KemraGetSystemName(void);
const char* KemraGetSystemVersion(void);
// The first preferred language as a code ("en-GB", "zh-Hans"): from
// $LANGUAGE, $LC_ALL, $LC_MESSAGES or $LANG, the first set; null for none or
// the "C" and "POSIX" locales.
const char* KemraGetPreferredLanguage(void);
// A random identifier made on the first call and kept in
// <Library>/device-identifier, so it survives launches.
const char* KemraGetDeviceUniqueIdentifier(void);
// Physical memory in MiB (rounded down), computed once; 0 when unknown.
int KemraGetPhysicalMemoryMB(void);
// Processors online, at least 1.
int KemraGetCPUCount(void);
// The advertising identifier ("" for none) and whether tracking is allowed.
const char* KemraGetAdvertisingIdentifier(void);
int KemraIsAdvertisingTrackingEnabled(void);
// Font families that cover what a dynamic font lacks, null-terminated.
const char* const* KemraGetFallbackFontNames(void);

#ifdef __cplusplus
}

// The language code a locale value names ("en_GB.UTF-8" gives "en-GB",
// "zh_TW" "zh-TW"); empty for "C", "POSIX" and empty values. For tests.
#include <string>
std::string KemraLanguageFromLocale(const char* locale);
#endif
