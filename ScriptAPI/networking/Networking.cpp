/*
 * Implements the script-facing networking types, mostly as thin forwards to engine natives found
 * by their script signature. Players and view identifiers are small value structs handed to the
 * natives by pointer, while a BitStream passes itself as the first argument. The stream's
 * serialize calls take the address of a value, so one call serves both directions: the native can
 * read the value or overwrite it. NetworkMessageInfo links the parts by turning its view
 * identifier into a NetworkView. The constexpr tables at the end register the types, fields and
 * methods with the script runtime.
 */
#include "ScriptAPI/networking/Networking.h"

#include <string>

#include "ScriptAPI/core/ScriptHelpers.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/Debug.h"

namespace KemraEngine
{
using namespace covane;

// Guards the reinterpret_casts in INTERNAL_CALL_Serializeq and INTERNAL_CALL_Serializev, which
// hand script values to the engine as its own math types. It compares sizes only; the order of the
// components must be kept equal by hand.
static_assert(sizeof(Quaternion) == sizeof(Quaternionf) && sizeof(Vector3) == sizeof(Vector3f),
    "the stream reads the script values in place");
// Stops the build on targets whose pointers are not 8 bytes wide.
static_assert(sizeof(void*) == 8, "a stream's handle is pointer-sized");

namespace
{
// Only logs: control returns to the caller, which must still produce a usable result of its own.
void LogScriptError(const char* text)
{
    Debug::LogErrorMessage(StringNew(text));
}
}

// Expands to a return of the callable, and the argument list is written after the macro at the
// point of use, so nothing placed after it in a body would run. It also serves void functions,
// since C++ allows returning a void expression. Commas within a Signature are harmless because
// they sit inside its parentheses. The key must spell the script signature exactly, and Signature
// must agree with it, as the compiler cannot check one against the other.
#define NETWORK_NATIVE(Signature, key) \
    return KEMRA_INTERNAL_CALL(key, Signature)

// Both arguments are ignored. The error is logged and the index is still set, so the struct is
// defined afterwards and equals any other player with index 0.
void NetworkPlayer::Construct(String*, int32_t)
{
    LogScriptError("A NetworkPlayer cannot be made from an IP address and port: it is player 0.");
    index = 0;
}

// The local player's index. The address, port and GUID getters compare against it to choose
// between the local natives and those that take an index.
int32_t NetworkPlayer::Internal_GetPlayerIndex()
{
    NETWORK_NATIVE(int32_t(), "KemraEngine.NetworkPlayer::Internal_GetPlayerIndex()")();
}

String* NetworkPlayer::Internal_GetIPAddress(int32_t player)
{
    NETWORK_NATIVE(ScriptingStringPtr(int32_t), "KemraEngine.NetworkPlayer::Internal_GetIPAddress(System.Int32)")(player);
}

int32_t NetworkPlayer::Internal_GetPort(int32_t player)
{
    NETWORK_NATIVE(int32_t(int32_t), "KemraEngine.NetworkPlayer::Internal_GetPort(System.Int32)")(player);
}

String* NetworkPlayer::Internal_GetGUID(int32_t player)
{
    NETWORK_NATIVE(ScriptingStringPtr(int32_t), "KemraEngine.NetworkPlayer::Internal_GetGUID(System.Int32)")(player);
}

String* NetworkPlayer::Internal_GetLocalIP()
{
    NETWORK_NATIVE(ScriptingStringPtr(), "KemraEngine.NetworkPlayer::Internal_GetLocalIP()")();
}

int32_t NetworkPlayer::Internal_GetLocalPort()
{
    NETWORK_NATIVE(int32_t(), "KemraEngine.NetworkPlayer::Internal_GetLocalPort()")();
}

String* NetworkPlayer::Internal_GetLocalGUID()
{
    NETWORK_NATIVE(ScriptingStringPtr(), "KemraEngine.NetworkPlayer::Internal_GetLocalGUID()")();
}

String* NetworkPlayer::Internal_GetExternalIP()
{
    NETWORK_NATIVE(ScriptingStringPtr(), "KemraEngine.NetworkPlayer::Internal_GetExternalIP()")();
}

int32_t NetworkPlayer::Internal_GetExternalPort()
{
    NETWORK_NATIVE(int32_t(), "KemraEngine.NetworkPlayer::Internal_GetExternalPort()")();
}

// Asks for the local index on each call, as nothing is cached here. If the local index is 2,
// player 2 is answered by Internal_GetLocalIP and player 0 by Internal_GetIPAddress(0).
String* NetworkPlayer::get_ipAddress() const
{
    return index == Internal_GetPlayerIndex() ? Internal_GetLocalIP() : Internal_GetIPAddress(index);
}

// Same choice as get_ipAddress; the index is passed on only for a player that is not the local
// one.
int32_t NetworkPlayer::get_port() const
{
    return index == Internal_GetPlayerIndex() ? Internal_GetLocalPort() : Internal_GetPort(index);
}

String* NetworkPlayer::get_guid() const
{
    return index == Internal_GetPlayerIndex() ? Internal_GetLocalGUID() : Internal_GetGUID(index);
}

// Registered as static along with get_externalPort: the answer does not depend on a player's
// index.
String* NetworkPlayer::get_externalIP()
{
    return Internal_GetExternalIP();
}

int32_t NetworkPlayer::get_externalPort()
{
    return Internal_GetExternalPort();
}

// The index in decimal, with no address or GUID: index 3 gives "3" and -1 gives "-1".
String* NetworkPlayer::ToString() const
{
    return StringNew(std::to_string(index).c_str());
}

// A null pointer from UnboxExactly means that other does not hold a NetworkPlayer, and counts as
// unequal. Otherwise the index alone decides.
bool NetworkPlayer::Equals(covane::Object* other) const
{
    const NetworkPlayer* player = UnboxExactly<NetworkPlayer>(other);
    return player != nullptr && player->index == index;
}

// The native returns its result through a pointer, so a local is value-initialised, filled and
// returned by value. The unassigned identifier is thus defined by the engine and not by a constant
// here.
NetworkViewID NetworkViewID::get_unassigned()
{
    NetworkViewID value{};
    INTERNAL_get_unassigned(&value);
    return value;
}

void NetworkViewID::INTERNAL_get_unassigned(NetworkViewID* value)
{
    NETWORK_NATIVE(void(NetworkViewID*), "KemraEngine.NetworkViewID::INTERNAL_get_unassigned(KemraEngine.NetworkViewID&)")(
        value);
}

bool NetworkViewID::INTERNAL_CALL_Internal_IsMine(NetworkViewID* value)
{
    NETWORK_NATIVE(bool(NetworkViewID*),
        "KemraEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine(KemraEngine.NetworkViewID&)")(value);
}

// An out-parameter call: the owner is written to player. The two adjacent literals join into one
// key, with no space after the comma between the parameter types.
void NetworkViewID::INTERNAL_CALL_Internal_GetOwner(NetworkViewID* value, NetworkPlayer* player)
{
    NETWORK_NATIVE(void(NetworkViewID*, NetworkPlayer*),
        "KemraEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner(KemraEngine.NetworkViewID&,"
        "KemraEngine.NetworkPlayer&)")(value, player);
}

String* NetworkViewID::INTERNAL_CALL_Internal_GetString(NetworkViewID* value)
{
    NETWORK_NATIVE(ScriptingStringPtr(NetworkViewID*),
        "KemraEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString(KemraEngine.NetworkViewID&)")(value);
}

// The engine decides when two identifiers are equal; Compare and Equals both end here, so the
// fields are not compared in C++.
bool NetworkViewID::INTERNAL_CALL_Internal_Compare(NetworkViewID* lhs, NetworkViewID* rhs)
{
    NETWORK_NATIVE(bool(NetworkViewID*, NetworkViewID*),
        "KemraEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare(KemraEngine.NetworkViewID&,KemraEngine.NetworkViewID&)")(
        lhs, rhs);
}

bool NetworkViewID::get_isMine() const
{
    // The native takes a non-const pointer while this method is const, so it works on a copy, and
    // anything it wrote there would be dropped. get_owner and ToString do the same.
    NetworkViewID copy = *this;
    return INTERNAL_CALL_Internal_IsMine(&copy);
}

NetworkPlayer NetworkViewID::get_owner() const
{
    NetworkViewID copy = *this;
    // Value-initialised so that the struct returned is defined before the native fills it.
    NetworkPlayer owner{};
    INTERNAL_CALL_Internal_GetOwner(&copy, &owner);
    return owner;
}

String* NetworkViewID::ToString() const
{
    NetworkViewID copy = *this;
    return INTERNAL_CALL_Internal_GetString(&copy);
}

// The parameters are taken by value, so their addresses can go straight to the native without the
// extra copy the const members make.
bool NetworkViewID::Compare(NetworkViewID lhs, NetworkViewID rhs)
{
    return INTERNAL_CALL_Internal_Compare(&lhs, &rhs);
}

// The null test must come first, since the right-hand side dereferences the unboxed pointer.
bool NetworkViewID::Equals(covane::Object* other) const
{
    const NetworkViewID* viewID = UnboxExactly<NetworkViewID>(other);
    return viewID != nullptr && Compare(*this, *viewID);
}

// Resolves the sender's view on each call and keeps no result. An unassigned identifier is caught
// before the lookup, logged as an error, and answered with the engine's null view.
NetworkView* NetworkMessageInfo::get_networkView() const
{
    if (NetworkViewID::op_Equality(viewID, NetworkViewID::get_unassigned()))
    {
        LogScriptError("The message has no network view identifier: its networkView is null.");
        return NullNetworkView();
    }
    return NetworkView::Find(viewID);
}

// The null view is obtained from the engine instead of being written as nullptr here.
NetworkView* NetworkMessageInfo::NullNetworkView()
{
    return static_cast<NetworkView*>(KEMRA_INTERNAL_CALL("KemraEngine.NetworkMessageInfo::NullNetworkView()",
        ScriptingObjectPtr())());
}

// Calls KEMRA_INTERNAL_CALL directly because the generic object pointer needs a cast to
// NetworkView; NETWORK_NATIVE would return it uncast. NullNetworkView does so for the same reason.
NetworkView* NetworkView::INTERNAL_CALL_Find(NetworkViewID* viewID)
{
    return static_cast<NetworkView*>(
        KEMRA_INTERNAL_CALL("KemraEngine.NetworkView::INTERNAL_CALL_Find(KemraEngine.NetworkViewID&)",
            ScriptingObjectPtr(NetworkViewID*))(viewID));
}

// The native for booleans works on a 32-bit integer, as its key shows with System.Int32&.
// SerializeBool converts on both sides of this call.
void BitStream::Serializeb(int32_t* value)
{
    NETWORK_NATIVE(void(ScriptingObjectPtr, int32_t*), "KemraEngine.BitStream::Serializeb(System.Int32&)")(this, value);
}

void BitStream::Serializec(char16_t* value)
{
    NETWORK_NATIVE(void(ScriptingObjectPtr, char16_t*), "KemraEngine.BitStream::Serializec(System.Char&)")(this, value);
}

void BitStream::Serializes(int16_t* value)
{
    NETWORK_NATIVE(void(ScriptingObjectPtr, int16_t*), "KemraEngine.BitStream::Serializes(System.Int16&)")(this, value);
}

void BitStream::Serializei(int32_t* value)
{
    NETWORK_NATIVE(void(ScriptingObjectPtr, int32_t*), "KemraEngine.BitStream::Serializei(System.Int32&)")(this, value);
}

// An instance native: the key lists just the value and maxDelta, while the C++ signature has the
// stream in front of them.
void BitStream::Serializef(float* value, float maxDelta)
{
    NETWORK_NATIVE(void(ScriptingObjectPtr, float*, float), "KemraEngine.BitStream::Serializef(System.Single&,System.Single)")(
        this, value, maxDelta);
}

// A static native, unlike Serializef: the stream is a declared parameter and appears in the key.
// The cast reinterprets the caller's quaternion in place, so values written by the native land
// directly in it.
void BitStream::INTERNAL_CALL_Serializeq(BitStream* self, Quaternion* value, float maxDelta)
{
    NETWORK_NATIVE(void(ScriptingObjectPtr, Quaternionf*, float),
        "KemraEngine.BitStream::INTERNAL_CALL_Serializeq(KemraEngine.BitStream,KemraEngine.Quaternion&,System.Single)")(
        self, reinterpret_cast<Quaternionf*>(value), maxDelta);
}

void BitStream::INTERNAL_CALL_Serializev(BitStream* self, Vector3* value, float maxDelta)
{
    NETWORK_NATIVE(void(ScriptingObjectPtr, Vector3f*, float),
        "KemraEngine.BitStream::INTERNAL_CALL_Serializev(KemraEngine.BitStream,KemraEngine.Vector3&,System.Single)")(
        self, reinterpret_cast<Vector3f*>(value), maxDelta);
}

// The identifier is passed by pointer as a whole, so its fields are not serialized one at a time
// here.
void BitStream::INTERNAL_CALL_Serializen(BitStream* self, NetworkViewID* value)
{
    NETWORK_NATIVE(void(ScriptingObjectPtr, NetworkViewID*),
        "KemraEngine.BitStream::INTERNAL_CALL_Serializen(KemraEngine.BitStream,KemraEngine.NetworkViewID&)")(self, value);
}

// Goes through a local integer because the native must not write 32 bits into a bool. On the way
// in true becomes 1; on the way out 0 becomes false and any other number true.
void BitStream::SerializeBool(bool* value)
{
    int32_t carried = *value ? 1 : 0;
    // May replace carried, so the copy back after it has to stay: without it a value read from the
    // stream would be lost.
    Serializeb(&carried);
    *value = carried != 0;
}

void BitStream::SerializeChar(char16_t* value)
{
    Serializec(value);
}

void BitStream::SerializeShort(int16_t* value)
{
    Serializes(value);
}

void BitStream::SerializeInt(int32_t* value)
{
    Serializei(value);
}

void BitStream::SerializeFloatDelta(float* value, float maxDelta)
{
    Serializef(value, maxDelta);
}

void BitStream::SerializeQuaternionDelta(Quaternion* value, float maxDelta)
{
    INTERNAL_CALL_Serializeq(this, value, maxDelta);
}

void BitStream::SerializeVector3Delta(Vector3* value, float maxDelta)
{
    INTERNAL_CALL_Serializev(this, value, maxDelta);
}

// A player travels as its index alone, in the same form as a plain int, so the receiving side must
// also read it as a player or an int.
void BitStream::SerializePlayer(NetworkPlayer* value)
{
    int32_t index = value->index;
    SerializeInt(&index);
    // Done without asking for the direction: if the native left the local unchanged, this stores
    // the same index again.
    value->index = index;
}

void BitStream::SerializeViewID(NetworkViewID* value)
{
    INTERNAL_CALL_Serializen(this, value);
}

// Takes the address of the caller's string reference, so the native can replace the reference with
// another string. It calls the native directly under the key of Serialize itself, with no lettered
// helper in between.
void BitStream::SerializeString(String** value)
{
    NETWORK_NATIVE(void(ScriptingObjectPtr, ScriptingStringPtr*), "KemraEngine.BitStream::Serialize(System.String&)")(
        this, value);
}

// The direction is held by the engine's stream; the serialize methods in this file do not consult
// it.
bool BitStream::get_isReading()
{
    NETWORK_NATIVE(bool(ScriptingObjectPtr), "KemraEngine.BitStream::get_isReading()")(this);
}

bool BitStream::get_isWriting()
{
    NETWORK_NATIVE(bool(ScriptingObjectPtr), "KemraEngine.BitStream::get_isWriting()")(this);
}
#undef NETWORK_NATIVE

namespace
{
// Shared by the three value types below; the class types leave out kTypeSerializable.
constexpr uint32_t kValueTypeFlags = kTypePublic | kTypeSealed | kTypeSerializable;
constexpr uint32_t kPublic = kMethodPublic;
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
// For natives and helpers that script code outside the type is not meant to call.
constexpr uint32_t kPrivateStatic = kMethodPrivate | kMethodStatic;

constexpr FieldDef kPlayerFields[] = {COVANE_FIELD(NetworkPlayer, index, kFieldPublic)};
// The native wrappers are listed under their own names beside the public members, so the runtime
// can find them as methods too.
constexpr MethodDef kPlayerMethods[] = {
    COVANE_METHOD(NetworkPlayer, get_externalIP, kStatic),
    COVANE_METHOD(NetworkPlayer, get_externalPort, kStatic),
    COVANE_METHOD(NetworkPlayer, Internal_GetPlayerIndex, kPrivateStatic),
    COVANE_METHOD(NetworkPlayer, Internal_GetIPAddress, kPrivateStatic),
    COVANE_METHOD(NetworkPlayer, Internal_GetPort, kPrivateStatic),
    COVANE_METHOD(NetworkPlayer, Internal_GetGUID, kPrivateStatic),
    COVANE_METHOD(NetworkPlayer, Internal_GetLocalIP, kPrivateStatic),
    COVANE_METHOD(NetworkPlayer, Internal_GetLocalPort, kPrivateStatic),
    COVANE_METHOD(NetworkPlayer, Internal_GetLocalGUID, kPrivateStatic),
    COVANE_METHOD(NetworkPlayer, Internal_GetExternalIP, kPrivateStatic),
    COVANE_METHOD(NetworkPlayer, Internal_GetExternalPort, kPrivateStatic),
    COVANE_METHOD(NetworkPlayer, op_Equality, kStatic),
    COVANE_METHOD(NetworkPlayer, op_Inequality, kStatic),
    COVANE_METHOD(NetworkPlayer, get_unassigned, kStatic),
};
// The C++ struct of a value type has no object header, but the size given here counts one, hence
// kObjectHeaderSize is added. The class types further down pass their sizeof unchanged.
KEMRA_ENGINE_CLASS(NetworkPlayer, With(DeclareEngineClass("KemraEngine", "NetworkPlayer", "System.ValueType",
    kValueTypeFlags, kObjectHeaderSize + sizeof(NetworkPlayer)), kPlayerFields, kPlayerMethods))

constexpr FieldDef kViewIDFields[] = {
    COVANE_FIELD(NetworkViewID, levelPrefix, kFieldPrivate),
    COVANE_FIELD(NetworkViewID, id, kFieldPrivate),
    COVANE_FIELD(NetworkViewID, type, kFieldPrivate),
};
// INTERNAL_get_unassigned is listed with its pointer parameter next to the public getter that
// wraps it.
constexpr MethodDef kViewIDMethods[] = {
    COVANE_METHOD(NetworkViewID, get_unassigned, kStatic),
    COVANE_METHOD(NetworkViewID, INTERNAL_get_unassigned, kPrivateStatic),
    COVANE_METHOD(NetworkViewID, op_Equality, kStatic),
    COVANE_METHOD(NetworkViewID, op_Inequality, kStatic),
    COVANE_METHOD(NetworkViewID, Compare, kPrivateStatic),
    COVANE_METHOD(NetworkViewID, INTERNAL_CALL_Internal_IsMine, kPrivateStatic),
    COVANE_METHOD(NetworkViewID, INTERNAL_CALL_Internal_GetOwner, kPrivateStatic),
    COVANE_METHOD(NetworkViewID, INTERNAL_CALL_Internal_GetString, kPrivateStatic),
    COVANE_METHOD(NetworkViewID, INTERNAL_CALL_Internal_Compare, kPrivateStatic),
};
// The same header adjustment as for NetworkPlayer; the size follows sizeof when a field is added,
// but the field table must be extended by hand.
KEMRA_ENGINE_CLASS(NetworkViewID, With(DeclareEngineClass("KemraEngine", "NetworkViewID", "System.ValueType",
    kValueTypeFlags, kObjectHeaderSize + sizeof(NetworkViewID)), kViewIDFields, kViewIDMethods))

// The instance members of the value types are C++ const members, called
// directly by script code and not through invoke.
constexpr FieldDef kMessageInfoFields[] = {
    COVANE_FIELD(NetworkMessageInfo, timestamp, kFieldPrivate),
    COVANE_FIELD(NetworkMessageInfo, sender, kFieldPrivate),
    COVANE_FIELD(NetworkMessageInfo, viewID, kFieldPrivate),
};
// The one static method of the type; get_networkView is a const instance member and therefore
// absent.
constexpr MethodDef kMessageInfoMethods[] = {
    COVANE_METHOD(NetworkMessageInfo, NullNetworkView, kPrivateStatic),
};
KEMRA_ENGINE_CLASS(NetworkMessageInfo, With(DeclareEngineClass("KemraEngine", "NetworkMessageInfo", "System.ValueType",
    kValueTypeFlags, kObjectHeaderSize + sizeof(NetworkMessageInfo)), kMessageInfoFields, kMessageInfoMethods))

constexpr MethodDef kNetworkViewMethods[] = {
    COVANE_METHOD(NetworkView, Find, kStatic),
    COVANE_METHOD(NetworkView, INTERNAL_CALL_Find, kPrivateStatic),
};
// Uses WithMethods because no fields are declared for this type. The base class is given by its
// script name.
KEMRA_ENGINE_CLASS(NetworkView, WithMethods(DeclareEngineClass("KemraEngine", "NetworkView", "KemraEngine.Behaviour",
    kTypePublic | kTypeSealed, sizeof(NetworkView)), kNetworkViewMethods))

constexpr FieldDef kBitStreamFields[] = {COVANE_FIELD(BitStream, m_Ptr, kFieldPrivate)};
// Thirteen C++ methods share the script name Serialize and are told apart by their parameter
// types. The C++ names can change freely, whereas the string is what script code sees. The
// lettered helpers keep their own names, which also occur in their native keys.
constexpr MethodDef kBitStreamMethods[] = {
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializeBool, kPublic),
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializeChar, kPublic),
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializeShort, kPublic),
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializeInt, kPublic),
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializeFloat, kPublic),
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializeFloatDelta, kPublic),
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializeQuaternion, kPublic),
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializeQuaternionDelta, kPublic),
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializeVector3, kPublic),
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializeVector3Delta, kPublic),
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializePlayer, kPublic),
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializeViewID, kPublic),
    COVANE_METHOD_NAMED("Serialize", &BitStream::SerializeString, kPublic),
    COVANE_METHOD(BitStream, get_isReading, kPublic),
    COVANE_METHOD(BitStream, get_isWriting, kPublic),
    COVANE_METHOD(BitStream, Serializeb, kMethodPrivate),
    COVANE_METHOD(BitStream, Serializec, kMethodPrivate),
    COVANE_METHOD(BitStream, Serializes, kMethodPrivate),
    COVANE_METHOD(BitStream, Serializei, kMethodPrivate),
    COVANE_METHOD(BitStream, Serializef, kMethodPrivate),
    COVANE_METHOD(BitStream, INTERNAL_CALL_Serializeq, kPrivateStatic),
    COVANE_METHOD(BitStream, INTERNAL_CALL_Serializev, kPrivateStatic),
    COVANE_METHOD(BitStream, INTERNAL_CALL_Serializen, kPrivateStatic),
};
// The field m_Ptr is described to the runtime as private, so the layout stays declared while
// script code outside the class cannot reach it.
KEMRA_ENGINE_CLASS(BitStream, With(DeclareEngineClass("KemraEngine", "BitStream", "System.Object", kTypePublic | kTypeSealed,
    sizeof(BitStream)), kBitStreamFields, kBitStreamMethods))

