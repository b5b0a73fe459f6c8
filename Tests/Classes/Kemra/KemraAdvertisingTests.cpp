/*
 * Changes the environment variables behind the advertising identifier and checks that each call
 * notices the change, until the framework is taken away and the last identifier stays.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Platform/AdSupport/ASIdentifierManager.h"
#include "Platform/Foundation/NSBundle.h"

TEST(KemraAdvertisingTests, TheShellAnswersAChangedIdentifierChangedAndKeepsTheLastWithoutAManager)
{
    unsetenv("KEMRA_NO_ADSUPPORT");
    setenv("KEMRA_AD_ID", "AAAAAAAA-0000-4000-8000-000000000001", 1);
    const std::string first = KemraGetAdvertisingIdentifier();
    EXPECT_EQ("AAAAAAAA-0000-4000-8000-000000000001", first);
    // Equal pointers, not just equal text, show that asking again with an unchanged identifier
    // hands out the same storage.
    const char* kept = KemraGetAdvertisingIdentifier();
    EXPECT_EQ(kept, KemraGetAdvertisingIdentifier());
    EXPECT_EQ(1, KemraIsAdvertisingTrackingEnabled());
    setenv("KEMRA_AD_ID", "BBBBBBBB-0000-4000-8000-000000000002", 1);
    EXPECT_STREQ("BBBBBBBB-0000-4000-8000-000000000002", KemraGetAdvertisingIdentifier());
    // Without the framework: no manager, the last copy, no tracking.
    NSBundle::UnregisterFramework(kAdSupportFrameworkPath);
    setenv("KEMRA_NO_ADSUPPORT", "1", 1);
    // This third identifier must never show up: with no manager to ask, the answer stays at the B
    // value.
    setenv("KEMRA_AD_ID", "CCCCCCCC-0000-4000-8000-000000000003", 1);
    EXPECT_STREQ("BBBBBBBB-0000-4000-8000-000000000002", KemraGetAdvertisingIdentifier());
    EXPECT_EQ(0, KemraIsAdvertisingTrackingEnabled());
    unsetenv("KEMRA_NO_ADSUPPORT");
    unsetenv("KEMRA_AD_ID");
}
