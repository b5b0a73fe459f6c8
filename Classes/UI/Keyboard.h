#pragma once

#include <string>
#include <vector>

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UITextInput.h"

// The shell's on-screen keyboard: a single-line text field in a toolbar with
// Done and Cancel, or a multiline text view with that bar as its accessory,
// kept over the system keyboard as it comes up, moves and goes, hidden and
// shown again around interface rotations. Emoji typed into the single-line
// field are refused. The engine reaches it through the shell's keyboard
// entries (KemraShellServices.h), which Initialize connects to it.
// Thread safety: main thread only.
class KeyboardDelegate : public UITextFieldDelegate, public UITextViewDelegate
{
public:
    // Makes the one instance at launch; an assertion failure when it exists.
    static void Initialize();
    static KeyboardDelegate* Instance();
    // Whether the instance exists (Initialize ran or an entry made it).
    static bool IsInitialized() { return s_Instance != nullptr; }
    // Around an interface rotation: an open keyboard hides and comes back.
    static void StartReorientation();
    static void FinishReorientation();
    static bool IsReorienting() { return s_Instance != nullptr && s_Instance->m_Rotating; }
    // Forgets the instance (tests).
    static void DestroyForTests();

    // The multiline text view's height for a screen density.
    static double TextViewHeightForDPI(float dpi) { return dpi > 300.0f ? 75.0 : 100.0; }

    struct Params
    {
        const char* text;
        const char* placeholder;
        int keyboardType;
        int autocorrectionType;
        int keyboardAppearance;
        bool multiline;
        bool secure;
    };
    void SetKeyboardParams(const Params& params);
    void Show() { ShowUI(); }
    void Hide();
    void ShowUI();
    void HideUI();
    void SystemHideKeyboard();
    void PositionInput(const CGRect& keyboard, double x, double y);
    void UpdateInputHidden();
    std::string GetText() const;
    void SetText(const std::string& text);
    void TextInputDone();
    void TextInputCancel();

    bool IsActive() const { return m_Active; }
    bool IsDone() const { return m_Done; }
    bool IsCanceled() const { return m_Canceled; }
    UITextView* GetTextView() const { return m_TextView; }
    UITextField* GetTextField() const { return m_TextField; }
    UIView* GetEditView() const { return m_EditView; }
    UIToolbar* GetFieldToolbar() const { return m_FieldToolbar; }

    bool TextFieldShouldChangeCharacters(UITextField&, size_t location, size_t length,
        const std::string& replacement) override;
    bool TextFieldShouldReturn(UITextField&) override;
    bool TextViewShouldBeginEditing(UITextView&) override;

private:
    KeyboardDelegate();
    ~KeyboardDelegate() override;
    UIToolbar* CreateToolbarWithView(UIView* view);
    void KeyboardDidShow(const NSNotification& notification);
    void KeyboardDidChangeFrame(const NSNotification& notification);
    CGRect KeyboardFrameFrom(const NSNotification& notification) const;
    UITextInputView* Input() const { return m_InputView; }

    static inline KeyboardDelegate* s_Instance = nullptr;
    UITextView* m_TextView = nullptr;
    UIToolbar* m_ViewToolbar = nullptr;
    UITextField* m_TextField = nullptr;
    UIToolbar* m_FieldToolbar = nullptr;
    UITextInputView* m_InputView = nullptr;
    UIView* m_EditView = nullptr;
    std::string m_InitialText;
    mutable std::string m_ReturnedText;
    bool m_Multiline = false;
    bool m_Active = false;
    bool m_Done = false;
    bool m_Canceled = false;
    bool m_Rotating = false;
    std::vector<int> m_Observers;
};
