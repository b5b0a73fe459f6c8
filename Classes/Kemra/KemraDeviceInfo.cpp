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

#include "Classes/Kemra/KemraPaths.h"

namespace
{
bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The number after the comma of "<family><major>,<minor>".
int MinorOf(const char* model)
{
    const char* comma = std::strchr(model, ',');
    return comma != nullptr ? std::atoi(comma + 1) : 0;
}

struct ExactModel
{
    const char* model;
    int generation;
};

const ExactModel kExactModels[] = {
    {"iPhone2,1", 3}, {"iPhone7,2", 21}, {"iPhone7,1", 22}, {"iPhone8,1", 25}, {"iPhone8,2", 26},
    {"iPhone8,4", 29}, {"iPod4,1", 9},
};

// The family rows: generation by the number after the comma, 0 where a row
// does not cover it.
int FamilyGeneration(const char* model, int minor)
{
    if (StartsWith(model, "iPhone3,"))
        return 8;
    if (StartsWith(model, "iPhone4,"))
        return 11;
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
    if (StartsWith(model, "iPad4,"))
        return minor < 4 ? 19 : (minor <= 6 ? 20 : 23);
    if (StartsWith(model, "iPad5,"))
        return minor == 1 || minor == 2 ? 28 : (minor >= 3 ? 24 : 0);
    if (StartsWith(model, "iPad6,"))
        return minor == 7 || minor == 8 ? 27 : (minor == 3 || minor == 4 ? 30 : 0);
    return 0;
}
}

extern "C" float KemraGetScreenDPI(void)
{
    const char* value = std::getenv("KEMRA_SCREEN_DPI");
    const float dpi = value != nullptr ? std::strtof(value, nullptr) : 0.0f;
    return dpi > 0.0f ? dpi : 0.0f;
}

extern "C" const char* KemraGetDeviceModel(void)
{
    static std::once_flag s_Once;
    static std::string s_Model;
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
    for (const ExactModel& row : kExactModels)
    {
        if (std::strcmp(model, row.model) == 0)
            return row.generation;
    }
    const int family = FamilyGeneration(model, MinorOf(model));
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
    return generation == 27 || generation == 30 ? 1 : 0;
}

extern "C" const char* KemraGetSystemName(void)
{
    return "iPhone OS";
}

extern "C" const char* KemraGetSystemVersion(void)
{
    const char* value = std::getenv("KEMRA_OS_VERSION");
    return value != nullptr && value[0] != '\0' ? value : "9.3";
}

std::string KemraLanguageFromLocale(const char* locale)
{
    if (locale == nullptr)
        return std::string();
    std::string code = locale;
    // The first of a LANGUAGE list, without encoding or modifier.
    code = code.substr(0, code.find(':'));
    code = code.substr(0, code.find('.'));
    code = code.substr(0, code.find('@'));
    if (code.empty() || code == "C" || code == "POSIX")
        return std::string();
    for (char& c : code)
    {
        if (c == '_')
            c = '-';
    }
    return code;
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
                return;
            }
        }
    });
    return s_Language.empty() ? nullptr : s_Language.c_str();
}

extern "C" const char* KemraGetDeviceUniqueIdentifier(void)
{
    static std::once_flag s_Once;
    static std::string s_Identifier;
    std::call_once(s_Once, [] {
        const char* library = KemraGetLibraryDirectory();
        const std::string path = library != nullptr ? std::string(library) + "/device-identifier" : std::string();
        if (!path.empty())
            std::getline(std::ifstream(path), s_Identifier);
        if (s_Identifier.size() == 36)
            return;
        std::random_device device;
        std::mt19937_64 random(((uint64_t)device() << 32) ^ device());
        char text[37];
        const uint64_t high = random(), low = random();
        std::snprintf(text, sizeof(text), "%08X-%04X-4%03X-%04X-%012llX", (unsigned)(high >> 32),
            (unsigned)((high >> 16) & 0xFFFF), (unsigned)(high & 0xFFF), (unsigned)(0x8000 | ((low >> 48) & 0x3FFF)),
            (unsigned long long)(low & 0xFFFFFFFFFFFFull));
        s_Identifier = text;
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
        return (int)(((uint64_t)info.totalram * info.mem_unit) >> 20);
    }();
    return s_Megabytes;
}

extern "C" int KemraGetCPUCount(void)
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? (int)count : 1;
}

// The host has no advertising service: no identifier, tracking off, unless
// $KEMRA_ADVERTISING_ID names one.
extern "C" const char* KemraGetAdvertisingIdentifier(void)
{
    const char* identifier = std::getenv("KEMRA_ADVERTISING_ID");
    return identifier != nullptr ? identifier : "";
}

extern "C" int KemraIsAdvertisingTrackingEnabled(void)
{
    return *KemraGetAdvertisingIdentifier() != '\0' ? 1 : 0;
}

extern "C" const char* const* KemraGetFallbackFontNames(void)
{
    // The families fonts-dejavu-core installs, widest coverage first.
    static const char* const kNames[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", nullptr};
    return kNames;
}
