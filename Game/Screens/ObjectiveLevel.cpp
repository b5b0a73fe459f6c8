/*
 * Holds the data of one objective level and hands it to widgets by slot index. The resizable
 * arrays have count fields beside them, but lookups go by the real array length. Materials are
 * given out as copies: ApplyMaterialFrom records them in madeMaterials, and ReleaseMadeMaterial
 * uses that list to tell a copy it may destroy from a material that came with the scene. A bad
 * slot index or a failed load is logged and the call returns, while missing parts of the
 * objectives screen raise a null reference.
 */
#include "Game/Screens/ObjectiveLevel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Game/ScriptCalls.h"
#include "Game/Screens/ObjectivesScreen.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/rendering/Textures.h"

namespace
{
covane::Class* ElementClass(const char* name)
{
    return covane::ClassFromFullName(name);
}

// A new array of `size` elements holding the first min(size, count) of `from`.
covane::Array* Resized(covane::Array* from, int32_t count, int32_t size, const char* elementClass)
{
    covane::Class* element = ElementClass(elementClass);
    covane::Array* resized = covane::ArrayNew(element, size);
    // The count field can disagree with the real array, so the smallest of the three lengths wins:
    // size 3, count 5 and an array of 4 keep 3 elements. Negative values become 0 first, because
    // the cast to size_t would turn them into huge ones.
    const size_t kept = std::min({static_cast<size_t>(std::max(size, 0)), static_cast<size_t>(std::max(count, 0)),
        covane::ArrayLength(from)});
    const size_t width = covane::ClassGetElementSize(element);
    // The amount is in bytes: three 4-byte ints copy 12. Strings are copied as references, so both
    // arrays share them.
    std::copy_n(covane::ArrayElements(from), kept * width, covane::ArrayElements(resized));
    return resized;
}

void LogIndexError(const char* format, int32_t index)
{
    char text[128];
    std::snprintf(text, sizeof(text), format, index);
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text));
}

bool InRange(covane::Array* array, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < covane::ArrayLength(array);
}

// The file name of a resource path without its folders and extension.
std::string BareName(covane::String* path)
{
    std::string name = path != nullptr ? covane::StringToUTF8(path) : std::string();
    // Folders go first, so that a dot in a folder name is not taken for the extension: "a.b/Wood"
    // gives "Wood", and "a.b/Wood.mat" gives "Wood.mat" and then "Wood". A null path ends as an
    // empty name.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

bool IsMaterial(KemraEngine::Object* object)
{
    static covane::Class* material = ElementClass("KemraEngine.Material");
    return Game::IsLive(object) && covane::ClassIsSubclassOf(object->m_Class, material);
}

// Gives the localizer its new key and applies it now, also when the
// language has not changed since it last applied one (its change handler
// would skip it then). Without a localization the key waits for the first.
void Relocalize(UILocalize* localize, covane::String* key)
{
    localize->key = key;
    if (Localization* localization = Localization::get_Instance(); Game::IsLive(localization))
        localize->CallLocalize(localization);
}

KemraEngine::Color* Colors(covane::Array* array)
{
    return reinterpret_cast<KemraEngine::Color*>(covane::ArrayElements(array));
}
}

void ObjectiveLevel::ResizeMaterialPaths(int32_t size)
{
    materialPaths = Resized(materialPaths, materialPathCount, size, "System.String");
    materialPathCount = size;
}

void ObjectiveLevel::ResizeKeys(int32_t size)
{
    keys = Resized(keys, keyCount, size, "System.String");
    keyCount = size;
}

// The level gets a new array, so one obtained earlier from GetIds goes stale. The old count bounds
// the copy and therefore changes last.
void ObjectiveLevel::ResizeIds(int32_t size)
{
    ids = Resized(ids, idCount, size, "System.Int32");
    idCount = size;
}

void ObjectiveLevel::SetMaterialPath(int32_t index, covane::String* path)
{
    // An empty path is ignored before the index is looked at, so this call cannot blank an entry,
    // and a bad index raises only together with a real path.
    if (path == nullptr || covane::StringLength(path) == 0)
        return;
    if (!InRange(materialPaths, index))
        covane::RaiseNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
    covane::ArraySetObject(materialPaths, static_cast<size_t>(index), path);
}

