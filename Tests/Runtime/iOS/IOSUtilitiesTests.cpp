/*
 * Compares what the engine's iOS utilities report with what the shell's own entries give, so most
 * expected values are asked for at run time and the tests do not depend on the host. Language
 * codes, bundle information and reachability are instead fed fixed input. Several values belong to
 * the process, such as the idle timer, the motion records and the loaded bundle information, so
 * some checks rely on the state they find at the start.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "Runtime/iOS/IOSUtilities.h"
#include "Runtime/iOS/KemraShellEntries.h"
#include "Runtime/iOS/MainBundle.h"

TEST(IOSUtilitiesTests, LanguagesByWholeCodeThenItsFirstTwoCharacters)
{
    struct Case
    {
        const char* code;
        int value;
    };
    // The three zh codes share their first two characters yet give 40, 6 and 41, so the whole code
    // has to count. "pt-BR" and "en-GB" go by language. An unknown code, a single character, an
    // empty text and null all give 42.
    const Case cases[] = {
        {"zh-Hans", 40}, {"zh-TW", 6}, {"pt-BR", 28}, {"en-GB", 10}, {"xx", 42}, {"zh-HK", 41},
        {"iw", 17}, {"nb-NO", 26}, {"e", 42}, {"", 42},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.value, LookupSystemLanguage(row.code)) << row.code;
    EXPECT_EQ(42, LookupSystemLanguage(nullptr));
}

TEST(IOSUtilitiesTests, TheSystemLanguageIsComputedOnceFromTheShell)
{
    EXPECT_EQ(LookupSystemLanguage(KemraGetPreferredLanguage()), GetSystemLanguage());
    EXPECT_EQ(GetSystemLanguage(), GetSystemLanguage());
}

TEST(IOSUtilitiesTests, TheScreenMaySleepUnlessTheIdleTimerIsOff)
{
    EXPECT_TRUE(IsScreenSleepAllowed());
    SetScreenSleepAllowed(false);
    EXPECT_FALSE(IsScreenSleepAllowed());
    // Puts back the state that the first check of this test expects.
    SetScreenSleepAllowed(true);
    EXPECT_TRUE(IsScreenSleepAllowed());
}

TEST(IOSUtilitiesTests, DeviceFactsComeFromTheShell)
{
    EXPECT_EQ(std::string(KemraGetDeviceModel()), GetDeviceModel());
    EXPECT_EQ(std::string(KemraGetSystemName()) + " " + KemraGetSystemVersion(), GetOperatingSystemName());
    EXPECT_FALSE(GetProcessorType().empty());
    EXPECT_EQ(0, GetProcessorFrequencyMHz());
    EXPECT_GE(KemraGetCPUCount(), 1);
    EXPECT_EQ(GetSystemLanguage(), GetPlatformSystemLanguage());
    AdvertisingIdentifier advertising;
    // Starts as true so that the call has to write it: the last check on it wants false when the
    // identifier is empty.
    advertising.trackingEnabled = true;
    EXPECT_TRUE(GetAdvertisingIdentifierString(advertising));
    const char* identifier = KemraGetAdvertisingIdentifier();
    EXPECT_EQ(std::string(identifier != nullptr ? identifier : ""), advertising.identifier);
    EXPECT_EQ(!advertising.identifier.empty(), advertising.trackingEnabled);
    const char* const* fonts = GetSystemFallbackFontNames();
    ASSERT_NE(nullptr, fonts);
    ASSERT_NE(nullptr, fonts[0]);
    EXPECT_EQ(std::string("Hiragino Kaku Gothic ProN"), fonts[0]);
}

TEST(ShellEntriesTests, LocationAndHeadingReportsAreKept)
{
    // Holds only while no location has been reported in this process, so this check comes before
    // the report.
    EXPECT_EQ(0.0, GetMotionRecords().lastLocation.timestamp);
    KemraSetLastLocation(1.5e9, 51.5f, -0.12f, 30.0f, 5.0f, 8.0f);
    // The timestamp comes last here but first in the location call. It has to stay a double: a
    // float near 1.5e9 moves in steps of 128, so the added second would be lost.
    KemraSetLastHeading(90.0f, 92.0f, 1.0f, 2.0f, 3.0f, 1.5e9 + 1);
    const MotionRecords& records = GetMotionRecords();
    EXPECT_EQ(1.5e9, records.lastLocation.timestamp);
    EXPECT_EQ(51.5f, records.lastLocation.latitude);
    EXPECT_EQ(8.0f, records.lastLocation.verticalAccuracy);
    EXPECT_EQ(92.0f, records.lastHeading.trueHeading);
    // The heading call has no accuracy argument, so the field keeps 0.
    EXPECT_EQ(0.0f, records.lastHeading.headingAccuracy);
    EXPECT_EQ(3.0f, records.lastHeading.raw[2]);
    EXPECT_EQ(1.5e9 + 1, records.lastHeading.timestamp);
}

TEST(IOSUtilitiesTests, TheLaunchStoryboardNameComesFromTheBundlesInfo)
{
    // A writable array, because mkdtemp replaces the six X characters in place.
    char folder[] = "/tmp/kemra-bundle-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string info = std::string(folder) + "/Info.plist";
    {
        // The inner block closes the stream, which writes the text out before the bundle
        // information is loaded.
        std::ofstream out(info);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>UILaunchStoryboardName</key><string>LaunchScreen</string></dict></plist>\n";
    }
    LoadMainBundleInfo(folder);
    ASSERT_NE(nullptr, KemraGetLaunchStoryboardName());
    EXPECT_EQ(std::string("LaunchScreen"), KemraGetLaunchStoryboardName());
    std::remove(info.c_str());
    // Loading the same folder without its Info.plist must drop the earlier name and give null, not
    // keep "LaunchScreen".
    LoadMainBundleInfo(folder);
    EXPECT_EQ(nullptr, KemraGetLaunchStoryboardName());
    rmdir(folder);
}

// KEMRA_REACHABILITY stands in for the host's interfaces, so runs and tests
// need no network; anything but 0, 1 or 2 leaves the interfaces to answer.
TEST(IOSUtilitiesTests, TheReachabilitySettingStandsInForTheInterfaces)
{
    // An override left by other code would answer in place of the variable.
    ClearReachabilityOverride();
    const struct
    {
        const char* value;
        int expected;
    } rows[] = {{"0", 0}, {"1", 1}, {"2", 2}};
    for (const auto& row : rows)
    {
        // The answer must change from row to row, so the variable is read on each call and not
        // remembered.
        setenv("KEMRA_REACHABILITY", row.value, 1);
        EXPECT_EQ(row.expected, GetInternetReachability()) << row.value;
    }
    unsetenv("KEMRA_REACHABILITY");
    // The host's own answer is not known beforehand, so it is taken as the baseline that the
    // unsupported value 7 has to match.
    const int fromInterfaces = GetInternetReachability();
    setenv("KEMRA_REACHABILITY", "7", 1);
    EXPECT_EQ(fromInterfaces, GetInternetReachability());
    unsetenv("KEMRA_REACHABILITY");
}
