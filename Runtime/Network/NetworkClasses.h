#pragma once

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The legacy networking subsystem's classes, until it builds them. Both
// managers already answer the player's quit and per-frame calls.
typedef BehaviourPlaceholder<148, Behaviour, "NetworkView"> NetworkView;

class NetworkManager : public ObjectPlaceholder<149, GlobalGameManager, "NetworkManager", false, 1>
{
public:
    explicit NetworkManager(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~NetworkManager() override {}
    void NetworkOnApplicationQuit() override {}
    void NetworkUpdate() override {}
};

class MasterServerInterface : public ObjectPlaceholder<155, GlobalGameManager, "MasterServerInterface">
{
public:
    explicit MasterServerInterface(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~MasterServerInterface() override {}
    void NetworkOnApplicationQuit() override {}
    void NetworkUpdate() override {}
};
