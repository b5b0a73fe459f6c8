/*
 * Drives the entries through which the iOS shell hands notifications, console output and display
 * facts to the engine. Notifications go into queues held for the whole process, and the caller's
 * objects are changed or emptied after the call to show that the queues hold copies. The device
 * token and the registration error are kept as the latest value only. The display test moves from
 * no application hooks to hooks on the stack and back to none, and its expectations depend on that
 * order.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "Classes/Kemra/KemraApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/iOS/IOSNotifications.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/MainDisplayEntries.h"
#include "Runtime/iOS/RenderingAPIs.h"

TEST(IOSNotificationsTests, NotificationsAreQueuedAsCopiesAndTheTokenAndErrorKept)
{
    // The queues are shared by the process, so they are emptied first for the counts below to be
    // exact, and again at the end.
    ClearIOSNotifications();
    UILocalNotification* local = UILocalNotification::New();
    local->alertBody = "hello";
    local->fireDate = 10.5;
    LocalNotificationCreateFromDictionary(local);
    // The queue must still say "hello" after this change and the release, which a stored pointer
    // to the same object would not.
    local->alertBody = "changed";
    local->Release();
    // Null adds nothing, so the count below stays at 1.
    LocalNotificationCreateFromDictionary(nullptr);
    ASSERT_EQ(1u, GetQueuedLocalNotifications().size());
    EXPECT_EQ("hello", GetQueuedLocalNotifications()[0]->alertBody.value_or(""));
    EXPECT_EQ(10.5, GetQueuedLocalNotifications()[0]->fireDate.value_or(0.0));
    PropertyListValue notification;
    notification.kind = PropertyListValue::kDictionary;
    // An empty dictionary is still queued, unlike null, and becomes record 0 without user info.
    RemoteNotificationCreateFromDictionary(&notification);
    PropertyListValue remote;
    remote.kind = PropertyListValue::kDictionary;
    PropertyListValue aps;
    aps.kind = PropertyListValue::kDictionary;
    aps.dictionary.emplace_back("alert", PropertyListValue::String("arrived"));
    aps.dictionary.emplace_back("badge", PropertyListValue::Integer(4, 'i'));
    // The "aps" entry is taken apart: its alert becomes alertBody and its badge becomes
    // badgeNumber. Just the other key, "level", is left in userInfo, hence the size of 1 below.
    remote.dictionary.emplace_back("aps", aps);
    remote.dictionary.emplace_back("level", PropertyListValue::String("7"));
    RemoteNotificationCreateFromDictionary(&remote);
    remote.dictionary.clear();
    RemoteNotificationCreateFromDictionary(nullptr);
    ASSERT_EQ(2u, GetQueuedRemoteNotifications().size());
    EXPECT_FALSE(GetQueuedRemoteNotifications()[0].HasUserInfo()) << "an empty payload";
    const RemoteNotificationRecord& received = GetQueuedRemoteNotifications()[1];
    EXPECT_EQ("arrived", received.alertBody);
    EXPECT_EQ(4, received.badgeNumber);
    ASSERT_TRUE(received.HasUserInfo());
    ASSERT_EQ(1u, received.userInfo.dictionary.size());
    EXPECT_EQ("level", received.userInfo.dictionary[0].first);

    // The token has a zero byte in the middle, so its length is passed along. The expected string
    // is built with a length as well, since a plain literal would end after the first byte.
    KemraRegisteredForRemoteNotifications("\x01\x00\x02", 3);
    EXPECT_EQ(std::string("\x01\x00\x02", 3), GetRemoteNotificationDeviceToken());
    // A shorter token replaces the old one whole; no bytes of the three-byte token remain.
    KemraRegisteredForRemoteNotifications("\x07", 1);
    EXPECT_EQ("\x07", GetRemoteNotificationDeviceToken());

    NSError error;
    KemraFailedToRegisterForRemoteNotifications(&error);
    EXPECT_EQ("unknown error", GetRemoteNotificationRegistrationError());
    error.localizedDescription = "no network";
    KemraFailedToRegisterForRemoteNotifications(&error);
    EXPECT_EQ("no network", GetRemoteNotificationRegistrationError());
    // A null error reads the same as one without a description, and it replaces "no network"
    // instead of leaving it.
    KemraFailedToRegisterForRemoteNotifications(nullptr);
    EXPECT_EQ("unknown error", GetRemoteNotificationRegistrationError());
    ClearIOSNotifications();
}

namespace
{
std::string s_Logged;
int Capture(int, const char* format, va_list args)
{
    char text[256];
    // vsnprintf cuts the text at 255 characters and ends it with a zero, so the append below stays
    // within the buffer.
    std::vsnprintf(text, sizeof(text), format, args);
    s_Logged += text;
    return 0;
}
}

TEST(IOSNotificationsTests, TheLogEntryHandlerTakesTheConsole)
{
    KemraSetLogEntryHandler(&Capture);
    ConsolePrintf("through the handler %d\n", 7);
    // The handler is taken out before the check, so later console output no longer lands in
    // s_Logged.
    KemraSetLogEntryHandler(nullptr);
    EXPECT_EQ("through the handler 7\n", s_Logged);
}

TEST(IOSNotificationsTests, TheFrameEntriesOfTheMainDisplay)
{
    // Nothing to start or commit without surfaces; the display list holds the
    // screens the shell has displays for: none without the application.
    KemraStartFrameOnMainDisplay(nullptr, nullptr);
    KemraCommitMetalCommandBuffer();
    KemraUpdateDisplayList();
    EXPECT_EQ(0, KemraGetDisplayListCount());
    KemraAppHooks hooks = {};
    // Only the main screen is reported as having a display, so the external screen connected below
    // is left out and the count is 1, not 2.
    hooks.isDisplayAvailable = [](void* screen) { return screen == UIScreen::MainScreen() ? 1 : 0; };
    KemraSetAppHooks(&hooks);
    UIScreen* external = UIScreen::Connect(640, 480, 1);
    KemraUpdateDisplayList();
    // The hooks live on this stack frame and must be removed before it ends. The list read
    // afterwards still has its one entry, as it changes on update, not on reading.
    KemraSetAppHooks(nullptr);
    EXPECT_EQ(1, KemraGetDisplayListCount());
    EXPECT_EQ(UIScreen::MainScreen(), KemraGetDisplayListHandle(0));
    // An index past the end gives null.
    EXPECT_EQ(nullptr, KemraGetDisplayListHandle(1));
    EXPECT_TRUE(UIScreen::Disconnect(1));
    (void)external;
    // Without loaded build settings the wanted interfaces are OpenGL ES 2 alone.
    int apis[3] = {-1, -1, -1};
    EXPECT_EQ(1, KemraGetRenderingAPIs(3, apis));
    EXPECT_EQ(kKemraRenderingAPIOpenGLES2, apis[0]);
    // Without the shell's application no rendering API is selected.
    EXPECT_EQ(nullptr, KemraGetAppHooks());
    EXPECT_EQ(0, KemraSelectedRenderingAPI());
    // No application hooks are set at this point, so the call only has to return.
    KemraQuitApplication();
}
