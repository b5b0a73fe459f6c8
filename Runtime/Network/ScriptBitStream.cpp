/*
 * Reads or writes values through the same calls, with the direction fixed at construction. Without
 * a new state record, each value travels whole. With one, values other than bools and raw bytes
 * are compared with the previous record and preceded by a change bit, and the outcome is appended
 * to the new record. Both ends must make the same calls in the same order, because neither the
 * stream nor the records carry types or names.
 */
#include "Runtime/Network/ScriptBitStream.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "Platform/RakNet/BitStream.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

static_assert(std::endian::native == std::endian::little, "state records are the host's memory form");

ScriptBitStream::ScriptBitStream(RakNet::BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading)
{
}

// A non-null `newState` is what turns on delta coding. Both buffers are borrowed and must outlive
// the serializing, and `newState` must not be the vector behind `previous`, since appending could
// move the bytes still being read.
void ScriptBitStream::SetDeltaStates(const unsigned char* previous, int previousSize,
    std::vector<unsigned char>* newState)
{
    m_PreviousState = previous;
    m_PreviousSize = previous ? previousSize : 0;
    m_PreviousReadPosition = 0;
    m_NewState = newState;
}

template <typename T>
T ScriptBitStream::TakePrevious()
{
    T value{};
    // Past the end of the record the value stays zero, so an empty record acts as an all-zero
    // previous state.
    if (m_PreviousReadPosition >= 0 && m_PreviousReadPosition + static_cast<int>(sizeof(T)) <= m_PreviousSize)
        std::memcpy(&value, m_PreviousState + m_PreviousReadPosition, sizeof(T));
    m_PreviousReadPosition += static_cast<int>(sizeof(T));
    return value;
}

// A state record is outside input: its flag byte may hold any value, which a
// bool must not be copied from.
template <>
bool ScriptBitStream::TakePrevious<bool>()
{
    return TakePrevious<uint8_t>() != 0;
}

std::string ScriptBitStream::TakePreviousString()
{
    const uint32_t length = TakePrevious<uint32_t>();
    std::string value;
    const int start = m_PreviousReadPosition;
    // The start is checked against the size first, so the subtraction below cannot go negative; a
    // length that does not fit gives an empty string.
    if (length <= RakNet::BitStream::kMaxStringLength && start <= m_PreviousSize &&
        length <= static_cast<uint32_t>(m_PreviousSize - start))
        value.assign(reinterpret_cast<const char*>(m_PreviousState + start), length);
    m_PreviousReadPosition += static_cast<int>(value.size());
    return value;
}

template <typename T>
void ScriptBitStream::Append(const T& value)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
    m_NewState->insert(m_NewState->end(), bytes, bytes + sizeof(T));
}

void ScriptBitStream::AppendString(const std::string& value)
{
    Append(static_cast<uint32_t>(value.size()));
    m_NewState->insert(m_NewState->end(), value.begin(), value.end());
}

template <typename T, typename Equal, typename WriteFull, typename ReadFull>
void ScriptBitStream::SerializeValue(T& value, Equal equal, WriteFull writeFull, ReadFull readFull)
{
    if (!m_NewState)
    {
        if (m_Reading)
        {
            if (!readFull(value))
                m_NoError = false;
        }
        else
        {
            writeFull(value);
            m_Changed = true;
        }
        return;
    }
    // Taken in both directions and before the stream is touched, so the position in the record
    // stays in step with the calls.
    const T previous = TakePrevious<T>();
    if (m_Reading)
    {
        bool changed = false;
        if (!m_Stream.Read(changed))
        {
            m_NoError = false;
            value = previous;
        }
        else if (!changed)
            value = previous;
        else if (!readFull(value))
        {
            m_NoError = false;
            value = previous;
        }
        // Appended after a failed read too, with the previous value, so later values keep their
        // offsets in the record.
        Append(value);
        return;
    }
    if (equal(value, previous))
    {
        m_Stream.Write0();
        // Keeps the value last sent, not the current one. With a maximum of 0.01, a weight moving
        // from 0.500 to 0.506 is not sent; at 0.512 it is 0.012 from the record and is. Storing
        // 0.506 would let a slow drift go unsent for good.
        Append(previous);
        return;
    }
    m_Stream.Write1();
    writeFull(value);
    Append(value);
    m_Changed = true;
}

