#include "Classes/Kemra/KemraOSVersion.h"

#include <cstdlib>

#include "Classes/Kemra/KemraDeviceInfo.h"

// Until the shell computes them, the flags hold for the host's default
// version "9.3", at least every version they name (the engine's own tests and
// tools never start the shell).
extern "C" {
bool osAtLeast70 = true;
bool osAtLeast80 = true;
bool osAtLeast81 = true;
bool osAtLeast82 = true;
bool osAtLeast90 = true;
bool osAtLeast91 = true;
}

namespace
{
// The next number of a version text, moving past it and its dot.
long NextNumber(const char*& text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    text = end;
    while (*text != '\0' && *text != '.')
        ++text;
    if (*text == '.')
        ++text;
    return value;
}
}

extern "C" int KemraCompareVersions(const char* a, const char* b)
{
    while ((a != nullptr && *a != '\0') || (b != nullptr && *b != '\0'))
    {
        const long left = NextNumber(a);
        const long right = NextNumber(b);
        if (left != right)
            return left < right ? -1 : 1;
    }
    return 0;
}

extern "C" void KemraComputeOSVersionFlags(const char* version)
{
    if (version == nullptr)
        version = KemraGetSystemVersion();
    osAtLeast70 = KemraCompareVersions(version, "7.0") >= 0;
    osAtLeast80 = KemraCompareVersions(version, "8.0") >= 0;
    osAtLeast81 = KemraCompareVersions(version, "8.1") >= 0;
    osAtLeast82 = KemraCompareVersions(version, "8.2") >= 0;
    osAtLeast90 = KemraCompareVersions(version, "9.0") >= 0;
    osAtLeast91 = KemraCompareVersions(version, "9.1") >= 0;
}
