/*
 * Turns a text and its settings into a mesh of quads plus a list of cursor positions, and caches
 * the result. Get normalises the request, walks one checksum bucket for a match, and on a miss
 * generates, stores and chains a new entry. Generate lays the text out into a temporary vertex
 * array, which UpdateMesh copies into the mesh. The cursor queries read the stored positions,
 * shifted by the anchor offset for the caller's rectangle. The bucket tables hold positions in the
 * entry list, so code that removes or moves entries must rebuild them.
 */
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/TimeSeam.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextLayout.h"

Font* GetDefaultFont();

namespace
{
constexpr int kMaxFontSize = 500;
// With 16382 characters the array holds 16382 * 4 + 4 = 65532 vertices, so the highest vertex
// number, 65531, still fits a 16-bit index.
constexpr uint32_t kMaxMeshVertices = 65532;
constexpr int kRunTimeHideFlags = 61;
constexpr int kMaxCursorIndexForMesh = 16382;

// Each generator beside its text's checksum, so that a lookup compares
// contiguous numbers before it follows a pointer, and the position of the
// next entry whose checksum falls in the same bucket.
struct CacheEntry
{
    uint32_t textHash;
    uint32_t nextInBucket;
    TextMeshGenerator* generator;
};
typedef dynamic_array<CacheEntry> GeneratorList;
GeneratorList* s_Generators = nullptr;

// Entries chained by checksum bucket in list order: a lookup walks only the
// entries that can hold its text, and the first match it meets is still the
// first in the list. Texts of other buckets differ, so they never match.
constexpr uint32_t kBucketCount = 256;
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
uint32_t s_BucketFirst[kBucketCount];
uint32_t s_BucketLast[kBucketCount];

// Has to run before the first lookup: the tables start zeroed as statics, and a 0 would name entry
// 0 of a list that may be empty.
void ClearBuckets()
{
    std::fill(s_BucketFirst, s_BucketFirst + kBucketCount, kNoEntry);
    std::fill(s_BucketLast, s_BucketLast + kBucketCount, kNoEntry);
}

// Appends the entry to the tail of its bucket's chain. The entry must already be in the list, and
// positions must be chained in ascending order, or the chains no longer follow list order.
void ChainEntry(GeneratorList& generators, uint32_t position)
{
    CacheEntry& entry = generators[position];
    const uint32_t bucket = entry.textHash % kBucketCount;
    entry.nextInBucket = kNoEntry;
    if (s_BucketLast[bucket] == kNoEntry)
        s_BucketFirst[bucket] = position;
    else
        generators[s_BucketLast[bucket]].nextInBucket = position;
    s_BucketLast[bucket] = position;
}

GeneratorList& Generators()
{
    if (s_Generators == nullptr)
        TextMeshGenerator::InitializeCache();
    return *s_Generators;
}

uint32_t HashText(const UTF16String& text)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), text.data(), text.length() * sizeof(UTF16Char)));
}

int CurrentFrame()
{
    return GetTimeSource().GetFrameCount();
}

RegisterRuntimeInitializeAndCleanup s_CacheRegistration([](void*) { TextMeshGenerator::InitializeCache(); },
    [](void*) { TextMeshGenerator::CleanupCache(); });
}

void TextMeshGenerator::InitializeCache()
{
    if (s_Generators == nullptr)
    {
        s_Generators = KEMRA_NEW(GeneratorList, kMemUtility)(kMemUtility);
        ClearBuckets();
    }
}

void TextMeshGenerator::CleanupCache()
{
    if (s_Generators == nullptr)
        return;
    // The list holds plain pointers, so the generators are deleted before the list that names
    // them.
    Flush();
    KEMRA_DELETE(s_Generators, kMemUtility);
    s_Generators = nullptr;
}

TextMeshGenerator::TextMeshGenerator(const UTF16String& text, const TextMeshSettings& settings)
    : m_Text(text), m_Settings(settings), m_CursorPositions(kMemDynamicArray)
{
    m_FontID = settings.font != nullptr ? settings.font->GetInstanceID() : 0;
}

TextMeshGenerator::~TextMeshGenerator()
{
    DeleteObject(m_Mesh);
}

