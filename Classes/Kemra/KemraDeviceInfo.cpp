/*
 * Answers questions about the device from environment overrides, host calls and fixed tables. The
 * model string leads to a generation number, and that number leads to the screen density and the
 * iPad Pro test, so overriding the model moves all three. Most answers are computed once and kept
 * in function statics, so an environment change after the first call has no effect on them; the
 * system version, the country and the advertising answers are looked up on every call. The end of
 * the code splits UTF-16 text into composed sequences and tests each one for emoji.
 */
#include "Classes/Kemra/KemraDeviceInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <fstream>
#include <random>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <openssl/evp.h>

#include "Classes/Kemra/KemraOSVersion.h"
#include "Classes/Kemra/KemraPaths.h"
#include "Platform/AdSupport/ASIdentifierManager.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/ProcessorCount.h"
#include "Platform/ObjC/ObjCRuntime.h"

namespace
{
bool StartsWith(const char* text, const char* prefix)
{
    // A text shorter than the prefix cannot match, because the comparison stops at the text's
    // terminator.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The number after the comma of "<family><major>,<minor>".
int MinorOf(const char* model)
{
    // "iPhone5,2" gives 2. A model without a comma, or without digits after it, gives 0.
    const char* comma = std::strchr(model, ',');
    return comma != nullptr ? std::atoi(comma + 1) : 0;
}

struct ExactModel
{
    const char* model;
    int generation;
};

// Models matched by their whole name before the family rows are tried. A minor number not listed
// here, such as "iPhone8,3", falls through to the generic iPhone code 10001.
const ExactModel kExactModels[] = {
    {"iPhone2,1", 3}, {"iPhone7,2", 21}, {"iPhone7,1", 22}, {"iPhone8,1", 25}, {"iPhone8,2", 26},
    {"iPhone8,4", 29}, {"iPod4,1", 9},
};

// The family rows: generation by the number after the comma, 0 where a row
// does not cover it.
int FamilyGeneration(const char* model, int minor)
{
    // The comma is part of each prefix, so "iPhone3," does not also take in a model such as
    // "iPhone30,1".
    if (StartsWith(model, "iPhone3,"))
        return 8;
    if (StartsWith(model, "iPhone4,"))
        return 11;
    // Minors 1 and 2 give 13, from 3 on 17: "iPhone5,2" is 13 and "iPhone5,3" is 17.
    if (StartsWith(model, "iPhone5,"))
        return minor < 3 ? 13 : 17;
    if (StartsWith(model, "iPhone6,"))
        return 18;
    if (StartsWith(model, "iPod5,"))
        return 14;
    if (StartsWith(model, "iPad2,"))
        return minor < 5 ? 10 : 15;
    if (StartsWith(model, "iPad3,"))
        return minor < 4 ? 12 : 16;
    // Three groups share this major number: minors up to 3 give 19, 4 to 6 give 20, and 7 up give
    // 23. The split matters for the density, which is 264 for the first group and 326 for the
    // other two.
    if (StartsWith(model, "iPad4,"))
        return minor < 4 ? 19 : (minor <= 6 ? 20 : 23);
    if (StartsWith(model, "iPad5,"))
        return minor == 1 || minor == 2 ? 28 : (minor >= 3 ? 24 : 0);
    // Minors 7 and 8 give 27, 3 and 4 give 30. Another one, say "iPad6,11", gives 0 here, which
    // the caller turns into the generic iPad code 10002.
    if (StartsWith(model, "iPad6,"))
        return minor == 7 || minor == 8 ? 27 : (minor == 3 || minor == 4 ? 30 : 0);
    return 0;
}
}

extern "C" float KemraScreenDPIOfGeneration(int generation)
{
    // The codes are those KemraGetDeviceGenerationOf returns, so a generation added there also
    // needs a case here or its density is 0. The generic codes from 10001 to 10003 have cases too,
    // which gives unlisted models of a known family a usable density.
    switch (generation)
    {
        case 3:
        case 15: return 163.0f;
        case 8: case 9: case 11: case 13: case 14: case 17: case 18: case 20: case 21: case 23: case 25: case 28:
        case 29: case 10001: case 10003: return 326.0f;
        case 10: return 132.0f;
        case 12: case 16: case 19: case 24: case 27: case 30: case 10002: return 264.0f;
        case 22:
        case 26: return 401.0f;
        default: return 0.0f;
    }
}

extern "C" float KemraGetScreenDPI(void)
{
    // -1 until computed; every answer, 0 included, is kept.
    static float s_DPI = -1.0f;
    if (s_DPI < 0.0f)
    {
        const char* value = std::getenv("KEMRA_SCREEN_DPI");
        // Text that is not a number converts to 0 and so falls back to the table, as a negative
        // setting does.
        const float setting = value != nullptr ? std::strtof(value, nullptr) : 0.0f;
        s_DPI = setting > 0.0f ? setting : KemraScreenDPIOfGeneration(KemraGetDeviceGeneration());
    }
    return s_DPI;
}

extern "C" const char* KemraGetDeviceModel(void)
{
    static std::once_flag s_Once;
    static std::string s_Model;
    // The string is written only inside call_once, so the pointer returned below stays valid and
    // unchanged for later callers. If uname fails the model stays empty, which leads to generation
    // 0 and density 0.
    std::call_once(s_Once, [] {
        const char* value = std::getenv("KEMRA_DEVICE_MODEL");
        utsname name;
        if (value != nullptr && value[0] != '\0')
            s_Model = value;
        else if (uname(&name) == 0)
            s_Model = name.machine;
    });
    return s_Model.c_str();
}

extern "C" int KemraGetDeviceGenerationOf(const char* model)
{
    if (model == nullptr)
        return 0;
    // The lookup goes from the most specific to the least: exact name, family row, then bare
    // family name. The order matters because "iPhone7,2" also starts with "iPhone" and would
    // otherwise end as 10001 instead of 21.
    for (const ExactModel& row : kExactModels)
    {
        if (std::strcmp(model, row.model) == 0)
            return row.generation;
    }
    const int family = FamilyGeneration(model, MinorOf(model));
    // 0 means that no row covers the model, so the search goes on to the generic codes.
    if (family != 0)
        return family;
    if (StartsWith(model, "iPhone"))
        return 10001;
    if (StartsWith(model, "iPad"))
        return 10002;
    if (StartsWith(model, "iPod"))
        return 10003;
    return 0;
}

extern "C" int KemraGetDeviceGeneration(void)
{
    static const int s_Generation = KemraGetDeviceGenerationOf(KemraGetDeviceModel());
    return s_Generation;
}

extern "C" int KemraDeviceIsIPadPro(void)
{
    const int generation = KemraGetDeviceGeneration();
    // These are the two codes the "iPad6," row gives: 27 for minors 7 and 8, 30 for minors 3 and
    // 4.
    return generation == 27 || generation == 30 ? 1 : 0;
}

extern "C" const char* KemraGetSystemName(void)
{
    return "iPhone OS";
}

extern "C" const char* KemraGetSystemVersion(void)
{
    // Read on each call and returned without a copy, so the pointer is the environment's own
    // storage and a later change to the variable may invalidate it.
    const char* value = std::getenv("KEMRA_OS_VERSION");
    return value != nullptr && value[0] != '\0' ? value : "9.3";
}

std::string KemraLanguageFromLocale(const char* locale)
{
    if (locale == nullptr)
        return std::string();
    // Each cut below keeps the whole text when its separator is absent, because substr then
    // receives npos as the length. "en_GB.UTF-8:fr" becomes "en_GB.UTF-8", then "en_GB", and
    // finally "en-GB".
    std::string code = locale;
    // The first of a LANGUAGE list, without encoding or modifier.
    code = code.substr(0, code.find(':'));
    code = code.substr(0, code.find('.'));
    code = code.substr(0, code.find('@'));
    // Tested after the cuts, so that "C.UTF-8" counts as the "C" locale too.
    if (code.empty() || code == "C" || code == "POSIX")
        return std::string();
    for (char& c : code)
    {
        if (c == '_')
            c = '-';
    }
    return code;
}

std::string KemraCountryFromLocale(const char* locale)
{
    // The language step has already removed the encoding and modifier and turned underscores into
    // dashes, so "pt_BR.UTF-8" arrives as "pt-BR" and the text after the dash is "BR".
    const std::string code = KemraLanguageFromLocale(locale);
    const size_t dash = code.find('-');
    return dash == std::string::npos ? std::string() : code.substr(dash + 1);
}

std::string KemraGetCurrentCountry()
{
    // LANGUAGE is left out here, unlike in KemraGetPreferredLanguage. The first variable that is
    // set decides, even when its value names no territory.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0')
            return KemraCountryFromLocale(value);
    }
    return std::string();
}

