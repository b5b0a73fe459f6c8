/*
 * Holds one settings object for the process, loaded on the first Get and replaced by Reload.
 * Loading starts from the built-in defaults and overwrites a field only where the property list
 * file has a usable text for it. One table pairs each file key with its field and serves both
 * reading and ToPropertyList, so the two directions use the same names.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"

#include <cstdlib>
#include <memory>

#include "Platform/Foundation/NSBundle.h"

const char* const PublisherSettings::kFileName = "PublisherServices.plist";

namespace
{
std::unique_ptr<PublisherSettings> s_Settings;

// Every setting's key in the file and its field, in the file's order.
struct SettingKey
{
    const char* name;
    std::string PublisherSettings::*field;
};
// A new setting needs a row here besides its field and default; without one it is neither read
// from the file nor written to it.
const SettingKey kKeys[] = {
    {"AnalyticsEndpoint", &PublisherSettings::analyticsEndpoint},
    {"AnalyticsClientId", &PublisherSettings::analyticsClientId},
    {"AnalyticsClientSecret", &PublisherSettings::analyticsClientSecret},
    {"IdentifierKeyTable", &PublisherSettings::identifierKeyTable},
    {"PushEndpoint", &PublisherSettings::pushEndpoint},
    {"PushAppKey", &PublisherSettings::pushAppKey},
    {"PushAppSecret", &PublisherSettings::pushAppSecret},
    {"ReferralStoreClientId", &PublisherSettings::referralStoreClientId},
    {"ReferralStoreClientSecret", &PublisherSettings::referralStoreClientSecret},
    {"ReferralStoreBootstrapURL", &PublisherSettings::referralStoreBootstrapURL},
    {"ReferralStoreConfigURL", &PublisherSettings::referralStoreConfigURL},
    {"ReferralStoreDefaultPageURL", &PublisherSettings::referralStoreDefaultPageURL},
    {"StoreReviewURL", &PublisherSettings::storeReviewURL},
};

// Leaves out untouched when the key is missing, is not a string or is empty, so a blank entry in
// the file cannot erase a default.
void ReadText(const PropertyListValue& root, const char* key, std::string& out)
{
    const PropertyListValue* value = root.Find(key);
    if (value != nullptr && value->kind == PropertyListValue::kString && !value->text.empty())
        out = value->text;
}

std::unique_ptr<PublisherSettings> Load()
{
    auto settings = std::make_unique<PublisherSettings>(PublisherSettings::Defaults());
    const char* overridePath = std::getenv("KEMRA_PUBLISHER_SETTINGS");
    // A variable that is set but empty counts as not set. A path given there replaces the bundle's
    // file; the two are not merged.
    const std::string path = overridePath != nullptr && overridePath[0] != '\0'
                                 ? std::string(overridePath)
                                 : NSBundle::GetMainBundlePath() + "/" + PublisherSettings::kFileName;
    PropertyListValue root;
    // If the file cannot be read or its root is not a dictionary, the defaults stand as a whole.
    if (ReadPropertyListFile(path, root) && root.kind == PropertyListValue::kDictionary)
    {
        for (const SettingKey& key : kKeys)
            ReadText(root, key.name, (*settings).*key.field);
    }
    return settings;
}
}

PublisherSettings PublisherSettings::Defaults()
{
    PublisherSettings settings;
    settings.analyticsEndpoint = "https://127.0.0.1:8443/zerdo/bi/v1";
    settings.analyticsClientId = "5C1F0A2E-7B3D-4E88-9A61-2D4F6B8C0E17";
    settings.analyticsClientSecret = "8E0046EE4216D04719EBA8857977FEFA7F76CF0F66D8A797";
    settings.identifierKeyTable = "q7Vx2LpR9sTbW4nE8cYz";
    settings.pushEndpoint = "https://127.0.0.1:8444/misc/notifications/save_notification";
    settings.pushAppKey = "3F9B2C71-D4E8-4A06-B5C3-7E1D9F2A8B64";
    settings.pushAppSecret = "A7E4C2B9-15D3-4F86-9C0B-E2D8A6F3B157";
    settings.referralStoreClientId = "9D2E4B61-3A7C-4F18-8E05-B6C1D9F3A724";
    settings.referralStoreClientSecret = "4C896A8BAC251EE9CC0801692D377162F4B495010FF8A20B";
    settings.referralStoreBootstrapURL = "https://127.0.0.1:8445/mobilenetwork/referralstore/bootstrap/";
    settings.referralStoreConfigURL = "https://127.0.0.1:8445/mobilenetwork/referralstore/v1/config";
    settings.referralStoreDefaultPageURL = "https://127.0.0.1:8445/mobilenetwork/referralstore/default_store/";
    settings.storeReviewURL =
        "https://127.0.0.1:8445/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=";
    return settings;
}

// Entries follow the table's order, and empty fields are written too. Reading such an entry back
// gives the default, not the empty text.
PropertyListValue PublisherSettings::ToPropertyList() const
{
    PropertyListValue root;
    root.kind = PropertyListValue::kDictionary;
    for (const SettingKey& key : kKeys)
        root.dictionary.emplace_back(key.name, PropertyListValue::String(this->*key.field));
    return root;
}

const PublisherSettings& PublisherSettings::Get()
{
    if (!s_Settings)
        s_Settings = Load();
    return *s_Settings;
}

// Destroys the previous object, so references obtained from Get before this call must not be used
// afterwards.
void PublisherSettings::Reload()
{
    s_Settings = Load();
}
