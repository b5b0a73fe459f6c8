/*
 * Converts view IDs to text, and to a compact bit form and back. The first bit tells short from
 * long, a long ID has a second bit for the reserved wide form, the next bit tells allocated from
 * scene, and the fields follow. WriteViewID and ReadViewID must agree on this order and on the
 * field widths, which the limits below mirror.
 */
#include "Runtime/Network/NetworkViewID.h"

#include <cstdio>

#include "Platform/RakNet/BitStream.h"

namespace
{
// Each limit is the largest value its field holds: 10 bits give 1023, 4 give 15, 14 give 16383, 15
// give 32767 and 29 give 536870911.
constexpr uint32_t kMaxShortSceneID = 1023;
constexpr uint32_t kMaxShortScenePrefix = 15;
constexpr uint32_t kMaxLongSceneID = 16383;
constexpr uint32_t kMaxLongScenePrefix = 32767;
constexpr uint32_t kMaxShortAllocatedID = 16383;
constexpr uint32_t kMaxLongAllocatedID = 536870911;

// A field is the value's low bits in memory order: whole bytes least
// significant first, then the remaining high bits.
void WriteField(RakNet::BitStream& stream, uint32_t value, uint32_t bits)
{
    // ID 300 (0x12C) in 10 bits goes out as the byte 0x2C and then the bits 01.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    stream.WriteBits(bytes, bits, true);
}

bool ReadField(RakNet::BitStream& stream, uint32_t bits, uint32_t& value)
{
    unsigned char bytes[4] = {};
    if (!stream.ReadBits(bytes, bits, true))
        return false;
    value = bytes[0] | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    return true;
}
} // namespace

std::string NetworkViewID::ToString() const
{
    char text[128];
    if (m_Type == kSceneID)
        snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", m_ID, levelPrefix);
    else
        snprintf(text, sizeof(text), "AllocatedID: %u", m_ID);
    return text;
}

bool WriteViewID(RakNet::BitStream& stream, const NetworkViewID& id)
{
    if (id.m_Type == NetworkViewID::kSceneID)
    {
        // Scene ID 700 with prefix 2 fits in 2 + 4 + 10 = 16 bits; ID 2000 needs 3 + 15 + 14 = 32.
        if (id.m_ID <= kMaxShortSceneID && id.levelPrefix <= kMaxShortScenePrefix)
        {
            stream.Write0();
            stream.Write0();
            WriteField(stream, id.levelPrefix, 4);
            WriteField(stream, id.m_ID, 10);
            return true;
        }
        // Both limits are checked before the first bit is written, so a refused ID leaves the
        // stream as it was.
        if (id.m_ID > kMaxLongSceneID || id.levelPrefix > kMaxLongScenePrefix)
            return false;
        stream.Write1();
        stream.Write0();
        stream.Write0();
        WriteField(stream, id.levelPrefix, 15);
        WriteField(stream, id.m_ID, 14);
        return true;
    }
    if (id.m_ID <= kMaxShortAllocatedID)
    {
        stream.Write0();
        stream.Write1();
        WriteField(stream, id.m_ID, 14);
        return true;
    }
    if (id.m_ID > kMaxLongAllocatedID)
        return false;
    stream.Write1();
    stream.Write0();
    stream.Write1();
    WriteField(stream, id.m_ID, 29);
    return true;
}

bool ReadViewID(RakNet::BitStream& stream, NetworkViewID& id)
{
    id = NetworkViewID::GetUnassignedViewID();
    bool longForm = false, wide = false, allocated = false;
    if (stream.GetNumberOfUnreadBits() < 16 || !stream.Read(longForm))
        return false;
    if (longForm)
    {
        // Two bits of the long form are gone by the count check, so 32 - 2 = 30 must remain, or 64
        // - 2 = 62 for the wide one.
        if (!stream.Read(wide) || stream.GetNumberOfUnreadBits() < (wide ? 62u : 30u) || !stream.Read(allocated))
            return false;
        id.m_Type = allocated ? NetworkViewID::kAllocatedID : NetworkViewID::kSceneID;
        // The widest form is reserved: only its type is known.
        if (wide)
            return true;
        if (allocated)
            return ReadField(stream, 29, id.m_ID);
        return ReadField(stream, 15, id.levelPrefix) && ReadField(stream, 14, id.m_ID);
    }
    if (!stream.Read(allocated))
        return false;
    id.m_Type = allocated ? NetworkViewID::kAllocatedID : NetworkViewID::kSceneID;
    if (allocated)
        return ReadField(stream, 14, id.m_ID);
    return ReadField(stream, 4, id.levelPrefix) && ReadField(stream, 10, id.m_ID);
}
