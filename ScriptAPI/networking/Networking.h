#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/math/MathValueTypes.h"

// The script side of the legacy peer-to-peer networking: the bit stream that
// state synchronisation and remote calls fill and read, the player and view
// identifiers, the message information, and the master server's host record.
// Reading, writing and identifier bookkeeping are the engine's, through
// internal calls. Main thread only.
namespace KemraEngine
{
struct NetworkView;

// A peer; index -1 is the unassigned player.
struct NetworkPlayer
{
    int32_t index;
    static constexpr const char* kScriptTypeName = "KemraEngine.NetworkPlayer";

    // Not supported: logs an error and makes player 0.
    void Construct(covane::String* ip, int32_t port);
    covane::String* get_ipAddress() const;
    int32_t get_port() const;
    covane::String* get_guid() const;
    static covane::String* get_externalIP();
    static int32_t get_externalPort();
    static int32_t Internal_GetPlayerIndex();
    static covane::String* Internal_GetIPAddress(int32_t index);
    static int32_t Internal_GetPort(int32_t index);
    static covane::String* Internal_GetGUID(int32_t index);
    static covane::String* Internal_GetLocalIP();
    static int32_t Internal_GetLocalPort();
    static covane::String* Internal_GetLocalGUID();
    static covane::String* Internal_GetExternalIP();
    static int32_t Internal_GetExternalPort();
    covane::String* ToString() const;
    int32_t GetHashCode() const { return index; }
    // Only another NetworkPlayer with the same index.
    bool Equals(covane::Object* other) const;
    static bool op_Equality(NetworkPlayer lhs, NetworkPlayer rhs) { return lhs.index == rhs.index; }
    static bool op_Inequality(NetworkPlayer lhs, NetworkPlayer rhs) { return lhs.index != rhs.index; }
    static NetworkPlayer get_unassigned() { return NetworkPlayer{-1}; }
};
static_assert(sizeof(NetworkPlayer) == 4, "a player is its index");

// A network view's identifier; all zero is the unassigned one. Type 1 marks
// a scene identifier, any other an allocated one.
struct NetworkViewID
{
    uint32_t levelPrefix;
    uint32_t id;
    int32_t type;
    static constexpr const char* kScriptTypeName = "KemraEngine.NetworkViewID";

    static NetworkViewID get_unassigned();
    static void INTERNAL_get_unassigned(NetworkViewID* value);
    bool get_isMine() const;
    NetworkPlayer get_owner() const;
    covane::String* ToString() const;
    int32_t GetHashCode() const { return static_cast<int32_t>(levelPrefix ^ id ^ static_cast<uint32_t>(type)); }
    // False for an object that is not a NetworkViewID.
    bool Equals(covane::Object* other) const;
    static bool op_Equality(NetworkViewID lhs, NetworkViewID rhs) { return Compare(lhs, rhs); }
    static bool op_Inequality(NetworkViewID lhs, NetworkViewID rhs) { return !Compare(lhs, rhs); }
    // The engine compares all three fields.
    static bool Compare(NetworkViewID lhs, NetworkViewID rhs);
    static bool INTERNAL_CALL_Internal_IsMine(NetworkViewID* value);
    static void INTERNAL_CALL_Internal_GetOwner(NetworkViewID* value, NetworkPlayer* player);
    static covane::String* INTERNAL_CALL_Internal_GetString(NetworkViewID* value);
    static bool INTERNAL_CALL_Internal_Compare(NetworkViewID* lhs, NetworkViewID* rhs);
};
static_assert(sizeof(NetworkViewID) == 12 && offsetof(NetworkViewID, id) == 4 && offsetof(NetworkViewID, type) == 8,
    "the engine reads view identifiers in place");

struct NetworkMessageInfo
{
    double timestamp;
    NetworkPlayer sender;
    NetworkViewID viewID;
    static constexpr const char* kScriptTypeName = "KemraEngine.NetworkMessageInfo";

