/*
 * Runs the on-screen keyboard's text input for the engine, which reaches it through a table of
 * hooks. One shared KeyboardDelegate owns a multi-line text view and a single-line field inside a
 * toolbar; setting the parameters picks which of them is the input view and which view is shown as
 * the edit view. Showing adds the edit view hidden and asks for focus, and the keyboard
 * notifications then position and reveal it. An edit ends through Hide, which marks it done, while
 * a rotation only takes the views down and puts them back.
 */
#include "Classes/UI/Keyboard.h"

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Classes/Kemra/KemraOSVersion.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Runtime/iOS/IOSInput.h"

namespace
{
const char* const kSourceFile = "Classes/UI/Keyboard";
const double kToolbarHeight = 64.0;
// Width of the bar not given to the field: a keyboard 320 wide leaves a field of 320 - 154 = 166.
const double kFieldMargin = 54.0 + 100.0;
const int kAutocorrectionNo = 1;
const int kAutocorrectionDefault = 0;
const int kAutocapitalizationNone = 0;
const int kAutocapitalizationSentences = 2;
const int kKeyboardTypeURL = 3;
const int kKeyboardTypeEmail = 7;

// UTF-8 to UTF-16, as the emoji test reads text; a broken sequence gives
// U+FFFD.
std::vector<uint16_t> Utf16(const std::string& text)
{
    std::vector<uint16_t> out;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = (unsigned char)text[i];
        // Number of continuation bytes, read from the lead byte's high bits: 0xE2 >> 4 is 14, so
        // two follow. A stray continuation byte such as 0x82 matches no case and gives -1.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        uint32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        // The last byte of the sequence, at i + extra, must lie inside the text. For a single-byte
        // character the added 1 keeps this test from ever failing.
        bool broken = extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0);
        for (int k = 1; !broken && k <= extra; ++k)
        {
            const unsigned char next = (unsigned char)text[i + k];
            // Each continuation byte must have 10 as its top two bits; the first that does not
            // ends the loop.
            broken = (next >> 6) != 2;
            code = (code << 6) | (next & 0x3F);
        }
        // A broken sequence skips one byte only, so decoding resumes at the very next one. The
        // truncated pair E2 82 therefore gives two U+FFFD, one for each byte.
        i += broken ? 1 : extra + 1;
        if (broken)
            code = 0xFFFD;
        if (code >= 0x10000)
        {
            // Splits the code into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
            // part 0x3D gives D83D and whose low ten bits 0x200 give DE00.
            code -= 0x10000;
            out.push_back((uint16_t)(0xD800 + (code >> 10)));
            out.push_back((uint16_t)(0xDC00 + (code & 0x3FF)));
        }
        else
            out.push_back((uint16_t)code);
    }
    return out;
}

void ApplyTraits(UITextInputView& input, const KeyboardDelegate::Params& params)
{
    // Types the engine never passes fall back to the default keyboard.
    const int type = params.keyboardType >= 0 && params.keyboardType <= 7 ? params.keyboardType : 0;
    input.traits.keyboardType = type;
    // Any value but 0 selects the system's default behaviour; only 0 turns autocorrection off.
    input.traits.autocorrectionType = params.autocorrectionType != 0 ? kAutocorrectionDefault : kAutocorrectionNo;
    input.traits.secureTextEntry = params.secure;
    input.traits.keyboardAppearance = params.keyboardAppearance != 0 ? 1 : 0;
    // Addresses are typed without automatic capitals; the other keyboard types start sentences
    // with one.
    input.traits.autocapitalizationType =
        type == kKeyboardTypeURL || type == kKeyboardTypeEmail ? kAutocapitalizationNone : kAutocapitalizationSentences;
}

void SetParamsEntry(int type, int autocorrection, int multiline, int secure, int alert, const char* text,
    const char* placeholder)
{
    // The values go by position, in another order than the parameters arrive: the alert flag
    // becomes the keyboard appearance, ahead of multiline and secure.
    KeyboardDelegate::Instance()->SetKeyboardParams(
        KeyboardDelegate::Params{text, placeholder, type, autocorrection, alert, multiline != 0, secure != 0});
}

void ShowEntry()
{
    // Instance() would create a keyboard, so showing, hiding and asking for the done state test
    // IsInitialized first and leave an unused keyboard uncreated.
    if (KeyboardDelegate::IsInitialized())
        KeyboardDelegate::Instance()->Show();
}

void HideEntry()
{
    if (KeyboardDelegate::IsInitialized())
        KeyboardDelegate::Instance()->Hide();
}

