#pragma once

#include <cstdint>

#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Objects/ScriptingTypes.h"

struct Quaternionf;
struct Vector3f;

// Natives of the legacy networking classes NetworkPlayer, NetworkViewID,
// NetworkView, BitStream and NetworkMessageInfo. They forward to the network
// manager and the script bit stream and keep nothing of their own. Without a
// network manager the player members answer "" or 0 (the view-ID owner -1)
// and Find answers null.
// Thread safety: main thread.

ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetIPAddress(int32_t index);
int32_t NetworkPlayer_CUSTOM_Internal_GetPort(int32_t index);
ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetExternalIP();
int32_t NetworkPlayer_CUSTOM_Internal_GetExternalPort();
ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetLocalIP();
int32_t NetworkPlayer_CUSTOM_Internal_GetLocalPort();
int32_t NetworkPlayer_CUSTOM_Internal_GetPlayerIndex();
// "0" for a player the manager does not know.
ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetGUID(int32_t index);
ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetLocalGUID();

void NetworkViewID_CUSTOM_INTERNAL_get_unassigned(NetworkViewID* value);
bool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* id);
void NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* id, int32_t* player);
ScriptingStringPtr NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString(const NetworkViewID* id);
bool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare(const NetworkViewID* a, const NetworkViewID* b);

// The script object of the view registered for `id`; null (after the
// manager's not-found line) when there is none.
ScriptingObjectPtr NetworkView_CUSTOM_INTERNAL_CALL_Find(const NetworkViewID* id);

// The script stream's first field is the ScriptBitStream it reads or
// writes; every member raises NullReferenceException "CHECK_PTR" for a null
// object or handle.
void BitStream_CUSTOM_Serializeb(ScriptingObjectPtr self, int32_t* value);
void BitStream_CUSTOM_Serializec(ScriptingObjectPtr self, char16_t* value);
void BitStream_CUSTOM_Serializes(ScriptingObjectPtr self, int16_t* value);
void BitStream_CUSTOM_Serializei(ScriptingObjectPtr self, int32_t* value);
void BitStream_CUSTOM_Serializef(ScriptingObjectPtr self, float* value, float maxDelta);
void BitStream_CUSTOM_INTERNAL_CALL_Serializeq(ScriptingObjectPtr self, Quaternionf* value, float maxDelta);
void BitStream_CUSTOM_INTERNAL_CALL_Serializev(ScriptingObjectPtr self, Vector3f* value, float maxDelta);
void BitStream_CUSTOM_INTERNAL_CALL_Serializen(ScriptingObjectPtr self, NetworkViewID* value);
bool BitStream_Get_Custom_PropIsReading(ScriptingObjectPtr self);
bool BitStream_Get_Custom_PropIsWriting(ScriptingObjectPtr self);
// Writing sends the string's UTF-8 ("" for null) and leaves the reference;
// reading stores a new string.
void BitStream_CUSTOM_Serialize(ScriptingObjectPtr self, ScriptingStringPtr* value);

// Null, once the network view's script class is known.
ScriptingObjectPtr NetworkMessageInfo_CUSTOM_NullNetworkView();
