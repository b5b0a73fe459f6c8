/*
 * Keeps a material and a list of named sprite areas on its texture, and lets one atlas stand in
 * for another. Name lookups and changes of material, coordinates or pixel size go through
 * Effective to the last atlas in the chain of replacements, while SetReplacement works on this
 * atlas itself. MarkAsDirty makes related sprites, fonts and labels take their atlas or font again
 * after a change. The chain must not close into a loop: SetReplacement refuses one, and the walks
 * along the chain stop if they meet one anyway.
 */
#include "Game/UIKit/UIAtlas.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UISprite.h"
#include "ScriptAPI/core/Debug.h"

using KemraEngine::Rect;

namespace
{
void LogError(const char* text)
{
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text));
}

// Null and a string of no length count alike, so callers need no null check of their own.
bool IsEmpty(covane::String* text)
{
    return text == nullptr || covane::StringToUTF8(text).empty();
}
}

UIAtlas::SpriteEntry* UIAtlas::SpriteEntry::New()
{
    // The class is looked up on the first call and kept for later ones.
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* entry = static_cast<SpriteEntry*>(covane::NewObject(klass));
    if (entry == nullptr)
        covane::RaiseNew("System", "OutOfMemoryException", "A sprite record could not be made");
    entry->Construct();
    return entry;
}

void UIAtlas::SpriteEntry::Construct()
{
    name = covane::StringNew("");
    // A width and height of 1 span the whole texture when read as texture coordinates, but a
    // single pixel when read as pixels.
    outer = Rect{0.0f, 0.0f, 1.0f, 1.0f};
    inner = Rect{0.0f, 0.0f, 1.0f, 1.0f};
}

void UIAtlas::Construct()
{
    // The loops over spriteList read its size without a null check, so an atlas needs a list from
    // the start, even an empty one.
    spriteList = static_cast<SpriteList*>(covane::ListNew(covane::ClassFromFullName(SpriteList::kScriptTypeName)));
    pixelSize = 1.0f;
}

// Follows the replacements to the last live atlas, which is this one when it has none. The atlases
// passed are remembered: if A leads to B, B to C and C back to A, a walk from A logs an error and
// returns C instead of running forever.
UIAtlas* UIAtlas::Effective()
{
    UIAtlas* atlas = this;
    std::vector<UIAtlas*> passed{this};
    while (Game::IsLive(atlas->replacement))
    {
        UIAtlas* next = atlas->replacement.Get();
        if (std::find(passed.begin(), passed.end(), next) != passed.end())
        {
            LogError("The replacements of this atlas lead back to an atlas already passed; the chain ends there.");
            return atlas;
        }
        passed.push_back(next);
        atlas = next;
    }
    return atlas;
}

void UIAtlas::SetSpriteMaterial(KemraEngine::Material* value)
{
    UIAtlas* atlas = Effective();
    if (Game::IsLive(atlas->spriteMaterial))
    {
        // When a live material is swapped, the users of the atlas are refreshed both before and
        // after the change. A first material is stored without a refresh.
        atlas->MarkAsDirty();
        atlas->spriteMaterial = value;
        atlas->MarkAsDirty();
        return;
    }
    atlas->spriteMaterial = value;
}

// The texture comes from the effective material, and the result is null when there is no live
// material.
KemraEngine::Texture* UIAtlas::GetTexture()
{
    KemraEngine::Material* material = GetSpriteMaterial();
    return Game::IsLive(material) ? material->get_mainTexture() : nullptr;
}