// Searches the real array length, not idCount. With duplicates the first index wins; -1 means
// absent, which ContainsId relies on.
int32_t ObjectiveLevel::IndexOfId(int32_t id)
{
    const auto* values = reinterpret_cast<const int32_t*>(covane::ArrayElements(ids));
    for (size_t i = 0; i < covane::ArrayLength(ids); ++i)
        if (values[i] == id)
            return static_cast<int32_t>(i);
    return -1;
}

void ObjectiveLevel::LocalizeLabel(UILocalize* localize, int32_t index)
{
    if (!Game::IsLive(localize))
        return;
    if (!InRange(keys, index))
    {
        LogIndexError(kKeyIndexError, index);
        return;
    }
    Relocalize(localize, static_cast<covane::String*>(covane::ArrayGetObject(keys, static_cast<size_t>(index))));
}

void ObjectiveLevel::ApplyMaterialAt(UIWidget* widget, int32_t index)
{
    // The index is checked before the widget, so a bad one is logged even when the widget is gone.
    if (!InRange(materialPaths, index))
    {
        LogIndexError(kMaterialIndexError, index);
        return;
    }
    ApplyMaterialFrom(widget, static_cast<covane::String*>(covane::ArrayGetObject(materialPaths, static_cast<size_t>(index))));
}

void ObjectiveLevel::ApplyMaterialFrom(UIWidget* widget, covane::String* path)
{
    if (!Game::IsLive(widget))
        return;
    const std::string name = BareName(path);
    KemraEngine::Object* copy = nullptr;
    // With an empty name nothing is loaded and the widget keeps its material; the error below is
    // still logged.
    if (!name.empty())
    {
        KemraEngine::Object* loaded = KemraEngine::Resources::Load(covane::StringNew(name.c_str()));
        // The widget gets its own copy, so destroying it later leaves the loaded resource alone.
        copy = Game::IsLive(loaded) ? KemraEngine::Object::Instantiate(loaded) : nullptr;
        if (!IsMaterial(copy))
            copy = nullptr;
        // The old material goes even if the new one failed to load, which leaves the widget with
        // none. The release has to come before the null is set, because it finds the copy by
        // asking the widget for its current material.
        if (widget->get_material() != nullptr)
        {
            ReleaseMadeMaterial(widget);
            widget->set_material(nullptr);
        }
        if (copy != nullptr)
        {
            widget->set_material(copy);
            if (madeMaterials == nullptr)
                madeMaterials = covane::ListNew(ElementClass("System.Collections.Generic.List`1<KemraEngine.Object>"));
            // Recording the copy is what allows ReleaseMadeMaterial to destroy it at the next
            // change.
            covane::ListAdd(madeMaterials, &copy);
        }
    }
    if (copy == nullptr)
    {
        char text[256];
        std::snprintf(text, sizeof(text), kMaterialLoadError, name.c_str());
        KemraEngine::Debug::LogErrorMessage(covane::StringNew(text));
    }
}

void ObjectiveLevel::ReleaseMadeMaterial(UIWidget* widget)
{
    KemraEngine::Object* current = widget->get_material();
    // Matches by pointer. A material that is not in the list was not made here and stays
    // untouched; a match leaves the list before it is destroyed, so the list keeps no dead entry.
    for (int32_t i = 0; madeMaterials != nullptr && i < madeMaterials->_size; ++i)
    {
        if (*static_cast<KemraEngine::Object**>(covane::ListElementAddress(madeMaterials, i)) != current)
            continue;
        covane::ListRemoveAt(madeMaterials, i);
        KemraEngine::Object::DestroyNow(current);
        return;
    }
}

void ObjectiveLevel::ShowTitle()
{
    ObjectivesScreen* screen = ObjectivesScreen::Instance;
    if (!Game::IsLive(screen) || !screen->levelNameLabel)
        Game::RaiseNullReference();
    UILocalize* localize = screen->levelNameLabel->GetComponent<UILocalize>();
    if (!Game::IsLive(localize))
        Game::RaiseNullReference();
    Relocalize(localize, titleKey);
}

