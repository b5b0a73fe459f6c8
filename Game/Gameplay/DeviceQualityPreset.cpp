/*
 * Maps the iOS device generation to a name and a quality level, and records both outcomes on a
 * component. Start sets isListedDevice from a case-insensitive match of the name against
 * listedGenerations, then highQuality from the level. The level is only computed and returned;
 * nothing here applies it to QualitySettings.
 */
#include "Game/Gameplay/DeviceQualityPreset.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "Game/Screens/MessagePopup.h"
#include "ScriptAPI/core/Device.h"
#include "ScriptAPI/core/TextAsset.h"

namespace
{
struct GenerationEntry
{
    int32_t generation;
    const char* name;
};
constexpr GenerationEntry kGenerations[] = {
    {0, "Unknown"}, {3, "iPhone3GS"}, {8, "iPhone4"}, {9, "iPodTouch4Gen"}, {10, "iPad2Gen"}, {11, "iPhone4S"},
    {12, "iPad3Gen"}, {13, "iPhone5"}, {14, "iPodTouch5Gen"}, {15, "iPadMini1Gen"}, {16, "iPad4Gen"},
    {17, "iPhone5C"}, {18, "iPhone5S"}, {19, "iPadAir1"}, {20, "iPadMini2Gen"}, {21, "iPhone6"},
    {22, "iPhone6Plus"}, {23, "iPadMini3Gen"}, {24, "iPadAir2"}, {25, "iPhone6S"}, {26, "iPhone6SPlus"},
    {27, "iPadPro10Inch"}, {28, "iPadMini4Gen"}, {29, "iPhoneSE1Gen"}, {30, "iPadPro1Gen"},
    {10001, "iPhoneUnknown"}, {10002, "iPadUnknown"}, {10003, "iPodTouchUnknown"},
};

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes of
// non-ASCII text can have where char is signed.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
}

// The result points to a string literal, so it stays valid and must not be freed. A number absent
// from the table gives the same name as generation 0.
const char* DeviceQualityPreset::GenerationName(int32_t generation)
{
    for (const GenerationEntry& entry : kGenerations)
        if (entry.generation == generation)
            return entry.name;
    return "Unknown";
}

int32_t DeviceQualityPreset::QualityLevelOf(int32_t g, int32_t levels)
{
    // The top level is the default, so unknown and unlisted generations get it too. With 6 levels,
    // generation 8 gives 0, generation 11 gives 4 and generation 21 gives 5.
    int32_t level = levels - 1;
    if (g >= 1 && g <= 9)
        level = 0;
    else if (g == 10 || g == 11 || g == 15)
        level = levels - 2;
    // Fewer than two levels would give negative indexes.
    return std::clamp(level, 0, std::max(levels - 1, 0));
}

bool DeviceQualityPreset::IsListedDevice(covane::Array* names)
{
    const std::string device = Lower(GenerationName(KemraEngine::iOS::Device::get_generation()));
    // A null array counts as empty, so no device is listed; null entries are skipped in the loop.
    const size_t count = names != nullptr ? covane::ArrayLength(names) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        auto* name = static_cast<covane::String*>(covane::ArrayGetObject(names, i));
        if (name != nullptr && Lower(covane::StringToUTF8(name)) == device)
            return true;
    }
    return false;
}

int32_t DeviceQualityPreset::GetQualityLevelForDevice()
{
    const int32_t generation = KemraEngine::iOS::Device::get_generation();
    covane::Array* names = KemraEngine::QualitySettings::get_names();
    const int32_t levels = names != nullptr ? static_cast<int32_t>(covane::ArrayLength(names)) : 0;
    // Each call also shows the popup with the generation's name, so this is more than a plain
    // query.
    MessagePopup::Show(covane::StringNew((std::string(kPopupPrefix) + GenerationName(generation)).c_str()));
    return QualityLevelOf(generation, levels);
}

void DeviceQualityPreset::Start()
{
    isListedDevice = IsListedDevice(listedGenerations);
    const int32_t level = GetQualityLevelForDevice();
    covane::Array* names = KemraEngine::QualitySettings::get_names();
    const int32_t levels = names != nullptr ? static_cast<int32_t>(covane::ArrayLength(names)) : 0;
    // True for the two highest levels. With 6 levels the bound is 4, so generation 11 passes and
    // generation 8, at level 0, does not; with two levels or fewer the bound is 0 or below and
    // every device passes.
    highQuality = level >= levels - 2;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(DeviceQualityPreset, listedGenerations, "System.String[]", kFieldPublic),
    COVANE_FIELD(DeviceQualityPreset, isListedDevice, kFieldPublic),
    COVANE_FIELD(DeviceQualityPreset, highQuality, kFieldPublic),
    COVANE_FIELD(DeviceQualityPreset, skipPreload, kFieldPublic),
};
// The two entries marked static can be called without a component; Start uses the same functions.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(DeviceQualityPreset, Start, kMethodPrivate),
    COVANE_METHOD(DeviceQualityPreset, GetIsListedDevice, kMethodPublic),
    COVANE_METHOD(DeviceQualityPreset, SetIsListedDevice, kMethodPublic),
    COVANE_METHOD(DeviceQualityPreset, GetHighQuality, kMethodPublic),
    COVANE_METHOD(DeviceQualityPreset, SetHighQuality, kMethodPublic),
    COVANE_METHOD(DeviceQualityPreset, IsListedDevice, kMethodPublic | kMethodStatic),
    COVANE_METHOD(DeviceQualityPreset, GetQualityLevelForDevice, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(DeviceQualityPresetClass, With(Game::DeclareGameClass("DeviceQualityPreset",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(DeviceQualityPreset)), kFields, kMethods))
}
