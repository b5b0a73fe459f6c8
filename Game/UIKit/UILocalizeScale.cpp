/*
 * Sets a label's x scale from a table, or measures the scale at which its text fits, and compares
 * the two. ApplyTable looks up the current language and the UILocalize key, while FitWidth shrinks
 * the label step by step and puts it back. CheckAgainstTable runs both from the same starting
 * scale and appends a line to the report file when they disagree. Label line data is read through
 * a replaceable set of functions, which is shared by every instance.
 */
#include "Game/UIKit/UILocalizeScale.h"

#include <cmath>
#include <cstdio>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalize.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

covane::String* UILocalizeScale::reportPath = nullptr;

namespace
{
constexpr const char* kPathSeparator = "/";
// The report line is the path, key and language, then these two scales.
constexpr const char* kScalePattern = " has the scale %g in its table but fits at %g";

// What a real label answers: its own line limit, its font's size and spacing.
const UILocalizeScale::LabelLines kLabelLines = {
    [](UILabel* label) { return label->GetMaxLineCount(); },
    [](UILabel* label, int32_t count) { label->SetMaxLineCount(count); },
    [](UILabel* label, float* size, float* verticalSpacing) {
        // The outputs are written only when the font is live, and FitWidth raises on false before
        // using them.
        UIFont* font = label->GetFont();
        if (!Game::IsLive(font))
            return false;
        *size = static_cast<float>(font->GetSize());
        *verticalSpacing = static_cast<float>(font->GetVerticalSpacing());
        return true;
    },
};

// Points at borrowed data and is not copied, so a replacement set must stay alive while it is
// installed.
const UILocalizeScale::LabelLines* s_LabelLines = &kLabelLines;

std::string UTF8(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : std::string();
}

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

// A null never matches, not even another null, so a table row without a language or key is never
// picked.
bool SameText(covane::String* a, covane::String* b)
{
    return a != nullptr && b != nullptr && covane::StringEquals(a, b);
}
}

void UILocalizeScale::SetLabelLines(const LabelLines* lines)
{
    s_LabelLines = lines != nullptr ? lines : &kLabelLines;
}

void UILocalizeScale::Construct()
{
    entries = covane::ArrayNew(covane::ClassFromFullName(Entry::kScriptTypeName), 0);
}

// The first item whose language and key both match is applied and ends the search. If an entry has
// the right language but lacks the key, later entries for the same language are still searched.
void UILocalizeScale::ApplyTable()
{
    UILocalize* localize = get_gameObject()->GetComponent<UILocalize>();
    if (!Game::IsLive(localize))
        return;
    covane::String* current = Localization::get_Instance()->GetCurrentLanguage();
    for (size_t e = 0; e < covane::ArrayLength(entries); ++e)
    {
        auto* entry = static_cast<Entry*>(covane::ArrayGetObject(entries, e));
        if (entry == nullptr || !SameText(entry->language, current))
            continue;
        for (size_t i = 0; i < covane::ArrayLength(entry->items); ++i)
        {
            auto* item = static_cast<Item*>(covane::ArrayGetObject(entry->items, i));
            if (item == nullptr || !SameText(item->key, localize->key))
                continue;
            KemraEngine::Transform* transform = TransformOf(this);
            const KemraEngine::Vector3 scale = transform->get_localScale();
            // The y scale follows only for a uniform item. With an item scale of 20 on a label at
            // (24, 24, 1), the result is (20, 24, 1), or (20, 20, 1) when uniform.
            transform->set_localScale(KemraEngine::Vector3(item->scale, item->uniform ? item->scale : scale.y, scale.z));
            return;
        }
    }
}

float UILocalizeScale::FitWidth()
{
    UILabel* label = get_gameObject()->GetComponent<UILabel>();
    if (!Game::IsLive(label))
        Game::RaiseNullReference();
    float fontSize = 0.0f;
    float spacing = 0.0f;
    if (!s_LabelLines->getFontLines(label, &fontSize, &spacing))
        Game::RaiseNullReference();
    // One line more than the limit lets the text overflow, so that its
    // height shows whether it fits.
    s_LabelLines->setMaxLineCount(label, s_LabelLines->getMaxLineCount(label) + 1);
    // The height of the permitted lines, without the extra one just added. With a font size of 20,
    // a spacing of 2 and a limit of 3, the count is now 4 and the limit is 22 * 3 = 66.
    const float limit = (fontSize + spacing) * static_cast<float>(s_LabelLines->getMaxLineCount(label) - 1);

    KemraEngine::Transform* transform = TransformOf(this);
    const KemraEngine::Vector3 remembered = transform->get_localScale();
    KemraEngine::Vector3 scale = remembered;
    // A label that starts at or below the narrowest scale is not measured and keeps its scale. The
    // last step may land below it: if nothing fits, 16.5 goes to 15.5 and then 14.5, which is
    // returned.
    while (scale.x > kNarrowestScale)
    {
        const float height = label->CallRelativeSize().y * fontSize;
        // The small allowance keeps a rounding error from making text that exactly fills the limit
        // count as too high.
        if (!(height - 0.0001f > limit))
            break;
        scale.x -= 1.0f;
        transform->set_localScale(scale);
        // The label is told of the new scale before the next turn asks for its size again.
        label->CallMarkAsChanged();
    }
    // Takes back the extra line, so the label leaves with the limit it came with.
    s_LabelLines->setMaxLineCount(label, s_LabelLines->getMaxLineCount(label) - 1);
    // Has to be read before the remembered scale is restored, or the result would be the starting
    // scale.
    const float fitted = transform->get_localScale().x;
    transform->set_localScale(remembered);
    label->CallMarkAsChanged();
    return fitted;
}

