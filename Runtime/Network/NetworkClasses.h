#pragma once

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Network/NetworkManager.h"

// The legacy networking subsystem's classes: the network manager has its own
// header; the view and the master-server interface are still placeholders
// that answer the player's quit and per-frame calls.
typedef BehaviourPlaceholder<148, Behaviour, "NetworkView"> NetworkView;

class MasterServerInterface : public ObjectPlaceholder<155, GlobalGameManager, "MasterServerInterface">
{
public:
    explicit MasterServerInterface(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~MasterServerInterface() override {}
    void NetworkOnApplicationQuit() override {}
    void NetworkUpdate() override {}
};
