#pragma once

#include "Runtime/Core/AtomicOps.h"

// The first node of a singly linked chain and a 32-bit version in one tagged
// word. It lives inside a larger record (a job group) and is never allocated
// alone. Unlike the stack's tag the version moves only when a caller says so:
// adding keeps it, taking raises it by one, Store and Reset set it.
//
// Thread safety: every operation is one atomic step or a retry loop of them.
class VersionedList
{
public:
    struct Value
    {
        AtomicNode* node;
        uint32_t version;
    };

    // Stores {null, 0}.
    void Init();
    uint32_t GetVersion();
    // The first node.
    AtomicNode* Peek();
    // The first node and, in `version`, the version read with it.
    AtomicNode* Load(uint32_t& version);
    void Store(AtomicNode* node, uint32_t version);
    // Prepends the chain first..last while the version equals `version`; the
    // version is unchanged. False, and nothing changed, once it differs.
    bool AddIfVersion(AtomicNode* first, AtomicNode* last, uint32_t version);
    // Takes the whole chain when the word is exactly {expectedFirst,
    // expectedVersion}, leaving {null, expectedVersion + 1}. The taken first
    // node, or null with nothing changed.
    AtomicNode* TakeIfVersion(AtomicNode* expectedFirst, uint32_t expectedVersion);
    // Exchanges the word for {null, version}; the old value.
    Value Reset(uint32_t version);

private:
    AtomicTaggedWord m_Word;
};
