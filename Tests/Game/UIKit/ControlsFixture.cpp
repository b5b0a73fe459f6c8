/*
 * Records what controls send to a test receiver as text lines and gives each control test a clean
 * start. A message ends in one of the ControlsReceiver handlers, which formats its argument and
 * passes it to Record; Record puts the receiver's object name in front, the currently sending
 * control behind, and appends the line to one list that Received hands out. That list and the two
 * `current` statics outlive a single test, so SetUp has to reset them before a test reads or sends
 * anything.
 */
#include "Tests/Game/UIKit/ControlsFixture.h"

#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UICheckbox.h"
#include "Game/UIKit/UIInput.h"

namespace uikit
{
namespace
{
std::vector<std::string> s_Received;

// Asks the checkbox static first, so it wins if both are set; with neither set the line gets no
// suffix.
std::string CurrentSuffix()
{
    KemraEngine::Component* current = nullptr;
    if (UICheckbox::current != nullptr)
        current = UICheckbox::current;
    else if (UIInput::current != nullptr)
        current = UIInput::current;
    if (current == nullptr)
        return "";
    return " current=" + covane::StringToUTF8(current->get_gameObject()->get_name());
}
}

std::vector<std::string>& Received()
{
    return s_Received;
}

void ControlsReceiver::Record(const std::string& line)
{
    // The suffix is read while the message is being handled, as a control may name itself only
    // during the send.
    s_Received.push_back(covane::StringToUTF8(get_gameObject()->get_name()) + "." + line + CurrentSuffix());
}

void ControlsReceiver::OnActivate(bool state)
{
    Record(std::string("OnActivate(") + (state ? "true" : "false") + ")");
}

void ControlsReceiver::OnButton(KemraEngine::GameObject* sender)
{
    Record("OnButton(" + (sender != nullptr ? covane::StringToUTF8(sender->get_name()) : std::string("none")) + ")");
}

void ControlsReceiver::OnSubmit()
{
    Record("OnSubmit");
}

void ControlsReceiver::OnInputChanged(covane::Object*)
{
    Record("OnInputChanged");
}

void ControlsReceiver::OnSelectionChange(covane::String* item)
{
    Record("OnSelectionChange(" + covane::StringToUTF8(item) + ")");
}

namespace
{
using namespace covane;
constexpr MethodDef kReceiverMethods[] = {
    COVANE_METHOD(ControlsReceiver, OnActivate, kMethodPrivate),
    COVANE_METHOD(ControlsReceiver, OnButton, kMethodPrivate),
    COVANE_METHOD(ControlsReceiver, OnSubmit, kMethodPrivate),
    COVANE_METHOD(ControlsReceiver, OnInputChanged, kMethodPrivate),
    COVANE_METHOD(ControlsReceiver, OnSelectionChange, kMethodPrivate),
};
constexpr ClassDef kReceiver = WithMethods(DeclareClass("Game.dll", "", ControlsReceiver::kScriptTypeName,
    "KemraEngine.MonoBehaviour", kTypePublic, sizeof(ControlsReceiver)), kReceiverMethods);
COVANE_REGISTER_CLASS(ControlsReceiver, kReceiver)
}

void ControlsTest::SetUp()
{
    UIKitTest::SetUp();
    s_Received.clear();
    UICheckbox::current = nullptr;
    UIInput::current = nullptr;
}

void ControlsTest::TearDown()
{
    // Cleared before the base fixture ends, so neither static keeps pointing at an object of the
    // finished test.
    UICheckbox::current = nullptr;
    UIInput::current = nullptr;
    UIKitTest::TearDown();
}

ControlsReceiver* ControlsTest::MakeReceiver(const char* name)
{
    return MakeWith<ControlsReceiver>(name);
}

void AddAtlasSprite(UIAtlas* atlas, const char* name, KemraEngine::Rect outer, KemraEngine::Rect inner)
{
    UIAtlas::SpriteEntry* entry = UIAtlas::SpriteEntry::New();
    entry->name = covane::StringNew(name);
    entry->outer = outer;
    entry->inner = inner;
    // The list holds references, so ListAdd gets the address of the pointer, not the entry itself.
    covane::ListAdd(atlas->spriteList, &entry);
}

void ExpectColor(KemraEngine::Color expected, KemraEngine::Color actual, const std::string& what)
{
    EXPECT_NEAR(expected.r, actual.r, 1e-3f) << what;
    EXPECT_NEAR(expected.g, actual.g, 1e-3f) << what;
    EXPECT_NEAR(expected.b, actual.b, 1e-3f) << what;
    EXPECT_NEAR(expected.a, actual.a, 1e-3f) << what;
}
}
