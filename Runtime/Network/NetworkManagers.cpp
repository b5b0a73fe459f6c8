/*
 * Steps the network manager first and the master server interface second, in the order of the slot
 * array.
 */
#include "Runtime/Network/NetworkManagers.h"

#include "Runtime/Objects/GameManager.h"

void NetworkUpdateManagers()
{
    const int slots[] = {kNetworkManager, kMasterServerInterface};
    for (int slot : slots)
    {
        if (GameManager* manager = static_cast<GameManager*>(GetManagerFromContext(slot)))
            manager->NetworkUpdate();
    }
}
