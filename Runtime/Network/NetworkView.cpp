/*
 * Sends the state of one observed component to other players and applies it on arrival. SendState
 * chooses the players, Pack writes the header and the values, and ReceiveState reads the values
 * back. Both directions run through SerializeObserved, so the order of the Serialize calls is the
 * wire format. In mode 1 each side keeps a record of the last state and values are coded against
 * it, which works while both records stay equal. The rest ties the view to its manager and gives
 * scene views IDs.
 */
#include "Runtime/Network/NetworkView.h"

#include <vector>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Network/NetworkAnimationHooks.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/ScriptBitStream.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(NetworkView)

namespace
{
constexpr float kPositionDelta = 0.00001f;
constexpr float kRotationDelta = 0.0001f;
constexpr float kScaleDelta = 0.00001f;
constexpr float kVelocityDelta = 0.00001f;
constexpr float kAnimationDelta = 0.01f;
constexpr int kRigidbodyClassID = 54;
constexpr int kAnimationClassID = 111;
constexpr int kScriptComponentClassID = 114;

// Carries the local pose, so the parents on both ends have to match for the object to appear in
// the same place.
void SerializeTransform(Transform& transform, ScriptBitStream& stream, bool reading)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    stream.SerializeVector3(position, kPositionDelta);
    stream.SerializeQuaternion(rotation, kRotationDelta);
    stream.SerializeVector3(scale, kScaleDelta);
    if (reading)
        transform.SetLocalTRS(position, rotation, scale);
}

// A body's pose and velocities go through the physics module, which keeps
// them; without one nothing can be synchronised.
bool SerializeRigidbody(Kemra::Component& body, ScriptBitStream& stream, bool reading)
{
    IPhysics* physics = GetIPhysics();
    if (!physics)
        return false;
    RigidbodyState state{};
    physics->GetRigidbodyState(body, state);
    stream.SerializeVector3(state.position, kPositionDelta);
    stream.SerializeQuaternion(state.rotation, kRotationDelta);
    stream.SerializeVector3(state.velocity, kVelocityDelta);
    stream.SerializeVector3(state.angularVelocity, kVelocityDelta);
    if (reading)
        physics->SetRigidbodyState(body, state);
    return true;
}

// Each of the component's states in its list order, as the animation module
// reports them and takes them back; without the module or the seam nothing
// can be synchronised.
bool SerializeAnimation(Kemra::Component& component, ScriptBitStream& stream, bool reading)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    Animation* animation = GetNetworkAnimationHooks().animationOf ? GetNetworkAnimationHooks().animationOf(component)
                                                                  : nullptr;
    if (!provider || !animation)
        return false;
    const int32_t count = provider->GetStateCount(*animation);
    if (count <= 0)
        return true;
    // The count is not sent, so both ends need the same states in the same order, or values land
    // on the wrong ones. Three states take 3 * (1 + 4 + 4) = 27 bytes of the delta record.
    std::vector<AnimationStateNetworkRecord> records(static_cast<size_t>(count));
    provider->GetStates(*animation, records.data(), count);
    for (AnimationStateNetworkRecord& record : records)
    {
        stream.SerializeBool(record.enabled);
        stream.SerializeFloat(record.weight, kAnimationDelta);
        stream.SerializeFloat(record.time, kAnimationDelta);
    }
    if (reading)
        provider->SetStates(*animation, records.data(), count);
    return true;
}

// A script packs its own state; an inactive object or an unloaded script
// packs nothing, which is not an error.
void SerializeScript(Kemra::Component& script, ScriptBitStream& stream, const NetworkMessageInfoRecord& info)
{
    if (script.GetGameObjectPtr() && script.GetGameObject().IsActiveInHierarchy() && GetNetworkScriptHooks().serializeView)
        GetNetworkScriptHooks().serializeView(script, stream, info);
}
} // namespace

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID");
}

NetworkView::~NetworkView()
{
    // ForgetManager clears the pointer when the manager goes first, which keeps this call from
    // reaching one already gone.
    if (m_Manager)
        m_Manager->RemoveView(this, true);
}

