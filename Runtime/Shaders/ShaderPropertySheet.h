#pragma once

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTextureHooks.h"

class Texture;

// Texture dimensions as properties declare them.
enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDimAny = 5,
};

// The value of a texture property: 28 bytes.
struct TextureEnvironment
{
    TextureID textureID;
    int32_t boundDimension;
    int32_t declaredDimension;
    int32_t defaultTextureName;
    int32_t scaleOffsetValue;
    int32_t texelSizeValue;
    int32_t hdrDecodeValue;

    // Stores the id and the dimension; when neither is 0 and the declared
    // dimension is neither "any" nor the given one, logs "Error assigning %s
    // texture to %s texture property '%s': Dimensions must match". The record
    // keeps the new values in every case.
    void SetTextureWithDimensionCheck(TextureID id, int dimension, int propertyName);
};
static_assert(sizeof(TextureEnvironment) == 28, "a texture record is 28 bytes");

// What a sheet reads of a texture, as the graphics assets describe it.
struct ShaderTextureInfo
{
    TextureID textureID;
    TextureID activeTextureID;
    int32_t dimension;
    int32_t width;
    int32_t height;
    int32_t dataWidth;
    int32_t dataHeight;
    float texelSizeX;
    float texelSizeY;
    int32_t usageMode;
    int32_t colorSpace;
};

// A compact set of shader property values keyed by interned name, in five
// sections by kind (float, vector, matrix, texture, buffer). Values live in
// one byte buffer and are only ever appended, so their offsets stay valid
// until the sheet is cleared. Colours are stored in linear space when the
// project renders in linear colour space. The hash is recomputed only by
// ComputeHash.
// Thread safety: one writer at a time; readers on other threads hold a
// reference to a sheet no longer written, or its stream form.
class ShaderPropertySheet : public ThreadSharedObject
{
public:
    enum PropertyKind
    {
        kFloat = 0,
        kVector = 1,
        kMatrix = 2,
        kTexture = 3,
        kBuffer = 4,
        kKindCount = 5
    };
    enum PropertyFlags
    {
        kColor = 1,
        kDerived = 2,
    };

    explicit ShaderPropertySheet(MemoryLabel label = kMemShader);
    ShaderPropertySheet(MemoryLabel label, const ShaderPropertySheet& other);
    ~ShaderPropertySheet() override {}

    void CopyFrom(const ShaderPropertySheet& other);
    void Clear(bool keepStorage);
    void Reserve(size_t count);
    // Adds without searching; answers the new value's offset.
    int AddProperty(int name, PropertyKind kind, int valueSize, uint8_t flags);
    // The value offset of the first property of `kind` named `name`, -1 for none.
    int FindPropertyIndex(int name, PropertyKind kind) const
    {
        if (m_IndexMask != 0)
        {
            const uint64_t entry = FindIndexEntry(name, kind);
            return entry != kEmptyEntry ? OffsetOf(entry) : -1;
        }
        const int position = ScanPosition(name, kind);
        return position >= 0 ? m_Offsets[size_t(position)] : -1;
    }
    bool HasProperty(int name) const;

    void SetFloat(int name, float value, bool colour = false)
    {
        // The common case inline: an existing plain float of a sheet that owns its storage.
        const int offset = colour ? -1 : FindPlainWritableOffset(name, kFloat);
        if (offset >= 0)
        {
            std::memcpy(m_Values.data() + offset, &value, sizeof(value));
            return;
        }
        SetFloatSlow(name, value, colour);
    }
    void SetVector(int name, const Vector4f& value, bool colour = false)
    {
        // The common case inline: an existing plain vector of a sheet that owns its storage.
        const int offset = colour ? -1 : FindPlainWritableOffset(name, kVector);
        if (offset >= 0)
        {
            std::memcpy(m_Values.data() + offset, &value, sizeof(value));
            return;
        }
        SetVectorSlow(name, value, colour);
    }
    void SetVectorComponent(int name, int component, float value, const Vector4f& defaultVector, bool colour = false);
    void SetMatrix(int name, const Matrix4x4f& matrix);
    void SetTexture(int name, const Texture* texture);
    void SetTextureWithScaleOffset(int name, const Texture* texture, float scaleX, float scaleY, float offsetX,
        float offsetY);
    void SetActiveTextureWithScaleOffset(int name, const Texture* texture, float scaleX, float scaleY, float offsetX,
        float offsetY);
    void SetTextureFromRenderSurface(int name, TextureID texture, int width, int height, float texelX, float texelY);
    void SetTextureScaleOffset(int name, float scaleX, float scaleY, float offsetX, float offsetY);
    void SetTextureSTComponent(int name, int component, float value);
    void SetTextureID(int name, TextureID texture, int dimension);
    // `record`'s offsets must be of this sheet (a record read from it earlier).
    void SetTextureRecord(int name, const TextureEnvironment& record);
    TextureEnvironment& GetOrAddTextureProperty(int name);
    // Adds the three derived vectors, then the texture; answers the texture's value offset.
    int AddTextureProperty(int name, int declaredDimension = kTexDimAny, int defaultTextureName = -1);
    Vector4f GetTextureScaleOffset(int scaleOffsetValue) const;

