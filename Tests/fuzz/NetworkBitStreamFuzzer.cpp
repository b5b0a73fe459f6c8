// Reads view IDs and script values, whole and against a previous state,
// from arbitrary bits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/RakNet/BitStream.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/ScriptBitStream.h"

namespace
{
// Both passes below share this fixed sequence, where each value starts at the bit the one before
// it stopped at, so reordering the calls changes what existing inputs exercise.
void ReadValues(ScriptBitStream& stream)
{
    bool flag = false;
    char c = 0;
    int16_t s = 0;
    int32_t i = 0;
    float f = 0;
    Vector3f v;
    Quaternionf q;
    NetworkViewID id;
    std::string text;
    unsigned char bytes[8];
    stream.SerializeBool(flag);
    stream.SerializeChar(c);
    stream.SerializeShort(s);
    stream.SerializeInt(i);
    stream.SerializeFloat(f, 0.01f);
    stream.SerializeVector3(v, 0.0f);
    stream.SerializeQuaternion(q, -1.0f);
    stream.SerializeViewID(id);
    stream.SerializeString(text);
    stream.SerializeBytes(bytes, sizeof(bytes));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        RakNet::BitStream stream(data, size);
        NetworkViewID id;
        // Ends only when a read reports failure, so every successful read has to consume bits.
        while (ReadViewID(stream, id))
        {
        }
    }
    {
        // A new stream over the same bytes, so the values start at the first bit and not where the
        // ID loop stopped.
        RakNet::BitStream stream(data, size);
        ScriptBitStream reader(stream, true);
        ReadValues(reader);
    }
    // The first half as the previous state, the rest as the delta stream.
    const size_t half = size / 2;
    // With size 5, half is 2: bytes 0-1 are the state and bytes 2-4 the stream. Size 1 gives an
    // empty state.
    RakNet::BitStream stream(data + half, size - half);
    // Declared before the reader that is given its address, so it is destroyed after it.
    std::vector<unsigned char> next;
    ScriptBitStream reader(stream, true);
    reader.SetDeltaStates(data, static_cast<int>(half), &next);
    ReadValues(reader);
    return 0;
}
