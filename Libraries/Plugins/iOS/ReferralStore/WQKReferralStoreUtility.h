#pragma once

#include <string>
#include <utility>
#include <vector>

// The referral store's URL helpers: the check that a text is a web address,
// the escape of query components, the query and the configuration
// request's URL.
// Thread safety: keeps no state.
namespace WQKReferralStoreUtility
{
constexpr size_t kMaxURLLength = 4096;
constexpr const char* kVersion = "01.02.03";

// At most 4096 characters: "http://" or "https://", one or more letters,
// digits or "-", a ".", then anything without a line terminator (LF, CR,
// U+0085, U+2028, U+2029). Checked in one pass: page links reach it.
bool ValidateUrl(const std::string& text);

// Every byte but letters, digits and "-._~" as %XX, so that an id cannot
// add parameters of its own.
std::string UrlEscapeString(const std::string& text);

// "127.0.0.1" of "https://127.0.0.1:8445/path"; "" without one.
std::string HostOf(const std::string& url);

typedef std::vector<std::pair<std::string, std::string>> QueryEntries;

// `base` followed by "&key=value" for each entry whose key and value are
// both non-empty, both escaped.
std::string AppendQueryToURL(const std::string& base, const QueryEntries& entries);

// What the configuration request's query says of the device.
struct DeviceFacts
{
    // "en-US": the first preferred language's subtag and the locale's
    // territory; "en_US" when either is missing.
    std::string language;
    int pixelDensityRatio = 1;
    double viewWidth = 0.0;
    double viewHeight = 0.0;
};
DeviceFacts CurrentDeviceFacts();
// The language of the preferred language tag and territory given.
std::string DeviceLanguage(const char* preferredLanguage, const std::string& country);
// 2 only at a scale of exactly 2.0.
int PixelDensityRatio(double scale);

// The configuration URL, "?", then the query (which starts with "&"):
// version, product (the app id, or the bundle identifier when none), locale,
// pixel ratio, view height and width ("%.0f"), and "tolvan_id" only for a
// non-empty user id.
std::string GenerateUrlForGcsUrl(const std::string& gcsUrl, const std::string& userId, const std::string& appId,
    const DeviceFacts& device);
}

// The page's analytics links ("jqvanalytics:...?creative=..&url=.."): the
// query without its escapes, split at "&" and then at the first "="; names
// lower-cased, values escaped again. Empty for no URL, for a query that is
// itself a web address ("Url passed through bridge is not valid." logged),
// and whenever a "url" value is not a web address.
namespace WQKReferralStoreRequestParser
{
WQKReferralStoreUtility::QueryEntries AnalyticsDataDict(const std::string& url);
}

// The referral store's log line: "%s:%d - %s\n" on standard error, with the
// full method name; an observer (tests) sees each line as written.
void WQKLog(const char* method, int line, const std::string& message);
typedef void (*WQKLogObserver)(const std::string& line);
void WQKSetLogObserver(WQKLogObserver observer);