void ObjectiveLevel::ClearBadgeText()
{
    // Goes through the screen's static Instance, so the screen's Awake must have run before this
    // is called.
    ObjectivesScreen* screen = ObjectivesScreen::Instance;
    if (!Game::IsLive(screen) || !screen->badgeWidget)
        Game::RaiseNullReference();
    UILabel* label = screen->badgeWidget->GetComponent<UILabel>();
    if (!Game::IsLive(label))
        Game::RaiseNullReference();
    label->SetText(covane::StringNew(""));
}

bool ObjectiveLevel::AnyMissing(covane::Array* objects)
{
    for (size_t i = 0; i < covane::ArrayLength(objects); ++i)
        if (!Game::IsLive(static_cast<KemraEngine::Object*>(covane::ArrayGetObject(objects, i))))
            return true;
    return false;
}

void ObjectiveLevel::BlendUnder(covane::Array** colors, KemraEngine::Texture2D* texture)
{
    if (colors == nullptr || *colors == nullptr || !Game::IsLive(texture))
        return;
    covane::Array* source = texture->GetPixelsAll();
    // The pixels are paired by index, so arrays of different length are left as they are; the
    // mismatch is logged in debug builds.
    if (covane::ArrayLength(source) != covane::ArrayLength(*colors))
    {
        if (KemraEngine::Debug::get_isDebugBuild())
            Game::LogDebug("ObjectiveLevel: the texture and the colours differ in length");
        return;
    }
    KemraEngine::Color* destination = Colors(*colors);
    const KemraEngine::Color* under = Colors(source);
    for (size_t i = 0; i < covane::ArrayLength(source); ++i)
    {
        KemraEngine::Color& d = destination[i];
        const KemraEngine::Color& s = under[i];
        if (d.a == 1.0f)
            continue;
        // The texture shows through where the colour is not opaque. Red at alpha 0.5 over opaque
        // blue gives weight 1 * 0.5 = 0.5, so r = 0.5 and b = 0.5; alpha is 0.5 + 1, cut to 1. The
        // colour results are already multiplied by their weights and are not divided by the new
        // alpha.
        const float a = d.a;
        const float weight = s.a * (1.0f - a);
        d.r = std::min(a * d.r + weight * s.r, 1.0f);
        d.g = std::min(a * d.g + weight * s.g, 1.0f);
        d.b = std::min(a * d.b + weight * s.b, 1.0f);
        d.a = std::min(a + s.a, 1.0f);
    }
}

namespace
{
using namespace covane;

// The completed flag and the list of made materials are run-time state and stay out of the
// serialized data.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(ObjectiveLevel, idCount, kFieldPublic),
    COVANE_FIELD(ObjectiveLevel, materialPathCount, kFieldPublic),
    COVANE_FIELD(ObjectiveLevel, keyCount, kFieldPublic),
    COVANE_FIELD(ObjectiveLevel, materialPath, kFieldPublic),
    COVANE_FIELD_TYPED(ObjectiveLevel, materialPaths, "System.String[]", kFieldPublic),
    COVANE_FIELD_TYPED(ObjectiveLevel, keys, "System.String[]", kFieldPublic),
    COVANE_FIELD(ObjectiveLevel, titleKey, kFieldPublic),
    COVANE_FIELD(ObjectiveLevel, metSpriteName, kFieldPublic),
    COVANE_FIELD(ObjectiveLevel, openSpriteName, kFieldPublic),
    COVANE_FIELD_TYPED(ObjectiveLevel, ids, "System.Int32[]", kFieldPublic),
    COVANE_FIELD(ObjectiveLevel, completed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ObjectiveLevel, madeMaterials, "System.Collections.Generic.List`1<KemraEngine.Object>",
        kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ObjectiveLevel, ResizeMaterialPaths, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, ResizeKeys, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, ResizeIds, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, SetMaterialPath, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, GetKeyCount, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, GetMaterialPathCount, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, GetIdCount, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, SetKeyCount, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, SetMaterialPathCount, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, SetIdCount, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, GetIds, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, IndexOfId, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, ContainsId, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, LocalizeLabel, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, ApplyMaterial, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, ApplyMaterialAt, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, ShowTitle, kMethodPublic),
    COVANE_METHOD(ObjectiveLevel, ClearBadgeText, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ObjectiveLevel, AnyMissing, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(ObjectiveLevelClass, With(Game::DeclareGameClass("ObjectiveLevel", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ObjectiveLevel)), kFields, kMethods))
}
