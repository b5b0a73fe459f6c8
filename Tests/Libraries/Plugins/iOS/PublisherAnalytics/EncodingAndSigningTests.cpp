/*
 * Pins the exact bytes of the text encodings, the keyed identifier transform, the request
 * signatures and the multipart body, so a change in any of them shows up as a failed known answer.
 * The tests climb from single encodings to whole requests: the signature text holds
 * percent-encoded parameters, and the body depends on a boundary chosen from the parameters.
 * Dictionary and Data build those parameters. StderrCapture diverts the whole process's standard
 * error, so it lives just around the calls whose log lines are checked.
 */
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Libraries/Plugins/iOS/PublisherAnalytics/DataChangeHelper.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVEncoding.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"

namespace
{
// Everything written to standard error (the system log) while alive.
class StderrCapture
{
public:
    StderrCapture()
    {
        // Text still buffered goes to the real standard error first; after dup2 it would end up in
        // the capture.
        std::fflush(stderr);
        m_File = std::tmpfile();
        // dup2 closes what STDERR_FILENO referred to, so this duplicate is the way back.
        m_Saved = dup(STDERR_FILENO);
        dup2(fileno(m_File), STDERR_FILENO);
    }
    ~StderrCapture() { Restore(); }
    std::string Text()
    {
        // Capturing ends with the first call: Restore flushes the last output into the file and
        // puts standard error back. The writes moved the file offset shared with m_File to the
        // end, so without the rewind below fread would find nothing. A second call reads the same
        // text again.
        Restore();
        std::string text;
        std::rewind(m_File);
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof(buffer), m_File)) > 0)
            text.append(buffer, count);
        return text;
    }

private:
    void Restore()
    {
        // A negative m_Saved means already restored, so the destructor does nothing after Text()
        // has run.
        if (m_Saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_Saved, STDERR_FILENO);
        close(m_Saved);
        m_Saved = -1;
    }
    std::FILE* m_File;
    int m_Saved;
};

PropertyListValue Dictionary(std::initializer_list<std::pair<const char*, PropertyListValue>> entries)
{
    PropertyListValue value;
    value.kind = PropertyListValue::kDictionary;
    for (const auto& entry : entries)
        JQVSetValue(value, entry.first, entry.second);
    return value;
}

PropertyListValue Data(const std::string& bytes)
{
    PropertyListValue value;
    value.kind = PropertyListValue::kData;
    value.text = bytes;
    return value;
}
}

TEST(JQVEncodingTests, PercentEncodingsEscapeTheirSets)
{
    // The parameter form escapes more than the URL form: the second row passes through
    // EncodedURLString unchanged, while EncodedURLParameterString escapes its punctuation. In
    // both, a space becomes %20 and not a plus, and a two-byte UTF-8 character becomes two
    // escapes.
    const struct { const char* input; const char* url; const char* parameter; } cases[] = {
        {"a b+c", "a%20b%2Bc", "a%20b%2Bc"},
        {"(x)*$,;@!", "(x)*$,;@!", "%28x%29%2A%24%2C%3B%40%21"},
        {"\xC3\xA9~-._", "%C3%A9~-._", "%C3%A9~-._"},
        {"100% #[]", "100%25%20%23%5B%5D", "100%25%20%23%5B%5D"},
        {":/=?&", "%3A%2F%3D%3F%26", "%3A%2F%3D%3F%26"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.url, JQVEncoding::EncodedURLString(c.input)) << c.input;
        EXPECT_EQ(c.parameter, JQVEncoding::EncodedURLParameterString(c.input)) << c.input;
    }
}

TEST(JQVEncodingTests, Base64KnownVectorsBothWays)
{
    // Lengths 0 to 6 cover each remainder by three: "f" ends in two padding signs, "fo" in one,
    // "foo" in none.
    const struct { const char* bytes; const char* text; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.text, JQVEncoding::Base64Encoding(c.bytes)) << c.bytes;
        const std::string text = c.text;
        EXPECT_EQ(std::optional<std::string>(c.bytes), JQVEncoding::DataWithBase64EncodedString(&text)) << c.text;
    }
}

TEST(JQVEncodingTests, Base64DecoderRules)
{
    // Spaces and line breaks are skipped. Five characters do not make whole groups of four, and
    // '!' is outside the alphabet, so both fail with nullopt. Empty text is valid and decodes to
    // empty data, which differs from a failure.
    const struct { const char* input; std::optional<std::string> result; } cases[] = {
        {"Zm 9v\nYg==", std::string("foob")},
        {"Zm9vY", std::nullopt},
        {"Zm9v!", std::nullopt},
        {"", std::string()},
    };
    for (const auto& c : cases)
    {
        const std::string text = c.input;
        EXPECT_EQ(c.result, JQVEncoding::DataWithBase64EncodedString(&text)) << c.input;
    }
}

