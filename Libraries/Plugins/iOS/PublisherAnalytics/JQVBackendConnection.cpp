/*
 * Builds and signs the publisher service's requests and hands them back as response objects. Each
 * call gathers its parameters in an ordered dictionary, adds device and application facts, and
 * computes "api_sig" last, over everything gathered before. Analytics calls sign the parameters
 * alone and carry the service's client credentials; other remote calls also sign the HTTP method
 * and the URL. The connection holds the application key and secret, a session identifier and the
 * already transformed device identifiers, and it keeps account fields picked from responses.
 * Instances must be owned by a shared_ptr, since each request takes a share of its connection.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "Libraries/Plugins/iOS/PublisherAnalytics/DataChangeHelper.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVClock.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVDIIDAHelper.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVDevice.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVEncoding.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Platform/CommonCrypto/CommonCrypto.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSUUID.h"
#include "Platform/SystemConfiguration/Reachability.h"

namespace
{
// The address of the connection that s_Shared watches. Inside the destructor the weak pointer has
// already expired and can no longer be compared with `this`, so the plain address is kept beside
// it.
JQVBackendConnection* s_SharedSlot = nullptr;
std::weak_ptr<JQVBackendConnection> s_Shared;

PropertyListValue Text(const std::string& text)
{
    return PropertyListValue::String(text);
}

// A key that is missing or holds something other than a text gives "", so callers can always send
// the field.
std::string BundleText(const char* key)
{
    const PropertyListValue* value = NSBundle::GetMainBundleInfoDictionary().Find(key);
    return value != nullptr && value->kind == PropertyListValue::kString ? value->text : std::string();
}

// 0 not reachable (or only after a connection is set up), 1 over the
// carrier's network, 2 otherwise.
int OnlineFlag()
{
    // The connection-required bit outranks the reachable bit: a network that still has to be
    // dialled up counts as offline.
    uint32_t flags = 0;
    if (!GetZeroAddressReachabilityFlags(flags) || !(flags & kReachabilityReachable) ||
        (flags & kReachabilityConnectionRequired))
        return 0;
    return (flags & kReachabilityIsWWAN) ? 1 : 2;
}

PropertyListValue EmptyDictionary()
{
    PropertyListValue dictionary;
    dictionary.kind = PropertyListValue::kDictionary;
    return dictionary;
}
}

// An existing key is overwritten in place and a new one is appended, so a key stays unique and the
// order of first insertion is kept. The request builders rely on this: whichever source sets a key
// last decides its value.
void JQVSetValue(PropertyListValue& dictionary, const std::string& key, PropertyListValue value)
{
    dictionary.kind = PropertyListValue::kDictionary;
    for (auto& entry : dictionary.dictionary)
    {
        if (entry.first == key)
        {
            entry.second = std::move(value);
            return;
        }
    }
    dictionary.dictionary.emplace_back(key, std::move(value));
}

// Neither the URL nor the credentials are checked here.
std::shared_ptr<JQVBackendConnection> JQVBackendConnection::InitWithURL(const std::string& url,
    const std::string& key, const std::string& secret)
{
    std::shared_ptr<JQVBackendConnection> connection(new JQVBackendConnection());
    connection->m_URL = url;
    connection->m_AppKey = key;
    connection->m_AppSecret = secret;
    connection->m_MacInfo = JQVDevice::MacInfo();
    // Only the transformed vendor identifier is kept. If there is none, or the cipher fails,
    // m_VendorID stays empty and requests leave the field out.
    if (std::optional<std::string> vendor = JQVDevice::VendorIdentifier())
        connection->m_VendorID = DataChangeHelper::JQVChange(&*vendor);
    // Made once per connection, so the events sent over one connection share the same
    // "session_hash".
    connection->m_SessionID = NSUUID::UUIDString();
    // The newest connection takes the shared slot, whatever it was made for. The slot does not own
    // it; the caller's shared_ptr does.
    s_SharedSlot = connection.get();
    s_Shared = connection;
    return connection;
}

JQVBackendConnection::~JQVBackendConnection()
{
    // An older connection may die after a newer one has taken the slot, and must then leave the
    // slot alone.
    if (s_SharedSlot == this)
    {
        s_SharedSlot = nullptr;
        s_Shared.reset();
    }
}

// Gives null when no connection was made or the last one to take the slot is gone.
std::shared_ptr<JQVBackendConnection> JQVBackendConnection::SharedBackendConnection()
{
    return s_Shared.lock();
}

// The static is filled at the first call and then holds a strong reference. That connection stays
// alive until the process ends, and connections made later do not replace it, so a connection
// should exist before the first call.
std::shared_ptr<JQVBackendConnection> JQVBackendConnection::SharedJQVBackendConnection()
{
    static std::shared_ptr<JQVBackendConnection> s_Kept = SharedBackendConnection();
    return s_Kept;
}

std::string JQVBackendConnection::LocalTimeText(time_t when)
{
    struct tm local = {};
    localtime_r(&when, &local);
    char text[96];
    // The number after the time is the offset from UTC in seconds, not in hours and minutes. One
    // hour east of UTC gives a text such as "2024-03-05 14:07:09 03600 (CET)".
    std::snprintf(text, sizeof(text), "%04d%s%02d%s%02d %02d:%02d:%02d %05ld (%s)", local.tm_year + 1900, "-",
        local.tm_mon + 1, "-", local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, (long)local.tm_gmtoff,
        local.tm_zone != nullptr ? local.tm_zone : "");
    return text;
}

std::string JQVBackendConnection::UnixTimestamp()
{
    char text[32];
    // Whole seconds without a fraction. A double holds present-day times exactly, and the format
    // does not depend on the width of time_t.
    std::snprintf(text, sizeof(text), "%.0f", (double)JQVClock::Now());
    return text;
}

// These facts go into both kinds of analytics call. They are gathered anew each time, because the
// network state, the clock and the tracking limit can change between events.
PropertyListValue JQVBackendConnection::CoreTrackingInfo() const
{
    PropertyListValue info = EmptyDictionary();
    JQVSetValue(info, "app_version", Text(BundleText("CFBundleVersion")));
    JQVSetValue(info, "JQVLibVersion", Text(kLibraryVersion));
    JQVSetValue(info, "bundle_id", Text(BundleText("CFBundleIdentifier")));
    JQVSetValue(info, "model", Text(JQVDevice::ModelName()));
    JQVSetValue(info, "os_version", Text(JQVDevice::SystemVersion()));
    JQVSetValue(info, "machine", Text(JQVDevice::MachineIdentifier()));
    JQVSetValue(info, "api_key", Text(m_AppKey));
    JQVSetValue(info, "onlineflag", Text(std::to_string(OnlineFlag())));
    // The value is local time together with its offset, from the same clock as "timestamp".
    JQVSetValue(info, "UTCTime", Text(LocalTimeText(JQVClock::Now())));
    JQVSetValue(info, "timestamp", Text(UnixTimestamp()));
    JQVSetValue(info, "session_hash", Text(m_SessionID));
    // Read once, so "is_lat" and the decision below about the advertising identifier agree within
    // one request.
    const int limited = JQVDIIDAHelper::IsLimitedUser();
    JQVSetValue(info, "is_lat", PropertyListValue::Integer(limited));
    // Left out when empty, whereas CallRemoteMethod sends "m_token" even as an empty text. The two
    // signatures therefore cover different sets of keys.
    if (!m_MacInfo.empty())
        JQVSetValue(info, "m_token", Text(m_MacInfo));
    // The identifier goes along for 0 and for 1. With any other answer "is_lat" is still sent, but
    // the identifier is not.
    if ((limited == 0 || limited == 1) && m_AdvertisingID)
        JQVSetValue(info, "ios_advertising_id", Text(*m_AdvertisingID));
    if (m_VendorID)
        JQVSetValue(info, "ios_vendor_id", Text(*m_VendorID));
    return info;
}

void JQVBackendConnection::SetAdvertisingID(const std::string& identifier)
{
    // The transform runs once here and its result is reused by each request. A cipher failure
    // stores none, which also drops an identifier set earlier.
    m_AdvertisingID = DataChangeHelper::JQVChange(&identifier);
}

std::shared_ptr<JQVBackendResponse> JQVBackendConnection::CallAnalyticsRemoteMethod(const std::string& method,
    const std::string* context, const PropertyListValue* fields)
{
    PropertyListValue params = CoreTrackingInfo();
    JQVSetValue(params, "method", Text(method));
    // These method names bring fixed extra parameters with them; any other method goes out without
    // a tag unless the caller's fields supply one.
    if (method == "game_action")
        JQVSetValue(params, "tag", Text("game_action"));
    else if (method == "payment_action")
    {
        JQVSetValue(params, "tag", Text("money"));
        JQVSetValue(params, "source", Text("CCBILL"));
        JQVSetValue(params, "subtype", Text("CCBILL"));
    }
    else if (method == "app_foreground")
    {
        JQVSetValue(params, "tag", Text("clicked_link"));
        JQVSetValue(params, "is_new_user", PropertyListValue::Integer(0));
    }
    // The caller's fields come after the facts and tags and so replace entries of the same name: a
    // "tag" field wins over "game_action". The context follows, so "data" from it wins over a
    // "data" field.
    if (fields != nullptr)
    {
        for (const auto& entry : fields->dictionary)
            JQVSetValue(params, entry.first, entry.second);
    }
    if (context != nullptr)
        JQVSetValue(params, "data", Text(*context));
    // The signature has to be the last entry. A parameter changed after this point would no longer
    // match it.
    JQVSetValue(params, "api_sig", Text(AnalyticsSignatureFromArguments(params, "POST")));
    return AnalyticsResponse(params);
}

// The precedence is the reverse of CallAnalyticsRemoteMethod: the caller's parameters go in first,
// and the tracking facts and the method name replace entries of the same name.
std::shared_ptr<JQVBackendResponse> JQVBackendConnection::CallInitialAnalyticsRemoteMethod(const std::string& method,
    const PropertyListValue& parameters)
{
    PropertyListValue params = parameters;
    params.kind = PropertyListValue::kDictionary;
    // Looping over a member of the returned dictionary keeps that temporary alive until the loop
    // ends, so the entries stay valid.
    for (const auto& entry : CoreTrackingInfo().dictionary)
        JQVSetValue(params, entry.first, entry.second);
    JQVSetValue(params, "method", Text(method));
    if (!m_ClientIdentifier.empty())
        JQVSetValue(params, "client_id", Text(m_ClientIdentifier));
    JQVSetValue(params, "api_sig", Text(AnalyticsSignatureFromArguments(params, "POST")));
    return AnalyticsResponse(params);
}

// The dictionary is sent as given. No facts are added and no signature is computed, so it must
// already hold everything the service expects, "api_sig" included.
std::shared_ptr<JQVBackendResponse> JQVBackendConnection::CallAnalyticsRemoteMethodWithPOSTData(
    const PropertyListValue& postData)
{
    return AnalyticsResponse(postData);
}

// The service's client credentials are attached twice, as an Authorization header and as the
// response's user name and password. They belong to the service settings and are separate from the
// application key and secret used for signing.
std::shared_ptr<JQVBackendResponse> JQVBackendConnection::AnalyticsResponse(const PropertyListValue& params)
{
    auto response = JQVBackendResponse::InitWithConnection(shared_from_this(), params, GetKestraneCredentials());
    const PublisherSettings& settings = PublisherSettings::Get();
    response->SetAuthUsername(settings.analyticsClientId);
    response->SetAuthPassword(settings.analyticsClientSecret);
    return response;
}

std::shared_ptr<JQVBackendResponse> JQVBackendConnection::CallRemoteMethod(const std::string& method,
    const PropertyListValue* parameters)
{
    // Works on a copy, so the caller's dictionary is not changed; null stands for no parameters.
    // The entries set below replace the caller's entries of the same name.
    PropertyListValue params = parameters != nullptr ? *parameters : EmptyDictionary();
    params.kind = PropertyListValue::kDictionary;
    JQVSetValue(params, "method", Text(method));
    JQVSetValue(params, "format", Text("plist"));
    JQVSetValue(params, "api_key", Text(m_AppKey));
    JQVSetValue(params, "m_token", Text(m_MacInfo));
    JQVSetValue(params, "timestamp", Text(UnixTimestamp()));
    if (m_VendorID)
        JQVSetValue(params, "ios_vendor_id", Text(*m_VendorID));
    if (m_AdvertisingID)
        JQVSetValue(params, "ios_advertising_id", Text(*m_AdvertisingID));
    if (!m_ClientIdentifier.empty())
        JQVSetValue(params, "client_id", Text(m_ClientIdentifier));
    // Computed after the last parameter was added, because the text to be signed is made from the
    // complete dictionary.
    JQVSetValue(params, "api_sig", Text(SignatureFromArguments(params, "POST")));
    return JQVBackendResponse::InitWithConnection(shared_from_this(), params);
}

NSHTTPHeaderFields JQVBackendConnection::GetKestraneCredentials()
{
    const PublisherSettings& settings = PublisherSettings::Get();
    return NSHTTPHeaderFields{
        {"Authorization", "FD " + settings.analyticsClientId + ":" + settings.analyticsClientSecret}};
}

// Makes the canonical text that both signatures are computed over. The receiver has to arrive at
// the same bytes, so the sorting, the replaced spaces and both rounds of encoding are part of the
// protocol. Before encoding, the entries b "x y" and a "1" give a=1&b=x+y, whatever order they
// were added in.
std::string JQVBackendConnection::EncodedParameterText(const PropertyListValue& arguments)
{
    std::vector<const PropertyListEntry*> entries;
    for (const auto& entry : arguments.dictionary)
    {
        // The signature cannot cover itself, so an "api_sig" already present is passed over.
        // Binary values are left out of the signed text too, though they remain in the parameters.
        if (entry.first != "api_sig" && entry.second.kind != PropertyListValue::kData)
            entries.push_back(&entry);
    }
    // std::string compares bytes: character-code order of the UTF-8 text.
    std::sort(entries.begin(), entries.end(),
        [](const PropertyListEntry* a, const PropertyListEntry* b) { return a->first < b->first; });
    std::string pairs;
    for (const PropertyListEntry* entry : entries)
    {
        std::string value = JQVDescriptionOf(entry->second);
        // Must precede the encoding, which would otherwise see the spaces and not the plus signs.
        std::replace(value.begin(), value.end(), ' ', '+');
        if (!pairs.empty())
            pairs += "&";
        pairs += entry->first + "=" + JQVEncoding::EncodedURLParameterString(value);
    }
    // The joined text is encoded once more as a whole, on top of the encoding that each value has
    // already had.
    return JQVEncoding::EncodedURLString(pairs);
}

// The HMAC key is the secret followed by "&", the form OAuth 1.0 uses when there is no token
// secret. The 20 digest bytes become 28 Base64 characters, which are then URL-encoded because
// Base64 may contain "+", "/" and "=".
std::string JQVBackendConnection::Sign(const std::string& baseText) const
{
    const std::string key = m_AppSecret + "&";
    unsigned char mac[CC_SHA1_DIGEST_LENGTH];
    CCHmac(kCCHmacAlgSHA1, key.data(), key.size(), baseText.data(), baseText.size(), mac);
    return JQVEncoding::EncodedURLParameterString(
        JQVEncoding::Base64Encoding(std::string(reinterpret_cast<const char*>(mac), sizeof(mac))));
}

// Signs the parameter text alone. The HTTP method is accepted but has no influence, so the same
// parameters give the same signature for any method or URL.
std::string JQVBackendConnection::AnalyticsSignatureFromArguments(const PropertyListValue& arguments,
    const std::string&) const
{
    return Sign(EncodedParameterText(arguments));
}

std::string JQVBackendConnection::SignatureFromArguments(const PropertyListValue& arguments,
    const std::string& httpMethod) const
{
    return Sign(httpMethod + "&" + JQVEncoding::EncodedURLString(m_URL) + "&" + EncodedParameterText(arguments));
}

void JQVBackendConnection::ProcessStandardResponseFields(const PropertyListValue& response)
{
    if (response.kind != PropertyListValue::kDictionary)
        return;
    // Maps response keys to member fields through pointers to members, so a further text field
    // needs only one more row.
    const struct
    {
        const char* key;
        std::string JQVBackendConnection::*field;
    } kFields[] = {
        {"authenticated", &JQVBackendConnection::m_AuthenticatedUsername},
        {"authenticated_id", &JQVBackendConnection::m_AuthenticatedID},
        {"authenticated_email", &JQVBackendConnection::m_AuthenticatedEmailAddress},
        {"authenticated_avatar", &JQVBackendConnection::m_AuthenticatedAvatar},
    };
    for (const auto& row : kFields)
    {
        const PropertyListValue* value = response.Find(row.key);
        // A missing, empty or non-text value leaves the field as it was, so a response that says
        // nothing about the account does not wipe what an earlier one set.
        if (value != nullptr && value->kind == PropertyListValue::kString && !value->text.empty())
            this->*row.field = value->text;
    }
}

// The field is empty until a response has supplied it, and that state is reported as none and not
// as an empty URL.
std::optional<std::string> JQVBackendConnection::AuthenticatedAvatarURL() const
{
    return m_AuthenticatedAvatar.empty() ? std::nullopt : std::optional<std::string>(m_AuthenticatedAvatar);
}

// The smaller set of facts for calls that go through CallRemoteMethod, which itself adds the key,
// the time and the device identifiers.
PropertyListValue JQVBackendConnection::AppFacts() const
{
    PropertyListValue params = EmptyDictionary();
    JQVSetValue(params, "app_version", Text(BundleText("CFBundleVersion")));
    JQVSetValue(params, "model", Text(JQVDevice::ModelName()));
    JQVSetValue(params, "os_version", Text(JQVDevice::SystemVersion()));
    return params;
}

std::shared_ptr<JQVBackendResponse> JQVBackendConnection::AnalyticsStart()
{
    PropertyListValue params = AppFacts();
    // AnalyticsEnd sends the same value, so the start and the stop of one connection can be
    // matched.
    JQVSetValue(params, "session_hash", Text(m_SessionID));
    return CallRemoteMethod("app_start", &params);
}

std::shared_ptr<JQVBackendResponse> JQVBackendConnection::AnalyticsEnd()
{
    PropertyListValue params = AppFacts();
    JQVSetValue(params, "session_hash", Text(m_SessionID));
    return CallRemoteMethod("app_stop", &params);
}

std::shared_ptr<JQVBackendResponse> JQVBackendConnection::AnalyticsLogEventID(int eventID, const std::string& message)
{
    PropertyListValue params = EmptyDictionary();
    JQVSetValue(params, "event_id", PropertyListValue::Integer(eventID));
    JQVSetValue(params, "value", Text(message));
    // The facts go in last, but none of them shares a name with "event_id" or "value", so the
    // event's own entries survive.
    for (const auto& entry : AppFacts().dictionary)
        JQVSetValue(params, entry.first, entry.second);
    return CallRemoteMethod("save_event", &params);
}

// Only makes the request. The account fields are not touched here; they are set when a response is
// passed to ProcessStandardResponseFields.
std::shared_ptr<JQVBackendResponse> JQVBackendConnection::LoginUsername(const std::string& username,
    const std::string& password)
{
    PropertyListValue params = EmptyDictionary();
    JQVSetValue(params, "username", Text(username));
    JQVSetValue(params, "password", Text(password));
    return CallRemoteMethod("mestrove.auth.login", &params);
}

std::shared_ptr<JQVBackendResponse> JQVBackendConnection::Logout()
{
    // Cleared before the request is even made, so the local account name and identifier are gone
    // whatever the service answers.
    m_AuthenticatedUsername.clear();
    m_AuthenticatedID.clear();
    return CallRemoteMethod("mestrove.auth.logout", nullptr);
}

std::shared_ptr<JQVBackendResponse> JQVBackendConnection::CreateUsername(const std::string& username,
    const std::string& password, const std::string& email, const std::string* avatar)
{
    PropertyListValue params = EmptyDictionary();
    JQVSetValue(params, "username", Text(username));
    JQVSetValue(params, "password", Text(password));
    JQVSetValue(params, "email", Text(email));
    // A null avatar is sent as an empty text, so the key is present in the request and in the
    // signed text either way.
    JQVSetValue(params, "avatar", Text(avatar != nullptr ? *avatar : std::string()));
    return CallRemoteMethod("mestrove.auth.create", &params);
}

std::shared_ptr<JQVBackendResponse> JQVBackendConnection::GetCommentsForApp(const std::string& app,
    const std::string& entityId, int type)
{
    PropertyListValue params = EmptyDictionary();
    JQVSetValue(params, "app", Text(app));
    JQVSetValue(params, "type", PropertyListValue::Integer(type));
    JQVSetValue(params, "entity_id", Text(entityId));
    // The page and its size are fixed, so a call asks for at most 20 comments and a caller cannot
    // request further pages.
    JQVSetValue(params, "page", PropertyListValue::Integer(0));
    JQVSetValue(params, "per_page", PropertyListValue::Integer(20));
    return CallRemoteMethod("mestrove_comments_get", &params);
}

std::shared_ptr<JQVBackendResponse> JQVBackendConnection::AddComment(const std::string& comment,
    const std::string& entityId, const std::string& app, int type)
{
    PropertyListValue params = EmptyDictionary();
    JQVSetValue(params, "comment", Text(comment));
    JQVSetValue(params, "app", Text(app));
    JQVSetValue(params, "entity_id", Text(entityId));
    // Kept as an integer in the parameters; only the signed text uses its written form, made by
    // JQVDescriptionOf.
    JQVSetValue(params, "type", PropertyListValue::Integer(type));
    return CallRemoteMethod("mestrove_comments_add", &params);
}
