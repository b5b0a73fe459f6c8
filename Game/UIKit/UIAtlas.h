#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

// A sprite atlas: one material whose main texture holds many small images,
// and the named records that say where each lies. An atlas can hand every
// answer to a replacement atlas, so that one reference switches the art of
// a whole screen; the answers come from the last atlas of that chain.
struct UIAtlas : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIAtlas";

    enum Coordinates : int32_t
    {
        Pixels = 0,
        TexCoords = 1,
    };

    // One sprite: its whole rectangle, the centre of a sliced sprite, and the
    // trimmed empty space as fractions of its width or height.
    struct SpriteEntry : covane::Object
    {
        static constexpr const char* kScriptTypeName = "UIAtlas/SpriteEntry";
        covane::String* name;
        KemraEngine::Rect outer;
        KemraEngine::Rect inner;
        float paddingLeft;
        float paddingRight;
        float paddingTop;
        float paddingBottom;

        static SpriteEntry* New();
        void Construct();
        bool get_hasPadding()
        {
            return paddingLeft != 0.0f || paddingRight != 0.0f || paddingTop != 0.0f || paddingBottom != 0.0f;
        }
    };

    struct SpriteList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<UIAtlas/SpriteEntry>";
    };
    struct NameList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<System.String>";
    };

    KemraEngine::Ref<KemraEngine::Material> spriteMaterial;
    SpriteList* spriteList;
    int32_t coordinates;
    float pixelSize;
    KemraEngine::Ref<UIAtlas> replacement;

    void Construct();

    // The last atlas of the replacement chain. A chain that comes back to an
    // atlas already passed (possible in loaded data) ends there, logged once.
    UIAtlas* Effective();

    KemraEngine::Material* GetSpriteMaterial() { return Effective()->spriteMaterial.Get(); }
    void SetSpriteMaterial(KemraEngine::Material* value);
    SpriteList* GetSpriteList() { return Effective()->spriteList; }
    void SetSpriteList(SpriteList* value) { Effective()->spriteList = value; }
    KemraEngine::Texture* GetTexture();
    int32_t GetCoordinates() { return Effective()->coordinates; }
    void SetCoordinates(int32_t value);
    float GetPixelSize() { return Effective()->pixelSize; }
    void SetPixelSize(float value);
    UIAtlas* GetReplacement() { return replacement.Get(); }
    // Refuses (logged, nothing changes) a replacement whose chain reaches
    // this atlas, other than the direct back reference, which is dropped.
    void SetReplacement(UIAtlas* value);

    SpriteEntry* GetSprite(covane::String* name);
    NameList* GetListOfSprites();
    int32_t SpriteCount() { return GetSpriteList()->_size; }
    SpriteEntry* SpriteAt(int32_t index);
    void MarkAsDirty();
    bool References(UIAtlas* atlas);
    static bool CheckIfRelated(UIAtlas* a, UIAtlas* b);

private:
    // The fonts (assets included) and labels that draw from this atlas.
    void ReapplyToFonts();
    // A record of this very atlas's list, without walking the chain.
    static SpriteEntry* OwnSpriteAt(UIAtlas* atlas, int32_t index);
};
