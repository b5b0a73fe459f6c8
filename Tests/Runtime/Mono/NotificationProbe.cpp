/*
 * Checks from inside a player that a local notification keeps what is put into it. Start fills
 * one, reads every value back through the getters and logs the result as a single line for the
 * reader of the player's output to compare.
 */
#include "Tests/Runtime/Mono/NotificationProbe.h"

#include <string>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Hashtable.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/core/AdsAndNotifications.h"
#include "ScriptAPI/core/Debug.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
using namespace covane;

namespace
{
void Log(const std::string& text)
{
    KemraEngine::Debug::Log(StringNew(("NotificationProbe: " + text).c_str()));
}

std::string Text(String* text)
{
    return text != nullptr ? StringToUTF8(text) : "(null)";
}
}

void NotificationProbe::Start()
{
    using KemraEngine::iOS::LocalNotification;
    // NewObject only allocates the script object; Construct has to follow before any property is
    // used.
    auto* notification = static_cast<LocalNotification*>(NewObject(ClassFromFullName(LocalNotification::kScriptTypeName)));
    notification->Construct();
    notification->set_alertBody(StringNew("Come back"));
    notification->set_applicationIconBadgeNumber(3);
    notification->SetFireDate(599565600.0);
    HashtableObject* userInfo = HashtableNew();
    int32_t level = 12;
    userInfo->Add(StringNew("level"), BoxValue(ClassFromFullName("System.Int32"), &level));
    notification->set_userInfo(userInfo);

    auto* read = static_cast<HashtableObject*>(notification->get_userInfo());
    // The key is a new string object, so the entry is found by its text and not by identity.
    covane::Object* value = read != nullptr ? read->get_Item(StringNew("level")) : nullptr;
    // The table hands back plain objects, so the class is checked before the value is unboxed as
    // an int32. An absent or differently typed entry is logged as "missing".
    const std::string entry = value != nullptr && value->m_Class == ClassFromFullName("System.Int32")
        ? "level=" + std::to_string(*static_cast<int32_t*>(UnboxValue(value)))
        : "missing";
    // The fire date is a double; casting it to a whole number keeps std::to_string from adding six
    // decimals.
    Log("alert " + Text(notification->get_alertBody()) + ", badge " +
        std::to_string(notification->get_applicationIconBadgeNumber()) + ", fire date " +
        std::to_string(static_cast<long long>(notification->GetFireDate())) + ", user info " + entry);
    // Called last, as the getters above still need the notification.
    notification->Destroy();
}

namespace
{
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(NotificationProbe, Start, kMethodPrivate),
};
constexpr ClassDef kProbe = WithMethods(DeclareClass(kAssembly, "KemraTests", "NotificationProbe",
    "KemraEngine.MonoBehaviour", kTypePublic, sizeof(NotificationProbe)), kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredNotificationProbe, kProbe)
}
}
