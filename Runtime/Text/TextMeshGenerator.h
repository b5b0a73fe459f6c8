#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/UTF16String.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Text/TextClasses.h"

class Mesh;
class TextLayout;
struct UIVertex;

// The settings a text is laid out with; two texts with equal settings share
// one generator.
struct TextMeshSettings
{
    Font* font = nullptr;
    int anchor = 0;
    int alignment = 0;
    float wordWrapWidth = 0.0f;
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    bool richText = false;
    bool pixelCorrect = false;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    float pixelsPerPoint = 1.0f;
    int fontSize = 0;
    int fontStyle = 0;
};

// One text laid out with one set of settings into a mesh of textured quads,
// with the cursor position before every character. Generators are cached:
// asking again in the next frames returns the same one; one nobody asked
// for in more than 5 frames is deleted.
// Thread safety: main thread.
class TextMeshGenerator
{
public:
    // The anchor that matches a cached generator of any anchor and alignment.
    static constexpr int kAnyAnchor = 9;
    // The alignment taken from the anchor's column.
    static constexpr int kAlignFromAnchor = 3;
    static constexpr int kFramesToKeep = 5;

    // The cached generator for `text` with `settings` (the default font
    // "Arial.ttf" when none is given), made and laid out when there is none;
    // either way marked as used in this frame. Owned by the cache.
    static TextMeshGenerator* Get(const UTF16String& text, const TextMeshSettings& settings);

    // Once per frame: deletes every generator unused for more than 5 frames.
    static void GarbageCollect();
    // Deletes every cached generator (their pointers become invalid).
    static void Flush();
    static int GetCachedCount();
    // The cache's run-time initialisation and clean-up (label Utility).
    static void InitializeCache();
    static void CleanupCache();

    // Where the layout origin goes inside `rect`.
    Vector2f GetTextOffset(const Rectf& rect) const;
    // The cursor position before character `index` inside `rect`.
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    // The character whose cursor position is nearest to `point` inside `rect`.
    int GetCursorIndex(const Rectf& rect, const Vector2f& point) const;

    const UTF16String& GetText() const { return m_Text; }
    const TextMeshSettings& GetSettings() const { return m_Settings; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }
    Mesh* GetMesh() const { return m_Mesh; }
    int32_t GetFontID() const { return m_FontID; }
    const Rectf& GetBounds() const { return m_Bounds; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }

    TextMeshGenerator(const UTF16String& text, const TextMeshSettings& settings);
    ~TextMeshGenerator();

private:
    bool Matches(const UTF16String& text, const TextMeshSettings& settings) const;
    void Generate();
    void UpdateMesh(const TextLayout& layout, const UIVertex* vertices, size_t count);

    Mesh* m_Mesh = nullptr;
    int32_t m_FontID = 0;
    Rectf m_Bounds;
    UTF16String m_Text;
    TextMeshSettings m_Settings;
    dynamic_array<Vector2f> m_CursorPositions;
    int m_LastUsedFrame = 0;
};