extern "C" const char* KemraGetPreferredLanguage(void)
{
    static std::once_flag s_Once;
    static std::string s_Language;
    std::call_once(s_Once, [] {
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        {
            const char* value = std::getenv(variable);
            if (value != nullptr && value[0] != '\0')
            {
                s_Language = KemraLanguageFromLocale(value);
                // The search ends at the first variable that is set even if it yields an empty
                // code: LC_ALL=C gives a null answer although LANG may name a language.
                return;
            }
        }
    });
    return s_Language.empty() ? nullptr : s_Language.c_str();
}

extern "C" const char* KemraGetVendorIdentifier(void)
{
    static std::once_flag s_Once;
    static std::string s_Identifier;
    std::call_once(s_Once, [] {
        const char* library = KemraGetLibraryDirectory();
        const std::string path = library != nullptr ? std::string(library) + "/device-identifier" : std::string();
        if (!path.empty())
            std::getline(std::ifstream(path), s_Identifier);
        // Only the length is checked: 36 characters is a UUID with its four dashes. A missing file
        // or a line of another length leads to a new identifier, which overwrites the file.
        if (s_Identifier.size() == 36)
            return;
        std::random_device device;
        std::mt19937_64 random(((uint64_t)device() << 32) ^ device());
        char text[37];
        const uint64_t high = random(), low = random();
        // The literal 4 marks a version 4 (random) UUID. Setting 0x8000 over 14 random bits keeps
        // the fourth group between 8000 and BFFF, which is the standard variant. The text is
        // 8+4+4+4+12 digits and 4 dashes, so 36 characters and the terminator fill the buffer
        // exactly.
        std::snprintf(text, sizeof(text), "%08X-%04X-4%03X-%04X-%012llX", (unsigned)(high >> 32),
            (unsigned)((high >> 16) & 0xFFFF), (unsigned)(high & 0xFFF), (unsigned)(0x8000 | ((low >> 48) & 0x3FFF)),
            (unsigned long long)(low & 0xFFFFFFFFFFFFull));
        s_Identifier = text;
        // Without a library directory nothing is stored, and the identifier lasts only as long as
        // the process.
        if (!path.empty())
            std::ofstream(path) << s_Identifier << "\n";
    });
    return s_Identifier.c_str();
}

