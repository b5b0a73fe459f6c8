/*
 * Keeps shader property values in parallel name, offset and flag arrays grouped by kind, with the
 * bytes in a separate buffer. Setters look a property up by name and kind, add it through
 * AddProperty when missing, then write at its value offset, which stays put while later additions
 * shift positions. Texture setters also maintain companion vectors, whose offsets are held in the
 * texture record. MakeOwned turns a sheet that ReadFromStream laid over a borrowed block into one
 * with its own storage before it changes. ComputeHash has to run after the last write and before
 * WriteToStream, which copies the stored hash as it is.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/HookSlot.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MurmurHash.h"
#include "Runtime/Core/Math/ColorSpace.h"

// Both hooks used here may be unset: TextureDecodeValues and SetTextureWithMode test the pointer
// for null and fall back to fixed values.
KEMRA_DEFINE_HOOKS(ShaderTextureHooks)

namespace
{
constexpr uint32_t kHashSeed = 0x9747b28c;
// Indexed by PropertyKind, so the order must follow that enum. ReadFromStream also uses these
// sizes to bound each value, and the texture entry has to equal sizeof(TextureEnvironment).
constexpr int kValueSizes[ShaderPropertySheet::kKindCount] = {4, 16, 64, 28, 4};
constexpr float kSnapEpsilon = 1e-6f;

// Indexed by TextureDimension; a new dimension needs its name at the matching place, and
// DimensionName's upper bound moved with it.
const char* const kDimensionNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};

const char* DimensionName(int dimension)
{
    return dimension >= 0 && dimension <= kTexDimAny ? kDimensionNames[dimension] : "unknown";
}

Vector4f TextureDecodeValues(int usageMode, int colorSpace)
{
    // These defaults stand when no hook is set, and are also what the hook finds in the array it
    // is handed.
    float values[4] = {1.0f, 0.01f, 0.0f, 0.0f};
    if (void (*decode)(int, int, float*) = GetShaderTextureHooks().getTextureDecodeValues)
        decode(usageMode, colorSpace, values);
    return Vector4f(values[0], values[1], values[2], values[3]);
}

// Inserts one element at `position`, doubling the storage when it grows.
template<class T>
void InsertAt(dynamic_array<T>& array, size_t position, const T& value)
{
    const size_t size = array.size();
    // The resize may move the storage, so `value` must not refer to an element of `array`.
    array.resize_uninitialized(size + 1, true);
    // The two ranges overlap, hence memmove. Elements are moved as raw bytes, so T must be
    // trivially copyable. Inserting at the end moves nothing.
    std::memmove(array.data() + position + 1, array.data() + position, (size - position) * sizeof(T));
    array[position] = value;
}

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
size_t Align4(size_t value)
{
    return (value + 3) & ~size_t(3);
}
}

void TextureEnvironment::SetTextureWithDimensionCheck(TextureID id, int dimension, int propertyName)
{
    textureID = id;
    boundDimension = dimension;
    // Unbinding passes 0 for both and is no mismatch. An id with dimension 0 still goes through
    // the check below.
    if (id == 0 && dimension == 0)
        return;
    // A mismatch is only reported, as the record was already changed above. With 2D declared and a
    // cubemap given, the message names both and the cubemap stays bound.
    if (declaredDimension != kTexDimAny && declaredDimension != dimension)
    {
        LogError(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
            DimensionName(dimension), DimensionName(declaredDimension), FastPropertyName(propertyName).GetName()));
    }
}

ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label)
    : m_Names(label), m_Offsets(label), m_Flags(label), m_Values(label), m_Hash(0), m_Index(label)
{
    std::memset(m_SectionStart, 0, sizeof(m_SectionStart));
}

ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label, const ShaderPropertySheet& other)
    : m_Names(label), m_Offsets(label), m_Flags(other.m_Flags.get_label()), m_Values(label), m_Hash(0),
      m_Index(label)
{
    CopyFrom(other);
}

// Copies the arrays and the stored hash, but builds the index anew: the source may be a borrowed
// view, which has none. RebuildIndex comes last because it reads the section starts, names,
// offsets and value size.
void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    if (&other == this)
        return;
    std::memcpy(m_SectionStart, other.m_SectionStart, sizeof(m_SectionStart));
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Offsets.assign(other.m_Offsets.begin(), other.m_Offsets.end());
    m_Flags.assign(other.m_Flags.begin(), other.m_Flags.end());
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
    m_Hash = other.m_Hash;
    RebuildIndex();
}

void ShaderPropertySheet::Clear(bool keepStorage)
{
    std::memset(m_SectionStart, 0, sizeof(m_SectionStart));
    m_Hash = 0;
    // A zero mask sends lookups to the plain scan, so they never probe the emptied index.
    m_IndexMask = 0;
    m_IndexShift = 0;
    // Storage is kept only when it is the sheet's own; a borrowed view lets go of its block
    // through the branch below.
    if (keepStorage && m_Names.owns_data())
    {
        m_Index.clear();
        m_Names.clear();
        m_Offsets.clear();
        m_Flags.clear();
        m_Values.clear();
        return;
    }
    m_Index.clear_dealloc();
    m_Names.clear_dealloc();
    m_Offsets.clear_dealloc();
    m_Flags.clear_dealloc();
    m_Values.clear_dealloc();
}

// Makes room for `count` properties. The value buffer is left alone, since its size depends on the
// kinds that will be added.
void ShaderPropertySheet::Reserve(size_t count)
{
    m_Names.reserve(count);
    m_Offsets.reserve(count);
    m_Flags.reserve(count);
}

// Call before changing any array in place. Growth may move the storage, so pointers and references
// into the arrays taken earlier must not be used afterwards.
void ShaderPropertySheet::MakeOwned()
{
    // A view of a stream form never writes into the block it borrows.
    if (m_Names.owns_data() && m_Offsets.owns_data() && m_Flags.owns_data() && m_Values.owns_data())
        return;
    // A borrowed range has no room past its size, so asking for one element more forces a copy
    // into storage of the sheet's own.
    m_Names.reserve(m_Names.size() + 1);
    m_Offsets.reserve(m_Offsets.size() + 1);
    m_Flags.reserve(m_Flags.size() + 1);
    m_Values.reserve(m_Values.size() + 1);
}

// Appends the property to the end of its kind's section and its zeroed value to the end of the
// value buffer. With section starts {0,2,3,3,3,3}, a new float lands at position 2 and the starts
// become {0,3,4,4,4,4}. No search is made, so adding an existing name and kind makes a duplicate,
// and lookups keep finding the first one.
int ShaderPropertySheet::AddProperty(int name, PropertyKind kind, int valueSize, uint8_t flags)
{
    MakeOwned();
    const int position = m_SectionStart[kind + 1];
    for (int k = kind + 1; k <= kKindCount; ++k)
        ++m_SectionStart[k];
    const int offset = int(m_Values.size());
    InsertAt(m_Names, size_t(position), int32_t(name));
    InsertAt(m_Offsets, size_t(position), int32_t(offset));
    InsertAt(m_Flags, size_t(position), flags);
    // Values grow by exactly the new value: a view's bytes are copied first.
    m_Values.resize_initialized(size_t(offset + valueSize), 0);
    // Has to follow the insertions: it reads the new counts, names, offsets and value size.
    IndexInsertedProperty(position, kind);
    return offset;
}

void ShaderPropertySheet::PlaceInIndex(uint64_t entry, int name)
{
    uint32_t slot = IndexSlotOf(name);
    // Linear probing, wrapping at the mask. The loop ends because at least half of the slots are
    // free.
    while (m_Index[slot] != kEmptyEntry)
        slot = (slot + 1) & m_IndexMask;
    m_Index[slot] = entry;
}

// Keeps the index in step with one insertion. `count` already includes the new property: with 16
// slots, the eighth still fits, while the ninth gives 18 > 16 and RebuildIndex moves to 32 slots.
void ShaderPropertySheet::IndexInsertedProperty(int position, PropertyKind kind)
{
    const int count = m_SectionStart[kKindCount];
    // Half the slots at most are taken: past that the index is made anew,
    // larger (and so is it when there was none yet, or when the values
    // outgrew what an entry can hold: then it is dropped).
    if (m_IndexMask == 0 || count > kMostIndexedProperties || uint32_t(count) * 2 > m_IndexMask + 1 ||
        m_Values.size() > kMostIndexedValueBytes)
    {
        RebuildIndex();
        return;
    }
    // The properties after the new one moved up by one.
    for (uint64_t& entry : m_Index)
        if (entry != kEmptyEntry && PositionOf(entry) >= position)
            entry += uint64_t(1) << kEntryPositionShift;
    const int name = m_Names[size_t(position)];
    // The new property has the highest position in its section, so being placed last keeps it
    // behind older duplicates on the probe run, and the first one is still found first.
    PlaceInIndex(MakeEntry(name, kind, position, m_Offsets[size_t(position)]), name);
}

void ShaderPropertySheet::DropIndex()
{
    m_Index.clear_dealloc();
    m_IndexMask = 0;
    m_IndexShift = 0;
}

void ShaderPropertySheet::RebuildIndex()
{
    const int count = m_SectionStart[kKindCount];
    // Below kIndexedProperties a scan is used instead. The upper limits keep positions within 10
    // bits and offsets within 19 bits of an entry. Borrowed arrays get no index because
    // FindPlainWritableOffset takes an index hit as proof that the values may be written.
    if (count < kIndexedProperties || count > kMostIndexedProperties || m_Values.size() > kMostIndexedValueBytes ||
        !m_Names.owns_data() || !m_Offsets.owns_data() || !m_Flags.owns_data() || !m_Values.owns_data())
    {
        DropIndex();
        return;
    }
    // At least 16 slots, doubled until they are twice the count or more: 8 properties use 16
    // slots, 9 use 32.
    uint32_t bits = 4;
    while ((1u << bits) < uint32_t(count) * 2)
        ++bits;
    m_Index.resize_uninitialized(size_t(1) << bits);
    std::fill(m_Index.begin(), m_Index.end(), kEmptyEntry);
    m_IndexMask = (1u << bits) - 1;
    // IndexSlotOf keeps the top bits of its 32-bit product: 16 slots give a shift of 28, leaving
    // slots 0 to 15.
    m_IndexShift = 32 - bits;
    // In ascending position: the first of a name and kind comes first in its run.
    for (int kind = 0; kind < kKindCount; ++kind)
        for (int i = m_SectionStart[kind]; i < m_SectionStart[kind + 1]; ++i)
        {
            const int name = m_Names[size_t(i)];
            PlaceInIndex(MakeEntry(name, kind, i, m_Offsets[size_t(i)]), name);
        }
}

int ShaderPropertySheet::ScanPlainWritableOffset(int name, PropertyKind kind) const
{
    const int position = ScanPosition(name, kind);
    // Answering -1 sends SetFloat and SetVector to their slow paths, which convert colours and
    // copy borrowed storage before writing.
    if (position < 0 || (m_Flags[size_t(position)] & kColor) || !m_Values.owns_data())
        return -1;
    return m_Offsets[size_t(position)];
}

// Matches the name in any section. The index cannot answer this, as its key includes the kind.
bool ShaderPropertySheet::HasProperty(int name) const
{
    for (int i = 0; i < m_SectionStart[kKindCount]; ++i)
    {
        if (m_Names[size_t(i)] == name)
            return true;
    }
    return false;
}

// Asked anew at each write and read, so a colour comes back as it was given only when both happen
// under the same colour space.
bool ShaderPropertySheet::IsLinear() const
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

int ShaderPropertySheet::GetOrAddPosition(int name, PropertyKind kind, int valueSize, uint8_t flags)
{
    int position = FindPropertyPosition(name, kind);
    if (position >= 0)
    {
        // The caller writes the value next, so ownership is settled here for a property that
        // already exists.
        MakeOwned();
        if (flags & kColor)
            m_Flags[size_t(position)] |= kColor;
        return position;
    }
    AddProperty(name, kind, valueSize, flags);
    // AddProperty answers a value offset, while callers need the position, so the property is
    // looked up again.
    return FindPropertyPosition(name, kind);
}

void ShaderPropertySheet::SetFloatSlow(int name, float value, bool colour)
{
    const int position = GetOrAddPosition(name, kFloat, kValueSizes[kFloat], colour ? kColor : 0);
    // The stored flag decides, not the argument: a property once marked as a colour is still
    // converted when a later call passes `colour` as false.
    if ((m_Flags[size_t(position)] & kColor) && IsLinear())
        value = GammaToLinearSpace(value);
    ValueAt<float>(m_Offsets[size_t(position)]) = value;
}

void ShaderPropertySheet::SetVectorSlow(int name, const Vector4f& value, bool colour)
{
    const int position = GetOrAddPosition(name, kVector, kValueSizes[kVector], colour ? kColor : 0);
    Vector4f stored = value;
    // The fourth component is stored as given; only x, y and z are converted.
    if ((m_Flags[size_t(position)] & kColor) && IsLinear())
        stored = Vector4f(GammaToLinearSpace(value.x), GammaToLinearSpace(value.y), GammaToLinearSpace(value.z), value.w);
    ValueAt<Vector4f>(m_Offsets[size_t(position)]) = stored;
}

// Changes one component and keeps the others; a missing vector starts from `defaultVector`. An
// index outside 0 to 3 is ignored and adds nothing.
void ShaderPropertySheet::SetVectorComponent(int name, int component, float value, const Vector4f& defaultVector,
    bool colour)
{
    if (component < 0 || component > 3)
        return;
    int position = FindPropertyPosition(name, kVector);
    const bool linear = IsLinear();
    if (position < 0)
    {
        AddProperty(name, kVector, kValueSizes[kVector], colour ? kColor : 0);
        position = FindPropertyPosition(name, kVector);
        Vector4f initial = defaultVector;
        // The default arrives in gamma space like other input, so it is converted before one
        // component is overwritten.
        if (colour && linear)
            initial = Vector4f(GammaToLinearSpace(initial.x), GammaToLinearSpace(initial.y),
                GammaToLinearSpace(initial.z), initial.w);
        ValueAt<Vector4f>(m_Offsets[size_t(position)]) = initial;
    }
    else if (colour)
    {
        MakeOwned();
        m_Flags[size_t(position)] |= kColor;
    }
    // Component 3 is never converted: 0.5 given for it is stored as 0.5 even in a linear colour
    // vector.
    if ((m_Flags[size_t(position)] & kColor) && linear && component < 3)
        value = GammaToLinearSpace(value);
    float* components = &ValueAt<Vector4f>(m_Offsets[size_t(position)]).x;
    components[component] = value;
}

void ShaderPropertySheet::SetMatrix(int name, const Matrix4x4f& matrix)
{
    const int position = GetOrAddPosition(name, kMatrix, kValueSizes[kMatrix], 0);
    // The direct write is allowed because GetOrAddPosition has already made the storage the
    // sheet's own.
    std::memcpy(m_Values.data() + m_Offsets[size_t(position)], matrix.GetPtr(), sizeof(Matrix4x4f));
}

// Interns the texture's name with the suffix, so "_MainTex" and "_ST" give "_MainTex_ST". A vector
// already set under that name is reused and marked as derived, which keeps a single value for both
// ways of reaching it.
int ShaderPropertySheet::GetOrAddDerivedVector(int textureName, const char* suffix)
{
    const EngineString text = EngineString(FastPropertyName(textureName).GetName()) + suffix;
    FastPropertyName derived;
    derived.Init(text.c_str());
    const int position = FindPropertyPosition(derived.index, kVector);
    if (position >= 0)
    {
        MakeOwned();
        m_Flags[size_t(position)] |= kDerived;
        return m_Offsets[size_t(position)];
    }
    return AddProperty(derived.index, kVector, kValueSizes[kVector], kDerived);
}

// A negative offset means the record has no such vector yet; it is found or added and the offset
// handed back. Adding may move the value buffer, so pass a local variable and not a field of the
// record itself.
void ShaderPropertySheet::WriteDerived(int& offsetInRecord, int textureName, const char* suffix, const Vector4f& value)
{
    if (offsetInRecord < 0)
        offsetInRecord = GetOrAddDerivedVector(textureName, suffix);
    ValueAt<Vector4f>(offsetInRecord) = value;
}

// Resets the derived vectors to their defaults even when they existed before. It does not look for
// an existing texture of that name, so callers check first.
int ShaderPropertySheet::AddTextureProperty(int name, int declaredDimension, int defaultTextureName)
{
    const int scaleOffset = GetOrAddDerivedVector(name, "_ST");
    ValueAt<Vector4f>(scaleOffset) = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    const int texelSize = GetOrAddDerivedVector(name, "_TexelSize");
    ValueAt<Vector4f>(texelSize) = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    const int decode = GetOrAddDerivedVector(name, "_HDR");
    ValueAt<Vector4f>(decode) = TextureDecodeValues(0, 0);
    // The texture comes last so that its record can be filled at once with the three offsets,
    // which later additions do not change.
    const int offset = AddProperty(name, kTexture, kValueSizes[kTexture], 0);
    TextureEnvironment& record = TextureAtOffset(offset);
    record = TextureEnvironment{0, 0, declaredDimension, defaultTextureName, scaleOffset, texelSize, decode};
    return offset;
}

// The returned reference points into the value buffer and is good only until the next addition or
// copy of the storage.
TextureEnvironment& ShaderPropertySheet::GetOrAddTextureProperty(int name)
{
    int offset = FindPropertyIndex(name, kTexture);
    if (offset < 0)
        offset = AddTextureProperty(name);
    return TextureAtOffset(offset);
}

// Binds a texture and refreshes its texel size and decode vectors. `active` picks the active id
// with width and height; otherwise the plain id goes with the data sizes. A null texture, or a
// missing describeTexture hook, clears the binding and writes default vectors, while the declared
// dimension stays.
void ShaderPropertySheet::SetTextureWithMode(int name, const Texture* texture, bool active)
{
    int recordOffset = FindPropertyIndex(name, kTexture);
    if (recordOffset < 0)
        recordOffset = AddTextureProperty(name);
    ShaderTextureInfo info = {};
    const bool described = texture != nullptr && GetShaderTextureHooks().describeTexture != nullptr;
    if (described)
        GetShaderTextureHooks().describeTexture(*texture, info);
    Vector4f texelSize(1.0f, 1.0f, 1.0f, 1.0f);
    Vector4f decode = TextureDecodeValues(0, 0);
    if (described)
    {
        TextureAtOffset(recordOffset).SetTextureWithDimensionCheck(active ? info.activeTextureID : info.textureID,
            info.dimension, name);
        const int width = active ? info.width : info.dataWidth;
        const int height = active ? info.height : info.dataHeight;
        // The size goes in z and w: a width of 256 and a height of 128 are stored as 256 and 128
        // there.
        texelSize = Vector4f(info.texelSizeX, info.texelSizeY, float(width), float(height));
        // Outside linear rendering the texture's own colour space is ignored and 0 is passed.
        decode = TextureDecodeValues(info.usageMode, IsLinear() ? info.colorSpace : 0);
    }
    else
    {
        TextureAtOffset(recordOffset).textureID = 0;
        TextureAtOffset(recordOffset).boundDimension = 0;
    }
    // Adding a derived vector may move the values: the record is looked up again after each.
    int texelOffset = TextureAtOffset(recordOffset).texelSizeValue;
    WriteDerived(texelOffset, name, "_TexelSize", texelSize);
    TextureAtOffset(recordOffset).texelSizeValue = texelOffset;
    int decodeOffset = TextureAtOffset(recordOffset).hdrDecodeValue;
    WriteDerived(decodeOffset, name, "_HDR", decode);
    TextureAtOffset(recordOffset).hdrDecodeValue = decodeOffset;
}

void ShaderPropertySheet::SetTexture(int name, const Texture* texture)
{
    SetTextureWithMode(name, texture, false);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(int name, const Texture* texture, float scaleX, float scaleY,
    float offsetX, float offsetY)
{
    SetTextureWithMode(name, texture, false);
    WriteScaleOffset(name, scaleX, scaleY, offsetX, offsetY);
}

void ShaderPropertySheet::SetActiveTextureWithScaleOffset(int name, const Texture* texture, float scaleX,
    float scaleY, float offsetX, float offsetY)
{
    SetTextureWithMode(name, texture, true);
    WriteScaleOffset(name, scaleX, scaleY, offsetX, offsetY);
}

// Takes the id and sizes directly, so no texture description is needed. The surface is bound as 2D
// and gets the decode values for usage 0 and colour space 0; id 0 unbinds and sets the texel size
// to ones.
void ShaderPropertySheet::SetTextureFromRenderSurface(int name, TextureID texture, int width, int height,
    float texelX, float texelY)
{
    int recordOffset = FindPropertyIndex(name, kTexture);
    if (recordOffset < 0)
        recordOffset = AddTextureProperty(name);
    Vector4f texelSize(1.0f, 1.0f, 1.0f, 1.0f);
    if (texture != 0)
    {
        TextureAtOffset(recordOffset).SetTextureWithDimensionCheck(texture, kTexDim2D, name);
        texelSize = Vector4f(texelX, texelY, float(width), float(height));
    }
    else
    {
        TextureAtOffset(recordOffset).textureID = 0;
        TextureAtOffset(recordOffset).boundDimension = 0;
    }
    int texelOffset = TextureAtOffset(recordOffset).texelSizeValue;
    WriteDerived(texelOffset, name, "_TexelSize", texelSize);
    TextureAtOffset(recordOffset).texelSizeValue = texelOffset;
    int decodeOffset = TextureAtOffset(recordOffset).hdrDecodeValue;
    WriteDerived(decodeOffset, name, "_HDR", TextureDecodeValues(0, 0));
    TextureAtOffset(recordOffset).hdrDecodeValue = decodeOffset;
}

void ShaderPropertySheet::WriteScaleOffset(int name, float scaleX, float scaleY, float offsetX, float offsetY)
{
    // Snaps only when both scales are within the epsilon: (1.0000005, 1) becomes (1, 1), while
    // (1.0000005, 2) is kept. Values that are nearly the identity thus store the same bytes and
    // add no difference to the hash. Offsets are treated likewise around 0.
    if (std::fabs(scaleX - 1.0f) <= kSnapEpsilon && std::fabs(scaleY - 1.0f) <= kSnapEpsilon)
        scaleX = scaleY = 1.0f;
    if (std::fabs(offsetX) <= kSnapEpsilon && std::fabs(offsetY) <= kSnapEpsilon)
        offsetX = offsetY = 0.0f;
    int recordOffset = FindPropertyIndex(name, kTexture);
    if (recordOffset < 0)
        recordOffset = AddTextureProperty(name);
    int scaleOffset = TextureAtOffset(recordOffset).scaleOffsetValue;
    WriteDerived(scaleOffset, name, "_ST", Vector4f(scaleX, scaleY, offsetX, offsetY));
    TextureAtOffset(recordOffset).scaleOffsetValue = scaleOffset;
}

void ShaderPropertySheet::SetTextureScaleOffset(int name, float scaleX, float scaleY, float offsetX, float offsetY)
{
    WriteScaleOffset(name, scaleX, scaleY, offsetX, offsetY);
}

// Components 0 to 3 are scale x, scale y, offset x and offset y. Setting component 2 to 0.5 on a
// new texture turns (1, 1, 0, 0) into (1, 1, 0.5, 0). The whole vector is written back, so the
// snapping applies to it as well.
void ShaderPropertySheet::SetTextureSTComponent(int name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    const TextureEnvironment& record = GetOrAddTextureProperty(name);
    Vector4f scaleOffset = GetTextureScaleOffset(record.scaleOffsetValue);
    (&scaleOffset.x)[component] = value;
    WriteScaleOffset(name, scaleOffset.x, scaleOffset.y, scaleOffset.z, scaleOffset.w);
}

void ShaderPropertySheet::SetTextureID(int name, TextureID texture, int dimension)
{
    int recordOffset = FindPropertyIndex(name, kTexture);
    if (recordOffset < 0)
    {
        recordOffset = AddProperty(name, kTexture, kValueSizes[kTexture], 0);
        // No derived vectors are made here. The -1 offsets mark them as absent, and WriteDerived
        // adds them if a later setter needs them.
        TextureAtOffset(recordOffset) = TextureEnvironment{0, 0, kTexDimAny, -1, -1, -1, -1};
    }
    TextureAtOffset(recordOffset).SetTextureWithDimensionCheck(texture, dimension, name);
}

void ShaderPropertySheet::SetTextureRecord(int name, const TextureEnvironment& record)
{
    // `record` may refer to this sheet's own value buffer, which the next call can move, so it is
    // copied first.
    const TextureEnvironment copy = record;
    GetOrAddTextureProperty(name);
    TextureAtOffset(FindPropertyIndex(name, kTexture)) = copy;
}

Vector4f ShaderPropertySheet::GetTextureScaleOffset(int scaleOffsetValue) const
{
    // A record made by SetTextureID may have no such vector; it reads as scale 1 and offset 0.
    if (scaleOffsetValue < 0)
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    return GetValueAt<Vector4f>(scaleOffsetValue);
}

// Takes a position, not a value offset, and does not check its range: a -1 from
// FindPropertyPosition has to be handled by the caller.
float ShaderPropertySheet::GetFloatAt(int propertyIndex) const
{
    const float value = GetValueAt<float>(m_Offsets[size_t(propertyIndex)]);
    if ((m_Flags[size_t(propertyIndex)] & kColor) && IsLinear())
        return LinearToGammaSpace(value);
    return value;
}

Vector4f ShaderPropertySheet::GetVectorAt(int propertyIndex) const
{
    const Vector4f value = GetValueAt<Vector4f>(m_Offsets[size_t(propertyIndex)]);
    if ((m_Flags[size_t(propertyIndex)] & kColor) && IsLinear())
        return Vector4f(LinearToGammaSpace(value.x), LinearToGammaSpace(value.y), LinearToGammaSpace(value.z), value.w);
    return value;
}

// Setters leave m_Hash alone, so it describes the contents only after this has run. An empty sheet
// hashes to 0, the same as a cleared one.
void ShaderPropertySheet::ComputeHash()
{
    if (m_SectionStart[kKindCount] == 0)
    {
        m_Hash = 0;
        return;
    }
    uint32_t hash = ComputeMurmurHash2A(m_Names.data(), m_Names.size() * sizeof(int32_t), kHashSeed);
    // Each result seeds the next hash, chaining the arrays in a fixed order. As offsets take part,
    // equal values added in a different order can hash differently.
    hash = ComputeMurmurHash2A(m_Offsets.data(), m_Offsets.size() * sizeof(int32_t), hash);
    hash = ComputeMurmurHash2A(m_Flags.data(), m_Flags.size(), hash);
    m_Hash = ComputeMurmurHash2A(m_Values.data(), m_Values.size(), hash);
}

size_t ShaderPropertySheet::GetStreamedSize() const
{
    const size_t n = size_t(m_SectionStart[kKindCount]);
    // The 28 bytes are six section starts and the hash. One float and one vector take 20 + 4 + 16
    // + 28 = 68 bytes.
    return m_Values.size() + Align4(n) + 8 * n + 28;
}

// `destination` needs room for GetStreamedSize() bytes. The order is section starts, names,
// offsets, padded flags, values and hash, and ReadFromStream relies on it.
void ShaderPropertySheet::WriteToStream(uint8_t* destination) const
{
    const size_t n = size_t(m_SectionStart[kKindCount]);
    uint8_t* out = destination;
    std::memcpy(out, m_SectionStart, sizeof(m_SectionStart));
    out += sizeof(m_SectionStart);
    std::memcpy(out, m_Names.data(), 4 * n);
    out += 4 * n;
    std::memcpy(out, m_Offsets.data(), 4 * n);
    out += 4 * n;
    std::memcpy(out, m_Flags.data(), n);
    // The padding keeps the values at a multiple of 4 from the start, and zeroing it makes equal
    // sheets give equal bytes. Five flags are followed by three zeros.
    std::memset(out + n, 0, Align4(n) - n);
    out += Align4(n);
    std::memcpy(out, m_Values.data(), m_Values.size());
    out += m_Values.size();
    std::memcpy(out, &m_Hash, sizeof(m_Hash));
}

void ShaderPropertySheet::ReadFromStream(const uint8_t* source, size_t size)
{
    // Emptied first, so each early return below leaves an empty sheet. With the index gone,
    // lookups in the view use the scan.
    Clear(false);
    int32_t sections[kKindCount + 1];
    // Even an empty sheet's stream has 28 bytes.
    if (size < 28)
        return;
    std::memcpy(sections, source, sizeof(sections));
    const size_t n = size_t(uint32_t(sections[kKindCount]));
    // The starts must rise from 0 to the count, which the loop below finishes checking; a negative
    // count fails there, as no start may be below 0.
    bool valid = sections[0] == 0 && n <= size && 28 + 8 * n + Align4(n) <= size;
    for (int k = 0; k < kKindCount && valid; ++k)
        valid = sections[k] >= 0 && sections[k] <= sections[k + 1];
    // Every value must lie inside the block's values.
    const size_t valueBytes = valid ? size - 28 - 8 * n - Align4(n) : 0;
    for (int k = 0; k < kKindCount && valid; ++k)
    {
        for (int i = sections[k]; i < sections[k + 1] && valid; ++i)
        {
            int32_t offset;
            std::memcpy(&offset, source + 24 + 4 * n + 4 * size_t(i), sizeof(offset));
            // The kind sets how many bytes must follow the offset: with 40 value bytes, a vector
            // at 24 fits exactly, while one at 28 is refused.
            valid = offset >= 0 && size_t(offset) + size_t(kValueSizes[k]) <= valueBytes;
        }
    }
    if (!valid)
    {
        LogError("A shader property sheet stream is damaged; the sheet stays empty");
        return;
    }
    std::memcpy(m_SectionStart, sections, sizeof(m_SectionStart));
    // The block is borrowed and never written through the arrays' growth.
    uint8_t* base = const_cast<uint8_t*>(source);
    // With five properties, names begin at byte 24, offsets at 44, flags at 64 and values at 72.
    int32_t* names = reinterpret_cast<int32_t*>(base + 24);
    int32_t* offsets = reinterpret_cast<int32_t*>(base + 24 + 4 * n);
    uint8_t* flags = base + 24 + 8 * n;
    uint8_t* values = base + 24 + 8 * n + Align4(n);
    // The last four bytes are the hash and do not belong to the values.
    uint8_t* valuesEnd = base + size - 4;
    m_Names.assign_external(names, names + n);
    m_Offsets.assign_external(offsets, offsets + n);
    m_Flags.assign_external(flags, flags + n);
    m_Values.assign_external(values, valuesEnd);
    std::memcpy(&m_Hash, source + size - 4, sizeof(m_Hash));
}
