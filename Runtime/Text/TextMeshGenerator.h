#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/UTF16String.h"
#include "Runtime/Text/TextClasses.h"

// The settings a text is laid out with; two texts with equal settings share
// one generator.
struct TextMeshSettings
{
    Font* font = nullptr;
    int anchor = 0;
    int alignment = 0;
    float wordWrapWidth = 0.0f;
    float tabSize = 0.0f;
    float lineSpacing = 1.0f;
    bool richText = false;
    bool pixelCorrect = false;
    ColorRGBA32 color;
    float pixelsPerPoint = 1.0f;
    int fontSize = 0;
    int fontStyle = 0;

    bool operator==(const TextMeshSettings& other) const;
};

// A laid-out text, kept in a process-wide cache so that texts drawn every
// frame are laid out once. Until fonts have glyphs it holds the text and its
// settings only; the layout joins it with the font system.
// Thread safety: main thread.
class TextMeshGenerator
{
public:
    // The cached generator for `text` with `settings`, made (label Font) when
    // there is none; either way marked as used this frame. Owned by the cache.
    static TextMeshGenerator* Get(const UTF16String& text, const TextMeshSettings& settings);

    // Once per frame: moves the cache to the next frame and deletes every
    // generator not used for more than kFramesToKeep frames.
    static void GarbageCollect();
    // Deletes every cached generator (their pointers become invalid).
    static void Flush();
    static int GetCachedCount();

    static constexpr uint32_t kFramesToKeep = 5;

    const UTF16String& GetText() const { return m_Text; }
    const TextMeshSettings& GetSettings() const { return m_Settings; }
    uint32_t GetLastUsedFrame() const { return m_LastUsedFrame; }

    TextMeshGenerator(const UTF16String& text, const TextMeshSettings& settings);

private:
    bool Matches(const UTF16String& text, const TextMeshSettings& settings) const;

    UTF16String m_Text;
    TextMeshSettings m_Settings;
    uint32_t m_LastUsedFrame;
};
