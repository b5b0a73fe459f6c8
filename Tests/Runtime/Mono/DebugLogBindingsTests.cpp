/*
 * Checks the natives behind the script side's debug calls by resolving them through their
 * registered keys and reading what LogCapture recorded. Log tests go through one helper, which
 * registers the internal calls, resolves the slot and passes on the type, text and context. Each
 * test opens its capture before calling, so that the entry lands in it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Tests/Support/LogCapture.h"
#include "artifacts/generated/common/runtime/KemraEngineDebugBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
using InternalLogFunction = void(int32_t, covane::String*, ScriptingEngineObject*);

// Calls the native the way the script side does: through its slot, by its key.
void InternalLogThroughSlot(int32_t logType, const char* message, ScriptingEngineObject* context)
{
    // Registration has to come before Get, and it runs again on every use of this helper, so
    // repeating it must stay harmless.
    RegisterAllInternalCalls();
    InternalCallSlot<InternalLogFunction> slot;
    InternalLogFunction* native =
        slot.Get("KemraEngine.DebugLogHandler::Internal_Log(KemraEngine.LogType,System.String,KemraEngine.Object)");
    // A null message goes on as a null script string, not an empty one, so the null test really
    // exercises that case.
    native(logType, message != nullptr ? covane::StringNew(message) : nullptr, context);
}
}

TEST(DebugLogBindingsTests, EachLogTypeLogsWithItsMode)
{
    struct Row
    {
        int32_t logType;
        int32_t mode;
    };
    // Types outside 0 to 4 (here 5, 7, -1 and INT32_MIN) are expected to get the mode of type 1,
    // 0x204000.
    const Row rows[] = {
        {0, 0x4100}, {1, 0x204000}, {2, 0x4200}, {3, 0x4400}, {4, 0x24000}, {5, 0x204000}, {7, 0x204000},
        {-1, 0x204000}, {INT32_MIN, 0x204000},
    };
    for (const Row& row : rows)
    {
        // A fresh capture per row keeps the count at one; a shared one would reach 2 on the second
        // row.
        LogCapture capture;
        InternalLogThroughSlot(row.logType, "script says", nullptr);
        // Asserted rather than expected, because the next line indexes entry 0.
        ASSERT_EQ(1u, capture.Count()) << row.logType;
        const LogCapture::Entry entry = capture.Entries()[0];
        EXPECT_EQ("script says", entry.message) << row.logType;
        EXPECT_EQ(row.mode, entry.mode) << row.logType;
        EXPECT_EQ(0, entry.instanceID) << row.logType;
        EXPECT_EQ(0, entry.errorNum) << row.logType;
        EXPECT_EQ("artifacts/generated/common/runtime/KemraEngineDebugBindings.gen", entry.file) << row.logType;
        EXPECT_EQ(37, entry.line) << row.logType;
    }
}

TEST(DebugLogBindingsTests, TheContextGivesItsInstanceID)
{
    ScriptingEngineObject context{};
    // A nonzero ID tells this case from the null context, which logs 0.
    context.instanceID = 4242;
    LogCapture capture;
    InternalLogThroughSlot(3, "about an object", &context);
    ASSERT_EQ(1u, capture.Count());
    EXPECT_EQ(4242, capture.Entries()[0].instanceID);
}

TEST(DebugLogBindingsTests, ANullMessageLogsEmptyText)
{
    LogCapture capture;
    InternalLogThroughSlot(2, nullptr, nullptr);
    ASSERT_EQ(1u, capture.Count());
    EXPECT_EQ("", capture.Entries()[0].message);
    EXPECT_EQ(0x4200, capture.Entries()[0].mode);
}

TEST(DebugLogBindingsTests, MultibyteTextReachesTheLogAsUtf8)
{
    LogCapture capture;
    // The text is 6 characters in 10 bytes, with two-byte and three-byte sequences, so a byte-wise
    // or Latin-1 conversion would show.
    InternalLogThroughSlot(3, "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", nullptr);
    ASSERT_EQ(1u, capture.Count());
    EXPECT_EQ("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", capture.Entries()[0].message);
}

TEST(DebugLogBindingsTests, DrawLineAndBreakResolveAndLogNothing)
{
    RegisterAllInternalCalls();
    // The slot's function type must match the native's, since the call goes straight through the
    // returned pointer.
    InternalCallSlot<void(Vector3f*, Vector3f*, ColorRGBAf*, float, bool)> drawLine;
    InternalCallSlot<void()> breakSlot;
    Vector3f start(0.0f, 0.0f, 0.0f);
    Vector3f end(1.0f, 2.0f, 3.0f);
    ColorRGBAf color(1.0f, 0.0f, 0.0f, 1.0f);
    LogCapture capture;
    drawLine.Get("KemraEngine.Debug::INTERNAL_CALL_DrawLine(KemraEngine.Vector3&,KemraEngine.Vector3&,"
                 "KemraEngine.Color&,System.Single,System.Boolean)")(&start, &end, &color, 1.0f, true);
    breakSlot.Get("KemraEngine.Debug::Break()")();
    EXPECT_EQ(0u, capture.Count());
    // The vectors are passed by address, so a native that wrote to them would show here.
    EXPECT_EQ(2.0f, end.y);
}
