/*
 * Stores paragraphs as lines that are already wrapped, and prints a window of those lines into one
 * label. Adding a paragraph wraps it with the label's font, splits the result and recounts
 * totalLines, while the wheel only moves scroll. UpdateVisibleText then works out from scroll,
 * totalLines and the height limit which lines to print. Awake should run before the first add,
 * because it finds the label and takes missing limits from the collider. A paragraph is wrapped
 * once, when added, so a later change of width or font leaves its lines as they are.
 */
#include "Game/UIKit/UITextList.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "ScriptAPI/physics/Physics.h"

using KemraEngine::Transform;

namespace
{
// Used both to create the list and to declare its field, so that the object and the registered
// type agree.
constexpr const char* kParagraphList = "System.Collections.Generic.List`1<UITextList/Paragraph>";
// Stands in for the line capacity when maxHeight is not positive, so nearly any text fits whole.
constexpr int32_t kUnboundedLines = 100000;

covane::Class* StringClass()
{
    static covane::Class* klass = covane::ClassFromFullName("System.String");
    return klass;
}

covane::String* LineAt(covane::Array* lines, size_t i)
{
    return static_cast<covane::String*>(covane::ArrayGetObject(lines, i));
}
}

void UITextList::Construct()
{
    maxEntries = 50;
    supportScrollWheel = true;
    static covane::Class* charClass = covane::ClassFromFullName("System.Char");
    // A script array rather than a constant, because the field is public and scene data may hold
    // other separators.
    separator = covane::ArrayNew(charClass, 1);
    *reinterpret_cast<char16_t*>(covane::ArrayElementAddress(separator, 0, sizeof(char16_t))) = u'\n';
    paragraphs = covane::ListNew(covane::ClassFromFullName(kParagraphList));
}

UITextList::Paragraph* UITextList::ParagraphAt(int32_t i)
{
    return *static_cast<Paragraph**>(covane::ListElementAddress(paragraphs, i));
}

bool UITextList::LabelIsLive()
{
    // The order matters: the font is asked for only once the label itself is known to be live.
    return Game::IsLive(textLabel) && Game::IsLive(textLabel->GetFont());
}

void UITextList::Clear()
{
    covane::ListClear(paragraphs);
    // With no paragraphs left the refresh prints an empty string, which blanks the label.
    UpdateVisibleText();
}

void UITextList::Awake()
{
    if (!Game::IsLive(textLabel))
        textLabel = get_gameObject()->GetComponentInChildren<UILabel>(true);
    // The text reaches the label with its line breaks already in it, so the label's own line width
    // is cleared.
    if (Game::IsLive(textLabel) && textLabel->GetLineWidth() != 0)
        textLabel->SetLineWidth(0);
    auto* collider = GetComponent<KemraEngine::Collider>();
    if (!Game::IsLive(collider))
        return;
    // Extents are half sizes in world units, hence the doubling; dividing by the world scale below
    // brings the size into this object's own units. An extent of 100 at scale 2 gives 200 / 2 =
    // 100.
    const KemraEngine::Vector3 size = collider->get_bounds().extents * 2.0f;
    const KemraEngine::Vector3 scale = static_cast<Transform*>(get_transform())->get_lossyScale();
    // Only a missing limit is filled in; a positive one from the scene wins over the collider.
    if (maxHeight <= 0.0f)
        maxHeight = size.y / scale.y;
    if (maxWidth <= 0.0f)
        maxWidth = size.x / scale.x;
}

// Cuts at each separator and keeps empty pieces, so blank lines survive: "a", two breaks and "b"
// give three lines, the middle one empty. Text without a separator gives one line, even when it is
// empty.
covane::Array* UITextList::SplitLines(covane::String* wrapped)
{
    const size_t separators = covane::ArrayLength(separator);
    auto isSeparator = [&](char16_t unit) {
        for (size_t s = 0; s < separators; ++s)
            if (*reinterpret_cast<char16_t*>(covane::ArrayElementAddress(separator, s, sizeof(char16_t))) == unit)
                return true;
        return false;
    };
    const std::u16string_view text(covane::StringChars(wrapped), static_cast<size_t>(covane::StringLength(wrapped)));
    std::vector<covane::String*> pieces;
    size_t start = 0;
    // The loop runs one step past the last character, so that the end of the text closes the final
    // piece like a separator.
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && !isSeparator(text[i]))
            continue;
        pieces.push_back(covane::StringNewUTF16(text.data() + start, i - start));
        start = i + 1;
    }
    covane::Array* lines = covane::ArrayNew(StringClass(), static_cast<int64_t>(pieces.size()));
    for (size_t i = 0; i < pieces.size(); ++i)
        covane::ArraySetObject(lines, i, pieces[i]);
    return lines;
}

void UITextList::AddUpdating(covane::String* text, bool update)
{
    // A limit below one (possible in scene data) would take the oldest
    // paragraph from an empty list: the newest paragraph is always kept.
    const int32_t limit = std::max(1, maxEntries);
    Paragraph* paragraph = nullptr;
    if (ParagraphCount() < limit)
    {
        static covane::Class* klass = covane::ClassFromFullName(Paragraph::kScriptTypeName);
        paragraph = static_cast<Paragraph*>(covane::NewObject(klass));
    }
    else
    {
        paragraph = ParagraphAt(0);
        covane::ListRemoveAt(paragraphs, 0);
    }
    paragraph->text = text;
    // The list takes the address of the element, here of the local pointer, and not the pointer
    // itself.
    covane::ListAdd(paragraphs, &paragraph);
    if (LabelIsLive())
    {
        // The label's scale is its text size, so dividing by it turns maxWidth into the units the
        // font wraps in.
        const float scaleY = static_cast<Transform*>(textLabel->get_transform())->get_localScale().y;
        covane::String* wrapped = textLabel->GetFont()->WrapText(text, maxWidth / scaleY,
            textLabel->GetMaxLineCount(), textLabel->GetEncoding(), textLabel->GetSymbolStyle());
        paragraph->lines = SplitLines(wrapped);
        // Counted afresh over the whole list, because the add may also have dropped the lines of
        // the oldest paragraph.
        totalLines = 0;
        for (int32_t i = 0; i < ParagraphCount(); ++i)
            if (ParagraphAt(i)->lines != nullptr)
                totalLines += static_cast<int32_t>(covane::ArrayLength(ParagraphAt(i)->lines));
    }
    if (update)
        UpdateVisibleText();
}

