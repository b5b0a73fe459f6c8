#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/NSException.h"

// The plain values of URL loading: a request, the HTTP response, a cached
// response, a loading error and the parts of an authentication challenge.
// Thread safety: plain data.

typedef std::vector<std::pair<std::string, std::string>> NSHTTPHeaderFields;

// The field named `name` (compared without regard to case), or null.
const std::string* NSFindHTTPHeaderField(const NSHTTPHeaderFields& fields, const std::string& name);

struct NSURLRequest
{
    enum CachePolicy
    {
        kUseProtocolCachePolicy = 0,
        kReloadIgnoringLocalCacheData = 1,
        kReloadIgnoringLocalAndRemoteCacheData = 4,
    };
    static constexpr double kDefaultTimeoutInterval = 60.0;

    std::string url;
    std::string httpMethod = "GET";
    NSHTTPHeaderFields headers;
    std::string httpBody;
    CachePolicy cachePolicy = kUseProtocolCachePolicy;
    // An idle time-out: the longest wait for the connection or for the next
    // bytes, not for the whole transfer.
    double timeoutInterval = kDefaultTimeoutInterval;

    // Replaces a field of the same name, else adds it.
    void SetValueForHTTPHeaderField(const std::string& value, const std::string& field);
    const std::string* ValueForHTTPHeaderField(const std::string& field) const
    {
        return NSFindHTTPHeaderField(headers, field);
    }
};

struct NSHTTPURLResponse
{
    std::string url;
    int statusCode = 0;
    // -1 when the server did not say.
    int64_t expectedContentLength = -1;
    NSHTTPHeaderFields headers;
};

// The platform's phrase for an HTTP status, in lower case ("not found"); a
// status outside the table gets its class's phrase ("client error").
const char* NSHTTPURLResponseLocalizedStringForStatusCode(int statusCode);

struct NSCachedURLResponse
{
    NSHTTPURLResponse response;
    std::string data;
};

extern const char* const NSURLErrorDomain;
enum NSURLErrorCode
{
    kNSURLErrorUnknown = -1,
    kNSURLErrorCancelled = -999,
    kNSURLErrorBadURL = -1000,
    kNSURLErrorTimedOut = -1001,
    kNSURLErrorUnsupportedURL = -1002,
    kNSURLErrorCannotFindHost = -1003,
    kNSURLErrorCannotConnectToHost = -1004,
    kNSURLErrorNetworkConnectionLost = -1005,
    kNSURLErrorHTTPTooManyRedirects = -1007,
    kNSURLErrorBadServerResponse = -1011,
    kNSURLErrorFileDoesNotExist = -1100,
    kNSURLErrorUserCancelledAuthentication = -1012,
    kNSURLErrorSecureConnectionFailed = -1200,
    kNSURLErrorServerCertificateUntrusted = -1202,
};

extern const char* const NSURLAuthenticationMethodHTTPBasic;
extern const char* const NSURLAuthenticationMethodHTTPDigest;
extern const char* const NSURLAuthenticationMethodServerTrust;

struct NSURLProtectionSpace
{
    std::string host;
    int port = 0;
    std::string realm;
    std::string authenticationMethod;
};

struct NSURLCredential
{
    std::string user;
    std::string password;
};
