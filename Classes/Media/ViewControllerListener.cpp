/*
 * Connects listener objects to the view controllers' notifications through a table pairing each
 * notification with a selector name and a member function. Registering asks the listener about
 * each selector and adds an observer for those it answers; the tokens are kept per listener until
 * unregistering hands them back. The token map has no lock, so calls must not overlap between
 * threads.
 */
#include "Classes/Media/ViewControllerListener.h"

#include <map>
#include <vector>

#include "Classes/UI/ViewControllerNotifications.h"

namespace
{
struct ListenerMessage
{
    // The address of the name constant, so the name is read at registration and not while globals
    // are still being initialised.
    const char* const* notification;
    const char* selector;
    void (KemraViewControllerListener::*message)(const NSNotification&);
};

const ListenerMessage kMessages[] = {
    {&kKemraViewDidLayoutSubviews, "viewDidLayoutSubviews:", &KemraViewControllerListener::viewDidLayoutSubviews},
    {&kKemraViewDidDisappear, "viewDidDisappear:", &KemraViewControllerListener::viewDidDisappear},
    {&kKemraViewWillDisappear, "viewWillDisappear:", &KemraViewControllerListener::viewWillDisappear},
    {&kKemraViewDidAppear, "viewDidAppear:", &KemraViewControllerListener::viewDidAppear},
    {&kKemraViewWillAppear, "viewWillAppear:", &KemraViewControllerListener::viewWillAppear},
    {&kKemraInterfaceWillChangeOrientation, "interfaceWillChangeOrientation:",
        &KemraViewControllerListener::interfaceWillChangeOrientation},
    {&kKemraInterfaceDidChangeOrientation, "interfaceDidChangeOrientation:",
        &KemraViewControllerListener::interfaceDidChangeOrientation},
};

// The notification centre's tokens of each registered listener.
std::map<KemraViewControllerListener*, std::vector<int>>& Registrations()
{
    static std::map<KemraViewControllerListener*, std::vector<int>> registrations;
    return registrations;
}
}

void RegisterViewControllerListener(KemraViewControllerListener* listener)
{
    UnregisterViewControllerListener(listener);
    std::vector<int>& tokens = Registrations()[listener];
    for (const ListenerMessage& row : kMessages)
    {
        if (!listener->RespondsToSelector(row.selector))
            continue;
        const auto message = row.message;
        // The observer holds the bare listener pointer, so a listener must be unregistered before
        // it is destroyed.
        tokens.push_back(NSNotificationCenter::Default().AddObserver(
            *row.notification, nullptr, [listener, message](const NSNotification& n) { (listener->*message)(n); }));
    }
}

void UnregisterViewControllerListener(KemraViewControllerListener* listener)
{
    auto found = Registrations().find(listener);
    if (found == Registrations().end())
        return;
    for (int token : found->second)
        NSNotificationCenter::Default().RemoveObserver(token);
    Registrations().erase(found);
}
