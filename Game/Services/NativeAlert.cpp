/*
 * Shows a platform alert and hands the answer to script subscribers. Show makes sure a receiver
 * object exists, copies its texts into native strings and calls the bridge with the receiver's
 * name and answer method. The answer arrives later at OnAlertButton, which invokes the shared
 * static buttonPressed delegate, so a handler should be added before the alert is shown.
 */
#include "Game/Services/NativeAlert.h"

#include <memory>
#include <vector>

#include "Game/GameNative.h"
#include "ScriptAPI/core/GameObject.h"

NativeAlert* NativeAlert::s_Receiver = nullptr;
AlertButtonHandler* NativeAlert::buttonPressed = nullptr;

namespace
{
// The button titles travel as an array of C strings plus a count; there is no terminating null
// entry.
typedef void ShowAlertBridge(const char* receiver, const char* method, const char* title, const char* message,
    const char* const* buttons, int32_t buttonCount);
Game::NativeSlot<ShowAlertBridge> s_ShowAlert;

// The test uses the engine object's own bool conversion instead of comparing the pointer with
// nullptr.
void EnsureReceiver()
{
    if (KemraEngine::Object::op_Implicit(NativeAlert::s_Receiver))
        return;
    // The name must equal the one Show passes to the bridge, since the answer is addressed by it.
    KemraEngine::GameObject* holder = KemraEngine::GameObject::New(covane::StringNew(NativeAlert::kReceiverName));
    KemraEngine::Object::DontDestroyOnLoad(holder);
    NativeAlert::s_Receiver = KemraEngine::ScriptCast<NativeAlert>(
        holder->AddComponent(KemraEngine::TypeOf<NativeAlert>()));
}
}

// A component that was not made by EnsureReceiver registers itself here too; the latest to awake
// becomes the receiver.
void NativeAlert::Awake()
{
    s_Receiver = this;
}

void NativeAlert::Show(covane::String* title, covane::String* message, covane::Array* buttons)
{
    // Checked before EnsureReceiver, so a refused call creates no object.
    if (buttons == nullptr)
        covane::RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    EnsureReceiver();
    const size_t count = covane::ArrayLength(buttons);
    // `texts` holds raw pointers obtained from `copies`. The unique_ptr keeps each NativeText at a
    // fixed address while the vector grows, and `copies` must live until the bridge returns.
    std::vector<std::unique_ptr<Game::NativeText>> copies;
    std::vector<const char*> texts;
    for (size_t i = 0; i < count; ++i)
    {
        copies.push_back(std::make_unique<Game::NativeText>(
            static_cast<covane::String*>(covane::ArrayGetObject(buttons, i))));
        texts.push_back(copies.back()->Get());
    }
    const Game::NativeText receiver(covane::StringNew(kReceiverName));
    const Game::NativeText method(covane::StringNew(kAnswerMethod));
    const Game::NativeText titleText(title);
    const Game::NativeText messageText(message);
    // With an empty button array the count is 0 and data() may be null.
    s_ShowAlert.Get("__Internal::_KemraShowAlert")(receiver.Get(), method.Get(), titleText.Get(), messageText.Get(),
        texts.data(), static_cast<int32_t>(count));
}

// Combining yields a new delegate, so the result has to be stored back.
void NativeAlert::add_ButtonPressed(AlertButtonHandler* handler)
{
    buttonPressed = static_cast<AlertButtonHandler*>(covane::DelegateCombine(buttonPressed, handler));
}

void NativeAlert::remove_ButtonPressed(AlertButtonHandler* handler)
{
    buttonPressed = static_cast<AlertButtonHandler*>(covane::DelegateRemove(buttonPressed, handler));
}

void NativeAlert::OnAlertButton(covane::String* pressedTitle)
{
    if (buttonPressed == nullptr)
        return;
    void* args[] = {pressedTitle};
    covane::Object* exception = nullptr;
    covane::DelegateInvoke(buttonPressed, args, 1, &exception);
    // DelegateInvoke reports a handler's exception through the out parameter; without this it
    // would be lost.
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}

// The method is looked up with one parameter, and the delegate gets a null target because the
// method is static.
AlertButtonHandler* NativeAlert::NewHandler(const char* classFullName, const char* method)
{
    static covane::Class* handlerClass = covane::ClassFromFullName(AlertButtonHandler::kScriptTypeName);
    const covane::Method* target = covane::ClassGetMethod(covane::ClassFromFullName(classFullName), method, 1);
    return static_cast<AlertButtonHandler*>(covane::DelegateNew(handlerClass, nullptr, target));
}

namespace
{
using namespace covane;

KEMRA_GAME_CLASS(AlertButtonHandlerClass, Game::DeclareGameClass("AlertButtonHandler", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(AlertButtonHandler)))

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(NativeAlert, s_Receiver, kFieldPrivate),
    COVANE_STATIC_FIELD(NativeAlert, buttonPressed, kFieldPrivate),
};
// OnAlertButton is listed under the same text that kAnswerMethod gives the bridge; rename both
// together.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(NativeAlert, Awake, kMethodPrivate),
    COVANE_METHOD(NativeAlert, Show, kMethodPublic),
    COVANE_METHOD(NativeAlert, add_ButtonPressed, kMethodPublic),
    COVANE_METHOD(NativeAlert, remove_ButtonPressed, kMethodPublic),
    COVANE_METHOD(NativeAlert, OnAlertButton, kMethodPublic),
};
KEMRA_GAME_CLASS(NativeAlertClass, With(Game::DeclareGameClass("NativeAlert", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(NativeAlert)), kFields, kMethods))
}
