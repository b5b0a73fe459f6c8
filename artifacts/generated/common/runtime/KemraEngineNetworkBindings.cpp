/*
 * Links the legacy networking script classes to the network manager, view IDs and bit stream.
 * Player and view queries fetch the manager on each call and fall back to a fixed answer when
 * there is none. The bit stream functions resolve their stream through Stream, which raises for a
 * null object or handle. One function serves both directions: the value goes out when the stream
 * writes and is replaced when it reads.
 */
#include "artifacts/generated/common/runtime/KemraEngineNetworkBindings.h"

#include <string>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/ScriptBitStream.h"

namespace
{
// The length is passed explicitly, so the new string does not depend on a terminating zero.
ScriptingStringPtr Text(const std::string& text)
{
    return ScriptingStringNewLength(text.data(), text.size());
}

ScriptBitStream& Stream(ScriptingObjectPtr self)
{
    // The null test on the object must come first, since the record field is read out of that
    // object.
    if (self == nullptr || ScriptingObjectRecordField<ScriptBitStream>(self) == nullptr)
        RaiseNullExceptionFormat("CHECK_PTR");
    return *ScriptingObjectRecordField<ScriptBitStream>(self);
}
}

ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetIPAddress(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return Text(manager != nullptr ? manager->GetPlayerIPAddress(index) : std::string());
}

int32_t NetworkPlayer_CUSTOM_Internal_GetPort(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetPlayerPort(index) : 0;
}

ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetExternalIP()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return Text(manager != nullptr ? manager->GetExternalIP() : std::string());
}

int32_t NetworkPlayer_CUSTOM_Internal_GetExternalPort()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetExternalPort() : 0;
}

ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetLocalIP()
{
    // Needs no network manager, unlike the neighbouring address queries.
    return Text(GetLocalIP());
}

int32_t NetworkPlayer_CUSTOM_Internal_GetLocalPort()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetLocalPort() : 0;
}

int32_t NetworkPlayer_CUSTOM_Internal_GetPlayerIndex()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetPlayerID() : 0;
}

ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetGUID(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // The fallback is the text "0", the same answer as for an unknown player, not an empty string.
    return Text(manager != nullptr ? manager->GetPlayerGUID(index) : std::string("0"));
}

ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetLocalGUID()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return Text(manager != nullptr ? manager->GetLocalGUID() : std::string());
}

void NetworkViewID_CUSTOM_INTERNAL_get_unassigned(NetworkViewID* value)
{
    *value = NetworkViewID::GetUnassignedViewID();
}

bool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* id)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // Without a manager no ID counts as owned, and the ID is not looked at.
    return manager != nullptr && manager->IsViewIDMine(*id);
}

void NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* id, int32_t* player)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    *player = manager != nullptr ? manager->GetViewIDOwner(*id) : -1;
}

ScriptingStringPtr NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString(const NetworkViewID* id)
{
    return Text(id->ToString());
}

bool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare(const NetworkViewID* a, const NetworkViewID* b)
{
    return *a == *b;
}

ScriptingObjectPtr NetworkView_CUSTOM_INTERNAL_CALL_Find(const NetworkViewID* id)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // A missing manager and an unregistered ID both end as a null view, which becomes a null
    // script object.
    NetworkView* view = manager != nullptr ? manager->ViewIDToNetworkView(*id) : nullptr;
    return view != nullptr ? ScriptingObjectFromNative(view) : nullptr;
}

void BitStream_CUSTOM_Serializeb(ScriptingObjectPtr self, int32_t* value)
{
    // The stream works on a bool, so the script's int is narrowed and then rewritten as 0 or 1. A
    // 7 that is written out leaves the caller holding 1.
    bool flag = *value != 0;
    Stream(self).SerializeBool(flag);
    *value = flag ? 1 : 0;
}

void BitStream_CUSTOM_Serializec(ScriptingObjectPtr self, char16_t* value)
{
    // Only the low byte travels: 0x0141 is sent as 0x41, and the caller's value is cut down to
    // match. The way back goes through unsigned char, so 0xE9 returns as 0x00E9; sign extension
    // could make it 0xFFE9.
    char byte = static_cast<char>(*value & 0xFF);
    Stream(self).SerializeChar(byte);
    *value = static_cast<char16_t>(static_cast<unsigned char>(byte));
}

void BitStream_CUSTOM_Serializes(ScriptingObjectPtr self, int16_t* value)
{
    // The caller's variable goes to the stream directly, with no local copy as in the bool and
    // char cases.
    Stream(self).SerializeShort(*value);
}

void BitStream_CUSTOM_Serializei(ScriptingObjectPtr self, int32_t* value)
{
    Stream(self).SerializeInt(*value);
}

void BitStream_CUSTOM_Serializef(ScriptingObjectPtr self, float* value, float maxDelta)
{
    Stream(self).SerializeFloat(*value, maxDelta);
}

void BitStream_CUSTOM_INTERNAL_CALL_Serializeq(ScriptingObjectPtr self, Quaternionf* value, float maxDelta)
{
    Stream(self).SerializeQuaternion(*value, maxDelta);
}

void BitStream_CUSTOM_INTERNAL_CALL_Serializev(ScriptingObjectPtr self, Vector3f* value, float maxDelta)
{
    Stream(self).SerializeVector3(*value, maxDelta);
}

void BitStream_CUSTOM_INTERNAL_CALL_Serializen(ScriptingObjectPtr self, NetworkViewID* value)
{
    Stream(self).SerializeViewID(*value);
}

bool BitStream_Get_Custom_PropIsReading(ScriptingObjectPtr self)
{
    return Stream(self).IsReading();
}

bool BitStream_Get_Custom_PropIsWriting(ScriptingObjectPtr self)
{
    return Stream(self).IsWriting();
}

void BitStream_CUSTOM_Serialize(ScriptingObjectPtr self, ScriptingStringPtr* value)
{
    ScriptBitStream& stream = Stream(self);
    std::string text;
    // The caller's string is looked at only when writing. A null one, or any string when reading,
    // leaves `text` empty for the call below.
    if (stream.IsWriting() && *value != nullptr)
    {
        EngineString utf8;
        ScriptingStringToUTF8(utf8, *value);
        // Copied with its size, so a zero byte inside the string does not cut it short.
        text.assign(utf8.c_str(), utf8.size());
    }
    stream.SerializeString(text);
    // The reference is replaced only when reading, so a null that was written out stays null for
    // the caller.
    if (stream.IsReading())
        *value = Text(text);
}

ScriptingObjectPtr NetworkMessageInfo_CUSTOM_NullNetworkView()
{
    // The looked-up class plays no part in the result, which is null in every case.
    GetScriptingClassForClassID(NetworkView::kClassID);
    return nullptr;
}
