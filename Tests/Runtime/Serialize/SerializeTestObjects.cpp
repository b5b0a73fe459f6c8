/*
 * Runs each test object's fields through one transfer template, which serves reading and writing
 * alike, and gives the largest class a generator and a comparison for round trips. A test can fill
 * an object from a seed, write it, read it into a second one and ask SameData whether the two
 * agree. The order of the calls in a transfer is the order of the stored data, so moving a line
 * changes the layout. Transfer, Fill and SameData have to be kept in step: a field left out of the
 * comparison could come back wrong unnoticed.
 */
#include "SerializeTestObjects.h"

#include <cstring>

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

template<class TransferFunction>
void SerializeTestObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flag, "m_Flag");
    transfer.Transfer(m_Byte, "m_Byte");
    // The flag and the byte leave the position off alignment, as does the short below; each Align
    // pads before the next field.
    transfer.Align();
    transfer.Transfer(m_Short, "m_Short");
    transfer.Align();
    transfer.Transfer(m_Int, "m_Int");
    transfer.Transfer(m_UInt, "m_UInt");
    transfer.Transfer(m_Long, "m_Long");
    transfer.Transfer(m_Float, "m_Float");
    transfer.Transfer(m_Double, "m_Double");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Names, "m_Names");
    transfer.Transfer(m_Table, "m_Table");
    // The mask marks this reference as strong; m_Weak goes without it, so a transfer that looks at
    // the flags can tell the two apart.
    transfer.Transfer(m_Strong, "m_Strong", kStrongPPtrMask);
    transfer.Transfer(m_Weak, "m_Weak");
    transfer.Transfer(m_Links, "m_Links", kStrongPPtrMask);
    transfer.Transfer(m_Bytes, "m_Bytes");
    // The byte array can end at an odd position (Fill stores five bytes), so it is padded before
    // the 32-bit words.
    transfer.Align();
    transfer.Transfer(m_Words, "m_Words");
    transfer.Transfer(m_Hash, "m_Hash");
    transfer.Transfer(m_V2, "m_V2");
    transfer.Transfer(m_V3, "m_V3");
    transfer.Transfer(m_V4, "m_V4");
    transfer.Transfer(m_Rotation, "m_Rotation");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Color32, "m_Color32");
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Matrix, "m_Matrix");
    transfer.Transfer(m_Bounds, "m_Bounds");
    transfer.Transfer(m_Mask, "m_Mask");
    transfer.Transfer(m_Packed, "m_Packed");
    transfer.Transfer(m_Curve, "m_Curve");
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.TransferStreamingInfo("m_Streaming", m_Streaming);
    // When writing, this is the count to store; when reading, the call below replaces it through
    // the pointer.
    uint32_t size = (uint32_t)m_Typeless.size();
    transfer.TransferTypeless(&size, "m_Typeless");
    // The buffer must have its final size before its pointer is passed on. Other transfers leave
    // the vector alone.
    if constexpr (TransferFunction::kIsReading)
        m_Typeless.resize(size);
    transfer.TransferTypelessData(size, m_Typeless.empty() ? nullptr : m_Typeless.data());
    // Follows the variable-length block, so a wrong byte count there also shows up as a wrong
    // value here.
    transfer.Transfer(m_Last, "m_Last");
}

IMPLEMENT_OBJECT_SERIALIZE(SerializeTestObject)

void SerializeTestObject::Fill(int seed)
{
    // A negative odd seed gives false, because its remainder is -1.
    m_Flag = seed % 2 == 1;
    m_Byte = (uint8_t)(seed + 1);
    m_Short = (int16_t)(-seed - 2);
    m_Int = seed * 1000 + 3;
    // The top bit is set, so a detour through a signed or wider type can show: seed 3 gives
    // 0x80000003.
    m_UInt = 0x80000000u + (uint32_t)seed;
    // Needs more than 32 bits for any seed but 0: seed 1 gives -4294967301.
    m_Long = -0x100000000ll * seed - 5;
    m_Float = 1.5f * seed;
    m_Double = 0.25 * seed;
    m_Name = FormatString("object %d", seed);
    // Covers an empty string, a single character and a longer text.
    m_Names = {"", "a", FormatString("name %d", seed)};
    // These references are made from bare numbers, with no object behind them needed. Seed 3 gives
    // 6 here, 16 for m_Strong and 18 for m_Weak, so swapped fields are noticed.
    m_Table = {{"first", PPtr<Object>::FromInstanceID(seed * 2)}, {"second", PPtr<Object>::FromInstanceID(-4)}};
    m_Strong = PPtr<Object>::FromInstanceID(seed * 2 + 10);
    m_Weak = PPtr<Object>::FromInstanceID(seed * 2 + 12);
    m_Links = {PPtr<Object>::FromInstanceID(2), PPtr<Object>::FromInstanceID(4)};
    m_Bytes = {1, 2, 3, (uint8_t)seed, 5};
    m_Words = {0xDEADBEEFu, (uint32_t)seed};
    // Each byte differs from its neighbours: seed 3 gives 3, 19, 35 and so on up to 243. Larger
    // seeds wrap at 256.
    for (int i = 0; i < 16; ++i)
        m_Hash.bytes[i] = (uint8_t)(i * 16 + seed);
    m_V2 = Vector2f(1.0f * seed, 2.0f);
    m_V3 = Vector3f(3.0f, 4.0f * seed, 5.0f);
    m_V4 = Vector4f(6.0f, 7.0f, 8.0f * seed, 9.0f);
    // Has unit length only for seeds 1 and -1, so a transfer that normalised it would fail the
    // comparison for other seeds.
    m_Rotation = Quaternionf(0.5f, 0.5f, 0.5f, 0.5f * seed);
    m_Color = ColorRGBAf(0.1f, 0.2f, 0.3f * seed, 0.4f);
    m_Color32 = ColorRGBA32(10, 20, (uint8_t)(30 + seed), 40);
    m_Rect = Rectf(1.0f, 2.0f, 3.0f * seed, 4.0f);
    m_Matrix.SetIdentity();
    m_Matrix.SetPosition(Vector3f(12.0f, 13.0f, 14.0f + seed));
    m_Bounds = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f * seed));
    m_Mask.m_Bits = 0x00FF00F0u + (uint32_t)seed;
    // Three items of 7 bits take 21 bits, which fit the three data bytes below.
    m_Packed.m_NumItems = 3;
    m_Packed.m_Range = 2.0f;
    m_Packed.m_Start = -1.0f;
    m_Packed.m_Data.assign({0x12, 0x34, (uint8_t)seed});
    m_Packed.m_BitSize = 7;
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f, 0.5f, 0.25f), Keyframe(1.0f, 2.0f * seed, -1.0f, 2.0f)};
    m_Curve.Assign(keys, keys + 2);
    m_Curve.SetPreInfinity(1);
    m_Curve.SetPostInfinity(2);
    m_Curve.SetRotationOrder(4);
    m_Resource.m_Source = "archive:/sound.resource";
    // Larger than 32 bits, so a truncated offset would not compare equal.
    m_Resource.m_Offset = 0x123456789ull + (uint64_t)seed;
    m_Resource.m_Size = 777;
    m_Streaming.offset = 64;
    m_Streaming.size = 128 + (uint32_t)seed;
    m_Streaming.path = "archive:/texture.resS";
    m_Typeless = {9, 8, 7, 6, 5, 4, (uint8_t)seed};
    // Four different bytes for small seeds: with seed 0, a swapped read would give 0x04030201.
    m_Last = 0x01020304 + seed;
}