NetworkManager* NetworkView::Manager()
{
    if (!m_Manager)
        m_Manager = GetNetworkManagerPtr();
    return m_Manager;
}

void NetworkView::Reset()
{
    Super::Reset();
    if (!m_Observed.Dereference() && GetGameObjectPtr())
        m_Observed = PPtr<Component>(GetGameObject().QueryTransform());
}

void NetworkView::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The flag keeps a view that awakes again from being added twice or having its ID set up anew.
    if (!m_InAllSources && Manager())
    {
        m_Manager->AddToAllSources(this);
        m_InAllSources = true;
        if (GetGameObjectPtr() && IsActive() && !IsWorldPlaying())
            SetUpSceneViewID();
        // Comes after the ID is set up because SetUpSceneViewID builds it with prefix 0, and the
        // prefix is not part of the stored form.
        if ((mode & 1) && m_ViewID.m_Type == NetworkViewID::kSceneID)
            m_ViewID.levelPrefix = static_cast<uint32_t>(m_Manager->GetLevelPrefix());
    }
    Super::AwakeFromLoad(mode);
}

// Scene views loaded together must not share an ID: an unassigned one, or
// one another view already has, takes the next free scene ID.
void NetworkView::SetUpSceneViewID()
{
    NetworkManager& manager = *m_Manager;
    if (m_ViewID == NetworkViewID::GetUnassignedViewID())
    {
        if (manager.GetDebugLevel() > 0)
            manager.LogPlainMessage("Allocating scene view ID to new object");
        m_ViewID = NetworkViewID::Scene(manager.NextFreeSceneViewID(this), 0);
        return;
    }
    if (m_ViewID.m_Type != NetworkViewID::kSceneID || m_ViewID.m_ID == 0 || manager.IsViewIDTaken(m_ViewID, this))
    {
        manager.LogPlainMessage(("Fixing invalid scene view ID " + m_ViewID.ToString()).c_str());
        m_ViewID = NetworkViewID::Scene(manager.NextFreeSceneViewID(this), 0);
    }
}

void NetworkView::SetStateSynchronization(int mode)
{
    const bool listed = m_InManagerList;
    // AddView is told whether the mode synchronises, so a listed view leaves before the mode
    // changes and is added again after it. An unlisted view just stores the mode.
    if (listed)
        RemoveFromManager();
    m_StateSynchronization = mode;
    if (listed)
        AddToManager();
}

void NetworkView::AddToManager()
{
    if (!Manager() || m_InManagerList)
        return;
    m_Manager->AddView(this, m_StateSynchronization != kNoStateSynchronization);
    m_InManagerList = true;
}

void NetworkView::RemoveFromManager()
{
    if (!m_Manager || !m_InManagerList)
        return;
    m_Manager->RemoveView(this, false);
    m_InManagerList = false;
}

// Asking about an index beyond the set grows it and puts that index in scope. With 2 entries,
// GetScope(4) makes 5, where 4 is in scope and the skipped 2 and 3 are not.
bool NetworkView::GetScope(int index)
{
    if (index < 0)
        return false;
    if (index < static_cast<int>(m_Scope.size()))
        return m_Scope[index];
    m_Scope.resize(static_cast<size_t>(index) + 1, false);
    m_Scope[index] = true;
    return true;
}

void NetworkView::SetScope(int index, bool inScope)
{
    if (index < 0)
        return;
    const bool grown = index >= static_cast<int>(m_Scope.size());
    if (grown)
        m_Scope.resize(static_cast<size_t>(index) + 1, false);
    m_Scope[index] = inScope;
    if (Manager())
        m_Manager->NetworkInfo(grown ? "New scope index %d is now %s scope for %s" : "Scope index %d is now %s scope for %s",
            index, inScope ? "in" : "out of", m_ViewID.ToString().c_str());
}

// Never shrinks the set or alters existing entries. From 2 entries, a count of 4 adds 2 and 3,
// both in scope, unlike the indices GetScope skips.
void NetworkView::GrowScope(int count)
{
    if (count > static_cast<int>(m_Scope.size()))
        m_Scope.resize(static_cast<size_t>(count), true);
}

