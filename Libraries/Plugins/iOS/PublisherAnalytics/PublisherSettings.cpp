#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"

#include <cstdlib>
#include <memory>

#include "Platform/Foundation/NSBundle.h"

const char* const PublisherSettings::kFileName = "PublisherServices.plist";

namespace
{
std::unique_ptr<PublisherSettings> s_Settings;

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
    const std::string path = overridePath != nullptr && overridePath[0] != '\0'
                                 ? std::string(overridePath)
                                 : NSBundle::GetMainBundlePath() + "/" + PublisherSettings::kFileName;
    PropertyListValue root;
    if (ReadPropertyListFile(path, root) && root.kind == PropertyListValue::kDictionary)
    {
        ReadText(root, "AnalyticsEndpoint", settings->analyticsEndpoint);
        ReadText(root, "AnalyticsClientId", settings->analyticsClientId);
        ReadText(root, "AnalyticsClientSecret", settings->analyticsClientSecret);
        ReadText(root, "IdentifierKeyTable", settings->identifierKeyTable);
        ReadText(root, "PushEndpoint", settings->pushEndpoint);
        ReadText(root, "PushAppKey", settings->pushAppKey);
        ReadText(root, "PushAppSecret", settings->pushAppSecret);
    }
    return settings;
}
}

PublisherSettings PublisherSettings::Defaults()
{
    PublisherSettings settings;
    settings.analyticsEndpoint = "https://127.0.0.1:8443/zerdo/bi/v1";
    settings.analyticsClientId = "5C1F0A2E-7B3D-4E88-9A61-2D4F6B8C0E17";
    settings.analyticsClientSecret = "8E3A1C7D5B9F20446A1E8D3C7B5F9A2E4D6C8B0A1F3E5D7C";
    settings.identifierKeyTable = "q7Vx2LpR9sTbW4nE8cYz";
    settings.pushEndpoint = "https://127.0.0.1:8444/misc/notifications/save_notification";
    settings.pushAppKey = "3F9B2C71-D4E8-4A06-B5C3-7E1D9F2A8B64";
    settings.pushAppSecret = "A7E4C2B9-15D3-4F86-9C0B-E2D8A6F3B157";
    return settings;
}

PropertyListValue PublisherSettings::ToPropertyList() const
{
    PropertyListValue root;
    root.kind = PropertyListValue::kDictionary;
    root.dictionary.emplace_back("AnalyticsEndpoint", PropertyListValue::String(analyticsEndpoint));
    root.dictionary.emplace_back("AnalyticsClientId", PropertyListValue::String(analyticsClientId));
    root.dictionary.emplace_back("AnalyticsClientSecret", PropertyListValue::String(analyticsClientSecret));
    root.dictionary.emplace_back("IdentifierKeyTable", PropertyListValue::String(identifierKeyTable));
    root.dictionary.emplace_back("PushEndpoint", PropertyListValue::String(pushEndpoint));
    root.dictionary.emplace_back("PushAppKey", PropertyListValue::String(pushAppKey));
    root.dictionary.emplace_back("PushAppSecret", PropertyListValue::String(pushAppSecret));
    return root;
}

const PublisherSettings& PublisherSettings::Get()
{
    if (!s_Settings)
        s_Settings = Load();
    return *s_Settings;
}

void PublisherSettings::Reload()
{
    s_Settings = Load();
}
