/*
 * Exercises the raw upload handler, the buffering download handler and the status rules directly,
 * with no connection involved. The upload is read to its end in pieces, and the download goes from
 * an announced length through received bytes to completion, so later checks in a test rest on the
 * state left by earlier calls. Handlers are reference counted: the test holds one reference from
 * creation and gives it back with Release.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Export/WebRequest/DownloadHandler.h"
#include "Runtime/Export/WebRequest/StatusHelper.h"
#include "Runtime/Export/WebRequest/UploadHandler.h"

TEST(WebRequestHandlerTests, RawUploadReadsInPiecesThenEnds)
{
    UploadHandlerRaw* upload = KEMRA_NEW(UploadHandlerRaw, kMemWebRequest)("0123456789", 10);
    char buffer[16] = {};
    // The two numbers multiply to the byte limit, 2 * 2 = 4, and the result counts bytes, not
    // items.
    EXPECT_EQ(4, upload->Read(buffer, 2, 2));
    EXPECT_EQ(0, std::memcmp(buffer, "0123", 4));
    EXPECT_FLOAT_EQ(0.4f, upload->GetProgress());
    EXPECT_EQ(6u, upload->GetRemaining());
    // Sixteen bytes are asked for but 10 - 4 = 6 are left, so the read comes back short.
    EXPECT_EQ(6, upload->Read(buffer, 1, 16));
    EXPECT_EQ(0, std::memcmp(buffer, "456789", 6));
    // Reaching the end gives 0, unlike the -1 that the handler without data gives below.
    EXPECT_EQ(0, upload->Read(buffer, 1, 16));
    EXPECT_EQ(0u, upload->GetRemaining());
    upload->Rewind();
    EXPECT_EQ(0u, upload->GetPosition());
    upload->Release();

    UploadHandlerRaw* empty = KEMRA_NEW(UploadHandlerRaw, kMemWebRequest)(nullptr, 0);
    EXPECT_EQ(-1, empty->Read(buffer, 1, 16));
    EXPECT_FLOAT_EQ(1.0f, empty->GetProgress());
    empty->Release();
}

TEST(WebRequestHandlerTests, BufferProgressFollowsTheAnnouncedLength)
{
    DownloadHandlerBuffer* buffer = KEMRA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    // No length yet: halfway, by convention.
    EXPECT_FLOAT_EQ(0.5f, buffer->GetDownloadProgress());
    buffer->SetContentLength(8);
    EXPECT_FLOAT_EQ(0.0f, buffer->GetDownloadProgress());
    EXPECT_EQ(2u, buffer->ReceiveData("ab", 2));
    EXPECT_FLOAT_EQ(0.25f, buffer->GetDownloadProgress());
    EXPECT_EQ(8u, buffer->GetContentLength());
    // Completion overrides the ratio: 2 of 8 bytes came, yet the progress becomes 1 and the buffer
    // holds just those 2.
    buffer->OnCompleteContent();
    EXPECT_FLOAT_EQ(1.0f, buffer->GetDownloadProgress());
    EXPECT_EQ(std::string("ab"), std::string((const char*)buffer->GetBufferData(), buffer->GetBufferSize()));
    // The extra pair leaves the creation reference in place, so the handler can still be asked
    // afterwards.
    buffer->Retain();
    buffer->Release();
    EXPECT_TRUE(buffer->IsComplete());
    buffer->Release();
}

// An announcement of 4 GiB reserves no more than the cap: the bytes that
// arrive decide what is allocated.
TEST(WebRequestHandlerTests, AHugeAnnouncedLengthReservesAtMostTheCap)
{
    DownloadHandlerBuffer* buffer = KEMRA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    buffer->SetContentLength(0xFFFFFFFFu);
    EXPECT_LE(buffer->GetReservedSize(), (size_t)DownloadHandlerBuffer::kMaxReservation);
    EXPECT_EQ(0xFFFFFFFFu, buffer->GetContentLength());
    EXPECT_EQ(10u, buffer->ReceiveData("0123456789", 10));
    EXPECT_LT(buffer->GetDownloadProgress(), 1.0f);
    buffer->SetContentLength(100);
    EXPECT_GE(buffer->GetReservedSize(), 100u);
    buffer->Release();
}

TEST(WebRequestHandlerTests, StatusRulesByCode)
{
    struct Case
    {
        int code;
        bool error;
        bool redirect;
        bool body;
    };
    // Rows sit on both sides of the limits 299/300 and 399/400. Within the 3xx range 304, 306 and
    // 308 are no redirects and keep their body.
    const Case cases[] = {
        {0, false, false, true}, {100, false, false, false}, {101, false, false, false},
        {200, false, false, true}, {299, false, false, true}, {300, false, true, false},
        {302, false, true, false}, {303, false, true, false}, {304, false, false, true},
        {305, false, true, false}, {306, false, false, true}, {307, false, true, false},
        {308, false, false, true}, {399, false, false, true}, {400, true, false, true},
        {404, true, false, true}, {500, true, false, true},
    };
    for (const Case& c : cases)
    {
        StatusHelper status;
        status.SetStatusCode(c.code);
        EXPECT_EQ(c.code, status.GetStatusCode());
        EXPECT_EQ(c.error, status.IsErrorStatus()) << c.code;
        EXPECT_EQ(c.redirect, status.IsRedirectStatus()) << c.code;
        EXPECT_EQ(c.body, status.HasResponseBody()) << c.code;
    }
}