    // Values by property index (position in the name list), colours back in gamma space.
    float GetFloatAt(int propertyIndex) const;
    Vector4f GetVectorAt(int propertyIndex) const;

    void ComputeHash();
    uint32_t GetHash() const { return m_Hash; }
    size_t GetStreamedSize() const;
    void WriteToStream(uint8_t* destination) const;
    // A read-only view of a stream form, which must outlive the sheet; a
    // write that has to grow an array copies it into storage of its own.
    void ReadFromStream(const uint8_t* source, size_t size);

    int GetPropertyCount() const { return m_SectionStart[kKindCount]; }
    int GetSectionStart(int kind) const { return m_SectionStart[kind]; }
    const dynamic_array<int32_t>& GetNames() const { return m_Names; }
    const dynamic_array<int32_t>& GetOffsets() const { return m_Offsets; }
    const dynamic_array<uint8_t>& GetFlags() const { return m_Flags; }
    const dynamic_array<uint8_t>& GetValues() const { return m_Values; }
    // The position of the first property of `kind` named `name`, -1 for none
    // (what GetFloatAt and GetVectorAt take).
    int FindPropertyPosition(int name, PropertyKind kind) const
    {
        if (m_IndexMask != 0)
        {
            const uint64_t entry = FindIndexEntry(name, kind);
            return entry != kEmptyEntry ? PositionOf(entry) : -1;
        }
        return ScanPosition(name, kind);
    }
    template<class T>
    const T& GetValueAt(int offset) const { return *reinterpret_cast<const T*>(m_Values.data() + offset); }

private:
    // Sheets of at least kIndexedProperties owned properties also keep an
    // open-addressing index: a script's or a material's lookups then cost
    // one probe, not a scan of the section. Each slot is one word holding
    // the property's name, kind, position and value offset, so a probe that
    // hits answers without reading the name or offset arrays; kEmptyEntry
    // (a kind no property has) marks a free slot.
    static constexpr int kIndexedProperties = 4;
    static constexpr uint32_t kEntryKindShift = 32;
    static constexpr uint32_t kEntryPositionShift = 35;
    static constexpr uint32_t kEntryPositionBits = 10;
    static constexpr uint32_t kEntryOffsetShift = kEntryPositionShift + kEntryPositionBits;
    static constexpr int kMostIndexedProperties = int((1u << kEntryPositionBits) - 1);
    // Values past this many bytes have offsets the entries cannot hold.
    static constexpr size_t kMostIndexedValueBytes = size_t(1) << (64 - kEntryOffsetShift);
    static constexpr uint64_t kEntryKeyMask = (uint64_t(7) << kEntryKindShift) | 0xFFFFFFFFu;
    static constexpr uint64_t kEmptyEntry = ~uint64_t(0);
    static uint64_t MakeEntry(int name, int kind, int position, int offset)
    {
        return uint64_t(uint32_t(name)) | (uint64_t(kind) << kEntryKindShift) |
            (uint64_t(position) << kEntryPositionShift) | (uint64_t(offset) << kEntryOffsetShift);
    }
    static int PositionOf(uint64_t entry)
    {
        return int((entry >> kEntryPositionShift) & ((1u << kEntryPositionBits) - 1));
    }
    static int OffsetOf(uint64_t entry) { return int(entry >> kEntryOffsetShift); }
    uint32_t IndexSlotOf(int name) const { return (uint32_t(name) * 0x9E3779B1u) >> m_IndexShift; }
    // The entry of the first property of the name and kind along its probe
    // run (the runs keep positions in ascending order of each name and
    // kind), kEmptyEntry for none. Only with an index.
    uint64_t FindIndexEntry(int name, PropertyKind kind) const
    {
        const uint64_t* slots = m_Index.data();
        const uint64_t wanted = uint64_t(uint32_t(name)) | (uint64_t(kind) << kEntryKindShift);
        uint32_t slot = IndexSlotOf(name);
        for (;;)
        {
            const uint64_t entry = slots[slot];
            // A hit falls through: most lookups find their property at the
            // first probe, and the answer then costs no taken branch.
            if ((entry & kEntryKeyMask) == wanted) [[likely]]
                return entry;
            if (entry == kEmptyEntry)
                return kEmptyEntry;
            slot = (slot + 1) & m_IndexMask;
        }
    }
    // Without an index: eight names a step while eight fit in the array,
    // the section's end cutting the matches.
    int ScanPosition(int name, PropertyKind kind) const
    {
        const int32_t* names = m_Names.data();
        const int end = m_SectionStart[kind + 1];
        const int count = m_SectionStart[kKindCount];
        const __m128i key = _mm_set1_epi32(name);
        int i = m_SectionStart[kind];
        for (; i < end && i + 8 <= count; i += 8)
        {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i + 4));
            const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(low, key))) |
                (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(high, key))) << 4);
            if (mask != 0)
            {
                const int found = i + __builtin_ctz(unsigned(mask));
                return found < end ? found : -1;
            }
        }
        for (; i < end; ++i)
        {
            if (names[i] == name)
                return i;
        }
        return -1;
    }
    // The value offset of an existing property of `kind` named `name` that
    // is no colour, in values the sheet owns; -1 otherwise.
    int FindPlainWritableOffset(int name, PropertyKind kind) const
    {
        if (m_IndexMask != 0)
        {
            // An index is only ever built over arrays the sheet owns.
            const uint64_t entry = FindIndexEntry(name, kind);
            if (entry == kEmptyEntry || (m_Flags[size_t(PositionOf(entry))] & kColor))
                return -1;
            return OffsetOf(entry);
        }
        return ScanPlainWritableOffset(name, kind);
    }
    // The same by a scan, out of line: the writes of an indexed sheet stay
    // small enough to be inlined where they are made.
    int ScanPlainWritableOffset(int name, PropertyKind kind) const;
    void PlaceInIndex(uint64_t entry, int name);
    // After `position` was inserted into `kind`'s section.
    void IndexInsertedProperty(int position, PropertyKind kind);
    void RebuildIndex();
    void DropIndex();

    template<class T>
    T& ValueAt(int offset)
    {
        MakeOwned();
        return *reinterpret_cast<T*>(m_Values.data() + offset);
    }
    void MakeOwned();
    void SetFloatSlow(int name, float value, bool colour);
    void SetVectorSlow(int name, const Vector4f& value, bool colour);
    // The position of the property, added with `flags` when missing; a
    // colour flag given marks an existing one too.
    int GetOrAddPosition(int name, PropertyKind kind, int valueSize, uint8_t flags);
    int GetOrAddDerivedVector(int textureName, const char* suffix);
    void WriteDerived(int& offsetInRecord, int textureName, const char* suffix, const Vector4f& value);
    void SetTextureWithMode(int name, const Texture* texture, bool active);
    void WriteScaleOffset(int name, float scaleX, float scaleY, float offsetX, float offsetY);
    TextureEnvironment& TextureAtOffset(int offset) { return ValueAt<TextureEnvironment>(offset); }
    bool IsLinear() const;

    int32_t m_SectionStart[kKindCount + 1];
    dynamic_array<int32_t> m_Names;
    dynamic_array<int32_t> m_Offsets;
    dynamic_array<uint8_t> m_Flags;
    dynamic_array<uint8_t> m_Values;
    uint32_t m_Hash;
    dynamic_array<uint64_t> m_Index;
    // The index's slot count minus one (0: no index) and its hash shift.
    uint32_t m_IndexMask = 0;
    uint32_t m_IndexShift = 0;
};
