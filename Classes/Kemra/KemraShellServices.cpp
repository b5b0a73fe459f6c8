/*
 * Holds the shell's small services for the engine: the on-screen keyboard, the main view and root
 * controller, and counters of service calls. Keyboard calls go to the installed hooks; without
 * them, text is kept in a local string and the keyboard never reports done. The shown flag and the
 * counters are kept here whether or not hooks exist.
 */
#include "Classes/Kemra/KemraShellServices.h"

#include <atomic>
#include <string>

#include "Classes/Kemra/KemraApplication.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace
{
KemraShellServiceCounts s_Counts = {};
bool s_KeyboardShown = false;
// Holds one reference, taken and dropped in KemraSetMainView.
UIView* s_MainView = nullptr;
std::string s_KeyboardText;
std::atomic<const KemraKeyboardHooks*> s_KeyboardHooks{nullptr};

// Picks one hook by member pointer and answers null when either the table or that entry is
// missing, so callers need a single test.
template<class Member>
Member KeyboardHook(Member KemraKeyboardHooks::*member)
{
    const KemraKeyboardHooks* hooks = s_KeyboardHooks.load();
    return hooks != nullptr ? hooks->*member : nullptr;
}

}

extern "C" void KemraSetKeyboardHooks(const KemraKeyboardHooks* hooks)
{
    s_KeyboardHooks.store(hooks);
}

extern "C" void KemraSetKeyboardParams(int type, int autocorrection, int multiline, int secure, int alert,
    const char* text, const char* placeholder)
{
    if (auto setParams = KeyboardHook(&KemraKeyboardHooks::setParams))
        return setParams(type, autocorrection, multiline, secure, alert, text, placeholder);
    s_KeyboardText = text != nullptr ? text : "";
}

extern "C" void KemraSetKeyboardText(const char* text)
{
    if (auto setText = KeyboardHook(&KemraKeyboardHooks::setText))
        return setText(text);
    s_KeyboardText = text != nullptr ? text : "";
}

extern "C" const char* KemraGetKeyboardText(void)
{
    if (auto getText = KeyboardHook(&KemraKeyboardHooks::getText))
        return getText();
    // The pointer goes into the local string, so the next change of the text can invalidate it.
    return s_KeyboardText.c_str();
}

extern "C" int KemraIsKeyboardDone(void)
{
    auto isDone = KeyboardHook(&KemraKeyboardHooks::isDone);
    return isDone != nullptr ? isDone() : 0;
}

extern "C" UIView* KemraGetMainView(void)
{
    return s_MainView;
}

extern "C" UIViewController* KemraGetRootViewController(void)
{
    // The key window's controller once the shell made a window key with one.
    if (UIWindow* window = UIApplication::Shared().GetKeyWindow())
    {
        if (UIViewController* root = window->GetRootViewController())
            return root;
    }
    // Created on the first call that finds no key window controller, then reused for later such
    // calls.
    static UIViewController* s_Root = UIViewController::Create();
    return s_Root;
}

extern "C" void KemraSetMainView(UIView* view)
{
    // Retained before the old view is released, so that setting the same view again cannot drop
    // its last reference in between.
    if (view != nullptr)
        view->Retain();
    if (s_MainView != nullptr)
        s_MainView->Release();
    s_MainView = view;
}

extern "C" void KemraUpdateControllersAndLocation(void)
{
    ++s_Counts.controllerReports;
    KemraUpdateGameControllers();
}

extern "C" void KemraNotifyGfxInited(void)
{
    ++s_Counts.gfxInited;
    const KemraAppHooks* hooks = KemraGetAppHooks();
    if (hooks != nullptr && hooks->gfxInited != nullptr)
        hooks->gfxInited();
}

extern "C" void KemraShowKeyboard(void)
{
    ++s_Counts.keyboardShows;
    s_KeyboardShown = true;
    if (auto show = KeyboardHook(&KemraKeyboardHooks::show))
        show();
}

extern "C" void KemraHideKeyboard(void)
{
    ++s_Counts.keyboardHides;
    s_KeyboardShown = false;
    if (auto hide = KeyboardHook(&KemraKeyboardHooks::hide))
        hide();
}

extern "C" int KemraIsKeyboardShown(void)
{
    return s_KeyboardShown ? 1 : 0;
}

extern "C" KemraShellServiceCounts* KemraShellServiceCountsToUpdate(void)
{
    // Gives out the live record, which the sensor code increments directly;
    // KemraGetShellServiceCounts answers a copy instead.
    return &s_Counts;
}

extern "C" KemraShellServiceCounts KemraGetShellServiceCounts(void)
{
    return s_Counts;
}

extern "C" void KemraResetShellServiceCounts(void)
{
    s_Counts = {};
    // The shown flag is reset along with the counts, without calling the hide hook; the text and
    // the hooks stay.
    s_KeyboardShown = false;
}