void UIAtlas::SetCoordinates(int32_t value)
{
    UIAtlas* atlas = Effective();
    // This return also protects the data: areas already in the wanted units must not be converted
    // a second time.
    if (atlas->coordinates == value)
        return;
    KemraEngine::Texture* texture = atlas->GetTexture();
    // The conversion needs the texture's size in pixels. Without a texture neither the mode nor
    // the areas change, so the two stay in step.
    if (!Game::IsLive(texture))
    {
        LogError("Can't switch the coordinates of an atlas without a material and its main texture");
        return;
    }
    atlas->coordinates = value;
    const int32_t width = texture->get_width(), height = texture->get_height();
    for (int32_t i = 0; i < atlas->spriteList->_size; ++i)
    {
        SpriteEntry* entry = OwnSpriteAt(atlas, i);
        if (value == TexCoords)
        {
            // Both areas are rewritten in place, so the entries are always to be read by the mode
            // stored above. On a texture 256 pixels wide, an x of 64 pixels corresponds to 0.25.
            entry->outer = UiMath::ConvertToTexCoords(entry->outer, width, height);
            entry->inner = UiMath::ConvertToTexCoords(entry->inner, width, height);
        }
        else
        {
            entry->outer = UiMath::ConvertToPixels(entry->outer, width, height, true);
            entry->inner = UiMath::ConvertToPixels(entry->inner, width, height, true);
        }
    }
}

void UIAtlas::SetPixelSize(float value)
{
    UIAtlas* atlas = Effective();
    // The comparison uses the clamped value, so setting 10 while the size is already 4 changes
    // nothing and refreshes nothing.
    const float clamped = std::clamp(value, 0.25f, 4.0f);
    if (atlas->pixelSize == clamped)
        return;
    atlas->pixelSize = clamped;
    atlas->MarkAsDirty();
}

void UIAtlas::SetReplacement(UIAtlas* value)
{
    // Naming the atlas as its own replacement means having none.
    UIAtlas* target = KemraEngine::Object::op_Equality(value, this) ? nullptr : value;
    if (KemraEngine::Object::op_Equality(replacement.Get(), target))
        return;
    // A target that points straight back here gives up its own replacement, so the newest choice
    // wins: if B is replaced by A, setting B on A leaves only A leading to B.
    if (Game::IsLive(target) && KemraEngine::Object::op_Equality(target->replacement.Get(), this))
        target->SetReplacement(nullptr);
    // Longer cycles would make every answer of the chain walk forever.
    if (Game::IsLive(target) && target->References(this))
    {
        LogError("An atlas can't be replaced by an atlas whose replacements lead back to it");
        return;
    }
    // The first refresh must run while the old replacement is still set, because users are found
    // by following the chain. The second one reaches those related through the new chain.
    if (Game::IsLive(replacement))
        MarkAsDirty();
    replacement = target;
    MarkAsDirty();
}

UIAtlas::SpriteEntry* UIAtlas::SpriteAt(int32_t index)
{
    return OwnSpriteAt(Effective(), index);
}

// Reads the given atlas's own list without following replacements. Loops call Effective once and
// then use this for each entry, which saves walking the chain every time.
UIAtlas::SpriteEntry* UIAtlas::OwnSpriteAt(UIAtlas* atlas, int32_t index)
{
    return *static_cast<SpriteEntry**>(covane::ListElementAddress(atlas->spriteList, index));
}

// Searches the effective atlas from the front, so the first of several entries with the same name
// is returned. Both an empty name and an unknown one give null, but only the empty one logs a
// warning.
UIAtlas::SpriteEntry* UIAtlas::GetSprite(covane::String* name)
{
    UIAtlas* atlas = Effective();
    if (IsEmpty(name))
    {
        KemraEngine::Debug::LogWarningMessage(covane::StringNew("Expected a valid sprite name, not an empty one"));
        return nullptr;
    }
    for (int32_t i = 0; i < atlas->spriteList->_size; ++i)
    {
        SpriteEntry* entry = OwnSpriteAt(atlas, i);
        if (!IsEmpty(entry->name) && covane::StringEquals(entry->name, name))
            return entry;
    }
    return nullptr;
}

