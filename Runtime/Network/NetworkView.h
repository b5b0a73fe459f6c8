#pragma once

#include <vector>

#include "Platform/RakNet/RakNetTypes.h"
#include "Runtime/Network/NetworkScriptHooks.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class NetworkManager;
class ScriptBitStream;
namespace RakNet
{
class BitStream;
}

// Makes a game object networked: its view ID, the component whose state it
// synchronises, and per player scope index whether that player is in scope
// and has had the initial state. The owner sends state at the manager's send
// rate: in mode 1 reliable and delta-compressed against the last state sent,
// in mode 2 unreliable and whole.
// Thread safety: main thread only.
class NetworkView : public Behaviour
{
public:
    static constexpr int kClassID = 148;
    static constexpr bool kIsAbstract = false;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "NetworkView"; }

    explicit NetworkView(MemoryLabel label) : Behaviour(label) {}
    ~NetworkView() override;
    int GetClassID() const override { return kClassID; }

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Stored form: the Behaviour fields, "m_StateSynchronization",
    // "m_Observed", "m_ViewID" ("m_ID", "m_Type").
    DECLARE_OBJECT_SERIALIZE()

    enum { kNoStateSynchronization = 0, kReliableDeltaCompressed = 1, kUnreliableBruteForce = 2 };

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    // Stores the ID after giving the view its owner and scope set (manager's SetViewID).
    void SetViewIDInternal(const NetworkViewID& id) { m_ViewID = id; }
    int GetStateSynchronization() const { return m_StateSynchronization; }
    // An enabled view moves to the manager's list for its new mode, so turning
    // synchronisation off stops the state passes for it.
    void SetStateSynchronization(int mode);
    Component* GetObserved() const { return m_Observed.Dereference(); }
    void SetObserved(Component* component) { m_Observed = PPtr<Component>(component); }
    const SystemAddress& GetOwnerAddress() const { return m_Owner; }
    void SetOwnerAddress(const SystemAddress& owner) { m_Owner = owner; }
    int GetGroup() const { return m_Group; }
    void SetGroup(int group) { m_Group = group; }

    bool GetScope(int index);
    void SetScope(int index, bool inScope);
    void SetInitialStateSent(int index, bool sent);
    bool GetInitialStateSent(int index) const;
    void ClearInitialState();
    // Grows the scope set to `count` indices, new ones in scope.
    void GrowScope(int count);

    // Sends state to the players qualifying for (`target`, `broadcast`).
    void SendState(const SystemAddress& target, bool broadcast);
    void SendStateToAll() { SendState(m_Owner, true); }
    // Reads a state message's values (after its view ID) from `stream`;
    // `info` is the message's time stamp, sender and view for scripts.
    void ReceiveState(RakNet::BitStream& stream, unsigned char id, const NetworkMessageInfoRecord& info);

    // The manager is going away: the view no longer reaches it.
    void ForgetManager() { m_Manager = nullptr; m_InAllSources = false; m_InManagerList = false; }

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

private:
    NetworkManager* Manager();
    void SetUpSceneViewID();
    // False when the observed component cannot be synchronised.
    bool SerializeObserved(ScriptBitStream& stream, bool reading, const NetworkMessageInfoRecord& info);
    bool Pack(RakNet::BitStream& out, unsigned char id, bool delta, std::vector<unsigned char>* newState);

    int m_StateSynchronization = kReliableDeltaCompressed;
    PPtr<Component> m_Observed;
    NetworkViewID m_ViewID;

    NetworkManager* m_Manager = nullptr;
    SystemAddress m_Owner;
    int m_Group = 0;
    std::vector<unsigned char> m_LastSentState;
    std::vector<unsigned char> m_LastReceivedState;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
    bool m_ReceivedInitialState = false;
    bool m_InAllSources = false;
    bool m_InManagerList = false;
};