// Expects settings already normalised by Get, because the stored ones were. The cheap fields are
// compared before the text, and kAnyAnchor in the request skips both anchor and alignment.
bool TextMeshGenerator::Matches(const UTF16String& text, const TextMeshSettings& settings) const
{
    const TextMeshSettings& own = m_Settings;
    if (own.font != settings.font || own.wordWrapWidth != settings.wordWrapWidth || own.tabSize != settings.tabSize ||
        own.lineSpacing != settings.lineSpacing)
        return false;
    if (settings.anchor != kAnyAnchor && (own.anchor != settings.anchor || own.alignment != settings.alignment))
        return false;
    if (own.fontSize != settings.fontSize || own.pixelsPerPoint != settings.pixelsPerPoint ||
        own.fontStyle != settings.fontStyle || own.richText != settings.richText ||
        own.pixelCorrect != settings.pixelCorrect || !(own.color == settings.color))
        return false;
    return m_Text.length() == text.length() &&
        (text.length() == 0 || std::memcmp(m_Text.data(), text.data(), text.length() * sizeof(UTF16Char)) == 0);
}

// Settings are brought to one form before the lookup, so that requests with the same outcome share
// a generator: for a dynamic font, sizes 600 and 800 both become 500. The returned pointer lasts
// until a collection or flush deletes the generator.
TextMeshGenerator* TextMeshGenerator::Get(const UTF16String& text, const TextMeshSettings& requested)
{
    TextMeshSettings settings = requested;
    if (settings.font == nullptr)
        settings.font = GetDefaultFont();
    bool overridden = false;
    if (settings.font != nullptr && !settings.font->IsDynamic() && (settings.fontSize != 0 || settings.fontStyle != 0))
    {
        overridden = true;
        settings.fontSize = 0;
        settings.fontStyle = 0;
    }
    settings.fontSize = std::min(settings.fontSize, kMaxFontSize);
    // The column is the remainder by three: anchor 5 gives 5 % 3 = 2, the right-hand column in
    // GetTextOffset.
    if (settings.anchor >= 0 && settings.anchor < kAnyAnchor && settings.alignment == kAlignFromAnchor)
        settings.alignment = settings.anchor % 3;

    GeneratorList& generators = Generators();
    const uint32_t textHash = HashText(text);
    for (uint32_t at = s_BucketFirst[textHash % kBucketCount]; at != kNoEntry; at = generators[at].nextInBucket)
    {
        const CacheEntry& entry = generators[at];
        if (entry.textHash == textHash && entry.generator->Matches(text, settings))
        {
            entry.generator->m_LastUsedFrame = CurrentFrame();
            return entry.generator;
        }
    }
    // Warned after the lookup, so that a cached text does not repeat the message on each request.
    if (overridden)
        LogWarning("Font size and style overrides are only supported for dynamic fonts.");
    // The wildcard serves the lookup; a stored generator needs a real anchor, as GetTextOffset
    // returns a zero offset for 9.
    if (settings.anchor == kAnyAnchor)
        settings.anchor = 0;
    TextMeshGenerator* generator = KEMRA_NEW(TextMeshGenerator, kMemFont)(text, settings);
    generator->Generate();
    generator->m_LastUsedFrame = CurrentFrame();
    generators.push_back(CacheEntry{textHash, kNoEntry, generator});
    ChainEntry(generators, uint32_t(generators.size() - 1));
    return generator;
}

