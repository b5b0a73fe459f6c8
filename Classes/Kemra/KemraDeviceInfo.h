#pragma once

#include <stdint.h>

// Device facts the shell answers as plain values.
// Thread safety: any thread.

#ifdef __cplusplus
extern "C" {
#endif

// The screen density: $KEMRA_SCREEN_DPI when it is a positive number, else
// the density of the device generation's screen (0 for an unknown one);
// computed on the first call and kept, 0 included.
float KemraGetScreenDPI(void);
// The density table: 163, 326, 132, 264 or 401 by generation code, else 0.
float KemraScreenDPIOfGeneration(int generation);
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
// The identifier for the vendor: a random UUID made on the first call and
// kept in <Library>/device-identifier, so it survives launches.
const char* KemraGetVendorIdentifier(void);
// The device identifier, kept once made: before system version 7 the MD5 of
// the link address ("%02X:..." six bytes, 17 characters) as 32 lower-case hex
// digits; from 7 on, or without a link address, the vendor identifier.
const char* KemraGetDeviceUniqueIdentifier(void);
// Physical memory in MiB (rounded down), computed once; 0 when unknown.
int KemraGetPhysicalMemoryMB(void);
// The processors this process may run on (GetProcessorCount), kept once
// above 0.
int KemraGetCPUCount(void);
// The advertising manager's identifier (AdSupport, asked on every call): a
// changed one replaces the kept copy, whose earlier pointer is then freed;
// without a manager the last kept copy (null at first). Tracking is the
// manager's answer, 0 without one.
const char* KemraGetAdvertisingIdentifier(void);
int KemraIsAdvertisingTrackingEnabled(void);
// The 16 system fallback font families, null-terminated.
const char* const* KemraGetFallbackFontNames(void);
// 1 when a composed character sequence of the UTF-16 text is an emoji.
int KemraStringContainsEmoji(const uint16_t* text, int length);

#ifdef __cplusplus
}

// The language code a locale value names ("en_GB.UTF-8" gives "en-GB",
// "zh_TW" "zh-TW"); empty for "C", "POSIX" and empty values. For tests.
#include <string>
std::string KemraLanguageFromLocale(const char* locale);
// The territory a locale value names ("pt_BR.UTF-8" gives "BR"); empty for
// "C", "POSIX", empty values and values without one. For tests.
std::string KemraCountryFromLocale(const char* locale);
// The current locale's territory: that of the first set of LC_ALL,
// LC_MESSAGES and LANG, read on every call; empty without one.
std::string KemraGetCurrentCountry();
// The device identifier of a link address (MD5 of its "%02X:" text, lower-case
// hex), and the host's first non-loopback link address. For tests.
std::string KemraDeviceIdentifierFromLinkAddress(const unsigned char address[6]);
bool KemraGetLinkAddress(unsigned char address[6]);
#endif
