#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/UIKit/UITouch.h"

// Text input as the shell's on-screen keyboard uses it: a single-line text
// field, a multiline text view, toolbars of bar items, the first responder
// and the system keyboard's notifications. This host's system keyboard is
// simulated: it comes up at the bottom of the main screen (216 points high in
// portrait, 162 in landscape) when an input becomes first responder and goes
// when it resigns; what is typed arrives from SDL2's text input with a
// display, or from the headless shell's "key-…" lines.
// Thread safety: main thread only.

extern const char* const UIKeyboardDidShowNotification;
extern const char* const UIKeyboardWillHideNotification;
extern const char* const UIKeyboardDidChangeFrameNotification;
extern const char* const UITextFieldTextDidEndEditingNotification;

// The user information of the keyboard notifications.
struct UIKeyboardNotificationInfo
{
    CGRect frameEnd;
};

// The input traits the keyboard honours.
struct UITextInputTraits
{
    int keyboardType = 0;
    int autocorrectionType = 0;
    bool secureTextEntry = false;
    int keyboardAppearance = 0;
    int autocapitalizationType = 2;
    int returnKeyType = 0;
};

class UITextField;
class UITextView;

class UITextFieldDelegate
{
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool TextFieldShouldChangeCharacters(UITextField&, size_t /*location*/, size_t /*length*/,
        const std::string& /*replacement*/)
    {
        return true;
    }
    virtual bool TextFieldShouldReturn(UITextField&) { return true; }
};

class UITextViewDelegate
{
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool TextViewShouldBeginEditing(UITextView&) { return true; }
};

// An input view: its text, its traits and whether it holds the focus.
class UITextInputView : public UIView
{
public:
    const std::string& GetText() const { return m_Text; }
    virtual void SetText(const std::string& text) { m_Text = text; }
    UITextInputTraits traits;

    // Takes the focus (and brings the keyboard up); false when refused.
    virtual bool BecomeFirstResponder();
    // Gives the focus up (the keyboard goes).
    virtual void ResignFirstResponder();
    bool IsFirstResponder() const;
    // Replaces the characters of the range (UTF-8 bytes) with `text`, as
    // typing does; false when the input refused the change.
    virtual bool ReplaceRange(size_t location, size_t length, const std::string& text);
    // Typing at the end of the text.
    bool InsertText(const std::string& text) { return ReplaceRange(m_Text.size(), 0, text); }
    // The return key.
    virtual void PressReturn() { InsertText("\n"); }

protected:
    explicit UITextInputView(CGRect frame);

private:
    std::string m_Text;
};

class UITextField : public UITextInputView
{
public:
    static UITextField* Create(CGRect frame) { return new UITextField(frame); }
    void SetDelegate(UITextFieldDelegate* delegate) { m_Delegate = delegate; }
    std::string placeholder;
    int borderStyle = 0;
    double fontSize = 17.0;
    int clearButtonMode = 0;

    bool ReplaceRange(size_t location, size_t length, const std::string& text) override;
    void PressReturn() override;
    void ResignFirstResponder() override;

private:
    explicit UITextField(CGRect frame) : UITextInputView(frame) {}
    UITextFieldDelegate* m_Delegate = nullptr;
};

class UITextView : public UITextInputView
{
public:
    static UITextView* Create(CGRect frame) { return new UITextView(frame); }
    void SetDelegate(UITextViewDelegate* delegate) { m_Delegate = delegate; }
    double fontSize = 12.0;
    // Shown above the keyboard while the view has the focus; retained.
    void SetInputAccessoryView(UIView* view);
    UIView* GetInputAccessoryView() const { return m_Accessory; }
    bool BecomeFirstResponder() override;

private:
    explicit UITextView(CGRect frame) : UITextInputView(frame) {}
    ~UITextView() override;
    UITextViewDelegate* m_Delegate = nullptr;
    UIView* m_Accessory = nullptr;
};

// One item of a toolbar: a custom view, or a system Done or Cancel button
// with its action.
struct UIBarButtonItem
{
    enum Kind
    {
        kCustomView,
        kDone,
        kCancel,
    };
    Kind kind = kCustomView;
    UIView* customView = nullptr;
    std::function<void()> action;
};

class UIToolbar : public UIView
{
public:
    static UIToolbar* Create(CGRect frame) { return new UIToolbar(frame); }
    // Custom views become the toolbar's subviews.
    void SetItems(std::vector<UIBarButtonItem> items);
    const std::vector<UIBarButtonItem>& GetItems() const { return m_Items; }
    // Taps the first item of that kind; false without one.
    bool Tap(UIBarButtonItem::Kind kind) const;

private:
    explicit UIToolbar(CGRect frame) : UIView(frame.size) { SetFrame(frame); }
    std::vector<UIBarButtonItem> m_Items;
};

// The input that holds the focus, or null.
UITextInputView* UIGetFirstResponder();
// The simulated keyboard's frame for the main screen as it stands.
CGRect UIKeyboardFrame();
// The user's actions on the simulated keyboard (SDL2 text input, the
// headless shell's lines): typing into the focused input, its return key,
// the Done and Cancel bar items above the keyboard, the keyboard moving or
// being hidden by the system, and the end of editing of another text field.
void UIKeyboardType(const std::string& text);
void UIKeyboardPressReturn();
bool UIKeyboardTapBarItem(UIBarButtonItem::Kind kind);
void UIKeyboardMoveTo(const CGRect& frame);
void UIKeyboardSystemHide();
void UIKeyboardEndEditingOfAnotherField();