void NetworkView::SetInitialStateSent(int index, bool sent)
{
    if (index < 0)
        return;
    if (index >= static_cast<int>(m_InitialStateSent.size()))
    {
        // Nothing to store: GetInitialStateSent already answers false past the end.
        if (!sent)
            return;
        m_InitialStateSent.resize(static_cast<size_t>(index) + 1, false);
    }
    m_InitialStateSent[index] = sent;
    if (Manager())
        m_Manager->NetworkInfo("Initial state being sent to index %d", index);
}

bool NetworkView::GetInitialStateSent(int index) const
{
    return index >= 0 && index < static_cast<int>(m_InitialStateSent.size()) && m_InitialStateSent[index];
}

// Makes every player count as new, so the next SendState that picks one sends the whole state
// again.
void NetworkView::ClearInitialState()
{
    m_InitialStateSent.clear();
    m_Owner = SystemAddress();
    m_Owner.binaryAddress = 0;
}

// Picks the serializer by the component's class ID. False means nothing observed, an unsupported
// class or a missing module; a script counts as supported even when it writes nothing.
bool NetworkView::SerializeObserved(ScriptBitStream& stream, bool reading, const NetworkMessageInfoRecord& info)
{
    Component* observed = GetObserved();
    if (!observed)
        return false;
    switch (observed->GetClassID())
    {
    case Transform::kClassID:
        SerializeTransform(*static_cast<Transform*>(observed), stream, reading);
        return true;
    case kRigidbodyClassID:
        return SerializeRigidbody(*observed, stream, reading);
    case kAnimationClassID:
        return SerializeAnimation(*observed, stream, reading);
    case kScriptComponentClassID:
        SerializeScript(*observed, stream, info);
        return true;
    default:
        return false;
    }
}

// The result is false when no value differs from the previous state or the component is
// unsupported, and SendState then skips an update. The caller must have set m_Manager, as the
// error path uses it.
bool NetworkView::Pack(RakNet::BitStream& out, unsigned char id, bool delta, std::vector<unsigned char>* newState)
{
    // A client behind the proxy marks its states for the proxy to pass on.
    constexpr uint8_t kProxiedClientState = 133;
    if (m_Manager && m_Manager->IsClient() && m_Manager->IsUsingProxy())
        out.Write(kProxiedClientState);
    out.Write(static_cast<uint8_t>(ID_TIMESTAMP));
    out.Write(RakNet::GetTimeMS());
    out.Write(static_cast<uint8_t>(id));
    WriteViewID(out, m_ViewID);
    ScriptBitStream stream(out, false);
    // An initial state keeps a record too, but is compared with no previous one, which reads as
    // zeros. A local position of (0, 5, 0) goes out as a 0 bit, a 1 bit with the float 5, and a 0
    // bit; the receiver, its record cleared, fills in the same zeros.
    if (newState)
        stream.SetDeltaStates(delta ? m_LastSentState.data() : nullptr,
            delta ? static_cast<int>(m_LastSentState.size()) : 0, newState);
    // What is sent carries no time stamp or sender of its own.
    NetworkMessageInfoRecord info;
    info.viewID = m_ViewID;
    if (!SerializeObserved(stream, false, info))
    {
        Component* observed = GetObserved();
        m_Manager->NetworkError("Network View synchronization of  %s is not supported. Pack the state manually from a script.",
            observed ? observed->GetClassName() : "nothing");
        return false;
    }
    return stream.GetChanged();
}

