#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/NSURLRequest.h"
#include "Platform/Foundation/PropertyList.h"

class JQVBackendResponse;

// The client of the publisher's back end: builds each remote call's
// parameters with the tracking fields, signs them into "api_sig" and hands
// them to a response object, which posts them. The application secret and
// the client secret only ever sign or authenticate: never logged, never sent
// as a parameter.
// Thread safety: main thread only.
class JQVBackendConnection : public std::enable_shared_from_this<JQVBackendConnection>
{
public:
    static constexpr const char* kLibraryVersion = "3.1.12";

    // The new connection also becomes the shared one.
    static std::shared_ptr<JQVBackendConnection> InitWithURL(const std::string& url, const std::string& key,
        const std::string& secret);
    ~JQVBackendConnection();

    // The most recently created connection still alive, or null.
    static std::shared_ptr<JQVBackendConnection> SharedBackendConnection();
    // The shared connection at the first call, kept from then on.
    static std::shared_ptr<JQVBackendConnection> SharedJQVBackendConnection();

    PropertyListValue CoreTrackingInfo() const;

    std::shared_ptr<JQVBackendResponse> CallAnalyticsRemoteMethod(const std::string& method,
        const std::string* context, const PropertyListValue* fields = nullptr);
    std::shared_ptr<JQVBackendResponse> CallInitialAnalyticsRemoteMethod(const std::string& method,
        const PropertyListValue& parameters);
    // A stored call, posted exactly as it was signed.
    std::shared_ptr<JQVBackendResponse> CallAnalyticsRemoteMethodWithPOSTData(const PropertyListValue& postData);
    std::shared_ptr<JQVBackendResponse> CallRemoteMethod(const std::string& method,
        const PropertyListValue* parameters);

    // "Authorization": "FD <client id>:<client secret>".
    static NSHTTPHeaderFields GetKestraneCredentials();
    std::string AnalyticsSignatureFromArguments(const PropertyListValue& arguments, const std::string& httpMethod) const;
    std::string SignatureFromArguments(const PropertyListValue& arguments, const std::string& httpMethod) const;
    // The parameter text both signatures sign: sorted, encoded pairs.
    static std::string EncodedParameterText(const PropertyListValue& arguments);
    void ProcessStandardResponseFields(const PropertyListValue& response);
    static std::string UnixTimestamp();
    // The local time as "UTCTime" carries it.
    static std::string LocalTimeText(time_t when);

    std::shared_ptr<JQVBackendResponse> AnalyticsStart();
    std::shared_ptr<JQVBackendResponse> AnalyticsEnd();
    std::shared_ptr<JQVBackendResponse> AnalyticsLogEventID(int eventID, const std::string& message);
    std::shared_ptr<JQVBackendResponse> LoginUsername(const std::string& username, const std::string& password);
    std::shared_ptr<JQVBackendResponse> Logout();
    // A null avatar is sent as the empty text.
    std::shared_ptr<JQVBackendResponse> CreateUsername(const std::string& username, const std::string& password,
        const std::string& email, const std::string* avatar);
    std::shared_ptr<JQVBackendResponse> GetCommentsForApp(const std::string& app, const std::string& entityId, int type);
    std::shared_ptr<JQVBackendResponse> AddComment(const std::string& comment, const std::string& entityId,
        const std::string& app, int type);

    const std::string& GetURL() const { return m_URL; }
    const std::string& GetAppKey() const { return m_AppKey; }
    const std::string& GetSessionID() const { return m_SessionID; }
    void SetClientIdentifier(const std::string& identifier) { m_ClientIdentifier = identifier; }
    void SetAdvertisingID(const std::string& identifier);
    const std::optional<std::string>& GetVendorID() const { return m_VendorID; }
    bool Authenticated() const { return !m_AuthenticatedUsername.empty(); }
    const std::string& GetAuthenticatedUsername() const { return m_AuthenticatedUsername; }
    const std::string& GetAuthenticatedID() const { return m_AuthenticatedID; }
    const std::string& GetAuthenticatedEmailAddress() const { return m_AuthenticatedEmailAddress; }
    std::optional<std::string> AuthenticatedAvatarURL() const;

private:
    JQVBackendConnection() = default;
    PropertyListValue AppFacts() const;
    std::string Sign(const std::string& baseText) const;
    std::shared_ptr<JQVBackendResponse> AnalyticsResponse(const PropertyListValue& params);

    std::string m_URL;
    std::string m_AppKey;
    std::string m_AppSecret;
    std::string m_SessionID;
    std::string m_ClientIdentifier;
    std::string m_MacInfo;
    std::optional<std::string> m_VendorID;
    std::optional<std::string> m_AdvertisingID;
    std::string m_AuthenticatedUsername;
    std::string m_AuthenticatedID;
    std::string m_AuthenticatedEmailAddress;
    std::string m_AuthenticatedAvatar;
};

// Sets `key` in a dictionary value, replacing an entry of the same key.
void JQVSetValue(PropertyListValue& dictionary, const std::string& key, PropertyListValue value);