extern "C" int KemraGetPhysicalMemoryMB(void)
{
    static const int s_Megabytes = [] {
        struct sysinfo info;
        if (sysinfo(&info) != 0)
            return 0;
        // totalram counts blocks of mem_unit bytes. It is widened first so that the product cannot
        // overflow where long has 32 bits; 2097152 blocks of 1024 bytes give 2048.
        return (int)(((uint64_t)info.totalram * info.mem_unit) >> 20);
    }();
    return s_Megabytes;
}

extern "C" int KemraGetCPUCount(void)
{
    static int s_Count = 0;
    // A count of 0 or less is not kept, so the next call asks again.
    if (s_Count <= 0)
        s_Count = GetProcessorCount();
    return s_Count;
}

std::string KemraDeviceIdentifierFromLinkAddress(const unsigned char address[6])
{
    // Six pairs of digits and five colons make 17 characters, plus the terminator. The digest
    // below covers the 17 and leaves the terminator out; including it would change every
    // identifier.
    char text[18];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3],
        address[4], address[5]);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text, 17, digest, &length, EVP_md5(), nullptr) != 1)
        return std::string();
    std::string hex;
    char byte[3];
    for (unsigned int i = 0; i < length; ++i)
    {
        std::snprintf(byte, sizeof(byte), "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

bool KemraGetLinkAddress(unsigned char address[6])
{
    // The first interface with a link-level address that is not the loopback
    // stands for the device's "en0".
    ifaddrs* interfaces = nullptr;
    // On failure there is no list to free, and the caller's address is left unwritten.
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    for (ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next)
    {
        // An interface may have no address at all, so the null test has to come before the family
        // is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // Link addresses of other lengths are passed over, since the caller's buffer holds exactly
        // six bytes.
        if (link->sll_halen != 6)
            continue;
        std::memcpy(address, link->sll_addr, 6);
        found = true;
    }
    // The entries belong to this list, so the address is copied out before it is freed.
    freeifaddrs(interfaces);
    return found;
}

extern "C" const char* KemraGetDeviceUniqueIdentifier(void)
{
    static std::string s_Identifier;
    if (!s_Identifier.empty())
        return s_Identifier.c_str();
    unsigned char address[6];
    // The version flag is tested first, so from system version 7 on the interfaces are not even
    // listed. An empty result from the digest falls through to the vendor identifier, as a missing
    // link address does.
    if (!osAtLeast70 && KemraGetLinkAddress(address))
        s_Identifier = KemraDeviceIdentifierFromLinkAddress(address);
    if (s_Identifier.empty())
    {
        const char* vendor = KemraGetVendorIdentifier();
        if (vendor == nullptr)
            return nullptr;
        s_Identifier = vendor;
    }
    return s_Identifier.c_str();
}

namespace
{
// The advertising manager of the AdSupport framework, reached by name on
// every call; null when the system has no such framework or class.
ASIdentifierManager* AdvertisingManager()
{
    ASInstallSystemFramework();
    // The framework has to be loaded before its class is looked up by name.
    if (!NSBundle::Load(kAdSupportFrameworkPath))
        return nullptr;
    const ObjCClass* cls = ObjCGetClass("ASIdentifierManager");
    const ObjCMethod* shared = ObjCGetClassMethod(cls, "sharedManager");
    // Both instance methods are checked here, so the two callers below can fetch and call them
    // without a test of their own.
    if (shared == nullptr || !ObjCRespondsToSelector(cls, "advertisingIdentifier") ||
        !ObjCRespondsToSelector(cls, "isAdvertisingTrackingEnabled"))
        return nullptr;
    return reinterpret_cast<ASIdentifierManager* (*)()>(shared->implementation)();
}

// Owned here and allocated with strdup, so it must be released with free.
char* s_AdvertisingIdentifier = nullptr;
}

extern "C" const char* KemraGetAdvertisingIdentifier(void)
{
    ASIdentifierManager* manager = AdvertisingManager();
    if (manager == nullptr)
        return s_AdvertisingIdentifier;
    auto read = ObjCGetImplementation<const char* (*)(ASIdentifierManager*)>(
        ObjCGetClass("ASIdentifierManager"), "advertisingIdentifier");
    const char* identifier = read(manager);
    if (identifier == nullptr)
        return s_AdvertisingIdentifier;
    // Only this answer is replaced when it changes; the old copy goes.
    if (s_AdvertisingIdentifier == nullptr || std::strcmp(s_AdvertisingIdentifier, identifier) != 0)
    {
        std::free(s_AdvertisingIdentifier);
        // A copy is kept so that the answer does not depend on how long the manager's string
        // lives, and so that the last one can still be returned when the manager is gone.
        s_AdvertisingIdentifier = strdup(identifier);
    }
    return s_AdvertisingIdentifier;
}

extern "C" int KemraIsAdvertisingTrackingEnabled(void)
{
    ASIdentifierManager* manager = AdvertisingManager();
    if (manager == nullptr)
        return 0;
    auto enabled = ObjCGetImplementation<bool (*)(ASIdentifierManager*)>(
        ObjCGetClass("ASIdentifierManager"), "isAdvertisingTrackingEnabled");
    return enabled(manager) ? 1 : 0;
}

extern "C" const char* const* KemraGetFallbackFontNames(void)
{
    static const char* const kNames[] = {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "AppleSDGothic Neo",
        "Apple SD Gothic Neo", ".Sukhumvit Set UI", "AppleGothic", "Noto Sans Yi", "Helvetica", "Helvetica Neue",
        "Arial Hebrew", "Kohinoor Devanagari", "Kohinoor Bangla", "Kohinoor Telugu", "Lao Sangam MN", ".LastResort",
        nullptr};
    return kNames;
}

namespace
{
bool IsHighSurrogate(uint16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(uint16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Units that join the sequence before them: combining marks, variation
// selectors, enclosing keycaps, skin tones (as low surrogates of U+1F3FB-FF)
// and the zero-width joiner with the character it joins.
bool ExtendsSequence(uint16_t unit)
{
    return (unit >= 0x0300 && unit <= 0x036F) || (unit >= 0x20D0 && unit <= 0x20FF) ||
        (unit >= 0xFE00 && unit <= 0xFE0F) || unit == 0x200D;
}

// The length of the composed character sequence starting at `at`.
int SequenceLength(const uint16_t* text, int length, int at)
{
    // The result is at least 1, which keeps the caller's loop moving. For D83D DC68 200D D83D DC69
    // the first pair gives 2, the joiner makes it 3 and the pair it joins makes it 5.
    int end = at + 1;
    if (IsHighSurrogate(text[at]) && end < length && IsLowSurrogate(text[end]))
        ++end;
    while (end < length && ExtendsSequence(text[end]))
    {
        const bool joiner = text[end] == 0x200D;
        ++end;
        // The joined character is taken whole whatever it is, two units for a surrogate pair and
        // otherwise one. A joiner at the end of the text joins nothing.
        if (joiner && end < length)
            end += IsHighSurrogate(text[end]) && end + 1 < length && IsLowSurrogate(text[end + 1]) ? 2 : 1;
    }
    return end - at;
}

bool SequenceIsEmoji(const uint16_t* sequence, int length)
{
    const uint16_t c1 = sequence[0];
    if (IsHighSurrogate(c1))
    {
        // A high surrogate at the end of the text has no partner to decode.
        if (length < 2)
            return false;
        // Standard surrogate decoding: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which
        // is inside the range below.
        const uint32_t point = 0x10000 + (((uint32_t)c1 - 0xD800) << 10) + ((uint32_t)sequence[1] - 0xDC00);
        return point >= 0x1D000 && point <= 0x1F9FF;
    }
    // A longer sequence that starts outside the surrogates counts only if its second unit is the
    // enclosing keycap or its first is one of 270A to 270D. The wider ranges below apply to single
    // units.
    if (length >= 2)
        return sequence[1] == 0x20E3 || (c1 >= 0x270A && c1 <= 0x270D);
    return (c1 >= 0x2100 && c1 <= 0x27FF) || (c1 >= 0x2900 && c1 <= 0x297F) || (c1 >= 0x2B05 && c1 <= 0x2BFF);
}
}

extern "C" int KemraStringContainsEmoji(const uint16_t* text, int length)
{
    if (text == nullptr)
        return 0;
    // Steps by whole sequences, so a low surrogate or a joined character is not tested as a start
    // of its own. A length of 0 or less gives 0.
    for (int at = 0; at < length;)
    {
        const int sequence = SequenceLength(text, length, at);
        if (SequenceIsEmoji(text + at, sequence))
            return 1;
        at += sequence;
    }
    return 0;
}
