/*
 * Turns numbers and keys into label texts for the screens. The number writers build their text
 * with FormatNumber and end in Set, the one place that tests the label.
 */
#include "Game/Screens/ScreenText.h"

#include <string>

#include "Game/Gameplay/ConfigTable.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UILabel.h"
#include "Platform/ScriptRuntime/Cultures.h"

namespace ScreenText
{
std::string FormatNumber(int64_t value)
{
    Localization* localization = Localization::s_Instance;
    const covane::NumberFormat* format = Game::IsLive(localization) ? localization->GetNumberFormat() : nullptr;
    // Without a live Localization or a loaded format, 1234567 comes out as plain "1234567", with
    // no grouping.
    return format != nullptr ? covane::FormatGrouped(*format, value) : std::to_string(value);
}

void Set(UILabel* label, covane::String* text)
{
    if (!Game::IsLive(label))
    {
        Game::LogDebug("ScreenText: a label of the screen is missing");
        return;
    }
    label->SetText(text);
}

void SetNumber(UILabel* label, int64_t value)
{
    Set(label, covane::StringNew(FormatNumber(value).c_str()));
}

void SetPrefixedNumber(UILabel* label, const char* key, int64_t value)
{
    const std::string text = covane::StringToUTF8(Localized(key)) + " " + FormatNumber(value);
    Set(label, covane::StringNew(text.c_str()));
}

covane::String* Localized(const char* key)
{
    // A key without an entry is answered as its own text, so a gap in the table shows on screen as
    // the key.
    covane::String* text = ConfigTable::GetText(covane::StringNew(key));
    return text != nullptr ? text : covane::StringNew(key);
}
}