void SetTextEntry(const char* text)
{
    KeyboardDelegate::Instance()->SetText(text != nullptr ? text : "");
}

const char* GetTextEntry()
{
    // Keeps the characters alive after the return. The pointer holds until the next call, which
    // overwrites the string.
    static std::string s_Text;
    s_Text = KeyboardDelegate::Instance()->GetText();
    return s_Text.c_str();
}

int IsDoneEntry()
{
    return KeyboardDelegate::IsInitialized() && KeyboardDelegate::Instance()->IsDone() ? 1 : 0;
}

const KemraKeyboardHooks kKeyboardHooks = {&SetParamsEntry, &ShowEntry, &HideEntry, &SetTextEntry, &GetTextEntry,
    &IsDoneEntry};
}

// Has to run before the first Instance() call, since that creates the keyboard on demand and a
// later Initialize then ends in the assertion.
void KeyboardDelegate::Initialize()
{
    if (s_Instance != nullptr)
        return NSHandleAssertionFailure(kSourceFile, 211, "[KeyboardDelegate Initialize] called after creating keyboard");
    s_Instance = new KeyboardDelegate();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (s_Instance == nullptr)
        s_Instance = new KeyboardDelegate();
    return s_Instance;
}

void KeyboardDelegate::DestroyForTests()
{
    delete s_Instance;
    s_Instance = nullptr;
}

// Builds both editors up front; SetKeyboardParams later chooses between them. The field must exist
// before its toolbar, which takes it as an item, whereas the text view's bar carries only the
// buttons.
KeyboardDelegate::KeyboardDelegate()
{
    KemraSetKeyboardHooks(&kKeyboardHooks);
    m_TextView = UITextView::Create(CGRect{{0, 480}, {480, 30}});
    m_TextView->SetDelegate(this);
    m_TextView->fontSize = 18.0;
    m_TextView->SetHidden(true);
    m_TextField = UITextField::Create(CGRect{{0, 0}, {120, 30}});
    m_TextField->SetDelegate(this);
    m_TextField->borderStyle = 3;  // rounded rectangle
    m_TextField->fontSize = 20.0;
    m_TextField->clearButtonMode = 1;  // while editing
    m_ViewToolbar = CreateToolbarWithView(nullptr);
    m_FieldToolbar = CreateToolbarWithView(m_TextField);
    // The closures hold this as a plain pointer, so their tokens are kept for the destructor to
    // remove.
    NSNotificationCenter& center = NSNotificationCenter::Default();
    m_Observers.push_back(center.AddObserver(UIKeyboardDidShowNotification, nullptr,
        [this](const NSNotification& n) { KeyboardDidShow(n); }));
    m_Observers.push_back(center.AddObserver(UIKeyboardWillHideNotification, nullptr,
        [this](const NSNotification&) { SystemHideKeyboard(); }));
    m_Observers.push_back(center.AddObserver(UIKeyboardDidChangeFrameNotification, nullptr,
        [this](const NSNotification& n) { KeyboardDidChangeFrame(n); }));
    m_Observers.push_back(center.AddObserver(UITextFieldTextDidEndEditingNotification, nullptr,
        [this](const NSNotification&) {
            // The field giving up the focus for a rotation is not the end of
            // the edit.
            if (!m_Rotating)
                TextInputDone();
        }));
}

KeyboardDelegate::~KeyboardDelegate()
{
    // Observers go first: resigning the focus below can make UIKit post keyboard and end-of-edit
    // notifications, which must not reach an object being destroyed.
    for (int token : m_Observers)
        NSNotificationCenter::Default().RemoveObserver(token);
    KemraSetKeyboardHooks(nullptr);
    m_TextView->SetDelegate(nullptr);
    m_TextField->SetDelegate(nullptr);
    // The text field is not listed because it sits in m_FieldToolbar as a bar item.
    for (UIView* view : {static_cast<UIView*>(m_TextView), static_cast<UIView*>(m_FieldToolbar),
             static_cast<UIView*>(m_ViewToolbar)})
    {
        view->RemoveFromSuperview();
    }
    if (m_InputView != nullptr && m_InputView->IsFirstResponder())
        m_InputView->ResignFirstResponder();
    m_TextView->Release();
    m_TextField->Release();
    m_ViewToolbar->Release();
    m_FieldToolbar->Release();
}

