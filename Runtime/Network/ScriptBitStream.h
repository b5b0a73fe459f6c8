#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Network/NetworkViewID.h"

namespace RakNet
{
class BitStream;
}
struct Vector3f;
struct Quaternionf;

// Script values over a kit bit stream, written or read in full, or, with a
// new state, delta-compressed against the previous state: an unchanged value
// is one 0 bit, a changed one a 1 bit and the full value. Both sides append
// every value to their new state in its memory form (little-endian; view IDs
// 12 bytes; strings a 32-bit length and the bytes), so they keep identical
// records. Values read beyond the previous state count as zero.
// Borrows the stream, the previous state and the new state for its lifetime.
// Thread safety: one thread at a time.
class ScriptBitStream
{
public:
    ScriptBitStream(RakNet::BitStream& stream, bool reading);
    // Delta mode; `previous` may be null (size 0).
    void SetDeltaStates(const unsigned char* previous, int previousSize, std::vector<unsigned char>* newState);

    void SerializeBool(bool& value);
    void SerializeChar(char& value);
    void SerializeShort(int16_t& value);
    void SerializeInt(int32_t& value);
    void SerializeFloat(float& value, float maxDelta);
    void SerializeVector3(Vector3f& value, float maxDelta);
    void SerializeQuaternion(Quaternionf& value, float maxDelta);
    void SerializeViewID(NetworkViewID& value);
    void SerializeString(std::string& value);
    // Raw bytes, never delta-compressed. A short read clears the no-error flag.
    void SerializeBytes(unsigned char* data, int length);

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }
    bool GetChanged() const { return m_Changed; }
    bool GetNoError() const { return m_NoError; }
    RakNet::BitStream& GetStream() { return m_Stream; }

private:
    template <typename T, typename Equal, typename WriteFull, typename ReadFull>
    void SerializeValue(T& value, Equal equal, WriteFull writeFull, ReadFull readFull);
    template <typename T>
    T TakePrevious();
    std::string TakePreviousString();
    template <typename T>
    void Append(const T& value);
    void AppendString(const std::string& value);

    RakNet::BitStream& m_Stream;
    int m_PreviousReadPosition = 0;
    const unsigned char* m_PreviousState = nullptr;
    int m_PreviousSize = 0;
    std::vector<unsigned char>* m_NewState = nullptr;
    bool m_Changed = false;
    bool m_Reading;
    bool m_NoError = true;
};