// FitWidth restores the scale before ApplyTable runs, so both start from the same state. Without a
// matching table item the label's present scale stands in for the table's, and a label that does
// not fit at it is reported too.
bool UILocalizeScale::CheckAgainstTable()
{
    KemraEngine::Transform* transform = TransformOf(this);
    const KemraEngine::Vector3 remembered = transform->get_localScale();
    const float fitted = FitWidth();
    ApplyTable();
    const float tableScale = transform->get_localScale().x;
    bool differs = false;
    if (std::fabs(tableScale - fitted) > 0.01f)
    {
        UILocalize* localize = get_gameObject()->GetComponent<UILocalize>();
        const std::string key = Game::IsLive(localize) ? UTF8(localize->key) : std::string();
        const std::string language = UTF8(Localization::get_Instance()->GetCurrentLanguage());
        const std::string path = UTF8(GetPath());
        // A fixed buffer is enough for the two numbers. The path, key and language have no fixed
        // length and are joined as strings instead.
        char scales[128];
        std::snprintf(scales, sizeof(scales), kScalePattern, static_cast<double>(tableScale), static_cast<double>(fitted));
        const std::string line = path + ": key \"" + key + "\" in " + language + scales;
        AppendReport(covane::StringNew(line.c_str()));
        differs = true;
    }
    transform->set_localScale(remembered);
    return differs;
}

// Climbs from the object to its root and puts each parent's name in front, so a label under Panel
// under Root gives "Root/Panel/Label".
covane::String* UILocalizeScale::GetPath()
{
    KemraEngine::Transform* transform = TransformOf(this);
    std::string path = UTF8(transform->get_gameObject()->get_name());
    for (KemraEngine::Transform* parent = transform->get_parent(); Game::IsLive(parent); parent = parent->get_parent())
    {
        const std::string name = UTF8(parent->get_gameObject()->get_name());
        std::string joined = name + kPathSeparator + path;
        path = joined;
    }
    return covane::StringNew(path.c_str());
}

std::string UILocalizeScale::ReportPath()
{
    if (covane::StringLength(reportPath) > 0)
        return UTF8(reportPath);
    return UTF8(KemraEngine::Application::get_persistentDataPath()) + "/" + kDefaultReportName;
}

void UILocalizeScale::AppendReport(covane::String* line)
{
    const std::string path = ReportPath();
    // Append mode keeps the lines of earlier checks, as each disagreement opens the file anew.
    FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr)
    {
        Game::LogDebug(("Cannot open the scale report " + path).c_str());
        return;
    }
    const std::string text = UTF8(line) + "\n";
    // A short write is logged but does not return, so the file is still closed below.
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
        Game::LogDebug(("Cannot write the scale report " + path).c_str());
    std::fclose(file);
}

namespace
{
using namespace covane;

constexpr FieldDef kItemFields[] = {
    COVANE_FIELD(UILocalizeScale::Item, key, kFieldPublic),
    COVANE_FIELD(UILocalizeScale::Item, scale, kFieldPublic),
    COVANE_FIELD(UILocalizeScale::Item, uniform, kFieldPublic),
};
constexpr MethodDef kItemMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UILocalizeScale::Item::Construct, kMethodPublic),
};
// Entry's items field below names this type with "[]" added, so the two names have to change
// together.
KEMRA_GAME_CLASS(UILocalizeScaleItemClass, With(Game::DeclareGameClass("UILocalizeScale/Item", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(UILocalizeScale::Item)), kItemFields, kItemMethods))

constexpr FieldDef kEntryFields[] = {
    COVANE_FIELD(UILocalizeScale::Entry, language, kFieldPublic),
    COVANE_FIELD_TYPED(UILocalizeScale::Entry, items, "UILocalizeScale/Item[]", kFieldPublic),
};
constexpr MethodDef kEntryMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UILocalizeScale::Entry::Construct, kMethodPublic),
};
// Construct finds this class by Entry::kScriptTypeName to make the empty table, so the name here
// must equal that constant.
KEMRA_GAME_CLASS(UILocalizeScaleEntryClass, With(Game::DeclareGameClass("UILocalizeScale/Entry", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(UILocalizeScale::Entry)), kEntryFields, kEntryMethods))

constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(UILocalizeScale, entries, "UILocalizeScale/Entry[]", kFieldPublic),
    COVANE_STATIC_FIELD(UILocalizeScale, reportPath, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UILocalizeScale::Construct, kMethodPublic),
    COVANE_METHOD(UILocalizeScale, Start, kMethodPrivate),
    COVANE_METHOD(UILocalizeScale, ApplyTable, kMethodPublic),
    COVANE_METHOD(UILocalizeScale, FitWidth, kMethodPublic),
    COVANE_METHOD(UILocalizeScale, CheckAgainstTable, kMethodPublic),
    COVANE_METHOD(UILocalizeScale, GetPath, kMethodPublic),
    COVANE_METHOD(UILocalizeScale, AppendReport, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(UILocalizeScaleClass, With(Game::DeclareGameClass("UILocalizeScale", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UILocalizeScale)), kFields, kMethods))
}