constexpr FieldDef kHostDataFields[] = {
    COVANE_FIELD(HostData, natAssisted, kFieldPrivate),
    COVANE_FIELD(HostData, gameType, kFieldPrivate),
    COVANE_FIELD(HostData, gameName, kFieldPrivate),
    COVANE_FIELD(HostData, connectedPlayers, kFieldPrivate),
    COVANE_FIELD(HostData, playerLimit, kFieldPrivate),
    COVANE_FIELD_TYPED(HostData, ipAddresses, "System.String[]", kFieldPrivate),
    COVANE_FIELD(HostData, port, kFieldPrivate),
    COVANE_FIELD(HostData, passwordProtected, kFieldPrivate),
    COVANE_FIELD(HostData, comment, kFieldPrivate),
    COVANE_FIELD(HostData, hostTag, kFieldPrivate),
};
// Each of the ten fields above has a get_ and set_ pair here, the accessor names .NET uses for
// properties. A new property therefore needs a field entry and two method entries.
constexpr MethodDef kHostDataMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &HostData::Construct, kPublic),
    COVANE_METHOD(HostData, get_natAssisted, kPublic),
    COVANE_METHOD(HostData, set_natAssisted, kPublic),
    COVANE_METHOD(HostData, get_gameType, kPublic),
    COVANE_METHOD(HostData, set_gameType, kPublic),
    COVANE_METHOD(HostData, get_gameName, kPublic),
    COVANE_METHOD(HostData, set_gameName, kPublic),
    COVANE_METHOD(HostData, get_connectedPlayers, kPublic),
    COVANE_METHOD(HostData, set_connectedPlayers, kPublic),
    COVANE_METHOD(HostData, get_playerLimit, kPublic),
    COVANE_METHOD(HostData, set_playerLimit, kPublic),
    COVANE_METHOD(HostData, get_ipAddresses, kPublic),
    COVANE_METHOD(HostData, set_ipAddresses, kPublic),
    COVANE_METHOD(HostData, get_port, kPublic),
    COVANE_METHOD(HostData, set_port, kPublic),
    COVANE_METHOD(HostData, get_passwordProtected, kPublic),
    COVANE_METHOD(HostData, set_passwordProtected, kPublic),
    COVANE_METHOD(HostData, get_comment, kPublic),
    COVANE_METHOD(HostData, set_comment, kPublic),
    COVANE_METHOD(HostData, get_hostTag, kPublic),
    COVANE_METHOD(HostData, set_hostTag, kPublic),
};
// Unlike the other types in this file, a HostData has a constructor in its method table.
KEMRA_ENGINE_CLASS(HostData, With(DeclareEngineClass("KemraEngine", "HostData", "System.Object", kTypePublic | kTypeSealed,
    sizeof(HostData)), kHostDataFields, kHostDataMethods))
}
}
