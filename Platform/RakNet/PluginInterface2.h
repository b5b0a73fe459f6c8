#pragma once

#include <cstddef>

#include "Platform/RakNet/RakNetTypes.h"

class RakPeerInterface;

// What a plug-in did with a packet it was offered.
enum PluginReceiveResult
{
    RR_STOP_PROCESSING_AND_DEALLOCATE,
    RR_CONTINUE_PROCESSING,
};

// A service that rides on one peer: it is updated on each of the peer's
// receive calls, sees every packet before the peer's caller does, and gets the
// unconnected datagrams of kinds the connection layer does not know (from
// 0xB0 up). The peer borrows it; detach it before destroying it.
// Thread safety: the peer's thread.
class PluginInterface2
{
public:
    virtual ~PluginInterface2() = default;

    virtual void Update() {}
    virtual PluginReceiveResult OnReceive(Packet*) { return RR_CONTINUE_PROCESSING; }
    // True when the datagram was this plug-in's.
    virtual bool OnDatagram(const unsigned char*, size_t, const SystemAddress&) { return false; }
    virtual void OnDetach() {}

    RakPeerInterface* GetPeer() const { return m_Peer; }

private:
    friend class RakPeerInterface;
    RakPeerInterface* m_Peer = nullptr;
};
