#include "Runtime/Text/TextMeshGenerator.h"

#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"

namespace
{
struct GeneratorCache
{
    dynamic_array<TextMeshGenerator*> generators{kMemFont};
    uint32_t frame = 0;
};

// Built on first use and never destroyed: Flush empties it at shutdown, and
// an empty cache holds no memory worth returning at exit.
GeneratorCache& GetCache()
{
    alignas(GeneratorCache) static unsigned char s_Storage[sizeof(GeneratorCache)];
    static GeneratorCache* s_Cache = new (s_Storage) GeneratorCache();
    return *s_Cache;
}
}

bool TextMeshSettings::operator==(const TextMeshSettings& other) const
{
    return font == other.font && anchor == other.anchor && alignment == other.alignment &&
        wordWrapWidth == other.wordWrapWidth && tabSize == other.tabSize && lineSpacing == other.lineSpacing &&
        richText == other.richText && pixelCorrect == other.pixelCorrect && color == other.color &&
        pixelsPerPoint == other.pixelsPerPoint && fontSize == other.fontSize && fontStyle == other.fontStyle;
}

TextMeshGenerator::TextMeshGenerator(const UTF16String& text, const TextMeshSettings& settings)
    : m_Text(text), m_Settings(settings), m_LastUsedFrame(0)
{
}

bool TextMeshGenerator::Matches(const UTF16String& text, const TextMeshSettings& settings) const
{
    return m_Text.length() == text.length() &&
        (text.length() == 0 || std::memcmp(m_Text.data(), text.data(), text.length() * sizeof(UTF16Char)) == 0) &&
        m_Settings == settings;
}

TextMeshGenerator* TextMeshGenerator::Get(const UTF16String& text, const TextMeshSettings& settings)
{
    GeneratorCache& cache = GetCache();
    for (TextMeshGenerator* generator : cache.generators)
    {
        if (generator->Matches(text, settings))
        {
            generator->m_LastUsedFrame = cache.frame;
            return generator;
        }
    }
    TextMeshGenerator* generator = KEMRA_NEW(TextMeshGenerator, kMemFont)(text, settings);
    generator->m_LastUsedFrame = cache.frame;
    cache.generators.push_back(generator);
    return generator;
}

void TextMeshGenerator::GarbageCollect()
{
    GeneratorCache& cache = GetCache();
    ++cache.frame;
    size_t kept = 0;
    for (TextMeshGenerator* generator : cache.generators)
    {
        if (cache.frame - generator->m_LastUsedFrame > kFramesToKeep)
            KEMRA_DELETE(generator, kMemFont);
        else
            cache.generators[kept++] = generator;
    }
    cache.generators.resize_uninitialized(kept);
}

void TextMeshGenerator::Flush()
{
    GeneratorCache& cache = GetCache();
    for (TextMeshGenerator* generator : cache.generators)
        KEMRA_DELETE(generator, kMemFont);
    cache.generators.clear_dealloc();
}

int TextMeshGenerator::GetCachedCount()
{
    return int(GetCache().generators.size());
}
