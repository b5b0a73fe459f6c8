/*
 * Builds and checks the URLs of the referral store, reads the analytics links its page sends, and
 * writes the store's log lines. For a fetch, the device facts and ids become query entries, and
 * AppendQueryToURL escapes them into the configuration URL. In the other direction,
 * AnalyticsDataDict decodes a link's query, splits it into entries and escapes the values again.
 * ValidateUrl guards that parser by a scan that never steps back. The only state kept between
 * calls is the log observer, which is atomic.
 */
#include "Libraries/Plugins/iOS/ReferralStore/WQKReferralStoreUtility.h"

#include <atomic>
#include <cctype>
#include <cstdio>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVEncoding.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIScreen.h"

namespace
{
bool IsLabelCharacter(char c)
{
    // The cast matters because isalnum is undefined for negative values, which a plain char may
    // hold for bytes above 0x7F.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
}

// LF, CR, and the UTF-8 forms of U+0085, U+2028 and U+2029.
bool HasLineTerminator(const std::string& text, size_t from)
{
    // The multi-byte forms are tested only when their remaining bytes lie inside the text, so a
    // sequence cut off at the end counts as no terminator.
    for (size_t i = from; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r')
            return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            return true;
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            return true;
    }
    return false;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string BundleIdentifier()
{
    // A missing entry and one that is not a string both give an empty identifier, which
    // AppendQueryToURL then leaves out of the query.
    const PropertyListValue* value = NSBundle::GetMainBundleInfoDictionary().Find("CFBundleIdentifier");
    return value != nullptr && value->kind == PropertyListValue::kString ? value->text : std::string();
}

std::string Number(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}
}

namespace WQKReferralStoreUtility
{
bool ValidateUrl(const std::string& text)
{
    if (text.size() > kMaxURLLength)
        return false;
    size_t at = 0;
    // The comparison is case-sensitive and also works on a text shorter than the prefix, which
    // simply does not match.
    if (text.compare(0, 7, "http://") == 0)
        at = 7;
    else if (text.compare(0, 8, "https://") == 0)
        at = 8;
    else
        return false;
    const size_t labelStart = at;
    while (at < text.size() && IsLabelCharacter(text[at]))
        ++at;
    if (at == labelStart || at >= text.size() || text[at] != '.')
        return false;
    return !HasLineTerminator(text, at + 1);
}

std::string HostOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    // Without "://" the text is read from its first character, so "a.b/c" gives "a.b".
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = url.find_first_of(":/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string UrlEscapeString(const std::string& text)
{
    return JQVEncoding::EncodedURLParameterString(text);
}

std::string AppendQueryToURL(const std::string& base, const QueryEntries& entries)
{
    std::string query = base;
    for (const auto& entry : entries)
    {
        if (!entry.first.empty() && !entry.second.empty())
            query += "&" + UrlEscapeString(entry.first) + "=" + UrlEscapeString(entry.second);
    }
    return query;
}

std::string DeviceLanguage(const char* preferredLanguage, const std::string& country)
{
    std::string language = preferredLanguage != nullptr ? preferredLanguage : "";
    // Only the part before the first hyphen is kept: "en-GB" with the country "FR" gives "en-FR".
    // A tag without a hyphen is kept whole, since find then returns npos.
    language = language.substr(0, language.find('-'));
    if (language.empty() || country.empty())
        return "en_US";
    return language + "-" + country;
}

int PixelDensityRatio(double scale)
{
    return scale == 2.0 ? 2 : 1;
}

DeviceFacts CurrentDeviceFacts()
{
    DeviceFacts facts;
    facts.language = DeviceLanguage(KemraGetPreferredLanguage(), KemraGetCurrentCountry());
    const UIScreen* screen = UIScreen::MainScreen();
    // Without a screen the language is still filled in, and the ratio and sizes keep their
    // defaults of 1 and 0.
    if (screen == nullptr)
        return facts;
    facts.pixelDensityRatio = PixelDensityRatio(screen->GetScale());
    facts.viewWidth = screen->GetBoundsSize().width;
    facts.viewHeight = screen->GetBoundsSize().height;
    return facts;
}

std::string GenerateUrlForGcsUrl(const std::string& gcsUrl, const std::string& userId, const std::string& appId,
    const DeviceFacts& device)
{
    QueryEntries entries = {
        {"referralstore_version", kVersion},
        {"product_id", !appId.empty() ? appId : BundleIdentifier()},
        {"locale", device.language},
        {"device_pixel_ratio", std::to_string(device.pixelDensityRatio)},
        {"view_height", Number("%.0f", device.viewHeight)},
        {"view_width", Number("%.0f", device.viewWidth)},
    };
    if (!userId.empty())
        entries.emplace_back("tolvan_id", userId);
    // The empty base makes the query begin with "&", so the result reads
    // "?&referralstore_version=01.02.03" and so on.
    const std::string url = gcsUrl + "?" + AppendQueryToURL("", entries);
    WQKLog("+[WQKReferralStoreUtility generateUrlForGcsUrl:andUserId:andAppId:]", __LINE__, "STR URL is " + url);
    return url;
}
}

namespace WQKReferralStoreRequestParser
{
WQKReferralStoreUtility::QueryEntries AnalyticsDataDict(const std::string& url)
{
    WQKReferralStoreUtility::QueryEntries entries;
    const size_t mark = url.find('?');
    if (url.empty() || mark == std::string::npos)
        return entries;
    const size_t fragment = url.find('#', mark);
    std::string query;
    // A query whose escapes do not decode has no text at all.
    if (!JQVEncoding::RemovingPercentEncoding(
            url.substr(mark + 1, fragment == std::string::npos ? std::string::npos : fragment - mark - 1), query))
        return entries;
    if (WQKReferralStoreUtility::ValidateUrl(query))
    {
        WQKLog("+[WQKReferralStoreRequestParser analyticsDataDict:]", __LINE__, "Url passed through bridge is not valid.");
        return entries;
    }
    size_t start = 0;
    // The last pair sets end to the query's size, so start becomes size + 1 and the loop stops. An
    // empty query takes one pass and adds nothing, as its pair has no "=".
    while (start <= query.size())
    {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos)
        {
            // "Creative=a b" becomes the name "creative" with the value "a%20b". Names are lowered
            // because the controller compares them with lower-case keys; repeated names are all
            // kept, in order.
            const std::string name = Lower(pair.substr(0, equals));
            const std::string value = pair.substr(equals + 1);
            // One bad address discards the whole link, including entries already gathered before
            // it.
            if (name == "url" && !WQKReferralStoreUtility::ValidateUrl(value))
                return WQKReferralStoreUtility::QueryEntries();
            entries.emplace_back(name, WQKReferralStoreUtility::UrlEscapeString(value));
        }
        start = end + 1;
    }
    return entries;
}
}

namespace
{
std::atomic<WQKLogObserver> s_LogObserver{nullptr};
}

void WQKLog(const char* method, int line, const std::string& message)
{
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), ":%d - ", line);
    // The message is joined on rather than used as a format, so the percent signs of escaped URLs
    // stay as they are and long messages are not cut.
    const std::string text = std::string(method) + prefix + message + "\n";
    std::fputs(text.c_str(), stderr);
    // The pointer is loaded once, so the test and the call use the same observer even if another
    // thread changes it in between.
    if (WQKLogObserver observer = s_LogObserver.load())
        observer(text);
}

void WQKSetLogObserver(WQKLogObserver observer)
{
    s_LogObserver.store(observer);
}