// With a view, the bar shows it ahead of the Done and Cancel buttons; with null it has the buttons
// alone.
UIToolbar* KeyboardDelegate::CreateToolbarWithView(UIView* view)
{
    UIToolbar* toolbar = UIToolbar::Create(CGRect{{0, 160}, {320, kToolbarHeight}});
    // Touches that begin on the bar are the keyboard's, not the game's.
    KemraSetViewTouchMode(toolbar, 0);
    std::vector<UIBarButtonItem> items;
    if (view != nullptr)
        items.push_back(UIBarButtonItem{UIBarButtonItem::kCustomView, view, nullptr});
    items.push_back(UIBarButtonItem{UIBarButtonItem::kDone, nullptr, [this] { TextInputDone(); }});
    items.push_back(UIBarButtonItem{UIBarButtonItem::kCancel, nullptr, [this] { TextInputCancel(); }});
    toolbar->SetItems(std::move(items));
    return toolbar;
}

void KeyboardDelegate::SetKeyboardParams(const Params& params)
{
    // Closes the previous edit while m_InputView and m_EditView still point at its views. It must
    // also come before the flags are reset below, because Hide sets m_Done.
    if (m_Active)
        Hide();
    // Kept besides being shown, since GetText answers it after a cancel.
    m_InitialText = params.text != nullptr ? params.text : "";
    m_Multiline = params.multiline;
    if (m_Multiline)
    {
        m_TextView->SetText(m_InitialText);
        ApplyTraits(*m_TextView, params);
        m_InputView = m_TextView;
        m_EditView = m_TextView;
    }
    else
    {
        m_TextField->SetText(m_InitialText);
        ApplyTraits(*m_TextField, params);
        m_TextField->placeholder = params.placeholder != nullptr ? params.placeholder : "";
        m_InputView = m_TextField;
        // Here the edit view is the bar around the field, while in multi-line mode both pointers
        // name the text view. SystemHideKeyboard tells the modes apart by that.
        m_EditView = m_FieldToolbar;
    }
    m_Done = false;
    m_Canceled = false;
    m_Active = true;
}

void KeyboardDelegate::ShowUI()
{
    if (m_EditView == nullptr)
        return;
    // Hidden until the keyboard's frame is known.
    m_EditView->SetHidden(true);
    // The edit view joins the view tree before the input asks for focus, since UIKit gives focus
    // only to views in a window.
    if (UIView* main = KemraGetMainView())
        main->AddSubview(m_EditView);
    m_InputView->BecomeFirstResponder();
}

// Takes the views down without touching m_Done or m_Canceled, so a rotation can use it in the
// middle of an edit.
void KeyboardDelegate::HideUI()
{
    if (m_EditView == nullptr)
        return;
    m_InputView->ResignFirstResponder();
    m_EditView->RemoveFromSuperview();
    m_EditView->SetHidden(true);
}

void KeyboardDelegate::Hide()
{
    HideUI();
    m_Done = true;
}

// The keyboard went away without the edit being marked done. A single-line edit always becomes
// inactive here, as its edit view is the bar; a multi-line one stays active while its text view
// still has the focus.
void KeyboardDelegate::SystemHideKeyboard()
{
    if (m_EditView == nullptr)
        return;
    m_Active = m_InputView != nullptr && m_EditView == m_InputView && m_InputView->IsFirstResponder();
    m_EditView->SetHidden(true);
}

// Callers compare the result with the main view's bounds. Without a main view the frame stays
// unconverted, and without user info it starts as an empty rectangle.
CGRect KeyboardDelegate::KeyboardFrameFrom(const NSNotification& notification) const
{
    const auto* info = static_cast<const UIKeyboardNotificationInfo*>(notification.userInfo);
    const CGRect frame = info != nullptr ? info->frameEnd : CGRect{};
    UIView* main = KemraGetMainView();
    return main != nullptr ? main->ConvertRect(frame, nullptr) : frame;
}

void KeyboardDelegate::KeyboardDidShow(const NSNotification& notification)
{
    // Without user info the frame would be empty and the input would be placed at the top of the
    // view.
    if (notification.userInfo == nullptr || m_InputView == nullptr)
        return;
    const CGRect frame = KeyboardFrameFrom(notification);
    PositionInput(frame, frame.origin.x, frame.origin.y);
    m_Active = true;
}

void KeyboardDelegate::KeyboardDidChangeFrame(const NSNotification& notification)
{
    if (m_InputView == nullptr)
        return;
    // Set before the frame is judged, because SystemHideKeyboard works out m_Active anew and its
    // answer has to stand.
    m_Active = true;
    const CGRect frame = KeyboardFrameFrom(notification);
    UIView* main = KemraGetMainView();
    const double bottom = main != nullptr ? main->GetBoundsSize().height : 0.0;
    // A keyboard whose top is at or below the view's bottom is off screen: in a view 480 high, a
    // top of 480 hides the input and a top of 264 positions it.
    if (frame.origin.y >= bottom)
        SystemHideKeyboard();
    else
        PositionInput(frame, frame.origin.x, frame.origin.y);
}

