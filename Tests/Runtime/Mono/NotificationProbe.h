#pragma once

#include "ScriptAPI/core/Behaviours.h"

// A script component of "KemraTests.dll" that, at its Start, makes a local
// notification with an alert, a badge, a fire date and a user-info entry,
// reads each back through the notification's natives and logs
// "NotificationProbe: alert <text>, badge <n>, fire date <seconds>, user info
// <key>=<value>", or what went wrong.
namespace kemratests
{
struct NotificationProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.NotificationProbe";

    void Start();
};
}