TEST(JQVEncodingTests, MissingBase64TextIsAnInvalidArgument)
{
    StderrCapture capture;
    EXPECT_EQ(std::nullopt, JQVEncoding::DataWithBase64EncodedString(nullptr));
    EXPECT_NE(std::string::npos, capture.Text().find("invalid argument"));
}

TEST(JQVEncodingTests, QueryDictionaryDecodesPairsAndSkipsTheRest)
{
    // Both '&' and ';' separate pairs. "c" has no '=', "d=1=2" has two and "%zz" is no valid
    // escape, so those three are dropped. Splitting comes before decoding, which is how "e%3D" can
    // give the key "e=". That leaves a, b and "e=".
    const PropertyListValue query = JQVEncoding::QueryDictionaryUsingEncoding("a=1&b=x%20y;c&d=1=2&e%3D=%C3%A9&f=%zz");
    ASSERT_EQ(3u, query.dictionary.size());
    EXPECT_EQ("1", query.Find("a")->text);
    EXPECT_EQ("x y", query.Find("b")->text);
    EXPECT_EQ("\xC3\xA9", query.Find("e=")->text);
    EXPECT_EQ(nullptr, query.Find("f"));
}

TEST(DataChangeHelperTests, IdentifierKeyLeavesOutFourPositions)
{
    // Zero-based positions 4, 9, 14 and 19 of the default 20-character identifierKeyTable are left
    // out, which gives a key of 16 characters.
    EXPECT_EQ("q7VxLpR9TbW4E8cY", DataChangeHelper::IdentifierKey());
}