// Puts the input directly above the keyboard. With the keyboard's top at 264, the multi-line view
// starts at 264 - 64 = 200, and so does the bar when the status bar is hidden; a visible status
// bar moves the bar up by its height.
void KeyboardDelegate::PositionInput(const CGRect& keyboard, double, double y)
{
    if (m_Multiline)
    {
        const double height = TextViewHeightForDPI(KemraGetScreenDPI());
        m_EditView->SetFrame(CGRect{{0, y - kToolbarHeight}, {keyboard.size.width, height}});
    }
    else
    {
        const UIApplication& application = UIApplication::Shared();
        const double statusBar = application.IsStatusBarHidden() ? 0.0 : (double)(int)UIApplication::kStatusBarHeight;
        m_EditView->SetFrame(CGRect{{0, y - kToolbarHeight - statusBar}, {keyboard.size.width, kToolbarHeight}});
        // Only the field's width follows the keyboard; its origin and height inside the bar are
        // kept.
        CGRect field = m_InputView->GetFrame();
        field.size.width = keyboard.size.width - kFieldMargin;
        m_InputView->SetFrame(field);
    }
    // Revealed last, so the input is not seen at its former place.
    UpdateInputHidden();
}

void KeyboardDelegate::UpdateInputHidden()
{
    m_TextField->traits.returnKeyType = 0;
    m_EditView->SetHidden(false);
    m_InputView->SetHidden(false);
}

std::string KeyboardDelegate::GetText() const
{
    // A canceled edit gives back the text it started with, whatever was typed since.
    if (m_Canceled || m_InputView == nullptr)
        return m_InitialText;
    return m_InputView->GetText();
}

// Writes to the editor m_Multiline names and leaves m_InitialText alone, so a later cancel still
// returns the starting text.
void KeyboardDelegate::SetText(const std::string& text)
{
    // Systems 7.x lose the new text unless it replaces a selection first.
    if (osAtLeast70 && !osAtLeast80 && m_InputView != nullptr)
        m_InputView->ReplaceRange(0, m_InputView->GetText().size(), text);
    (m_Multiline ? static_cast<UITextInputView*>(m_TextView) : m_TextField)->SetText(text);
}

void KeyboardDelegate::TextInputDone()
{
    Hide();
}

void KeyboardDelegate::TextInputCancel()
{
    // Set before Hide marks the edit done. TextInputDone does not clear it, so the end-of-edit
    // notification that hiding may cause leaves the cancel in place.
    m_Canceled = true;
    Hide();
}

// Refuses the whole replacement when it contains an emoji, so pasted text with one among other
// characters is not inserted at all.
bool KeyboardDelegate::TextFieldShouldChangeCharacters(UITextField&, size_t, size_t, const std::string& replacement)
{
    const std::vector<uint16_t> text = Utf16(replacement);
    return KemraStringContainsEmoji(text.data(), (int)text.size()) == 0;
}

bool KeyboardDelegate::TextFieldShouldReturn(UITextField&)
{
    // The return key ends a single-line edit just as the Done button does.
    Hide();
    return true;
}

bool KeyboardDelegate::TextViewShouldBeginEditing(UITextView& view)
{
    // The text view is its own edit view and has no bar around it, so its Done and Cancel buttons
    // come as the keyboard's accessory.
    view.SetInputAccessoryView(m_ViewToolbar);
    return true;
}

void KeyboardDelegate::StartReorientation()
{
    if (s_Instance == nullptr || !s_Instance->m_Active)
        return;
    const bool animations = UIView::AreAnimationsEnabled();
    UIView::SetAnimationsEnabled(false);
    // Set before HideUI: the field losing focus posts the end of editing, and the observer would
    // otherwise take that for a finished edit.
    s_Instance->m_Rotating = true;
    s_Instance->HideUI();
    UIView::SetAnimationsEnabled(animations);
}

void KeyboardDelegate::FinishReorientation()
{
    // Tests m_Rotating and not m_Active, because the keyboard's hiding during the turn may have
    // cleared m_Active.
    if (s_Instance == nullptr || !s_Instance->m_Rotating)
        return;
    const bool animations = UIView::AreAnimationsEnabled();
    UIView::SetAnimationsEnabled(false);
    s_Instance->ShowUI();
    UIView::SetAnimationsEnabled(animations);
    // Cleared only once ShowUI has asked for the focus again; from here on, losing it ends the
    // edit as usual.
    s_Instance->m_Rotating = false;
}
