/*
 * Times a text mesh cache hit and the layout of a wrapped paragraph, each beside a simple
 * reference over the same text. All four benchmarks share one font, built on first use and kept
 * for the life of the process. The cache pair fills its store with the same 200 labels and then
 * asks repeatedly for the last one. The layout pair goes through the same 2000 characters, once
 * with full line layout and once only adding widths.
 */
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextLayout.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
constexpr int kCachedTexts = 200;
constexpr int kParagraphLength = 2000;

// A static font of printable ASCII with advances of 3 to 9: no rasteriser,
// so the figures are the cache's and the layout's own.
Font& BenchFont()
{
    // The memory manager and the object model are started before the font object is created.
    // Building inside a static initialiser makes this happen once, whichever benchmark runs first.
    static Font* font = [] {
        GetMemoryManager().ThreadInitialize();
        StartObjectModel();
        Font* made =
            static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made->Reset();
        made->SetFontSize(12);
        made->SetLineSpacing(14.0f);
        made->SetAscent(10.0f);
        for (int c = 32; c < 127; ++c)
        {
            CharacterInfo glyph;
            glyph.index = uint32_t(c);
            // c % 7 is 0 to 6, hence advances of 3 to 9. A space (32) gets 7 and 'A' (65) gets 5.
            glyph.advance = float(3 + c % 7);
            glyph.vert = Rectf(0.0f, 10.0f, glyph.advance, -10.0f);
            made->GetCharacterRects().push_back(glyph);
        }
        // Called once the size, spacing and glyph list are in place.
        made->AwakeFromLoad(kDefaultAwakeFromLoad);
        return made;
    }();
    return *font;
}

// Each i gives a different number and so a different cache key. The last of the 200 is "Score 7363
// of the day".
std::string Label(int i)
{
    return "Score " + std::to_string(i * 37) + " of the day";
}

// ---- A cache hit among 200 cached texts against a plain vector scan ----

void BM_TextCacheHit200(benchmark::State& state)
{
    TextMeshSettings settings;
    settings.font = &BenchFont();
    // Drops entries left by earlier work, so the cache is filled with these 200 labels alone.
    TextMeshGenerator::Flush();
    for (int i = 0; i < kCachedTexts; ++i)
        TextMeshGenerator::Get(UTF16String(Label(i).c_str()), settings);
    const UTF16String wanted(Label(kCachedTexts - 1).c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(TextMeshGenerator::Get(wanted, settings));
}
BENCHMARK(BM_TextCacheHit200);

// The same keys (settings and UTF-16 text) in a vector, compared the same way.
void BM_TextCacheHit200ReferenceVectorScan(benchmark::State& state)
{
    struct Key
    {
        TextMeshSettings settings;
        std::vector<UTF16Char> text;
    };
    TextMeshSettings settings;
    settings.font = &BenchFont();
    std::vector<Key> keys;
    for (int i = 0; i < kCachedTexts; ++i)
    {
        const UTF16String text(Label(i).c_str());
        keys.push_back(Key{settings, std::vector<UTF16Char>(text.data(), text.data() + text.length())});
    }
    // The last key added is the worst case for the scan, which must reject 199 others on each
    // pass.
    const UTF16String wanted(Label(kCachedTexts - 1).c_str());
    for (auto _ : state)
    {
        const Key* found = nullptr;
        for (const Key& key : keys)
        {
            // All keys hold equal settings, so each comparison runs through every setting and the
            // text decides. The length test must precede memcmp, which reads wanted.length() units
            // from the key. It rejects the 28 labels with shorter numbers; the other 172 have four
            // digits and reach memcmp.
            const TextMeshSettings& s = key.settings;
            if (s.font == settings.font && s.wordWrapWidth == settings.wordWrapWidth && s.tabSize == settings.tabSize &&
                s.lineSpacing == settings.lineSpacing && s.anchor == settings.anchor &&
                s.alignment == settings.alignment && s.fontSize == settings.fontSize &&
                s.pixelsPerPoint == settings.pixelsPerPoint && s.fontStyle == settings.fontStyle &&
                s.richText == settings.richText && s.pixelCorrect == settings.pixelCorrect &&
                s.color == settings.color && key.text.size() == wanted.length() &&
                std::memcmp(key.text.data(), wanted.data(), wanted.length() * sizeof(UTF16Char)) == 0)
            {
                found = &key;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_TextCacheHit200ReferenceVectorScan);

// ---- Laying out a wrapped 2000-character paragraph against summing its advances ----

std::string Paragraph()
{
    // Whole words are added until the length is reached, then the text is cut to it exactly. One
    // round of the nine words with their spaces is 42 characters, so 47 rounds give 1974 and "the
    // quick brown fox jumps " fills the last 26.
    std::string text;
    const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog"};
    for (int i = 0; int(text.size()) < kParagraphLength; ++i)
        text += std::string(words[i % 9]) + " ";
    text.resize(kParagraphLength);
    return text;
}

void BM_LayoutWrapped2000(benchmark::State& state)
{
    Font& font = BenchFont();
    const UTF16String text(Paragraph().c_str());
    TextLayoutSettings settings;
    // Only the width of 300 is a real limit. The height is the largest float, so it does not
    // restrict the number of lines.
    settings.extents = Vector2f(300.0f, std::numeric_limits<float>::max());
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    // Four vertices per character and four more, 8004 here, sized once outside the timed loop.
    vertices.resize_initialized(text.length() * 4 + 4, UIVertex());
    for (auto _ : state)
    {
        // A new layout per pass keeps one pass from reusing the results of another. Prepare has to
        // run before Layout.
        TextLayout layout(text, font, settings, vertices);
        layout.Prepare();
        benchmark::DoNotOptimize(layout.Layout());
    }
}
BENCHMARK(BM_LayoutWrapped2000);

void BM_LayoutWrapped2000ReferenceAdvanceSum(benchmark::State& state)
{
    Font& font = BenchFont();
    const UTF16String text(Paragraph().c_str());
    for (auto _ : state)
    {
        // Fetches one width per character and does no wrapping or vertex work, so the gap to the
        // layout benchmark is the cost of everything beyond the advances.
        float sum = 0.0f;
        for (size_t i = 0; i < text.length(); ++i)
            sum += font.GetCharacterWidth(text.data()[i]);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LayoutWrapped2000ReferenceAdvanceSum);
} // namespace