// Sorts the players into those due an update and those due their first, whole state, then packs
// one message for each group. One is enough because m_LastSentState is shared by all players.
void NetworkView::SendState(const SystemAddress& target, bool broadcast)
{
    if (!Manager())
        return;
    NetworkManager& manager = *m_Manager;
    std::vector<NetworkPlayerRecord*> updates, initials;
    for (NetworkPlayerRecord* player : manager.GetPlayerPointers())
    {
        // With `broadcast`, `target` is the one address left out; without it, the only one served.
        // A client skips this test and the group test and serves every record it holds that is in
        // scope.
        const bool addressed = broadcast ? player->address != target : player->address == target;
        const bool groupOn = m_Group >= 0 && m_Group < 32 && (player->sendingGroups & (1u << m_Group)) != 0;
        if (!manager.IsClient() && !(addressed && groupOn))
            continue;
        if (!GetScope(player->scopeIndex))
            continue;
        if (GetInitialStateSent(player->scopeIndex))
            updates.push_back(player);
        else
            initials.push_back(player);
        SetInitialStateSent(player->scopeIndex, true);
    }
    auto send = [&](const RakNet::BitStream& out, PacketReliability reliability, const NetworkPlayerRecord* to) {
        return manager.SendToPlayerRecord(*to, out, reliability);
    };
    // Updates go before initial states because both replace m_LastSentState. In the other order
    // the record would already hold the current values, the updates would find no difference and
    // earlier players would miss the change.
    if (!updates.empty())
    {
        const bool reliable = m_StateSynchronization == kReliableDeltaCompressed;
        RakNet::BitStream out;
        std::vector<unsigned char> newState;
        if (Pack(out, ID_USER_PACKET_ENUM, reliable, reliable ? &newState : nullptr))
        {
            // Deltas build on the message before them, so they go reliable and ordered; a whole
            // state may get lost, since the next one replaces it.
            for (NetworkPlayerRecord* player : updates)
                if (!send(out, reliable ? RELIABLE_ORDERED : UNRELIABLE_SEQUENCED, player))
                    manager.NetworkError("Failed to send state update");
            manager.NetworkLog("Sending generic state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
                m_ViewID.ToString().c_str());
            if (reliable)
                m_LastSentState = std::move(newState);
        }
    }
    if (!initials.empty())
    {
        const bool reliable = m_StateSynchronization == kReliableDeltaCompressed;
        RakNet::BitStream out;
        std::vector<unsigned char> newState;
        // The result is not tested: an initial state whose values are all zero must still go out,
        // because in mode 1 the receiver refuses updates until one has arrived.
        Pack(out, ID_USER_PACKET_ENUM + 1, false, reliable ? &newState : nullptr);
        for (NetworkPlayerRecord* player : initials)
            if (!send(out, RELIABLE_ORDERED, player))
                manager.NetworkError("Failed to send initial update");
        manager.NetworkLog("Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
            m_ViewID.ToString().c_str());
        if (reliable)
            m_LastSentState = std::move(newState);
    }
}

// The mode is the local view's, not the message's, so both ends must be set alike: a mode 1 stream
// has change bits that a mode 2 reader would take for data. A manager must exist.
void NetworkView::ReceiveState(RakNet::BitStream& stream, unsigned char id, const NetworkMessageInfoRecord& info)
{
    NetworkManager& manager = *Manager();
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    if (id == ID_USER_PACKET_ENUM + 1)
    {
        m_ReceivedInitialState = true;
        // An empty record reads as zeros, the same baseline the sender used for its initial state.
        m_LastReceivedState.clear();
    }
    else if (delta && !m_ReceivedInitialState)
    {
        manager.NetworkError("Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
            m_ViewID.ToString().c_str());
        return;
    }
    Component* observed = GetObserved();
    if (!observed)
    {
        manager.LogPlainMessage("Receiving state for an object whose network view exists but the observed object no longer exists");
        return;
    }
    ScriptBitStream reader(stream, true);
    std::vector<unsigned char> newState;
    if (delta)
        reader.SetDeltaStates(m_LastReceivedState.data(), static_cast<int>(m_LastReceivedState.size()), &newState);
    if (!SerializeObserved(reader, true, info))
    {
        manager.LogErrorMessage("Network View synchronization error. Received packet but the observed class is not supported as a synchronization type");
        return;
    }
    manager.NetworkLog("Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    // Moved in only after reading, because the reader still takes previous values from the old
    // record while it fills the new one.
    if (delta)
        m_LastReceivedState = std::move(newState);
}
