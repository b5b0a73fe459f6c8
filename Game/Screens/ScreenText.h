#pragma once

#include <cstdint>
#include <string>

#include "Game/GameAssembly.h"

struct UILabel;

// How the screens write their labels: numbers in the current language's
// number format (grouped, no decimals; plain digits before a language is
// loaded), fixed texts from the configuration table. A missing label is a
// fault of the scene data: logged, the step skipped.
namespace ScreenText
{
// The format text the screens' numbers are written with (whole, grouped).
constexpr const char* kNumberFormat = "N0";

std::string FormatNumber(int64_t value);
void Set(UILabel* label, covane::String* text);
void SetNumber(UILabel* label, int64_t value);
// The configuration table's text under `key`, a blank, then `value`.
void SetPrefixedNumber(UILabel* label, const char* key, int64_t value);
covane::String* Localized(const char* key);
}