void UITextList::OnScroll(float amount)
{
    if (!selected || !supportScrollWheel)
        return;
    // Ten lines per unit of wheel movement, so 0.1 moves one line. The sign differs by style
    // because scroll counts lines from the newest end in Chat and from the oldest in Text. Only
    // the lower bound is kept here; UpdateVisibleText applies the upper one.
    scroll = std::max(0.0f, scroll + amount * (style == Chat ? 10.0f : -10.0f));
    UpdateVisibleText();
}

void UITextList::UpdateVisibleText()
{
    if (!LabelIsLive())
        return;
    const float scaleY = static_cast<Transform*>(textLabel->get_transform())->get_localScale().y;
    // One line is as tall as the label's scale: a height of 100 at scale 16 gives 6.25, so 6 whole
    // lines.
    const int32_t visible =
        maxHeight > 0.0f ? static_cast<int32_t>(std::floor(maxHeight / scaleY)) : kUnboundedLines;
    // scroll keeps its fraction, so wheel steps smaller than a line add up until they round to the
    // next one.
    int32_t offset = static_cast<int32_t>(std::nearbyint(scroll));
    // Stops the window at the last line and writes the limit back, so the wheel answers at once
    // when turned the other way. With 20 lines, 6 visible and a scroll of 18, 20 < 24 sets both to
    // 14.
    if (totalLines < visible + offset)
    {
        offset = std::max(0, totalLines - visible);
        scroll = static_cast<float>(offset);
    }
    // Chat measures from the bottom: with 20 lines and 6 visible, a scroll of 0 skips 14 lines and
    // shows the newest 6.
    if (style == Chat)
        offset = std::max(0, totalLines - visible - offset);
    std::u16string shown;
    int32_t skipped = 0, appended = 0;
    for (int32_t p = 0; p < ParagraphCount() && appended < visible; ++p)
    {
        covane::Array* lines = ParagraphAt(p)->lines;
        const size_t count = lines != nullptr ? covane::ArrayLength(lines) : 0;
        for (size_t i = 0; i < count && appended < visible; ++i)
        {
            if (skipped < offset)
            {
                ++skipped;
                continue;
            }
            // Tested by the count of lines and not by the string's length, so an empty first line
            // still gets its break.
            if (appended > 0)
                shown.push_back(u'\n');
            covane::String* line = LineAt(lines, i);
            shown.append(covane::StringChars(line), static_cast<size_t>(covane::StringLength(line)));
            ++appended;
        }
    }
    textLabel->SetText(covane::StringNewUTF16(shown.data(), shown.size()));
}

namespace
{
using namespace covane;

constexpr FieldDef kParagraphFields[] = {
    COVANE_FIELD(UITextList::Paragraph, text, kFieldPublic),
    COVANE_FIELD_TYPED(UITextList::Paragraph, lines, "System.String[]", kFieldPublic),
};
KEMRA_GAME_CLASS(UITextListParagraphClass, WithFields(Game::DeclareGameClass("UITextList/Paragraph", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(UITextList::Paragraph)), kParagraphFields))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UITextList, style, kFieldPublic),
    COVANE_FIELD(UITextList, textLabel, kFieldPublic),
    COVANE_FIELD(UITextList, maxWidth, kFieldPublic),
    COVANE_FIELD(UITextList, maxHeight, kFieldPublic),
    COVANE_FIELD(UITextList, maxEntries, kFieldPublic),
    COVANE_FIELD(UITextList, supportScrollWheel, kFieldPublic),
    COVANE_FIELD_TYPED(UITextList, separator, "System.Char[]", kFieldPublic),
    COVANE_FIELD_TYPED(UITextList, paragraphs, kParagraphList, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UITextList, scroll, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UITextList, selected, kFieldFamily | kFieldNotSerialized),
    COVANE_FIELD(UITextList, totalLines, kFieldFamily | kFieldNotSerialized),
};
// Add is registered twice, as script overloads told apart by their parameters: the text alone, or
// the text with the update flag.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UITextList::Construct, kMethodPublic),
    COVANE_METHOD(UITextList, Clear, kMethodPublic),
    COVANE_METHOD(UITextList, Add, kMethodPublic),
    COVANE_METHOD_NAMED("Add", &UITextList::AddUpdating, kMethodPublic),
    COVANE_METHOD(UITextList, Awake, kMethodPrivate),
    COVANE_METHOD(UITextList, OnSelect, kMethodPrivate),
    COVANE_METHOD(UITextList, OnScroll, kMethodPrivate),
    COVANE_METHOD(UITextList, UpdateVisibleText, kMethodPublic),
};
KEMRA_GAME_CLASS(UITextListClass, With(Game::DeclareGameClass("UITextList", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UITextList)), kFields, kMethods))
}
