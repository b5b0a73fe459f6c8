/*
 * Shows modal alerts and passes the chosen button to a plain function handler. Show records a copy
 * in the shown list, then either runs an SDL message box and answers at once, or queues another
 * copy as pending. A pending alert is later answered by button title or by index, or dropped by
 * ClearForTests, which calls its release instead. The copies share one user pointer, so only the
 * pending one may hand it on.
 */
#include "Platform/UIKit/UIAlertView.h"

#include <cstring>
#include <utility>

#include <SDL.h>

#include "Platform/Foundation/NSLog.h"
#include "Platform/UIKit/UIApplication.h"

namespace
{
std::vector<UIAlertView>& Pending()
{
    static std::vector<UIAlertView> s_Pending;
    return s_Pending;
}

std::vector<UIAlertView>& Shown()
{
    static std::vector<UIAlertView> s_Shown;
    return s_Shown;
}
}

UIAlertView::UIAlertView(std::string title, std::string message, std::vector<std::string> buttons, Handler handler,
    void* user, Release release)
    : m_Title(std::move(title)), m_Message(std::move(message)), m_Buttons(std::move(buttons)), m_Handler(handler),
      m_User(user), m_Release(release)
{
}

bool UIAlertView::Show()
{
    if (m_Buttons.empty())
    {
        NSLog("UIAlertView: '%s' has no button to close it with", m_Title.c_str());
        return false;
    }
    // Recorded before the box opens, because the handler runs inside ShowMessageBox and may show
    // another alert; the list stays oldest first.
    Shown().push_back(*this);
    if (std::strcmp(UIApplication::Shared().GetBackEndName(), "sdl") == 0 && ShowMessageBox())
        return true;
    Pending().push_back(*this);
    return true;
}

bool UIAlertView::ShowMessageBox()
{
    std::vector<SDL_MessageBoxButtonData> buttons(m_Buttons.size());
    // Each button's id is its index, so the id SDL gives back indexes m_Buttons directly. The
    // titles are borrowed from m_Buttons, which outlives the call.
    for (size_t i = 0; i < m_Buttons.size(); ++i)
        buttons[i] = SDL_MessageBoxButtonData{0, static_cast<int>(i), m_Buttons[i].c_str()};
    const SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, nullptr, m_Title.c_str(), m_Message.c_str(),
        static_cast<int>(buttons.size()), buttons.data(), nullptr};
    // Stays or becomes -1 when no button was chosen; with three buttons that is answered as index
    // 2.
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
    {
        NSLog("UIAlertView: no message box (%s); the alert waits for a scripted answer", SDL_GetError());
        return false;
    }
    // Closing the box without a button counts as the last (the cancel) button.
    if (pressed < 0 || pressed >= static_cast<int>(m_Buttons.size()))
        pressed = static_cast<int>(m_Buttons.size()) - 1;
    Answer(pressed);
    return true;
}

void UIAlertView::Answer(int buttonIndex) const
{
    if (m_Handler == nullptr)
        return;
    // An index of no button has no title.
    const bool named = buttonIndex >= 0 && static_cast<size_t>(buttonIndex) < m_Buttons.size();
    // The title belongs to this alert, so a handler that keeps it must copy the text.
    m_Handler(m_User, buttonIndex, named ? m_Buttons[static_cast<size_t>(buttonIndex)].c_str() : "");
}

bool UIAlertView::PressPending(const char* buttonTitle)
{
    std::vector<UIAlertView>& pending = Pending();
    for (size_t i = 0; i < pending.size(); ++i)
    {
        const std::vector<std::string>& buttons = pending[i].m_Buttons;
        for (size_t b = 0; b < buttons.size(); ++b)
        {
            if (buttonTitle == nullptr || buttons[b] != buttonTitle)
                continue;
            // Taken off first: the handler may show the next alert.
            UIAlertView answered = std::move(pending[i]);
            // From here on `buttons` no longer refers to this alert; only `answered` and `b` may
            // be used.
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            answered.Answer(static_cast<int>(b));
            return true;
        }
    }
    return false;
}

bool UIAlertView::DismissPendingWithIndex(int buttonIndex)
{
    std::vector<UIAlertView>& pending = Pending();
    if (pending.empty())
        return false;
    UIAlertView answered = std::move(pending.front());
    pending.erase(pending.begin());
    // The index is passed on unchecked: 5 on an alert with two buttons reaches the handler as 5
    // with an empty title.
    answered.Answer(buttonIndex);
    return true;
}

size_t UIAlertView::GetPendingCount()
{
    return Pending().size();
}

const std::vector<UIAlertView>& UIAlertView::GetShownAlerts()
{
    return Shown();
}

void UIAlertView::ClearForTests()
{
    // Answered alerts have already left this list, so their user pointer is not released here.
    for (const UIAlertView& unanswered : Pending())
        if (unanswered.m_Release != nullptr)
            unanswered.m_Release(unanswered.m_User);
    Pending().clear();
    Shown().clear();
}
