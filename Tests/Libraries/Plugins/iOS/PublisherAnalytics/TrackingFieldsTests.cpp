/*
 * Checks which fields each back end call puts into its request, where their values come from, and
 * that the signature covers them. StubbedDevice replaces the real device facts, so machine, link
 * address and vendor have known answers, and TextOf reads the resulting parameters. Reachability,
 * the advertising manager, the publisher settings and the shared connection are process-wide
 * state, as are the environment variables behind them. Tests that change such state put it back at
 * their end, apart from the installed advertising framework.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Libraries/Plugins/iOS/PublisherAnalytics/DataChangeHelper.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVDIIDAHelper.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVDevice.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Platform/AdSupport/ASIdentifierManager.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "PublisherTestSupport.h"

namespace
{
const char* Machine() { return "iPhone5,2"; }
const char* Version() { return "9.3"; }
const char* NoVendor() { return nullptr; }
const char* Vendor() { return "11111111-2222-3333-4444-555555555555"; }
bool Link(unsigned char address[6])
{
    // Six fixed bytes, expected later as the colon-separated text "00:11:22:33:44:55" before it is
    // transformed.
    const unsigned char fixed[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    for (int i = 0; i < 6; ++i)
        address[i] = fixed[i];
    return true;
}
// Reports failure without filling the address, which leads to the fallback text for m_token.
bool NoLink(unsigned char[6]) { return false; }

// Device facts of a known phone while alive.
struct StubbedDevice
{
    explicit StubbedDevice(bool vendor = true, bool link = true)
    {
        facts.machineIdentifier = &Machine;
        facts.systemVersion = &Version;
        facts.vendorIdentifier = vendor ? &Vendor : &NoVendor;
        facts.linkAddress = link ? &Link : &NoLink;
        // The address of a member is handed over, so the destructor has to withdraw it before this
        // object's storage goes away. Declare the stub before the connections that read it.
        JQVDevice::SetFacts(&facts);
    }
    ~StubbedDevice() { JQVDevice::SetFacts(nullptr); }
    JQVDeviceFacts facts;
};

std::shared_ptr<JQVBackendConnection> MakeConnection()
{
    // Each call also makes the new connection the shared one.
    return JQVBackendConnection::InitWithURL("https://127.0.0.1:8443/zerdo/bi/v1", "KEY1", "s3cr3t");
}

// Returns null both for a missing key and for a value that is not text. Callers that dereference
// the result need the entry to be there as a string.
const std::string* TextOf(const PropertyListValue& params, const char* key)
{
    const PropertyListValue* value = params.Find(key);
    return value != nullptr && value->kind == PropertyListValue::kString ? &value->text : nullptr;
}
}

TEST(TrackingFieldsTests, MethodsAddTheirTags)
{
    StubbedDevice device;
    auto connection = MakeConnection();
    // A null tag means that the request must have no "tag" entry at all, not an empty one. Of
    // these methods, app_foreground alone brings is_new_user, and payment_action alone brings
    // source and subtype.
    const struct { const char* method; const char* tag; bool newUser; bool ccbill; } cases[] = {
        {"game_action", "game_action", false, false},
        {"payment_action", "money", false, true},
        {"app_foreground", "clicked_link", true, false},
        {"app_background", nullptr, false, false},
    };
    for (const auto& c : cases)
    {
        const PropertyListValue params = connection->CallAnalyticsRemoteMethod(c.method, nullptr)->GetParams();
        EXPECT_EQ(c.method, *TextOf(params, "method"));
        if (c.tag != nullptr)
        {
            EXPECT_EQ(c.tag, *TextOf(params, "tag")) << c.method;
        }
        else
        {
            EXPECT_EQ(nullptr, params.Find("tag")) << c.method;
        }
        EXPECT_EQ(c.newUser, params.Find("is_new_user") != nullptr) << c.method;
        if (c.newUser)
        {
            EXPECT_EQ(0, params.Find("is_new_user")->integer);
        }
        // TextOf is dereferenced only in the payment row; the other rows have no promised "source"
        // to read.
        EXPECT_EQ(c.ccbill ? "CCBILL" : "", c.ccbill ? *TextOf(params, "source") : "") << c.method;
        EXPECT_EQ(c.ccbill, params.Find("subtype") != nullptr) << c.method;
    }
}

TEST(TrackingFieldsTests, TrackingEntriesAndTheSignatureOverThem)
{
    StubbedDevice device;
    auto connection = MakeConnection();
    const std::string context = "{ \"level\" : 3 }";
    PropertyListValue fields;
    fields.kind = PropertyListValue::kDictionary;
    // The device already supplies "model", so this shows that a caller's own field wins over the
    // tracking entry of the same name.
    JQVSetValue(fields, "model", PropertyListValue::String("Replaced Model"));
    const PropertyListValue params = connection->CallAnalyticsRemoteMethod("game_action", &context, &fields)->GetParams();
    for (const char* key : {"app_version", "JQVLibVersion", "bundle_id", "model", "os_version", "machine", "api_key",
             "onlineflag", "UTCTime", "timestamp", "session_hash", "is_lat", "m_token", "ios_vendor_id", "data"})
        EXPECT_NE(nullptr, params.Find(key)) << key;
    EXPECT_EQ("3.1.12", *TextOf(params, "JQVLibVersion"));
    EXPECT_EQ("iPhone5,2", *TextOf(params, "machine"));
    EXPECT_EQ("Replaced Model", *TextOf(params, "model"));
    EXPECT_EQ(context, *TextOf(params, "data"));
    const std::string address = "00:11:22:33:44:55";
    // The link address and the vendor identifier do not travel in the clear: both go through
    // JQVChange, so the test applies the same transform to the known inputs.
    EXPECT_EQ(*DataChangeHelper::JQVChange(&address), *TextOf(params, "m_token"));
    const std::string vendor = Vendor();
    EXPECT_EQ(*DataChangeHelper::JQVChange(&vendor), *TextOf(params, "ios_vendor_id"));
    // The signature is the last entry, over everything before it.
    EXPECT_EQ("api_sig", params.dictionary.back().first);
    // These parameters already contain api_sig and still give the same signature, so the
    // calculation leaves that entry out.
    EXPECT_EQ(connection->AnalyticsSignatureFromArguments(params, "POST"), *TextOf(params, "api_sig"));
    // Changing one tracking entry must change the result; otherwise "model" would be outside what
    // is signed.
    PropertyListValue changed = params;
    JQVSetValue(changed, "model", PropertyListValue::String("Other"));
    EXPECT_NE(*TextOf(params, "api_sig"), connection->AnalyticsSignatureFromArguments(changed, "POST"));
}

TEST(TrackingFieldsTests, MissingIdentifiersLeaveTheirEntriesOut)
{
    // Neither a vendor identifier nor a link address is available.
    StubbedDevice device(false, false);
    auto connection = MakeConnection();
    const PropertyListValue info = connection->CoreTrackingInfo();
    EXPECT_EQ(nullptr, info.Find("ios_vendor_id"));
    EXPECT_EQ(nullptr, info.Find("ios_advertising_id"));
    // The two failures differ. A missing vendor identifier drops its entry, but a failed link
    // lookup still yields an m_token, made from this failure text.
    const std::string failure = "if_nametoindex failure";
    EXPECT_EQ(*DataChangeHelper::JQVChange(&failure), *TextOf(info, "m_token"));
}

TEST(TrackingFieldsTests, OnlineFlagFollowsReachability)
{
    StubbedDevice device;
    auto connection = MakeConnection();
    // "0" stands for offline, "1" for a cellular link and "2" for another reachable link.
    // Reachable is not enough when a connection must still be set up: the third row counts as
    // offline.
    const struct { bool readable; uint32_t flags; const char* expected; } cases[] = {
        {false, 0, "0"},
        {true, 0, "0"},
        {true, kReachabilityReachable | kReachabilityConnectionRequired, "0"},
        {true, kReachabilityReachable | kReachabilityIsWWAN, "1"},
        {true, kReachabilityReachable, "2"},
    };
    for (const auto& c : cases)
    {
        SetReachabilityOverride(c.readable, c.flags);
        EXPECT_EQ(c.expected, *TextOf(connection->CoreTrackingInfo(), "onlineflag")) << c.flags;
    }
    // The override is process-wide and would otherwise leave later tests with the last row's
    // flags.
    ClearReachabilityOverride();
}

TEST(TrackingFieldsTests, OneSessionHashPerConnection)
{
    StubbedDevice device;
    auto first = MakeConnection();
    auto second = MakeConnection();
    // Two calls on one connection must agree, since the hash is the connection's session ID and
    // not made per request.
    const std::string a = *TextOf(first->CallAnalyticsRemoteMethod("game_action", nullptr)->GetParams(), "session_hash");
    const std::string b = *TextOf(first->CallAnalyticsRemoteMethod("game_action", nullptr)->GetParams(), "session_hash");
    const std::string c = *TextOf(second->CoreTrackingInfo(), "session_hash");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The length of UUID text: 32 hex digits and four hyphens.
    EXPECT_EQ(36u, a.size());
    EXPECT_EQ(first->GetSessionID(), a);
}

TEST(TrackingFieldsTests, AdvertisingIdentifierFollowsTheManager)
{
    // Given in lower case on purpose: the helper must return it in upper case.
    setenv("KEMRA_AD_ID", "6d92078a-8246-4ba4-ae5b-76104861e7dc", 1);
    setenv("KEMRA_AD_TRACKING", "0", 1);
    // No call here removes the class again, so the tests for its absence need a program of their
    // own.
    ASInstallSystemFramework();
    EXPECT_EQ("ASIdentifierManager", JQVDIIDAHelper::GetClassName());
    EXPECT_EQ(std::optional<std::string>("6D92078A-8246-4BA4-AE5B-76104861E7DC"), JQVDIIDAHelper::GetDIIDAFromHelper());
    // The result is the reverse of the setting: tracking "0" means a limited user, 1, and tracking
    // "1" gives 0.
    EXPECT_EQ(1, JQVDIIDAHelper::IsLimitedUser());
    // Changed after the installation, which shows that the setting is read on each query and not
    // kept from the first one.
    setenv("KEMRA_AD_TRACKING", "1", 1);
    EXPECT_EQ(0, JQVDIIDAHelper::IsLimitedUser());
    StubbedDevice device;
    auto connection = MakeConnection();
    // The identifier reaches the tracking entries through the connection, so it is set there
    // explicitly.
    connection->SetAdvertisingID(*JQVDIIDAHelper::GetDIIDAFromHelper());
    EXPECT_NE(nullptr, connection->CoreTrackingInfo().Find("ios_advertising_id"));
    unsetenv("KEMRA_AD_ID");
    unsetenv("KEMRA_AD_TRACKING");
}

TEST(TrackingFieldsTests, DestroyingAnOlderConnectionKeepsTheSharedOne)
{
    StubbedDevice device;
    auto older = MakeConnection();
    auto newer = MakeConnection();
    EXPECT_EQ(newer, JQVBackendConnection::SharedBackendConnection());
    // A connection being destroyed may clear the shared pointer only if it is itself the shared
    // one. Clearing it regardless would lose the newer connection.
    older.reset();
    EXPECT_EQ(newer, JQVBackendConnection::SharedBackendConnection());
    JQVBackendConnection* raw = newer.get();
    // The shared pointer does not own its connection: dropping the last outside reference leaves
    // it null.
    newer.reset();
    EXPECT_EQ(nullptr, JQVBackendConnection::SharedBackendConnection());
    (void)raw;
}

TEST(TrackingFieldsTests, GeneralCallCarriesItsFields)
{
    StubbedDevice device;
    auto connection = MakeConnection();
    connection->SetClientIdentifier("client-7");
    // Called on the back end connection itself, the start is a general call: it carries "format"
    // and is signed by SignatureFromArguments, not by the analytics variant.
    const PropertyListValue params = connection->AnalyticsStart()->GetParams();
    EXPECT_EQ("app_start", *TextOf(params, "method"));
    EXPECT_EQ("plist", *TextOf(params, "format"));
    EXPECT_EQ("client-7", *TextOf(params, "client_id"));
    EXPECT_EQ(connection->GetSessionID(), *TextOf(params, "session_hash"));
    EXPECT_EQ(connection->SignatureFromArguments(params, "POST"), *TextOf(params, "api_sig"));
}

TEST(TrackingFieldsTests, SecretsNeverReachTheLog)
{
    StubbedDevice device;
    LoopbackServer server;
    // A failing status takes the request down its error path, where a log line might quote request
    // details.
    server.Get().Post("/zerdo/bi/v1", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("no", "text/plain");
    });
    // Flushed before the switch so that earlier output stays out of the capture.
    std::fflush(stderr);
    std::FILE* file = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(file), STDERR_FILENO);
    {
        // The connection lives in an inner block, so whatever its destruction logs is captured
        // too.
        auto connection = JQVBackendConnection::InitWithURL(server.URL(), "KEY1", "appsecret-do-not-log");
        auto response = connection->CallAnalyticsRemoteMethod("game_action", nullptr);
        // Set by the callback, which runs while the main loop is pumped below. The wait has a time
        // limit, so a missing answer cannot hang the test.
        bool reported = false;
        response->ReturnTarget([&](const std::shared_ptr<JQVBackendResponse>&, const std::shared_ptr<void>&) {
            reported = true;
        });
        PumpMainUntil([&] { return reported; });
        const std::string bad = "x";
        // Decrypting with a wrong key forces a log line from the cipher code as well.
        DataChangeHelper::RevertBase64String("AAAAAAAAAAAAAAAAAAAAAA==", bad);
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    // Writing moved the shared file offset to the end, so reading has to start over from the
    // beginning.
    std::rewind(file);
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, count);
    std::fclose(file);
    // This line must be found first: it proves that the capture worked. With an empty capture the
    // three checks after it would pass without testing anything.
    EXPECT_NE(std::string::npos, text.find("failed to decrypt"));
    EXPECT_EQ(std::string::npos, text.find("appsecret-do-not-log"));
    EXPECT_EQ(std::string::npos, text.find(PublisherSettings::Get().analyticsClientSecret));
    EXPECT_EQ(std::string::npos, text.find(PublisherSettings::Get().identifierKeyTable));
}

TEST(TrackingFieldsTests, SettingsFileOverridesTheDefaults)
{
    // mkstemp writes the chosen name into this array, so it cannot be a string literal.
    char path[] = "/tmp/publisher-settings-XXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    // Only the unique name is needed; WritePropertyListFile fills the file by its path.
    close(descriptor);
    PropertyListValue root;
    root.kind = PropertyListValue::kDictionary;
    JQVSetValue(root, "AnalyticsEndpoint", PropertyListValue::String("https://127.0.0.1:9999/other"));
    JQVSetValue(root, "AnalyticsClientId", PropertyListValue::String("00000000-0000-0000-0000-000000000001"));
    ASSERT_TRUE(WritePropertyListFile(path, root));
    setenv("KEMRA_PUBLISHER_SETTINGS", path, 1);
    // Settings are kept between calls to Get, so a changed variable takes effect through Reload.
    PublisherSettings::Reload();
    EXPECT_EQ("https://127.0.0.1:9999/other", PublisherSettings::Get().analyticsEndpoint);
    EXPECT_EQ("00000000-0000-0000-0000-000000000001", PublisherSettings::Get().analyticsClientId);
    // Keys missing from the file keep their defaults: the file replaces single settings, not the
    // whole set.
    EXPECT_EQ(48u, PublisherSettings::Get().analyticsClientSecret.size());
    EXPECT_EQ("q7Vx2LpR9sTbW4nE8cYz", PublisherSettings::Get().identifierKeyTable);
    unsetenv("KEMRA_PUBLISHER_SETTINGS");
    // Going back to the defaults needs both steps, the variable removed and the settings reloaded;
    // the last check confirms it.
    PublisherSettings::Reload();
    unlink(path);
    EXPECT_EQ("https://127.0.0.1:8443/zerdo/bi/v1", PublisherSettings::Get().analyticsEndpoint);
}

TEST(TrackingFieldsTests, ConvenienceCallsNameTheirMethodsAndParameters)
{
    StubbedDevice device;
    auto connection = MakeConnection();
    // The calls run in row order while the table is built, before the first check. The key lists
    // name some of the fields to expect, not the complete set.
    const struct { std::shared_ptr<JQVBackendResponse> response; const char* method; std::vector<const char*> keys; } cases[] = {
        {connection->AnalyticsEnd(), "app_stop", {"app_version", "model", "os_version", "session_hash"}},
        {connection->AnalyticsLogEventID(7, "hi"), "save_event", {"event_id", "value", "app_version"}},
        {connection->LoginUsername("u", "p"), "mestrove.auth.login", {"username", "password"}},
        {connection->CreateUsername("u", "p", "e", nullptr), "mestrove.auth.create", {"username", "email", "avatar"}},
        {connection->GetCommentsForApp("a", "7", 2), "mestrove_comments_get", {"app", "type", "entity_id", "page", "per_page"}},
        {connection->AddComment("c", "7", "a", 2), "mestrove_comments_add", {"comment", "app", "entity_id", "type"}},
        {connection->Logout(), "mestrove.auth.logout", {"format", "api_key", "timestamp"}},
    };
    for (const auto& c : cases)
    {
        const PropertyListValue& params = c.response->GetParams();
        EXPECT_EQ(c.method, *TextOf(params, "method"));
        for (const char* key : c.keys)
            EXPECT_NE(nullptr, params.Find(key)) << c.method << " " << key;
        // These calls share the general signature, including AnalyticsEnd when it is made on this
        // connection directly.
        EXPECT_EQ(connection->SignatureFromArguments(params, "POST"), *TextOf(params, "api_sig")) << c.method;
    }
    // Rows are picked by index: 4 is GetCommentsForApp, whose page size is 20 without being
    // passed, and 3 is CreateUsername, whose null avatar is sent as empty text. A row inserted
    // above them shifts both.
    EXPECT_EQ(20, cases[4].response->GetParams().Find("per_page")->integer);
    EXPECT_EQ("", *TextOf(cases[3].response->GetParams(), "avatar"));
}

TEST(TrackingFieldsTests, StandardFieldsFillTheAccount)
{
    StubbedDevice device;
    auto connection = MakeConnection();
    PropertyListValue answer;
    answer.kind = PropertyListValue::kDictionary;
    JQVSetValue(answer, "authenticated", PropertyListValue::String("player"));
    JQVSetValue(answer, "authenticated_id", PropertyListValue::String("42"));
    // Empty on purpose: an empty field reads back as empty text, whereas the avatar, which the
    // answer lacks, gives nullopt.
    JQVSetValue(answer, "authenticated_email", PropertyListValue::String(""));
    connection->ProcessStandardResponseFields(answer);
    EXPECT_TRUE(connection->Authenticated());
    EXPECT_EQ("42", connection->GetAuthenticatedID());
    EXPECT_EQ("", connection->GetAuthenticatedEmailAddress());
    EXPECT_EQ(std::nullopt, connection->AuthenticatedAvatarURL());
    // The account is cleared by the call itself; the run loop is not turned in between, so no
    // answer is awaited.
    connection->Logout();
    EXPECT_FALSE(connection->Authenticated());
}
