#pragma once

#include <string>

#include "Platform/Foundation/PropertyList.h"

// The library's settings: "PublisherServices.plist" of the main bundle, or
// the file named in $KEMRA_PUBLISHER_SETTINGS. A missing key (or file) keeps
// its default; the endpoint's default is on the loopback address, so an
// unconfigured build sends nothing off the machine. The secrets read here
// are never logged nor written anywhere.
// Thread safety: read on first use from the main thread, then read-only.
class PublisherSettings
{
public:
    static const PublisherSettings& Get();
    // Reads the file again (tests, after changing it).
    static void Reload();
    // The built-in values, which the player-data builder writes as the
    // bundle's file.
    static PublisherSettings Defaults();
    PropertyListValue ToPropertyList() const;

    std::string analyticsEndpoint;
    std::string analyticsClientId;
    std::string analyticsClientSecret;
    // 20 characters; the identifier transform's key leaves four of them out.
    std::string identifierKeyTable;
    // The push-notification service that device tokens are registered with,
    // and its credentials (36 characters, 8-4-4-4-12): the key is sent, the
    // secret only signs.
    std::string pushEndpoint;
    std::string pushAppKey;
    std::string pushAppSecret;

    // The referral store (more games): its credentials, sent in the
    // configuration request's "Authorization" header and never logged, its
    // start page, configuration service and default page.
    std::string referralStoreClientId;
    std::string referralStoreClientSecret;
    std::string referralStoreBootstrapURL;
    std::string referralStoreConfigURL;
    std::string referralStoreDefaultPageURL;
    // The platform store's review page, followed by the escaped app id.
    std::string storeReviewURL;

    static const char* const kFileName;
};
