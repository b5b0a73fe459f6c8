#pragma once

#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UIWidget.h"

// A widget that draws one image of an atlas, by name. The record is looked
// up lazily: setting the atlas or the name only clears the cached record and
// marks the widget; the next UpdateUVs, MakePixelPerfect, material getter or
// fill finds it again. A name that matches no record falls back to the
// atlas's first record and takes its name.
//
// Adds two virtual slots after the widget's, `border` and `UpdateUVs`, that
// the sliced and tiled sprites override; kit code reaches them through the
// Call* members.
struct UISprite : UIWidget
{
    static constexpr const char* kScriptTypeName = "UISprite";

    KemraEngine::Ref<UIAtlas> atlas;
    covane::String* spriteName;
    UIAtlas::SpriteEntry* sprite;
    KemraEngine::Rect outer;
    KemraEngine::Rect outerUV;
    bool spriteSet;
    covane::String* lastName;

    void Construct();

    UIAtlas* GetAtlas() { return atlas.Get(); }
    void SetAtlas(UIAtlas* value);
    covane::String* GetSpriteName() { return spriteName; }
    void SetSpriteName(covane::String* value);
    UIAtlas::SpriteEntry* GetAtlasSprite();
    void SetAtlasSprite(UIAtlas::SpriteEntry* record);
    KemraEngine::Rect GetOuterUV();

    // The overrides of the widget's slots.
    KemraEngine::Object* get_material();
    KemraEngine::Vector2 get_pivotOffset();
    void MakePixelPerfect();
    void OnStart();
    bool OnUpdate();
    void OnFill(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs,
        BufferList<KemraEngine::Color>* cols);

    // The slots this class adds.
    KemraEngine::Vector4 get_border() { return KemraEngine::Vector4(0.0f, 0.0f, 0.0f, 0.0f); }
    bool UpdateUVs(bool force);
    KemraEngine::Vector4 CallBorder();
    bool CallUpdateUVs(bool force);

protected:
    // The main texture as an engine texture, or null.
    KemraEngine::Texture* LiveTexture();
};