    double get_timestamp() const { return timestamp; }
    NetworkPlayer get_sender() const { return sender; }
    // The view registered under viewID; an unassigned identifier logs an
    // error and answers the null view.
    NetworkView* get_networkView() const;
    static NetworkView* NullNetworkView();
};
static_assert(sizeof(NetworkMessageInfo) == 24 && offsetof(NetworkMessageInfo, sender) == 8 &&
        offsetof(NetworkMessageInfo, viewID) == 12,
    "the engine fills message information in place");

struct NetworkView : Behaviour
{
    static constexpr const char* kScriptTypeName = "KemraEngine.NetworkView";

    static NetworkView* Find(NetworkViewID viewID) { return INTERNAL_CALL_Find(&viewID); }
    static NetworkView* INTERNAL_CALL_Find(NetworkViewID* viewID);
};

// Made by the engine and handed to scripts while synchronising state and in
// remote calls; each Serialize reads into or writes from its variable as the
// stream's direction says.
struct BitStream : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.BitStream";
    static constexpr float kDefaultMaxDelta = 0.00001f;
    void* m_Ptr;  // the engine's stream

    void SerializeBool(bool* value);
    void SerializeChar(char16_t* value);
    void SerializeShort(int16_t* value);
    void SerializeInt(int32_t* value);
    void SerializeFloat(float* value) { SerializeFloatDelta(value, kDefaultMaxDelta); }
    void SerializeFloatDelta(float* value, float maxDelta);
    void SerializeQuaternion(Quaternion* value) { SerializeQuaternionDelta(value, kDefaultMaxDelta); }
    void SerializeQuaternionDelta(Quaternion* value, float maxDelta);
    void SerializeVector3(Vector3* value) { SerializeVector3Delta(value, kDefaultMaxDelta); }
    void SerializeVector3Delta(Vector3* value, float maxDelta);
    void SerializePlayer(NetworkPlayer* value);
    void SerializeViewID(NetworkViewID* value);
    void SerializeString(covane::String** value);
    bool get_isReading();
    bool get_isWriting();
    // The forwarders the overloads above funnel into.
    void Serializeb(int32_t* value);
    void Serializec(char16_t* value);
    void Serializes(int16_t* value);
    void Serializei(int32_t* value);
    void Serializef(float* value, float maxDelta);
    static void INTERNAL_CALL_Serializeq(BitStream* self, Quaternion* value, float maxDelta);
    static void INTERNAL_CALL_Serializev(BitStream* self, Vector3* value, float maxDelta);
    static void INTERNAL_CALL_Serializen(BitStream* self, NetworkViewID* value);
};

// One game host as the master server lists it. The two flags are stored as
// 1 or 0 and read true for any non-zero value.
struct HostData : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.HostData";
    int32_t natAssisted;
    covane::String* gameType;
    covane::String* gameName;
    int32_t connectedPlayers;
    int32_t playerLimit;
    covane::Array* ipAddresses;  // string[]
    int32_t port;
    int32_t passwordProtected;
    covane::String* comment;
    covane::String* hostTag;

    void Construct() {}
    bool get_natAssisted() { return natAssisted != 0; }
    void set_natAssisted(bool value) { natAssisted = value ? 1 : 0; }
    covane::String* get_gameType() { return gameType; }
    void set_gameType(covane::String* value) { gameType = value; }
    covane::String* get_gameName() { return gameName; }
    void set_gameName(covane::String* value) { gameName = value; }
    int32_t get_connectedPlayers() { return connectedPlayers; }
    void set_connectedPlayers(int32_t value) { connectedPlayers = value; }
    int32_t get_playerLimit() { return playerLimit; }
    void set_playerLimit(int32_t value) { playerLimit = value; }
    covane::Array* get_ipAddresses() { return ipAddresses; }
    void set_ipAddresses(covane::Array* value) { ipAddresses = value; }
    int32_t get_port() { return port; }
    void set_port(int32_t value) { port = value; }
    bool get_passwordProtected() { return passwordProtected != 0; }
    void set_passwordProtected(bool value) { passwordProtected = value ? 1 : 0; }
    covane::String* get_comment() { return comment; }
    void set_comment(covane::String* value) { comment = value; }
    covane::String* get_hostTag() { return hostTag; }
    void set_hostTag(covane::String* value) { hostTag = value; }
};
}
