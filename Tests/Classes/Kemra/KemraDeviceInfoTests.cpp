#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Classes/Kemra/KemraPaths.h"

TEST(KemraDeviceInfoTests, LanguagesFromLocaleValues)
{
    struct Case
    {
        const char* locale;
        const char* code;
    };
    const Case cases[] = {
        {"en_GB.UTF-8", "en-GB"}, {"zh_TW", "zh-TW"}, {"pt_BR.utf8@euro", "pt-BR"}, {"de:en_US", "de"},
        {"C", ""}, {"POSIX", ""}, {"C.UTF-8", ""}, {"", ""},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.code, KemraLanguageFromLocale(row.locale)) << row.locale;
    EXPECT_EQ("", KemraLanguageFromLocale(nullptr));
}

TEST(KemraDeviceInfoTests, TheSystemVersionIsTheDevicesNotTheKernels)
{
    EXPECT_STREQ("iPhone OS", KemraGetSystemName());
    unsetenv("KEMRA_OS_VERSION");
    EXPECT_STREQ("9.3", KemraGetSystemVersion());
    setenv("KEMRA_OS_VERSION", "8.1", 1);
    EXPECT_STREQ("8.1", KemraGetSystemVersion());
    unsetenv("KEMRA_OS_VERSION");
}

TEST(KemraDeviceInfoTests, TheDeviceIdentifierIsKeptInTheLibrary)
{
    char pattern[] = "/tmp/kemra-device-XXXXXX";
    const std::string root = mkdtemp(pattern);
    setenv("KEMRA_APP_ROOT", root.c_str(), 1);
    KemraResetDirectories();
    const std::string identifier = KemraGetDeviceUniqueIdentifier();
    EXPECT_EQ(36u, identifier.size());
    EXPECT_EQ(identifier, KemraGetDeviceUniqueIdentifier());
    std::string stored;
    std::getline(std::ifstream(root + "/Library/device-identifier"), stored);
    EXPECT_EQ(identifier, stored);
    unsetenv("KEMRA_APP_ROOT");
    KemraResetDirectories();
    std::filesystem::remove_all(root);
    EXPECT_GT(KemraGetPhysicalMemoryMB(), 0);
}
