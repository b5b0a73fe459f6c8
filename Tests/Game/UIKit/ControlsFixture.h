#pragma once

#include <string>
#include <vector>

#include "Tests/Game/UIKit/UIKitFixture.h"

struct UIAtlas;

// What the controls send, seen by a receiver component of the tests.
namespace uikit
{
// "Receiver.OnActivate(true)", "Receiver.OnButton(Button)", "Receiver.OnSubmit",
// "Receiver.OnSelectionChange(Red)", each with " current=NAME" when a
// control's `current` static names the sender's object during the send.
std::vector<std::string>& Received();

struct ControlsReceiver : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIKitTestControlsReceiver";

    void Record(const std::string& line);
    void OnActivate(bool state);
    void OnButton(KemraEngine::GameObject* sender);
    void OnSubmit();
    void OnInputChanged(covane::Object* input);
    void OnSelectionChange(covane::String* item);
};

class ControlsTest : public UIKitTest
{
public:
    void SetUp() override;
    void TearDown() override;

    // A receiver on a new object of that name.
    ControlsReceiver* MakeReceiver(const char* name = "Receiver");
    // Runs frames until `seconds` of the fixture's 1/64 s frames have passed.
    void RunSeconds(float seconds) { RunFrames(static_cast<int>(seconds * 64.0f + 0.5f)); }
};

// A sprite record of `atlas`: its outer and inner rectangles in the atlas's coordinates.
void AddAtlasSprite(UIAtlas* atlas, const char* name, KemraEngine::Rect outer, KemraEngine::Rect inner);

void ExpectColor(KemraEngine::Color expected, KemraEngine::Color actual, const std::string& what);
}
