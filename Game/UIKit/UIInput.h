#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"

struct UILabel;
namespace KemraEngine
{
struct TouchScreenKeyboard;
}

// Makes a label editable. Selected through the event camera, it opens the
// on-screen keyboard on the device platforms (this player's) and mirrors
// its text, filtered by `validator` and cut to `maxChars`, into the label
// each frame; elsewhere the typed characters arrive as OnInput. A caret
// follows the text while selected, `defaultText` stands in while it is
// empty, and the keyboard's done key or Return submits by name to
// `eventReceiver`, with `current` set during the send.
struct UIInput : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIInput";
    static constexpr const char* kSubmitMessage = "OnSubmit";
    static constexpr const char* kChangedMessage = "OnInputChanged";
    static constexpr const char* kCaret = "|";
    // The platforms whose on-screen keyboard the input drives.
    static constexpr int32_t kPhonePlatform = 8;
    static constexpr int32_t kTabletPlatform = 11;

    // (text so far, next character) -> the character to append, 0 refusing it.
    struct Validator : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "UIInput/Validator";
    };

    // The input whose submit message is being sent; none at other times.
    static UIInput* current;

    KemraEngine::Ref<UILabel> label;
    int32_t maxChars;
    covane::String* caratChar;
    Validator* validator;
    int32_t type;
    bool isPassword;
    KemraEngine::Color activeColor;
    KemraEngine::Ref<KemraEngine::GameObject> eventReceiver;
    covane::String* functionName;
    covane::String* mText;
    covane::String* defaultText;
    KemraEngine::Color defaultColor;
    KemraEngine::TouchScreenKeyboard* keyboard;
    // The platform, read at wake-up: the keyboard path or the typed one.
    int32_t platform;

    void Construct();

    covane::String* GetText() { return mText; }
    void SetText(covane::String* value);
    bool GetSelected();
    void SetSelected(bool value);
    bool IsSelected() { return GetSelected(); }

    // The validator's answer for `next` after `text`; `next` without one.
    char16_t Validate(covane::String* text, char16_t next);
    static Validator* NewValidator(covane::Object* target, const char* method);

    void Awake();
    void Start();
    void Init();
    void Update();
    void OnSelect(bool isSelected);
    void OnInput(covane::String* input);
    void Submit();
    void UpdateLabel();
    // Destroys the open keyboard, if any.
    void CloseKeyboard();

private:
    bool UsesKeyboard() const { return platform == kPhonePlatform || platform == kTabletPlatform; }
};