TEST(DataChangeHelperTests, JQVChangeKnownAnswers)
{
    // Output is lower-case hex in blocks of 16 bytes: 16 characters give 32 digits, with no extra
    // block, and 17 give 64. The first two rows share their first 32 digits, so a later block does
    // not alter an earlier one. Empty text gives empty text, while a null pointer gives nullopt.
    const struct { const char* input; const char* expected; } cases[] = {
        {"ABCDEFGHIJKLMNOP", "af4765b5a9987ca2810def2589aa3350"},
        {"ABCDEFGHIJKLMNOPQ", "af4765b5a9987ca2810def2589aa33504c50a8d51c7d974bd8b2a48be29ebf30"},
        {"00:11:22:33:44:55", "5a1bd598398805c499df3785078c7ffb8cb9d5927f917c813c1851fc147b4f3c"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        const std::string text = c.input;
        EXPECT_EQ(std::optional<std::string>(c.expected), DataChangeHelper::JQVChange(&text)) << c.input;
    }
    EXPECT_EQ(std::nullopt, DataChangeHelper::JQVChange(nullptr));
}

TEST(DataChangeHelperTests, Base64CipherRoundTripAndWrongKey)
{
    // The 11 bytes of text become one 16-byte block, hence 24 Base64 characters with two padding
    // signs.
    const std::optional<std::string> changed = DataChangeHelper::ChangeBase64String("hello world", "secret");
    EXPECT_EQ(std::optional<std::string>("saNp+Wn4B29axdRitaY4QA=="), changed);
    EXPECT_EQ(std::optional<std::string>("hello world"), DataChangeHelper::RevertBase64String(*changed, "secret"));
    StderrCapture capture;
    // A wrong key must be noticed and reported as nullopt with a log line, not returned as garbled
    // text.
    EXPECT_EQ(std::nullopt, DataChangeHelper::RevertBase64String(*changed, "other"));
    EXPECT_NE(std::string::npos, capture.Text().find("[ERROR] failed to decrypt|CCCryptoStatus: -4304"));
}

TEST(JQVBackendConnectionTests, LocalTimeTextByZone)
{
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned. The pointer itself is
    // later only compared with null, to tell an unset TZ from an empty one.
    const std::string savedZone = saved != nullptr ? saved : "";
    // POSIX zone text counts hours west of Greenwich, so "EST5" is -5 * 3600 = -18000 and "CET-1"
    // is +3600. The offset is padded with zeros to five characters, and a positive one has no plus
    // sign.
    const struct { const char* zone; const char* expected; } cases[] = {
        {"UTC0", "2023-11-14 22:13:20 00000 (UTC)"},
        {"EST5", "2023-11-14 17:13:20 -18000 (EST)"},
        {"CET-1", "2023-11-14 23:13:20 03600 (CET)"},
    };
    for (const auto& c : cases)
    {
        setenv("TZ", c.zone, 1);
        // Makes the C library read the changed TZ; setenv alone need not affect later conversions.
        tzset();
        EXPECT_EQ(c.expected, JQVBackendConnection::LocalTimeText(1700000000)) << c.zone;
    }
    if (saved != nullptr)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(JQVBackendConnectionTests, AnalyticsSignatureKnownAnswer)
{
    auto connection = JQVBackendConnection::InitWithURL("https://127.0.0.1:8443/zerdo/bi/v1", "KEY1", "s3cr3t");
    const PropertyListValue params = Dictionary({
        {"method", PropertyListValue::String("game_action")},
        {"api_key", PropertyListValue::String("KEY1")},
        {"data", PropertyListValue::String("{ \"a\" : \"x y\" }")},
        {"Zed", PropertyListValue::Integer(1)},
        {"timestamp", PropertyListValue::String("1700000000")},
        {"photo", Data(std::string("\x00\x01", 2))},
    });
    // Names are in byte order, so "Zed" comes before "api_key", and the binary "photo" is left
    // out. A space in a value first becomes '+', then %2B, and then %252B when the joined text is
    // encoded as a whole. The separators '=' and '&' meet only that last step and become %3D and
    // %26.
    EXPECT_EQ("Zed%3D1%26api_key%3DKEY1%26data%3D%257B%252B%2522a%2522%252B%253A%252B%2522x%252By%2522%252B%257D%26"
              "method%3Dgame_action%26timestamp%3D1700000000",
        JQVBackendConnection::EncodedParameterText(params));
    // The signature is 20 bytes in Base64, percent-escaped afterwards: '/' shows as %2F and the
    // padding as %3D.
    EXPECT_EQ("tKGjLYKMDFz2n9KidX5%2FrYH30A0%3D", connection->AnalyticsSignatureFromArguments(params, "POST"));
}

TEST(JQVBackendConnectionTests, GeneralSignatureKnownAnswer)
{
    auto connection = JQVBackendConnection::InitWithURL("https://127.0.0.1:8443/zerdo/bi/v1", "KEY1", "s3cr3t");
    const PropertyListValue params = Dictionary({
        {"method", PropertyListValue::String("save_notification")},
        {"format", PropertyListValue::String("plist")},
        {"api_key", PropertyListValue::String("KEY1")},
        {"timestamp", PropertyListValue::String("1700000000")},
    });
    EXPECT_EQ("iAwaHd3%2BxLmtOeDIZ5hcdaxEtWg%3D", connection->SignatureFromArguments(params, "POST"));
}

TEST(JQVBackendResponseTests, OneTextPartBodyBytes)
{
    const PropertyListValue params = Dictionary({{"a", PropertyListValue::String("1")}});
    // Line ends are CRLF, a blank line parts the headers from the value, and the closing delimiter
    // differs from the opening one by its trailing "--".
    EXPECT_EQ("--GOGO-87dae883c6039b244c0d341f45f8-SEP\r\n"
              "Content-Disposition: form-data; name=\"a\"\r\n"
              "\r\n"
              "1\r\n"
              "--GOGO-87dae883c6039b244c0d341f45f8-SEP--\r\n",
        JQVBackendResponse::BuildBody(params, JQVBackendResponse::BoundaryFor(params)));
}

TEST(JQVBackendResponseTests, AValueHoldingTheBoundaryGetsAFreshOne)
{
    const PropertyListValue plain = Dictionary({{"a", PropertyListValue::String("1")}});
    EXPECT_EQ(JQVBackendResponse::kBoundary, JQVBackendResponse::BoundaryFor(plain));
    // The value contains the default boundary, so using that one would put delimiter text inside a
    // part.
    const PropertyListValue tricky =
        Dictionary({{"a", PropertyListValue::String(std::string("x--") + JQVBackendResponse::kBoundary)}});
    auto response = JQVBackendResponse::InitWithConnection(nullptr, tricky);
    const std::string type = *response->GetRequest().ValueForHTTPHeaderField("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(0u, type.rfind(prefix, 0));
    const std::string boundary = type.substr(prefix.size());
    EXPECT_NE(JQVBackendResponse::kBoundary, boundary);
    const std::string& body = response->GetRequest().httpBody;
    EXPECT_EQ(0u, body.rfind("--" + boundary + "\r\n", 0));
    // The closing delimiter is the boundary plus six characters: two dashes on either side and
    // CRLF. Finding it at size - boundary - 6 proves that the body ends with it and that header
    // and body agree on the boundary.
    EXPECT_EQ(body.size() - boundary.size() - 6, body.rfind("--" + boundary + "--\r\n"));
}
