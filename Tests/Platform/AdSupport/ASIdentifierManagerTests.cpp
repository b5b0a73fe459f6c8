/*
 * Exercises an advertising-identifier class both ways a caller can reach it: by name through the
 * runtime's class table, and directly through its shared object. The variables KEMRA_AD_ID and
 * KEMRA_AD_TRACKING change between calls, and each answer follows the values of that moment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/AdSupport/ASIdentifierManager.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/ObjC/ObjCRuntime.h"

TEST(ASIdentifierManagerTests, TheFrameworkCarriesTheManagerClass)
{
    unsetenv("KEMRA_NO_ADSUPPORT");
    ASInstallSystemFramework();
    ASSERT_TRUE(NSBundle::Load(kAdSupportFrameworkPath));
    const ObjCClass* cls = ObjCGetClass("ASIdentifierManager");
    ASSERT_NE(nullptr, ObjCGetClassMethod(cls, "sharedManager"));
    EXPECT_TRUE(ObjCRespondsToSelector(cls, "advertisingIdentifier"));
    EXPECT_TRUE(ObjCRespondsToSelector(cls, "isAdvertisingTrackingEnabled"));
    setenv("KEMRA_AD_ID", "1e2d3c4b-0000-4000-8000-00000000abcd", 1);
    // The identifier set in lower case comes back in upper case.
    EXPECT_STREQ("1E2D3C4B-0000-4000-8000-00000000ABCD", ASIdentifierManager::SharedManager()->AdvertisingIdentifier());
    EXPECT_TRUE(ASIdentifierManager::SharedManager()->IsAdvertisingTrackingEnabled());
    setenv("KEMRA_AD_TRACKING", "0", 1);
    EXPECT_FALSE(ASIdentifierManager::SharedManager()->IsAdvertisingTrackingEnabled());
    unsetenv("KEMRA_AD_TRACKING");
    unsetenv("KEMRA_AD_ID");
    // Without an identifier there is no tracking either, though KEMRA_AD_TRACKING is no longer
    // "0".
    EXPECT_EQ(nullptr, ASIdentifierManager::SharedManager()->AdvertisingIdentifier());
    EXPECT_FALSE(ASIdentifierManager::SharedManager()->IsAdvertisingTrackingEnabled());
}
