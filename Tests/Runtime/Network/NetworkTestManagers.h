#pragma once

#include <cstdint>
#include <vector>

#include "Platform/RakNet/BitStream.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Objects/Object.h"

// A network manager as the tests make one: an object of its own, at debug
// level 2 so that the lines the tests read are logged.
inline NetworkManager* NewManager()
{
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectFromClassID(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->SetDebugLevel(2);
    return manager;
}

// An instantiation payload for the prefab registered under GUID words 1, 2,
// 3, 4: the whole game object (component index 255) or one component with
// its object, at (1, 2, 3), unrotated, with `count` view IDs announced and
// `ids` written.
inline RakNet::BitStream InstantiatePayload(int32_t count, const std::vector<NetworkViewID>& ids, int32_t group = 0,
    uint8_t componentIndex = 255)
{
    RakNet::BitStream payload;
    payload.Write(group);
    for (int32_t word : {1, 2, 3, 4})
        payload.Write(word);
    payload.Write(componentIndex);
    for (float v : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        payload.Write(v);
    payload.Write(count);
    for (const NetworkViewID& id : ids)
        WriteViewID(payload, id);
    return payload;
}

// The GUID InstantiatePayload names.
inline GUID InstantiatedPrefabGUID()
{
    GUID guid;
    guid.data[0] = 1; guid.data[1] = 2; guid.data[2] = 3; guid.data[3] = 4;
    return guid;
}