// Leaves at least one cursor position on every path, because GetCursorPosition clamps its index to
// the size minus one and would read at -1 in an empty array. Without a font there is just that
// position and no mesh.
void TextMeshGenerator::Generate()
{
    Font* font = m_Settings.font;
    m_Bounds = Rectf();
    m_CursorPositions.clear();
    if (font == nullptr)
    {
        m_CursorPositions.push_back(Vector2f(0.0f, 0.0f));
        return;
    }
    const size_t characters = std::min(m_Text.length(), size_t(kMaxCursorIndexForMesh));
    // The layout keeps a reference to this array and fills it in place, so the array must outlive
    // the layout.
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize_initialized(characters * 4 + 4, UIVertex());
    TextLayoutSettings layoutSettings;
    layoutSettings.color = m_Settings.color;
    layoutSettings.fontSize = m_Settings.fontSize;
    layoutSettings.extents = Vector2f(m_Settings.wordWrapWidth, std::numeric_limits<float>::max());
    layoutSettings.richText = m_Settings.richText;
    layoutSettings.style = m_Settings.fontStyle;
    layoutSettings.tabSize = m_Settings.tabSize;
    layoutSettings.alignment = m_Settings.alignment;
    layoutSettings.lineSpacing = m_Settings.lineSpacing;
    layoutSettings.pixelCorrect = m_Settings.pixelCorrect;
    layoutSettings.pixelsPerPoint = m_Settings.pixelsPerPoint;
    TextLayout layout(m_Text, *font, layoutSettings, vertices);
    if (layout.Prepare())
        layout.Layout();
    // Read before UpdateMesh, which derives the mesh's bounding box from m_Bounds.
    m_Bounds = layout.GetBounds();
    UpdateMesh(layout, vertices.data(), vertices.size());
    const std::vector<Vector2f>& positions = layout.GetCursorPositions();
    m_CursorPositions.assign(positions.data(), positions.data() + positions.size());
    if (m_CursorPositions.empty())
        m_CursorPositions.push_back(Vector2f(0.0f, 0.0f));
}

void TextMeshGenerator::UpdateMesh(const TextLayout& layout, const UIVertex* vertices, size_t vertexCount)
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        if (m_Mesh == nullptr)
            return;
        m_Mesh->Reset();
        m_Mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Mesh->SetHideFlags(kRunTimeHideFlags);
    }
    else
        m_Mesh->Clear(true);
    // 65532 is a multiple of four, so the cap cannot split a quad.
    const uint32_t count = std::min(uint32_t(vertexCount), kMaxMeshVertices);
    std::vector<Vector3f> positions(count);
    std::vector<ColorRGBA32> colors(count);
    std::vector<Vector2f> uvs(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        positions[i] = vertices[i].position;
        colors[i] = vertices[i].color;
        uvs[i] = vertices[i].uv0;
    }
    m_Mesh->SetVertices(positions.data(), count);
    m_Mesh->SetColors32(colors.data(), count);
    m_Mesh->SetUV2D(0, uvs.data(), count);
    m_Mesh->SetSubMeshCount(uint32_t(layout.GetMaterialCount()), false);
    for (int material = 0; material < layout.GetMaterialCount(); ++material)
    {
        const std::vector<uint16_t>& indices = layout.GetIndices(material);
        // A material without quads keeps its empty submesh, so that submesh numbers stay equal to
        // material numbers.
        if (!indices.empty())
            m_Mesh->SetIndicesChecked(indices.data(), uint32_t(indices.size()), material, kSubMeshTriangles,
                Mesh::kIndices16Bit);
    }
    const Vector3f center(m_Bounds.x + m_Bounds.width / 2.0f, m_Bounds.y + m_Bounds.height / 2.0f, 0.0f);
    const Vector3f extent(m_Bounds.width / 2.0f, m_Bounds.height / 2.0f, 0.0f);
    m_Mesh->SetLocalAABB(AABB(center, extent));
}

// Splits anchor 0 to 8 into a column (anchor % 3) and a row (anchor / 3). The text's height counts
// for the middle and bottom rows, while its width does not affect x. Anchor 4 in a rectangle at
// (10, 20) sized 100 by 40 with text height 10 gives x = 60 and y = (20 + 60 - 10) / 2 = 35.
Vector2f TextMeshGenerator::GetTextOffset(const Rectf& rect) const
{
    const float height = m_Bounds.height;
    float x = 0.0f;
    float y = 0.0f;
    const int anchor = m_Settings.anchor;
    if (anchor < 0 || anchor > 8)
        return Vector2f(0.0f, 0.0f);
    switch (anchor % 3)
    {
        case 0: x = rect.x; break;
        case 1: x = rect.x + rect.width / 2.0f; break;
        default: x = rect.x + rect.width; break;
    }
    switch (anchor / 3)
    {
        case 0: y = rect.y; break;
        case 1: y = (rect.y + (rect.y + rect.height) - height) / 2.0f; break;
        default: y = rect.y + rect.height - height; break;
    }
    if (m_Settings.pixelCorrect)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}