UIAtlas::NameList* UIAtlas::GetListOfSprites()
{
    UIAtlas* atlas = Effective();
    std::vector<std::string> names;
    for (int32_t i = 0; i < atlas->spriteList->_size; ++i)
    {
        SpriteEntry* entry = OwnSpriteAt(atlas, i);
        if (!IsEmpty(entry->name))
            names.push_back(covane::StringToUTF8(entry->name));
    }
    // Names are ordered by their UTF-8 bytes, so capitals come before small letters, as in Zoo
    // before apple. Duplicate names stay in the list and unnamed entries were left out above.
    std::sort(names.begin(), names.end());
    auto* list = static_cast<NameList*>(covane::ListNew(covane::ClassFromFullName(NameList::kScriptTypeName)));
    for (const std::string& name : names)
    {
        covane::String* text = covane::StringNew(name.c_str());
        covane::ListAdd(list, &text);
    }
    return list;
}

// Refreshes whatever draws from an atlas related to this one, in either direction of the chain. It
// searches the scene for all sprites, then goes on to fonts and labels, so it is costly to call
// often.
void UIAtlas::MarkAsDirty()
{
    covane::Array* sprites = KemraEngine::Object::FindObjectsOfType<UISprite>();
    const size_t count = sprites != nullptr ? covane::ArrayLength(sprites) : 0;
    for (size_t i = 0; i < count; ++i)
    {
        auto* sprite = static_cast<UISprite*>(covane::ArrayGetObject(sprites, i));
        UIAtlas* atlas = sprite->atlas.Get();
        if (!CheckIfRelated(this, atlas))
            continue;
        // Passing null first makes the second call a real change, although the same atlas comes
        // back.
        sprite->SetAtlas(nullptr);
        sprite->SetAtlas(atlas);
    }
    ReapplyToFonts();
}

void UIAtlas::ReapplyToFonts()
{
    // Fonts may be assets that no scene holds; labels only matter in scenes.
    covane::Array* fonts = KemraEngine::Object::CastArrayTo(
        KemraEngine::Object::FindObjectsOfTypeIncludingAssets(KemraEngine::TypeOf<UIFont>()), UIFont::kScriptTypeName);
    for (size_t i = 0, n = covane::ArrayLength(fonts); i < n; ++i)
    {
        auto* font = static_cast<UIFont*>(covane::ArrayGetObject(fonts, i));
        // The atlas the font draws from: read and set again through its replacements alike.
        UIAtlas* atlas = font->GetAtlas();
        if (!CheckIfRelated(this, atlas))
            continue;
        font->SetAtlas(nullptr);
        font->SetAtlas(atlas);
    }
    // Labels come after the fonts, so they take up fonts that already have their atlas set again.
    // A label has no atlas of its own here and is matched through its font's.
    covane::Array* labels = KemraEngine::Object::FindObjectsOfType<UILabel>();
    for (size_t i = 0, n = covane::ArrayLength(labels); i < n; ++i)
    {
        auto* label = static_cast<UILabel*>(covane::ArrayGetObject(labels, i));
        UIFont* font = label->font.Get();
        if (!Game::IsLive(font) || !CheckIfRelated(this, font->GetAtlas()))
            continue;
        label->SetFont(nullptr);
        label->SetFont(font);
    }
}

// The walk begins at this atlas, so an atlas references itself. If the chain already holds a loop
// without the atlas sought, the answer is false as soon as one is met twice.
bool UIAtlas::References(UIAtlas* atlas)
{
    if (!Game::IsLive(atlas))
        return false;
    std::vector<UIAtlas*> passed;
    for (UIAtlas* at = this; Game::IsLive(at); at = at->replacement.Get())
    {
        if (KemraEngine::Object::op_Equality(at, atlas))
            return true;
        if (std::find(passed.begin(), passed.end(), at) != passed.end())
            return false;
        passed.push_back(at);
    }
    return false;
}

