/*
 * Sends network view IDs and script values through a RakNet bit stream and checks the exact number
 * of bits they cost. The view ID tests walk the limits of the 16-bit and 32-bit forms, then the
 * failures beyond them. The script tests pass a writer and then a reader through the same calls;
 * each side compares with its previous state and fills a new one for the next exchange. Both
 * states must stay identical, or later deltas would be decoded against the wrong values.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/RakNet/BitStream.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/ScriptBitStream.h"

using RakNet::BitStream;

TEST(ViewIDTests, EncodingsTakeTheirKnownBits)
{
    // The cases sit at the limits of each form. The short form has 2 type bits and 14 for the
    // value: an allocated ID up to 16383, or a scene ID up to 1023 (10 bits) with a prefix up to
    // 15 (4 bits). The long form has 3 type bits and 29 for the value: 536870911 is 2^29 - 1, and
    // 14 bits of scene ID plus 15 of prefix fill it too.
    const struct { const char* name; NetworkViewID id; uint32_t bits; int first; int second; } cases[] = {
        {"allocated 300", NetworkViewID::Allocated(300), 16, 0x4B, 0x01},
        {"scene 1023 prefix 15", NetworkViewID::Scene(1023, 15), 16, 0x3F, 0xFF},
        {"scene 1024 prefix 0", NetworkViewID::Scene(1024, 0), 32, -1, -1},
        {"allocated 16383", NetworkViewID::Allocated(16383), 16, -1, -1},
        {"allocated 16384", NetworkViewID::Allocated(16384), 32, -1, -1},
        {"allocated 536870911", NetworkViewID::Allocated(536870911), 32, -1, -1},
        {"scene 16383 prefix 32767", NetworkViewID::Scene(16383, 32767), 32, -1, -1},
    };
    for (const auto& c : cases)
    {
        BitStream stream;
        ASSERT_TRUE(WriteViewID(stream, c.id)) << c.name;
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.name;
        if (c.first >= 0)
        {
            // 300 is 0x12C. After the type bits 01 comes its low byte 00101100, then the upper six
            // bits 000001, which makes 01001011 00000001, or 0x4B 0x01.
            EXPECT_EQ(stream.GetData()[0], c.first) << c.name;
            EXPECT_EQ(stream.GetData()[1], c.second) << c.name;
        }
        NetworkViewID back;
        ASSERT_TRUE(ReadViewID(stream, back)) << c.name;
        EXPECT_EQ(back, c.id) << c.name;
    }
}

TEST(ViewIDTests, IDsBeyondEveryFormWriteNothingAndShortReadsFail)
{
    // Each has one number just past its limit: 2^29, 2^14 and 2^15. The range must be checked
    // before the first bit goes out, or a refused ID would leave stray bits behind.
    const NetworkViewID tooLarge[] = {NetworkViewID::Allocated(536870912), NetworkViewID::Scene(16384, 0),
        NetworkViewID::Scene(5, 32768)};
    for (const auto& id : tooLarge)
    {
        BitStream stream;
        EXPECT_FALSE(WriteViewID(stream, id)) << id.ToString();
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u) << id.ToString();
    }
    // 15 bits, and a long form cut short.
    const struct { const char* name; unsigned char bytes[2]; uint32_t bits; } shorts[] = {
        {"fifteen bits", {0x4B, 0x00}, 15},
        {"long allocated with 16 bits", {0xA0, 0x00}, 16},
    };
    for (const auto& c : shorts)
    {
        BitStream stream;
        stream.WriteBits(c.bytes, c.bits, false);
        // Starts non-zero, so the 0 below shows that a failed read resets the ID.
        NetworkViewID id = NetworkViewID::Allocated(9);
        EXPECT_FALSE(ReadViewID(stream, id)) << c.name;
        EXPECT_EQ(id.m_ID, 0u) << c.name;
    }
    // The reserved 64-bit form keeps only its type.
    BitStream wide;
    const unsigned char bytes[8] = {0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    wide.WriteBits(bytes, 64, false);
    NetworkViewID id;
    EXPECT_TRUE(ReadViewID(wide, id));
    EXPECT_EQ(id, NetworkViewID::Allocated(0));
}

TEST(ViewIDTests, TextNamesTheKind)
{
    EXPECT_EQ(NetworkViewID::Scene(7, 2).ToString(), "SceneID: 7 Level Prefix: 2");
    EXPECT_EQ(NetworkViewID::Allocated(300).ToString(), "AllocatedID: 300");
}

namespace
{
struct Transform
{
    Vector3f position;
    Quaternionf rotation;
    int32_t health;
    std::string name;
    bool alive;
};

// Serves both directions, as the stream's mode decides whether fields are sent or filled. No names
// travel with the values, so both sides must make the same calls in the same order.
void Serialize(ScriptBitStream& s, Transform& t, float maxDelta)
{
    s.SerializeVector3(t.position, maxDelta);
    s.SerializeQuaternion(t.rotation, maxDelta);
    s.SerializeInt(t.health);
    s.SerializeString(t.name);
    s.SerializeBool(t.alive);
}
} // namespace

TEST(ScriptBitStreamTests, DeltaStreamSendsOnlyChangedValuesAndBothSidesKeepOneRecord)
{
    Transform first{{1, 2, 3}, {0, 0, 0, 1}, 100, "cube", true};
    std::vector<unsigned char> senderState, receiverState;
    {
        BitStream wire;
        ScriptBitStream writer(wire, false);
        writer.SetDeltaStates(nullptr, 0, &senderState);
        Serialize(writer, first, 0.0f);
        EXPECT_TRUE(writer.GetChanged());
        ScriptBitStream reader(wire, true);
        reader.SetDeltaStates(nullptr, 0, &receiverState);
        Transform got{};
        Serialize(reader, got, 0.0f);
        EXPECT_TRUE(reader.GetNoError());
        EXPECT_EQ(got.position.y, 2.0f);
        EXPECT_EQ(got.name, "cube");
        EXPECT_EQ(senderState, receiverState);
        // 3 + 4 floats, an int, a string of 4 and a bool.
        EXPECT_EQ(senderState.size(), 7u * 4 + 4 + (4 + 4) + 1);
    }
    // Only x moves, by exactly the maximum delta (unchanged), and the health changes.
    Transform second = first;
    // 1.0 and 1.5 have exact float forms, so the difference is exactly 0.5 and only a larger one
    // may count as a change.
    second.position.x += 0.5f;
    second.health = 90;
    BitStream wire;
    std::vector<unsigned char> senderNext, receiverNext;
    ScriptBitStream writer(wire, false);
    writer.SetDeltaStates(senderState.data(), static_cast<int>(senderState.size()), &senderNext);
    Serialize(writer, second, 0.5f);
    // 7 unchanged floats (1 bit each), the int (1 + 32), the string (1), the bool (1).
    EXPECT_EQ(wire.GetNumberOfBitsUsed(), 7u + 33u + 1u + 1u);
    ScriptBitStream reader(wire, true);
    reader.SetDeltaStates(receiverState.data(), static_cast<int>(receiverState.size()), &receiverNext);
    Transform got{};
    Serialize(reader, got, 0.5f);
    EXPECT_TRUE(reader.GetNoError());
    EXPECT_EQ(got.position.x, 1.0f);  // the stored state keeps the old value
    EXPECT_EQ(got.health, 90);
    EXPECT_EQ(got.name, "cube");
    // Both hold x as 1.0, not 1.5. If the sender recorded 1.5, small moves could add up without
    // ever being sent.
    EXPECT_EQ(senderNext, receiverNext);
}

TEST(ScriptBitStreamTests, EarlyEndKeepsPreviousValuesAndReportsTheError)
{
    Transform first{{1, 2, 3}, {0, 0, 0, 1}, 100, "cube", true};
    std::vector<unsigned char> state;
    BitStream full;
    ScriptBitStream writer(full, false);
    writer.SetDeltaStates(nullptr, 0, &state);
    Serialize(writer, first, 0.0f);

    BitStream empty;
    std::vector<unsigned char> next;
    ScriptBitStream reader(empty, true);
    reader.SetDeltaStates(state.data(), static_cast<int>(state.size()), &next);
    // Zeroed, and the stream holds no bits, so the values below can only come from the previous
    // state.
    Transform got{};
    Serialize(reader, got, 0.0f);
    EXPECT_FALSE(reader.GetNoError());
    EXPECT_EQ(got.position.z, 3.0f);
    EXPECT_EQ(got.health, 100);
    EXPECT_EQ(got.name, "cube");
}

TEST(ScriptBitStreamTests, ValuesBeyondThePreviousStateCountAsZero)
{
    const struct { const char* name; int32_t value; uint32_t bits; } cases[] = {
        {"zero is unchanged", 0, 1},
        {"anything else is sent", 5, 33},
    };
    for (const auto& c : cases)
    {
        BitStream wire;
        std::vector<unsigned char> next;
        // Two bytes are too few for an int. They are non-zero, so the one-bit case shows that no
        // partial value is pieced together from them.
        const unsigned char shortState[2] = {1, 2};
        ScriptBitStream writer(wire, false);
        writer.SetDeltaStates(shortState, 2, &next);
        int32_t value = c.value;
        writer.SerializeInt(value);
        EXPECT_EQ(wire.GetNumberOfBitsUsed(), c.bits) << c.name;
    }
}

// A previous state is outside input: a flag byte of any value reads as a flag
// (set when non-zero), never copied into a bool as it stands.
TEST(ScriptBitStreamTests, AFlagByteOfAnyValueInThePreviousStateReadsAsAFlag)
{
    const unsigned char previous[] = {75};
    std::vector<unsigned char> next;
    BitStream wire;
    ScriptBitStream writer(wire, false);
    writer.SetDeltaStates(previous, 1, &next);
    bool value = true;
    writer.SerializeBool(value);
    EXPECT_FALSE(writer.GetChanged()) << "75 is a set flag, as the value is";
    ASSERT_EQ(1u, next.size());
    // The new state gets a plain 1, not the 75 that came in.
    EXPECT_EQ(1, next[0]);
}
