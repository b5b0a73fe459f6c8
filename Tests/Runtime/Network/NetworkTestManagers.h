#pragma once

#include "Runtime/Network/NetworkManager.h"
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
