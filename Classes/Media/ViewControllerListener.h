#pragma once

#include "Platform/Foundation/NSNotificationCenter.h"

// An object that hears the view controllers' notifications (posted with the
// root view controller as object). Every message is optional: a listener
// answers those it names in RespondsToSelector.
class KemraViewControllerListener
{
public:
    virtual ~KemraViewControllerListener() = default;
    // `selector` is the message's name, e.g. "viewDidLayoutSubviews:".
    virtual bool RespondsToSelector(const char* selector) const = 0;
    virtual void viewDidLayoutSubviews(const NSNotification&) {}
    virtual void viewDidDisappear(const NSNotification&) {}
    virtual void viewWillDisappear(const NSNotification&) {}
    virtual void viewDidAppear(const NSNotification&) {}
    virtual void viewWillAppear(const NSNotification&) {}
    virtual void interfaceWillChangeOrientation(const NSNotification&) {}
    virtual void interfaceDidChangeOrientation(const NSNotification&) {}
};

// Observes, in the table's order, each notification whose message the
// listener answers; registering again first removes the earlier
// registration.
void RegisterViewControllerListener(KemraViewControllerListener* listener);
// Removes the listener from all seven notifications.
void UnregisterViewControllerListener(KemraViewControllerListener* listener);
