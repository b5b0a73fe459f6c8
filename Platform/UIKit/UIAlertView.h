#pragma once

#include <string>
#include <vector>

// A modal alert: title, message and ordered button titles; the pressed
// button's index and title go to the handler once the alert has closed.
// With the SDL back end the alert is an SDL message box (Show returns after
// the player chose); headless it stays pending until a test or a scripted
// "alert-button TITLE" line presses one of its buttons.
// Thread safety: main thread only.
class UIAlertView
{
public:
    // `user` is passed back unchanged; the handler runs once. An alert that
    // goes away unanswered (ClearForTests) calls `release` with it instead.
    typedef void (*Handler)(void* user, int buttonIndex, const char* buttonTitle);
    typedef void (*Release)(void* user);

    UIAlertView(std::string title, std::string message, std::vector<std::string> buttons, Handler handler,
        void* user, Release release = nullptr);

    // An alert without buttons cannot be answered: it is refused (false).
    bool Show();

    const std::string& GetTitle() const { return m_Title; }
    const std::string& GetMessage() const { return m_Message; }
    const std::vector<std::string>& GetButtons() const { return m_Buttons; }

    // Headless: presses the button titled `buttonTitle` on the oldest pending
    // alert that has one, which then closes. False when none has it.
    static bool PressPending(const char* buttonTitle);
    // Headless: the oldest pending alert closes with `buttonIndex`, which
    // need not name one of its buttons (the window system may dismiss an
    // alert with an index of its own). False when none is pending.
    static bool DismissPendingWithIndex(int buttonIndex);
    static size_t GetPendingCount();
    // The alerts shown so far (pending or answered), oldest first, for tests.
    static const std::vector<UIAlertView>& GetShownAlerts();
    static void ClearForTests();

private:
    bool ShowMessageBox();
    void Answer(int buttonIndex) const;

    std::string m_Title;
    std::string m_Message;
    std::vector<std::string> m_Buttons;
    Handler m_Handler;
    void* m_User;
    Release m_Release;
};
