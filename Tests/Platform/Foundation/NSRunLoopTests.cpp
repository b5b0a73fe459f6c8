/*
 * Exercises the run loop, the notification centre, the main bundle, framework loading and
 * assertion handling, all of which keep process-wide state. The run loop and notification tests
 * therefore reset their shared object before use, and the tests that install a handler or register
 * a framework take it out again. Callbacks write into local vectors, a local counter or a
 * file-level string, and the tests compare these once the calls have returned.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"

TEST(NSRunLoopTests, DelayedWorkAndTheMainQueueRunOnALaterTurnInOrder)
{
    NSRunLoop& loop = NSRunLoop::Main();
    loop.Reset();
    std::vector<std::string> ran;
    // A delay of zero does not run the work inside the call; it still waits for a turn of the
    // loop, as the empty vector below shows.
    loop.PerformAfterDelay([&] { ran.push_back("delayed"); }, 0.0);
    loop.DispatchAsync([&] {
        ran.push_back("queued");
        // Work scheduled while a turn runs waits for the next one.
        loop.DispatchAsync([&] { ran.push_back("next turn"); });
    });
    loop.PerformAfterDelay([&] { ran.push_back("later"); }, 3600.0);
    EXPECT_TRUE(ran.empty());
    // The zero-delay work, the queued work and the work an hour away make three; the nested entry
    // does not exist until the first turn runs.
    EXPECT_EQ(3u, loop.GetPendingCount());
    loop.RunOnce();
    EXPECT_EQ(std::vector<std::string>({"delayed", "queued"}), ran);
    loop.RunOnce();
    EXPECT_EQ(std::vector<std::string>({"delayed", "queued", "next turn"}), ran);
    // Four entries were scheduled in all and three have run, so the one-hour callback is what
    // remains.
    EXPECT_EQ(1u, loop.GetPendingCount());
    // The callback still pending holds a reference to the local vector, so it must be dropped
    // before that vector goes out of scope.
    loop.Reset();
}

TEST(NSRunLoopTests, InputSourcesArePolledEveryTurnAndWhenInputIsAccepted)
{
    NSRunLoop& loop = NSRunLoop::Main();
    loop.Reset();
    int polls = 0;
    const int source = loop.AddInputSource([&polls] { ++polls; });
    loop.RunOnce();
    // This polls the sources without a call to RunOnce, so the turn above and this call add one
    // poll each and make two.
    loop.AcceptInputBeforePastDate();
    EXPECT_EQ(2, polls);
    // The source refers to the local counter, so it has to be gone before the test returns; the
    // following turn proves it by leaving the count at 2.
    loop.RemoveInputSource(source);
    loop.RunOnce();
    EXPECT_EQ(2, polls);
}

TEST(NSNotificationCenterTests, ObserversOfANameAndOptionallyOfOneObject)
{
    NSNotificationCenter& centre = NSNotificationCenter::Default();
    centre.Reset();
    int sender = 0;
    int other = 0;
    std::vector<std::string> heard;
    // A null object subscribes to the name whoever sends it, while the next observer hears the
    // name only from the address it gave.
    centre.AddObserver("kName", nullptr, [&](const NSNotification& n) { heard.push_back("any:" + n.name); });
    const int token = centre.AddObserver("kName", &sender, [&](const NSNotification&) { heard.push_back("sender"); });
    centre.AddObserver("kOther", nullptr, [&](const NSNotification&) { heard.push_back("other"); });
    centre.Post("kName", &sender);
    centre.Post("kName", &other);
    centre.RemoveObserver(token);
    centre.Post("kName", &sender);
    // The first post reaches both observers in the order they were added, the second has another
    // sender, and the third comes after the sender's observer was removed. Nothing posts kOther,
    // so its observer stays silent.
    EXPECT_EQ(std::vector<std::string>({"any:kName", "sender", "any:kName", "any:kName"}), heard);
    centre.Reset();
}

TEST(NSBundleTests, TheMainBundlesInformationDictionaryAndAMalformedOne)
{
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kemra-bundle-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    NSBundle::SetMainBundlePath(folder);
    EXPECT_EQ(folder, NSBundle::GetMainBundlePath());
    // A folder without an Info.plist still answers a dictionary, just one with no entries, so
    // callers can search it without a special case.
    EXPECT_EQ(PropertyListValue::kDictionary, NSBundle::GetMainBundleInfoDictionary().kind);
    EXPECT_TRUE(NSBundle::GetMainBundleInfoDictionary().dictionary.empty());
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the bundle reads it.
    std::ofstream(folder + "/Info.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                             "<key>CFBundleIdentifier</key><string>com.example.game</string>"
                                             "</dict></plist>";
    // The file is read while the path is being set, as the log captured during the later call
    // shows, so an unchanged path is set again to pick up new content.
    NSBundle::SetMainBundlePath(folder);
    const PropertyListValue* identifier = NSBundle::GetMainBundleInfoDictionary().Find("CFBundleIdentifier");
    ASSERT_NE(nullptr, identifier);
    EXPECT_EQ("com.example.game", identifier->text);
    std::ofstream(folder + "/Info.plist") << "<plist><dict><key>broken";
    testing::internal::CaptureStderr();
    NSBundle::SetMainBundlePath(folder);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("Info.plist is malformed")) << log;
    EXPECT_TRUE(NSBundle::GetMainBundleInfoDictionary().dictionary.empty());
    unlink((folder + "/Info.plist").c_str());
    // rmdir removes only an empty folder, so the file has to go first.
    rmdir(folder.c_str());
}

namespace
{
// The address of a static serves as the symbol: it is never null and stays valid for the whole
// run. Other names answer null, as a failed lookup does.
void* Symbols(const char* name)
{
    static int s_Symbol;
    return std::string(name) == "TestSymbol" ? &s_Symbol : nullptr;
}

std::string s_Asserted;
void RecordAssertion(const char* file, int line, const char* text)
{
    s_Asserted = std::string(file) + ":" + std::to_string(line) + ": " + text;
}
}

TEST(NSBundleTests, FrameworksLoadOnlyWhenTheSystemHasThem)
{
    EXPECT_FALSE(NSBundle::Load("/System/Library/Frameworks/Test.framework"));
    NSBundle::RegisterFramework("/System/Library/Frameworks/Test.framework", &Symbols);
    // Registering a framework only makes it loadable. Its symbols are found from Load until
    // Unload.
    EXPECT_EQ(nullptr, NSLookupProcessSymbol("TestSymbol"));
    ASSERT_TRUE(NSBundle::Load("/System/Library/Frameworks/Test.framework"));
    EXPECT_NE(nullptr, NSLookupProcessSymbol("TestSymbol"));
    EXPECT_EQ(nullptr, NSLookupProcessSymbol("OtherSymbol"));
    NSBundle::Unload("/System/Library/Frameworks/Test.framework");
    EXPECT_EQ(nullptr, NSLookupProcessSymbol("TestSymbol"));
    NSBundle::UnregisterFramework("/System/Library/Frameworks/Test.framework");
}

TEST(NSExceptionTests, AnInstalledAssertionHandlerMayReturn)
{
    NSSetAssertionHandler(&RecordAssertion);
    NSHandleAssertionFailure("File", 12, "text");
    // The handler is taken out so that later assertion failures no longer end up in s_Asserted.
    NSSetAssertionHandler(nullptr);
    EXPECT_EQ("File:12: text", s_Asserted);
    const NSException exception = NSMakeException("Name", "Reason");
    EXPECT_EQ("Name", exception.name);
    EXPECT_EQ("Reason", exception.reason);
    EXPECT_FALSE(exception.callStackSymbols.empty());
}

TEST(NSExceptionTests, TheDefaultAssertionHandlerRaisesAndTheProcessEnds)
{
    // This style runs the dying statement in a freshly started copy of the test program instead of
    // a bare fork, which matters once other threads may exist. The expected text is matched
    // against what that child writes to stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(NSHandleAssertionFailure("File", 7, "broken"), "Assertion failure in File:7: broken");
}
