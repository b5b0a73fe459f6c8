/*
 * Checks the answers given when the advertising class is absent: 2, apart from the 0 and 1 of an
 * available manager, and no identifier.
 */
#include <gtest/gtest.h>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVDIIDAHelper.h"

// This program never puts the advertising framework in place.
TEST(NoAdvertisingServiceTests, NoClassGivesLimitedTwoAndNoIdentifier)
{
    EXPECT_EQ(2, JQVDIIDAHelper::IsLimitedUser());
    EXPECT_EQ(std::nullopt, JQVDIIDAHelper::GetDIIDAFromHelper());
    auto connection = JQVBackendConnection::InitWithURL("https://127.0.0.1:8443/zerdo/bi/v1", "KEY1", "s3cr3t");
    // Even an identifier set by hand must stay out of the tracking entries here.
    connection->SetAdvertisingID("6D92078A-8246-4BA4-AE5B-76104861E7DC");
    const PropertyListValue info = connection->CoreTrackingInfo();
    EXPECT_EQ(2, info.Find("is_lat")->integer);
    EXPECT_EQ(nullptr, info.Find("ios_advertising_id"));
}
