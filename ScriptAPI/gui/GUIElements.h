#pragma once

#include "ScriptAPI/core/Behaviours.h"

// The component-based screen elements as scripts see them: a texture shown
// on the screen, and a camera's layer that finds the element under a screen
// point. Every member forwards to its internal call. Main thread only.
namespace KemraEngine
{
struct Texture;

struct GUIElement : Behaviour
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUIElement";
};

struct GUITexture : GUIElement
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUITexture";

    Texture* get_texture();
    void set_texture(Texture* value);
    void set_pixelInset(Rect value);
    void INTERNAL_set_pixelInset(Rect* value);
};

struct GUILayer : Behaviour
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GUILayer";

    // The element under the screen point, or null.
    GUIElement* HitTest(Vector3 screenPosition);
    static GUIElement* INTERNAL_CALL_HitTest(GUILayer* self, Vector3* screenPosition);
};
}
