#pragma once

#include <cstdint>

class Font;
class Material;
class MonoBehaviour;
class Object;
class Texture2D;

// What the GUI draws with: three materials over the built-in GUI shaders and
// the clip texture that cuts drawing at the current clip rectangle; the
// default skin and the fonts styles fall back to. All made on first use and
// kept for the life of the process (DestroyGUIMaterials at module shutdown).
//
// Thread safety: main thread only.

// "Internal-GUITextureBlit.shader": the plain textured rectangle, no clip.
Material* GetGUIBlitMaterial();
// "Internal-GUITextureClip.shader": backgrounds, images, cursors.
Material* GetGUIBlendMaterial();
// "Internal-GUITextureClipText.shader": text.
Material* GetGUITextMaterial();
// Makes the 16 x 16 clip texture once and publishes it as "_GUIClipTexture".
void EnsureGUIClipTexture();
// Null before a material was asked for.
Texture2D* GetGUIClipTexture();

// The built-in skin (the skin mode selects nothing), fetched again when the
// cached one is gone. Null without it.
Object* GetDefaultGUISkin(int skinMode);
// The font set from script (null: none).
void SetDefaultGUIFont(Font* font);
Font* GetDefaultGUIFont();
// "Arial.ttf" from the built-in resources, or null (logged).
Font* LoadDefaultGUIFont();

void DestroyGUIMaterials();

// Hide flags of everything the GUI makes for itself.
constexpr int kGUIHideFlags = 61;
