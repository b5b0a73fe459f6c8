/*
 * Connects the text-mesh generator cache and the fonts to the rest of the engine through one
 * interface object. Its methods keep no state and forward to TextMeshGenerator or Font, so a
 * generator they return stays owned by the cache. RegisterModule_TextRendering queues the start-up
 * and shutdown functions; start-up creates and publishes the object and hooks up the cache, and
 * shutdown withdraws the object and empties the cache.
 */
#include "Runtime/Text/TextRenderingModule.h"

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

// Passes the arguments on as they come; the default font, the size limit and the anchor wildcard
// are handled by TextMeshGenerator::Get.
TextMeshGenerator* TextRenderingModule::GetGenerator(const UTF16String& text, Font* font, int anchor, int alignment,
    float wordWrapWidth, float tabSize, float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color,
    float pixelsPerPoint, int fontSize, int fontStyle)
{
    TextMeshSettings settings;
    settings.font = font;
    settings.anchor = anchor;
    settings.alignment = alignment;
    settings.wordWrapWidth = wordWrapWidth;
    settings.tabSize = tabSize;
    settings.lineSpacing = lineSpacing;
    settings.richText = richText;
    settings.pixelCorrect = pixelCorrect;
    settings.color = color;
    settings.pixelsPerPoint = pixelsPerPoint;
    settings.fontSize = fontSize;
    settings.fontStyle = fontStyle;
    return TextMeshGenerator::Get(text, settings);
}

Vector2f TextRenderingModule::GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int index)
{
    return generator.GetCursorPosition(rect, index);
}

int TextRenderingModule::GetCursorIndex(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point)
{
    return generator.GetCursorIndex(rect, point);
}

void TextRenderingModule::FlushGenerators()
{
    TextMeshGenerator::Flush();
}

// Without a font no character fits, so the answer is 0.
int TextRenderingModule::GetCharacterCountThatFits(Font* font, const UTF16String& text, float width, int fontSize,
    int fontStyle)
{
    return font != nullptr ? font->GetCharacterCountThatFits(text, width, fontSize, fontStyle) : 0;
}

Texture* TextRenderingModule::GetFontTexture(Font& font)
{
    // The font hands out an object ID, which is resolved anew on each call; the cast does not
    // check the type.
    return static_cast<Texture*>(Object::IDToPointer(font.GetTexture()));
}

Vector2f TextRenderingModule::GetTextOffset(TextMeshGenerator& generator, const Rectf& rect)
{
    return generator.GetTextOffset(rect);
}

Mesh* TextRenderingModule::GetGeneratorMesh(TextMeshGenerator& generator)
{
    return generator.GetMesh();
}

Rectf TextRenderingModule::GetGeneratorBounds(TextMeshGenerator& generator)
{
    return generator.GetBounds();
}

int TextRenderingModule::GetFontSize(Font& font)
{
    return font.GetFontSize();
}

float TextRenderingModule::GetFontLineSpacing(Font& font)
{
    return font.GetLineSpacing();
}

namespace
{
TextRenderingModule* s_Module = nullptr;

void EmptyModuleHook()
{
}
}

void RegisterTextRenderingModule()
{
    // A second start-up returns here, so that the callbacks are not registered twice.
    if (s_Module != nullptr)
        return;
    s_Module = KEMRA_NEW(TextRenderingModule, kMemFont)();
    SetITextRendering(s_Module);
    GetPlayerLoopHooks().entries[PlayerLoopHooks::kTextMeshGarbageCollect] = TextMeshGenerator::GarbageCollect;
    GlobalCallbacks::Get().unloadUnusedAssets.Register(TextMeshGenerator::Flush);
    GfxDeviceEventCallbacks& device = GetGfxDeviceEventCallbacks();
    device.afterDeviceReset.Register(RebuildEveryFontTexture);
    // Generators own meshes, so they go before the device's clean-up rather than after it.
    device.beforeDeviceCleanup.Register(TextMeshGenerator::Flush);
}

void UnregisterTextRenderingModule()
{
    if (s_Module == nullptr)
        return;
    // Null is published before the object is deleted, so that nobody can fetch a pointer to freed
    // memory.
    SetITextRendering(nullptr);
    KEMRA_DELETE(s_Module, kMemFont);
    s_Module = nullptr;
    // Out of the lists too, so that a later start-up registers them once.
    GlobalCallbacks::Get().unloadUnusedAssets.Unregister(TextMeshGenerator::Flush);
    GfxDeviceEventCallbacks& device = GetGfxDeviceEventCallbacks();
    device.afterDeviceReset.Unregister(RebuildEveryFontTexture);
    device.beforeDeviceCleanup.Unregister(TextMeshGenerator::Flush);
    // Called directly, since the cache has just left both lists that would flush it.
    TextMeshGenerator::Flush();
}

void RegisterModule_TextRendering()
{
    EngineModuleCallbacks& callbacks = GetEngineModuleCallbacks();
    callbacks.initialize.Register(RegisterTextRenderingModule);
    // This module has no work at the hooks stage, so an empty function takes its place.
    callbacks.hooks.Register(EmptyModuleHook);
    callbacks.cleanup.Register(UnregisterTextRenderingModule);
}
