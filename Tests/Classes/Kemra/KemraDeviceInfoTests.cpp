/*
 * Checks the shell's answers about the device: language, system version, identifiers, screen
 * density, processors, fonts and emoji. Inputs come from tables, environment variables and a
 * temporary application root. Folders are kept once found, so each change of KEMRA_APP_ROOT is
 * followed by KemraResetDirectories. Answers that depend on state kept for the whole process are
 * asked in child processes, which report through their exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Classes/Kemra/KemraOSVersion.h"
#include "Classes/Kemra/KemraPaths.h"

TEST(KemraDeviceInfoTests, LanguagesFromLocaleValues)
{
    struct Case
    {
        const char* locale;
        const char* code;
    };
    // The encoding and modifier are cut off and the underscore becomes a hyphen, so
    // "pt_BR.utf8@euro" gives "pt-BR". Of a colon-separated list the first entry counts, and the C
    // and POSIX locales name no language, with or without an encoding.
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
    // The variable is read again on each call, so the new value shows without any reset.
    setenv("KEMRA_OS_VERSION", "8.1", 1);
    EXPECT_STREQ("8.1", KemraGetSystemVersion());
    unsetenv("KEMRA_OS_VERSION");
}

TEST(KemraDeviceInfoTests, TheDeviceIdentifierIsKeptInTheLibrary)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/kemra-device-XXXXXX";
    const std::string root = mkdtemp(pattern);
    setenv("KEMRA_APP_ROOT", root.c_str(), 1);
    KemraResetDirectories();
    const std::string identifier = KemraGetVendorIdentifier();
    // The text form of a UUID: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(36u, identifier.size());
    EXPECT_EQ(identifier, KemraGetVendorIdentifier());
    // From system version 7 on the device identifier is the vendor's.
    EXPECT_EQ(identifier, KemraGetDeviceUniqueIdentifier());
    // Reading the file directly proves that the identifier was written out and not just remembered
    // in memory.
    std::string stored;
    std::getline(std::ifstream(root + "/Library/device-identifier"), stored);
    EXPECT_EQ(identifier, stored);
    unsetenv("KEMRA_APP_ROOT");
    KemraResetDirectories();
    std::filesystem::remove_all(root);
    EXPECT_GT(KemraGetPhysicalMemoryMB(), 0);
}

TEST(KemraDeviceInfoTests, ScreenDensityByTheGenerationOfTheModel)
{
    // The generation leads to the density, so each row checks both steps. Models such as iPhone9,1
    // and iPad6,5 get 10001 and 10002, which still have a density, while x86_64 and AppleTV2,1 get
    // 0 and a density of 0.
    const struct
    {
        const char* model;
        int generation;
        float dpi;
    } rows[] = {
        {"iPad6,5", 10002, 264.0f}, {"iPhone7,1", 22, 401.0f}, {"x86_64", 0, 0.0f}, {"iPhone2,1", 3, 163.0f},
        {"iPad2,1", 10, 132.0f}, {"iPad2,5", 15, 163.0f}, {"iPhone5,3", 17, 326.0f}, {"iPod5,1", 14, 326.0f},
        {"iPad5,0", 10002, 264.0f}, {"AppleTV2,1", 0, 0.0f}, {"iPhone9,1", 10001, 326.0f},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.generation, KemraGetDeviceGenerationOf(row.model)) << row.model;
        EXPECT_EQ(row.dpi, KemraScreenDPIOfGeneration(row.generation)) << row.model;
    }
}

// The density is computed once per process: each case asks in a fresh child.
TEST(KemraDeviceInfoTests, TheDensityIsKeptFromTheFirstAnswerOrTheSetting)
{
    // In this style the child starts the test program anew instead of continuing a copy of this
    // process, so no density has been computed in it yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A density of 0 is kept like any other: after the unknown model has answered 0, setting 300
    // no longer has an effect.
    EXPECT_EXIT(
        {
            setenv("KEMRA_DEVICE_MODEL", "x86_64", 1);
            unsetenv("KEMRA_SCREEN_DPI");
            const bool zeroKept = KemraGetScreenDPI() == 0.0f && KemraGetScreenDPI() == 0.0f;
            setenv("KEMRA_SCREEN_DPI", "300", 1);
            std::exit(zeroKept && KemraGetScreenDPI() == 0.0f ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            setenv("KEMRA_DEVICE_MODEL", "iPhone7,1", 1);
            unsetenv("KEMRA_SCREEN_DPI");
            std::exit(KemraGetScreenDPI() == 401.0f ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Set before the first question, the variable wins over the 401 of the model.
    EXPECT_EXIT(
        {
            setenv("KEMRA_DEVICE_MODEL", "iPhone7,1", 1);
            setenv("KEMRA_SCREEN_DPI", "300", 1);
            std::exit(KemraGetScreenDPI() == 300.0f ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(KemraDeviceInfoTests, TheDeviceIdentifierByLinkAddressBeforeSystemVersionSeven)
{
    const unsigned char address[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    // A fixed address pins the derivation on every machine; the host's own address is used further
    // down.
    EXPECT_EQ("4a7074688ea4a32cd257f7c672d56365", KemraDeviceIdentifierFromLinkAddress(address));
    unsigned char host[6];
    // Skipping happens before the folder and the variable are set up, so nothing needs undoing.
    if (!KemraGetLinkAddress(host))
        GTEST_SKIP() << "this machine has no link-level interface but the loopback";
    const std::string expected = KemraDeviceIdentifierFromLinkAddress(host);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char pattern[] = "/tmp/kemra-device-XXXXXX";
    const std::string root = mkdtemp(pattern);
    setenv("KEMRA_APP_ROOT", root.c_str(), 1);
    // The version flags are changed in the child alone, so the parent and later tests keep theirs.
    // Version 6.1 must give the 32 digits derived from the address.
    EXPECT_EXIT(
        {
            KemraResetDirectories();
            KemraComputeOSVersionFlags("6.1");
            const std::string identifier = KemraGetDeviceUniqueIdentifier();
            std::exit(identifier == expected && identifier.size() == 32 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The same question under 9.3 must give the 36-character vendor identifier instead.
    EXPECT_EXIT(
        {
            KemraResetDirectories();
            KemraComputeOSVersionFlags("9.3");
            const std::string identifier = KemraGetDeviceUniqueIdentifier();
            std::exit(identifier == KemraGetVendorIdentifier() && identifier.size() == 36 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    unsetenv("KEMRA_APP_ROOT");
    KemraResetDirectories();
    std::filesystem::remove_all(root);
}

TEST(KemraDeviceInfoTests, TheProcessorCountIsTheProcessorsThisProcessMayUse)
{
    EXPECT_GE(KemraGetCPUCount(), 1);
    EXPECT_EQ(KemraGetCPUCount(), KemraGetCPUCount());
}

TEST(KemraDeviceInfoTests, TheSixteenFallbackFontsEndWithNull)
{
    const char* const* names = KemraGetFallbackFontNames();
    int count = 0;
    while (names[count] != nullptr)
        ++count;
    EXPECT_EQ(16, count);
    // The order matters as well as the count. Entries 3 and 4 differ only in their spaces, and
    // both spellings have to stay.
    EXPECT_STREQ("Hiragino Kaku Gothic ProN", names[0]);
    EXPECT_STREQ("AppleSDGothic Neo", names[3]);
    EXPECT_STREQ("Apple SD Gothic Neo", names[4]);
    EXPECT_STREQ(".LastResort", names[15]);
}

TEST(KemraDeviceInfoTests, EmojiByComposedCharacterSequences)
{
    // The text is in UTF-16 units. A keycap mark after a digit makes an emoji, an accent after a
    // letter does not, and one emoji after plain letters is enough.
    const struct
    {
        std::vector<uint16_t> text;
        bool emoji;
    } rows[] = {
        {{0x2600}, true},
        {{'1', 0x20E3}, true},
        {{0xD83D, 0xDE00}, true},  // U+1F600
        {{'A'}, false},
        {{0xD83D}, false},  // a lone high surrogate
        {{0x00A9}, false},
        {{0x270B, 0xFE0F}, true},
        {{'a', 'b', 0x2B50}, true},
        {{'h', 'i', 0x0301}, false},
        {{}, false},
    };
    // The empty row passes a length of 0, where data() may be null, and the message avoids reading
    // its first unit.
    for (const auto& row : rows)
        EXPECT_EQ(row.emoji ? 1 : 0, KemraStringContainsEmoji(row.text.data(), (int)row.text.size()))
            << (row.text.empty() ? 0 : row.text[0]);
}