void ScriptBitStream::SerializeBool(bool& value)
{
    // A bool always travels as its own bit, as a change bit would cost as much; the previous value
    // only decides whether the state counts as changed.
    const bool previous = m_NewState ? TakePrevious<bool>() : false;
    if (m_Reading)
    {
        bool read = false;
        if (m_Stream.Read(read))
            value = read;
        else
            m_NoError = false;
    }
    else
    {
        m_Stream.Write(value);
        if (!m_NewState || value != previous)
            m_Changed = true;
    }
    if (m_NewState)
        Append(value);
}

void ScriptBitStream::SerializeChar(char& value)
{
    SerializeValue(value, [](char a, char b) { return a == b; },
        [&](char v) { m_Stream.Write(static_cast<uint8_t>(v)); },
        [&](char& v) {
            uint8_t byte = 0;
            if (!m_Stream.Read(byte))
                return false;
            v = static_cast<char>(byte);
            return true;
        });
}

void ScriptBitStream::SerializeShort(int16_t& value)
{
    SerializeValue(value, [](int16_t a, int16_t b) { return a == b; }, [&](int16_t v) { m_Stream.Write(v); },
        [&](int16_t& v) { return m_Stream.Read(v); });
}

void ScriptBitStream::SerializeInt(int32_t& value)
{
    SerializeValue(value, [](int32_t a, int32_t b) { return a == b; }, [&](int32_t v) { m_Stream.Write(v); },
        [&](int32_t& v) { return m_Stream.Read(v); });
}

void ScriptBitStream::SerializeFloat(float& value, float maxDelta)
{
    // A negative maximum always sends; 0 needs exact equality.
    SerializeValue(value, [maxDelta](float a, float b) { return maxDelta >= std::fabs(a - b); },
        [&](float v) { m_Stream.Write(v); }, [&](float& v) { return m_Stream.Read(v); });
}

void ScriptBitStream::SerializeVector3(Vector3f& value, float maxDelta)
{
    // Each component has its own change bit: if only y moved, the delta form takes 1 + 33 + 1 = 35
    // bits instead of 96.
    SerializeFloat(value.x, maxDelta);
    SerializeFloat(value.y, maxDelta);
    SerializeFloat(value.z, maxDelta);
}

void ScriptBitStream::SerializeQuaternion(Quaternionf& value, float maxDelta)
{
    SerializeFloat(value.x, maxDelta);
    SerializeFloat(value.y, maxDelta);
    SerializeFloat(value.z, maxDelta);
    SerializeFloat(value.w, maxDelta);
}

void ScriptBitStream::SerializeViewID(NetworkViewID& value)
{
    // The wire gets the compact form, the record the 12 bytes of the struct.
    SerializeValue(value, [](const NetworkViewID& a, const NetworkViewID& b) { return a == b; },
        [&](const NetworkViewID& v) { WriteViewID(m_Stream, v); },
        [&](NetworkViewID& v) { return ReadViewID(m_Stream, v); });
}

void ScriptBitStream::SerializeString(std::string& value)
{
    if (!m_NewState)
    {
        if (m_Reading)
        {
            std::string read;
            value = m_Stream.ReadString(read) ? read : std::string();
        }
        else
        {
            m_Stream.WriteString(value);
            m_Changed = true;
        }
        return;
    }
    const std::string previous = TakePreviousString();
    if (m_Reading)
    {
        bool changed = false;
        if (!m_Stream.Read(changed))
        {
            m_NoError = false;
            value = previous;
        }
        else if (!changed)
            value = previous;
        else if (!m_Stream.ReadString(value))
        {
            m_NoError = false;
            value = previous;
        }
        AppendString(value);
        return;
    }
    // Cut before comparing, so the record holds what is sent; TakePreviousString would refuse a
    // longer text.
    const std::string sent = value.substr(0, RakNet::BitStream::kMaxStringLength);
    if (sent == previous)
    {
        m_Stream.Write0();
        AppendString(previous);
        return;
    }
    m_Stream.Write1();
    m_Stream.WriteString(sent);
    AppendString(sent);
    m_Changed = true;
}

// Raw bytes take no part in the records: they are sent whole each time, and writing them always
// marks the state as changed.
void ScriptBitStream::SerializeBytes(unsigned char* data, int length)
{
    if (length <= 0)
        return;
    if (m_Reading)
    {
        if (!m_Stream.ReadBits(data, static_cast<uint32_t>(length) * 8u, true))
            m_NoError = false;
        return;
    }
    m_Stream.WriteBits(data, static_cast<uint32_t>(length) * 8u, true);
    m_Changed = true;
}
