/*
 * Checks the referral store's free functions by input and expected result, with no network or run
 * loop: address validation, the configuration URL, the device's language and pixel ratio, and the
 * parsing of analytics links. Validation is checked in three ways: by fixed rows, by a timed near
 * miss of full length, and by comparison with a regular expression on 20000 generated texts. The
 * generator starts from a fixed state, so a mismatch shows up again on the next run.
 */
#include <gtest/gtest.h>

// The reference check below compiles a std::regex: libstdc++ 12's regex
// compiler trips a false maybe-uninitialized warning in sanitizer builds.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <time.h>

#include "Libraries/Plugins/iOS/ReferralStore/WQKReferralStoreUtility.h"

namespace
{
using namespace WQKReferralStoreUtility;

// Processor time of the calling thread: a busy machine that holds the test
// back adds wall-clock time, none of this, while a backtracking check spends
// all of its time here.
std::chrono::nanoseconds ThreadProcessorTime()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(ReferralStoreUtilityTests, WebAddressesAreCheckedAsTheStoreExpects)
{
    const struct
    {
        std::string text;
        bool valid;
    } rows[] = {
        {"http://", false},
        {"http://localhost/", false},
        {"http://127.0.0.1/", true},
        {"https://a.", true},
        {"ftp://a.b", false},
        {"http://a.b/c d", true},
        {"http://a.b/c\nd", false},
        {"http://a.b/c\rd", false},
        {"http://a.b/\xE2\x80\xA8", false},
        {"http://a.b/\xC2\x85", false},
        {"http://a.b/\xE2\x80\xA7", true},
        {"HTTP://a.b", false},
        {"https://" + std::string(4096 - 10, 'a') + ".b", true},
        {"https://" + std::string(4097 - 10, 'a') + ".b", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.valid, ValidateUrl(row.text)) << row.text.substr(0, 40) << " (" << row.text.size() << ")";
}

// A near miss is answered at once (a backtracking check takes seconds on a
// few dozen characters and never ends on 4096).
TEST(ReferralStoreUtilityTests, ANearMissOfFullLengthIsAnsweredAtOnce)
{
    // Nine characters of prefix, 4086 of 'b' and the newline make 4096. The length is therefore
    // allowed, and only the last character spoils the text.
    const std::string nearMiss = "http://a." + std::string(4096 - 10, 'b') + "\n";
    ASSERT_EQ(4096u, nearMiss.size());
    const auto start = ThreadProcessorTime();
    EXPECT_FALSE(ValidateUrl(nearMiss));
    EXPECT_LT(ThreadProcessorTime() - start, std::chrono::milliseconds(50));
}

// The one-pass check accepts exactly the language of the original
// expression, on short texts where the expression still answers quickly.
TEST(ReferralStoreUtilityTests, TheCheckAgreesWithTheOriginalExpression)
{
    const std::regex original(
        "https?:\\/\\/([a-zA-Z0-9-]+\\.)*[a-zA-Z0-9-]+\\.([a-zA-Z])*(\\/[a-zA-Z0-9-]+)*(:*[0-9]*)(\\/?.*)*");
    // The dot of the expression does not match '\n' or '\r', so both are included; ' ' and '_' can
    // match only its final part. There is no terminating zero, so sizeof gives the 12 choices.
    const char alphabet[] = {'a', 'Z', '7', '-', '.', '/', ':', ' ', '\n', '\r', '_', 's'};
    const char* prefixes[] = {"", "http://", "https://", "http:/", "htp://"};
    uint32_t state = 12345;
    // A linear congruential generator: unsigned arithmetic wraps by definition, and the upper bits
    // are returned because the lowest ones repeat after short periods.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    };
    for (int i = 0; i < 20000; ++i)
    {
        std::string text = prefixes[next() % 5];
        const size_t length = text.size() + next() % (15 - text.size());
        while (text.size() < length)
            text += alphabet[next() % sizeof(alphabet)];
        ASSERT_LE(text.size(), 14u);
        ASSERT_EQ(std::regex_match(text, original), ValidateUrl(text)) << text;
    }
}

DeviceFacts Phone()
{
    DeviceFacts facts;
    facts.language = "en-US";
    facts.pixelDensityRatio = 2;
    // Fractions on either side of a half show the rounding: 320.4 becomes 320 and 567.6 becomes
    // 568.
    facts.viewWidth = 320.4;
    facts.viewHeight = 567.6;
    return facts;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(ReferralStoreUtilityTests, TheConfigurationUrlCarriesTheDeviceAndAnEscapedUser)
{
    const std::string url = GenerateUrlForGcsUrl("https://127.0.0.1/config", "u 1", "com.kemra.run", Phone());
    EXPECT_EQ("https://127.0.0.1/config?&referralstore_version=01.02.03&product_id=com.kemra.run&locale=en-US"
              "&device_pixel_ratio=2&view_height=568&view_width=320&tolvan_id=u%201",
        url);
    EXPECT_EQ(std::string::npos, GenerateUrlForGcsUrl("https://127.0.0.1/c", "", "app", Phone()).find("tolvan_id"));
    // An id cannot add parameters of its own.
    const std::string forged = GenerateUrlForGcsUrl("https://127.0.0.1/c", "a&product_id=x", "app", Phone());
    // The single match is the application's own parameter; the '&' and '=' in the id were escaped
    // and stay part of its value.
    EXPECT_EQ(1u, Count(forged, "product_id="));
    EXPECT_NE(std::string::npos, forged.find("tolvan_id=a%26product_id%3Dx"));
    // A pair with an empty name or an empty value is left out, and with no pair remaining the URL
    // does not even gain a '?'.
    EXPECT_EQ("https://127.0.0.1/c", AppendQueryToURL("https://127.0.0.1/c", {{"", "v"}, {"k", ""}}));
}

TEST(ReferralStoreUtilityTests, TheLanguageAndPixelRatioFollowTheDevice)
{
    // The language part comes from the first argument and the region from the second, so "pt-PT"
    // with "BR" gives "pt-BR". If either is missing the result is the fixed "en_US", with an
    // underscore.
    EXPECT_EQ("pt-BR", DeviceLanguage("pt-PT", "BR"));
    EXPECT_EQ("en_US", DeviceLanguage(nullptr, "BR"));
    EXPECT_EQ("en_US", DeviceLanguage("de", ""));
    EXPECT_EQ(2, PixelDensityRatio(2.0));
    // Only 2.0 gives 2 here; a higher ratio and one just below both fall back to 1.
    EXPECT_EQ(1, PixelDensityRatio(3.0));
    EXPECT_EQ(1, PixelDensityRatio(1.9999));
}

TEST(ReferralStoreUtilityTests, AnAnalyticsLinkGivesItsEntriesOrNone)
{
    // Names are lower-cased, values keep their percent escapes, and "lonely" is dropped for want
    // of a '='. The text "null" is an ordinary value.
    const QueryEntries entries = WQKReferralStoreRequestParser::AnalyticsDataDict(
        "jqvanalytics://event?Creative=Banner7&url=https%3A%2F%2F127.0.0.1%2Fa&lonely&type=null");
    EXPECT_EQ((QueryEntries{{"creative", "Banner7"}, {"url", "https%3A%2F%2F127.0.0.1%2Fa"}, {"type", "null"}}),
        entries);
    // In the third row the unsuitable url empties the whole result, taking the sound creative
    // entry with it.
    const struct
    {
        const char* url;
    } empty[] = {
        {""},
        {"jqvanalytics://event"},
        {"jqvanalytics://event?creative=a&url=ftp%3A%2F%2Fx"},
        {"jqvanalytics://event?https://127.0.0.1/a=b"},
    };
    for (const auto& row : empty)
        EXPECT_TRUE(WQKReferralStoreRequestParser::AnalyticsDataDict(row.url).empty()) << row.url;
}
}