bool SerializeTestObject::SameData(const SerializeTestObject& o) const
{
    bool keysEqual = m_Curve.GetKeyCount() == o.m_Curve.GetKeyCount();
    // Runs only when the key counts match, so the index is valid in both curves, and stops at the
    // first difference.
    for (int i = 0; keysEqual && i < m_Curve.GetKeyCount(); ++i)
        keysEqual = memcmp(&m_Curve.GetKey(i), &o.m_Curve.GetKey(i), sizeof(Keyframe)) == 0;
    // The memcmp comparisons are bitwise: 0.0 and -0.0 count as different there, while identical
    // NaN bits count as equal.
    return m_Flag == o.m_Flag && m_Byte == o.m_Byte && m_Short == o.m_Short && m_Int == o.m_Int && m_UInt == o.m_UInt &&
        m_Long == o.m_Long && m_Float == o.m_Float && m_Double == o.m_Double && m_Name == o.m_Name && m_Names == o.m_Names &&
        m_Table == o.m_Table && m_Strong == o.m_Strong && m_Weak == o.m_Weak && m_Links == o.m_Links && m_Bytes == o.m_Bytes &&
        m_Words == o.m_Words && m_Hash == o.m_Hash && memcmp(&m_V2, &o.m_V2, sizeof(m_V2)) == 0 && m_V3 == o.m_V3 &&
        memcmp(&m_V4, &o.m_V4, sizeof(m_V4)) == 0 && memcmp(&m_Rotation, &o.m_Rotation, sizeof(m_Rotation)) == 0 &&
        m_Color == o.m_Color && m_Color32 == o.m_Color32 && m_Rect == o.m_Rect &&
        memcmp(&m_Matrix, &o.m_Matrix, sizeof(m_Matrix)) == 0 && m_Bounds == o.m_Bounds && m_Mask.m_Bits == o.m_Mask.m_Bits &&
        m_Packed.m_NumItems == o.m_Packed.m_NumItems && m_Packed.m_Range == o.m_Packed.m_Range &&
        m_Packed.m_Start == o.m_Packed.m_Start && m_Packed.m_Data == o.m_Packed.m_Data && m_Packed.m_BitSize == o.m_Packed.m_BitSize &&
        keysEqual && m_Curve.GetPreInfinity() == o.m_Curve.GetPreInfinity() &&
        m_Curve.GetPostInfinity() == o.m_Curve.GetPostInfinity() && m_Curve.GetRotationOrder() == o.m_Curve.GetRotationOrder() &&
        m_Resource.m_Source == o.m_Resource.m_Source && m_Resource.m_Offset == o.m_Resource.m_Offset &&
        m_Resource.m_Size == o.m_Resource.m_Size && m_Streaming.offset == o.m_Streaming.offset &&
        m_Streaming.size == o.m_Streaming.size && m_Streaming.path == o.m_Streaming.path && m_Typeless == o.m_Typeless && m_Last == o.m_Last;
}

// Only the list carries the strong mask, so a walk over strong references can follow it and pass
// over m_Weak.
template<class TransferFunction>
void LinkObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Strong, "m_Strong", kStrongPPtrMask);
    transfer.Transfer(m_Weak, "m_Weak");
}

IMPLEMENT_OBJECT_SERIALIZE(LinkObject)

template<class TransferFunction>
void ScriptLikeObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    // The field set depends on the instance: beyond the base data, one 32-bit integer is
    // transferred without the extra field and two with it.
    if (hasExtra)
        transfer.Transfer(m_Extra, "m_Extra");
}

IMPLEMENT_OBJECT_SERIALIZE(ScriptLikeObject)
