/*
 * Simulates text focus and the on-screen keyboard. One pointer holds the focused view; taking or
 * giving up focus changes it first and then posts the keyboard notifications, so observers see the
 * new state. Typed text, the return key and taps on the bar above the keyboard are routed through
 * that pointer, and do nothing while no view has focus. Text fields and text views add their
 * delegates' vetoes and the end-of-editing notification on top of the shared behaviour.
 */
#include "Platform/UIKit/UITextInput.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIScreen.h"

const char* const UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const UIKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
const char* const UITextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

namespace
{
const double kPortraitKeyboardHeight = 216.0;
const double kLandscapeKeyboardHeight = 162.0;

UITextInputView* s_FirstResponder = nullptr;

void PostKeyboard(const char* name, const CGRect& frame)
{
    // The info lives on this stack frame, so an observer that needs the frame later must copy it.
    const UIKeyboardNotificationInfo info{frame};
    NSNotificationCenter::Default().Post(name, nullptr, &info);
}

UIToolbar* AsToolbar(UIView* view)
{
    return dynamic_cast<UIToolbar*>(view);
}
}

CGRect UIKeyboardFrame()
{
    const CGSize screen = UIScreen::MainScreen()->GetBoundsSize();
    // A square screen counts as portrait. At 1024 x 768 the keyboard is 162 high and starts at y =
    // 606; at 768 x 1024 it is 216 high and starts at 808.
    const double height = screen.width > screen.height ? kLandscapeKeyboardHeight : kPortraitKeyboardHeight;
    return CGRect{{0.0, screen.height - height}, {screen.width, height}};
}

UITextInputView* UIGetFirstResponder()
{
    return s_FirstResponder;
}

UITextInputView::UITextInputView(CGRect frame) : UIView(frame.size)
{
    SetFrame(frame);
}

bool UITextInputView::BecomeFirstResponder()
{
    if (s_FirstResponder == this)
        return true;
    // The former view resigns while it still holds the focus, as resigning does nothing for any
    // other view. The keyboard's hide notification thus comes before the show notification below.
    if (s_FirstResponder != nullptr)
        s_FirstResponder->ResignFirstResponder();
    s_FirstResponder = this;
    const CGRect frame = UIKeyboardFrame();
    PostKeyboard(UIKeyboardDidChangeFrameNotification, frame);
    PostKeyboard(UIKeyboardDidShowNotification, frame);
    return true;
}

void UITextInputView::ResignFirstResponder()
{
    if (s_FirstResponder != this)
        return;
    s_FirstResponder = nullptr;
    PostKeyboard(UIKeyboardWillHideNotification, UIKeyboardFrame());
}

bool UITextInputView::IsFirstResponder() const
{
    return s_FirstResponder == this;
}

bool UITextInputView::ReplaceRange(size_t location, size_t length, const std::string& text)
{
    // std::string::replace throws for a position past the end, so such a text is appended instead;
    // a length past the end is cut by replace itself.
    if (location > m_Text.size())
        location = m_Text.size();
    m_Text.replace(location, length, text);
    return true;
}

bool UITextField::ReplaceRange(size_t location, size_t length, const std::string& text)
{
    if (m_Delegate != nullptr && !m_Delegate->TextFieldShouldChangeCharacters(*this, location, length, text))
        return false;
    return UITextInputView::ReplaceRange(location, length, text);
}

void UITextField::PressReturn()
{
    if (m_Delegate != nullptr)
        m_Delegate->TextFieldShouldReturn(*this);
}

void UITextField::ResignFirstResponder()
{
    // Read before the base call, which clears the focus; afterwards the answer would be false and
    // the end of editing would never be posted.
    const bool wasEditing = IsFirstResponder();
    UITextInputView::ResignFirstResponder();
    if (wasEditing)
        NSNotificationCenter::Default().Post(UITextFieldTextDidEndEditingNotification, this);
}

UITextView::~UITextView()
{
    SetInputAccessoryView(nullptr);
}

void UITextView::SetInputAccessoryView(UIView* view)
{
    // Retained first, so that setting the same view again cannot delete it in between.
    if (view != nullptr)
        view->Retain();
    if (m_Accessory != nullptr)
        m_Accessory->Release();
    m_Accessory = view;
}

bool UITextView::BecomeFirstResponder()
{
    // Asked before the base call, so a refusal leaves the previous view focused and posts nothing.
    if (m_Delegate != nullptr && !m_Delegate->TextViewShouldBeginEditing(*this))
        return false;
    return UITextInputView::BecomeFirstResponder();
}

void UIToolbar::SetItems(std::vector<UIBarButtonItem> items)
{
    m_Items = std::move(items);
    for (const UIBarButtonItem& item : m_Items)
    {
        // Makes the toolbar the custom view's superview, which is how UIKeyboardTapBarItem finds
        // the bar from a focused field.
        if (item.customView != nullptr)
            AddSubview(item.customView);
    }
}

bool UIToolbar::Tap(UIBarButtonItem::Kind kind) const
{
    for (const UIBarButtonItem& item : m_Items)
    {
        // An item of the right kind but without an action is passed over, and a later one may
        // still answer.
        if (item.kind == kind && item.action)
        {
            item.action();
            return true;
        }
    }
    return false;
}

void UIKeyboardType(const std::string& text)
{
    if (s_FirstResponder != nullptr)
        s_FirstResponder->InsertText(text);
}

void UIKeyboardPressReturn()
{
    if (s_FirstResponder != nullptr)
        s_FirstResponder->PressReturn();
}

bool UIKeyboardTapBarItem(UIBarButtonItem::Kind kind)
{
    // The bar above the keyboard: the focused view's accessory, or the bar
    // the focused field sits in.
    UITextInputView* focused = s_FirstResponder;
    if (focused == nullptr)
        return false;
    UIToolbar* bar = nullptr;
    if (auto* view = dynamic_cast<UITextView*>(focused))
        bar = AsToolbar(view->GetInputAccessoryView());
    // Also reached when a text view's accessory is missing or is not a toolbar.
    if (bar == nullptr)
        bar = AsToolbar(focused->GetSuperview());
    return bar != nullptr && bar->Tap(kind);
}

void UIKeyboardMoveTo(const CGRect& frame)
{
    PostKeyboard(UIKeyboardDidChangeFrameNotification, frame);
}

void UIKeyboardSystemHide()
{
    // The focus stays where it is: only the notification goes out, unlike in ResignFirstResponder.
    PostKeyboard(UIKeyboardWillHideNotification, UIKeyboardFrame());
}

void UIKeyboardEndEditingOfAnotherField()
{
    // Its address serves as a sender that is no text field of this program, so observers can be
    // tested against a foreign one.
    static int s_OtherField = 0;
    NSNotificationCenter::Default().Post(UITextFieldTextDidEndEditingNotification, &s_OtherField);
}