// Two atlases are related when they are the same or one leads to the other. Sharing a replacement
// is not enough: with A and B both leading to C, A and B are unrelated, but each is related to C.
bool UIAtlas::CheckIfRelated(UIAtlas* a, UIAtlas* b)
{
    if (!Game::IsLive(a) || !Game::IsLive(b))
        return false;
    return KemraEngine::Object::op_Equality(a, b) || a->References(b) || b->References(a);
}

namespace
{
using namespace covane;

constexpr FieldDef kEntryFields[] = {
    COVANE_FIELD(UIAtlas::SpriteEntry, name, kFieldPublic),
    COVANE_FIELD(UIAtlas::SpriteEntry, outer, kFieldPublic),
    COVANE_FIELD(UIAtlas::SpriteEntry, inner, kFieldPublic),
    COVANE_FIELD(UIAtlas::SpriteEntry, paddingLeft, kFieldPublic),
    COVANE_FIELD(UIAtlas::SpriteEntry, paddingRight, kFieldPublic),
    COVANE_FIELD(UIAtlas::SpriteEntry, paddingTop, kFieldPublic),
    COVANE_FIELD(UIAtlas::SpriteEntry, paddingBottom, kFieldPublic),
};
constexpr MethodDef kEntryMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIAtlas::SpriteEntry::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_hasPadding", &UIAtlas::SpriteEntry::get_hasPadding, kMethodPublic),
};
KEMRA_GAME_CLASS(UIAtlasSpriteEntryClass, With(Game::DeclareGameClass("UIAtlas/SpriteEntry", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(UIAtlas::SpriteEntry)), kEntryFields, kEntryMethods))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIAtlas, spriteMaterial, kFieldPublic),
    COVANE_FIELD(UIAtlas, spriteList, kFieldPublic),
    COVANE_FIELD(UIAtlas, coordinates, kFieldPublic),
    COVANE_FIELD(UIAtlas, pixelSize, kFieldPublic),
    COVANE_FIELD(UIAtlas, replacement, kFieldPublic),
};
// The accessors are bound under get_ and set_ names, which differ from their C++ names. Effective,
// SpriteAt, OwnSpriteAt and ReapplyToFonts are not in this table, so it does not declare them to
// scripts.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIAtlas::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_spriteMaterial", &UIAtlas::GetSpriteMaterial, kMethodPublic),
    COVANE_METHOD_NAMED("set_spriteMaterial", &UIAtlas::SetSpriteMaterial, kMethodPublic),
    COVANE_METHOD_NAMED("get_spriteList", &UIAtlas::GetSpriteList, kMethodPublic),
    COVANE_METHOD_NAMED("set_spriteList", &UIAtlas::SetSpriteList, kMethodPublic),
    COVANE_METHOD_NAMED("get_texture", &UIAtlas::GetTexture, kMethodPublic),
    COVANE_METHOD_NAMED("get_coordinates", &UIAtlas::GetCoordinates, kMethodPublic),
    COVANE_METHOD_NAMED("set_coordinates", &UIAtlas::SetCoordinates, kMethodPublic),
    COVANE_METHOD_NAMED("get_pixelSize", &UIAtlas::GetPixelSize, kMethodPublic),
    COVANE_METHOD_NAMED("set_pixelSize", &UIAtlas::SetPixelSize, kMethodPublic),
    COVANE_METHOD_NAMED("get_replacement", &UIAtlas::GetReplacement, kMethodPublic),
    COVANE_METHOD_NAMED("set_replacement", &UIAtlas::SetReplacement, kMethodPublic),
    COVANE_METHOD(UIAtlas, GetSprite, kMethodPublic),
    COVANE_METHOD(UIAtlas, GetListOfSprites, kMethodPublic),
    COVANE_METHOD(UIAtlas, MarkAsDirty, kMethodPublic),
    COVANE_METHOD(UIAtlas, References, kMethodPublic),
    COVANE_METHOD(UIAtlas, CheckIfRelated, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(UIAtlasClass, With(Game::DeclareGameClass("UIAtlas", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIAtlas)), kFields, kMethods))
}