// Clamps the index in turn to the text, to the mesh's character limit and to the stored positions.
// The text length itself is allowed, for the cursor after the last character.
Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int index) const
{
    index = std::max(index, 0);
    index = std::min(index, int(m_Text.length()));
    if (index * 4 + 4 > 65535)
        index = kMaxCursorIndexForMesh;
    index = std::min(index, int(m_CursorPositions.size()) - 1);
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f& position = m_CursorPositions[size_t(index)];
    return Vector2f(position.x + offset.x, position.y + offset.y);
}

// Binary search that relies on the positions running down the lines and, within a line, from left
// to right. The point is moved into layout space, then compared by line and after that by the
// midpoints between neighbouring cursors.
int TextMeshGenerator::GetCursorIndex(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f p(point.x - offset.x, point.y - offset.y);
    const Font* font = m_Settings.font;
    float lineHeight = font != nullptr ? font->GetLineSpacing() : 0.0f;
    // Scales the font's spacing to the requested size: spacing 20 at size 16 becomes 40 at size
    // 32.
    if (font != nullptr && m_Settings.fontSize != 0 && font->GetFontSize() != 0)
        lineHeight = font->GetLineSpacing() * float(std::min(m_Settings.fontSize, kMaxFontSize)) /
            float(font->GetFontSize());
    if (m_Settings.pixelCorrect)
        lineHeight = std::floor(lineHeight + 0.5f);
    const int count = int(m_CursorPositions.size());
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const Vector2f& c = m_CursorPositions[size_t(mid)];
        if (c.y <= p.y - lineHeight)
        {
            lo = mid + 1;
            continue;
        }
        if (c.y > p.y)
        {
            hi = mid - 1;
            continue;
        }
        const Vector2f& next = m_CursorPositions[size_t(mid + 1 < count ? mid + 1 : mid)];
        // A neighbour on another line counts as far away, so the last cursor of a line takes the
        // points to its right.
        const float nextX = next.y == c.y ? next.x : 10000.0f;
        if ((c.x + nextX) / 2.0f < p.x)
        {
            lo = mid + 1;
            continue;
        }
        const Vector2f& previous = m_CursorPositions[size_t(mid > 0 ? mid - 1 : 0)];
        const float previousX = previous.y == c.y ? previous.x : -10000.0f;
        if ((c.x + previousX) / 2.0f <= p.x)
            return mid;
        hi = mid - 1;
    }
    // Without a hit, hi is the last cursor before the point, or -1 when the point precedes them
    // all, which becomes 0.
    return std::max(hi, 0);
}

// Compacts the list in place, keeping its order; the write position never passes the read
// position. A generator last used in frame 10 survives frame 15, where the difference is 5, and is
// deleted in frame 16.
void TextMeshGenerator::GarbageCollect()
{
    GeneratorList& generators = Generators();
    const int frame = CurrentFrame();
    size_t kept = 0;
    for (const CacheEntry& entry : generators)
    {
        if (frame - entry.generator->m_LastUsedFrame > kFramesToKeep)
        {
            TextMeshGenerator* old = entry.generator;
            KEMRA_DELETE(old, kMemFont);
        }
        else
            generators[kept++] = entry;
    }
    if (kept == generators.size())
        return;
    generators.resize_uninitialized(kept);
    // The survivors may have new positions, while the old chains still name the former ones.
    ClearBuckets();
    for (uint32_t position = 0; position < kept; ++position)
        ChainEntry(generators, position);
}

// Tests s_Generators directly, so that flushing does not create the cache.
void TextMeshGenerator::Flush()
{
    if (s_Generators == nullptr)
        return;
    GeneratorList& generators = *s_Generators;
    while (!generators.empty())
    {
        TextMeshGenerator* generator = generators.back().generator;
        generators.pop_back();
        KEMRA_DELETE(generator, kMemFont);
    }
    generators.clear_dealloc();
    ClearBuckets();
}

int TextMeshGenerator::GetCachedCount()
{
    return s_Generators != nullptr ? int(s_Generators->size()) : 0;
}
