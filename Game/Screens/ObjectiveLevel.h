#pragma once

#include "Game/GameAssembly.h"

struct UILocalize;
struct UIWidget;
namespace KemraEngine
{
struct Texture2D;
}

// One objective level of the objectives screen: its objective ids, title,
// picture and slot materials (resource paths), the keys of its slot labels,
// the sprites of its met and open objectives, and whether it is completed.
// The slot widgets ask it for their key or material by slot index.
struct ObjectiveLevel : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ObjectiveLevel";
    static constexpr const char* kKeyIndexError = "ObjectiveLevel: no slot key at index %d";
    static constexpr const char* kMaterialIndexError = "ObjectiveLevel: no slot material at index %d";
    static constexpr const char* kMaterialLoadError = "ObjectiveLevel: the material '%s' could not be loaded";

    int32_t idCount;
    int32_t materialPathCount;
    int32_t keyCount;
    covane::String* materialPath;
    covane::Array* materialPaths;  // string[]
    covane::Array* keys;           // string[]
    covane::String* titleKey;
    covane::String* metSpriteName;
    covane::String* openSpriteName;
    covane::Array* ids;  // int[]
    bool completed;
    // The material copies this level gave to widgets: only these are
    // destroyed when a widget gets a new one (a widget's scene material is
    // shared with every widget that names it).
    covane::ListObject* madeMaterials;

    void ResizeMaterialPaths(int32_t size);
    void ResizeKeys(int32_t size);
    void ResizeIds(int32_t size);
    void SetMaterialPath(int32_t index, covane::String* path);
    int32_t GetKeyCount() { return keyCount; }
    int32_t GetMaterialPathCount() { return materialPathCount; }
    int32_t GetIdCount() { return idCount; }
    void SetKeyCount(int32_t) {}
    void SetMaterialPathCount(int32_t) {}
    void SetIdCount(int32_t) {}
    covane::Array* GetIds() { return ids; }
    int32_t IndexOfId(int32_t id);
    bool ContainsId(int32_t id) { return IndexOfId(id) != -1; }

    void LocalizeLabel(UILocalize* localize, int32_t index);
    void ApplyMaterial(UIWidget* widget) { ApplyMaterialFrom(widget, materialPath); }
    void ApplyMaterialAt(UIWidget* widget, int32_t index);
    void ShowTitle();
    static void ClearBadgeText();
    static bool AnyMissing(covane::Array* objects);
    static void BlendUnder(covane::Array** colors, KemraEngine::Texture2D* texture);

private:
    void ApplyMaterialFrom(UIWidget* widget, covane::String* path);
    void ReleaseMadeMaterial(UIWidget* widget);
};
