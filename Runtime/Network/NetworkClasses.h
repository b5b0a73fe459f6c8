#pragma once

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"

// The legacy networking subsystem's classes: the network manager and the view
// have their own headers; the master-server interface is still a placeholder
// that answers the player's quit and per-frame calls.

class MasterServerInterface : public ObjectPlaceholder<155, GlobalGameManager, "MasterServerInterface">
{
public:
    explicit MasterServerInterface(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~MasterServerInterface() override {}
    void NetworkOnApplicationQuit() override {}
    void NetworkUpdate() override {}
};
