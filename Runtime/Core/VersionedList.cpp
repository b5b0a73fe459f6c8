/*
 * Keeps a chain's head and its version in one tagged word, so both are read or replaced together.
 * Callers pass back a version they read earlier, and the conditional operations change nothing
 * once it has moved on.
 */
#include "Runtime/Core/VersionedList.h"

void VersionedList::Init()
{
    Store(nullptr, 0);
}

uint32_t VersionedList::GetVersion()
{
    return AtomicLoadTagged(&m_Word).tag;
}

AtomicNode* VersionedList::Peek()
{
    return static_cast<AtomicNode*>(AtomicLoadTagged(&m_Word).pointer);
}

AtomicNode* VersionedList::Load(uint32_t& version)
{
    AtomicTaggedWord word = AtomicLoadTagged(&m_Word);
    version = word.tag;
    return static_cast<AtomicNode*>(word.pointer);
}

void VersionedList::Store(AtomicNode* node, uint32_t version)
{
    AtomicExchangeTagged(&m_Word, MakeTaggedWord(node, version));
}

bool VersionedList::AddIfVersion(AtomicNode* first, AtomicNode* last, uint32_t version)
{
    AtomicTaggedWord word = AtomicLoadTagged(&m_Word);
    // Needs a failed exchange to refresh `word`: a competing add then causes a retry, while a
    // version change ends the loop.
    while (word.tag == version)
    {
        // Relinked on every attempt because the head may have changed, and before the exchange,
        // which makes the chain visible to other threads.
        last->SetNext(static_cast<AtomicNode*>(word.pointer));
        if (AtomicCompareExchangeTagged(&m_Word, word, MakeTaggedWord(first, version)))
            return true;
    }
    return false;
}

AtomicNode* VersionedList::TakeIfVersion(AtomicNode* expectedFirst, uint32_t expectedVersion)
{
    AtomicTaggedWord expected = MakeTaggedWord(expectedFirst, expectedVersion);
    if (!AtomicCompareExchangeTagged(&m_Word, expected, MakeTaggedWord(nullptr, expectedVersion + 1)))
        return nullptr;
    return expectedFirst;
}

VersionedList::Value VersionedList::Reset(uint32_t version)
{
    AtomicTaggedWord old = AtomicExchangeTagged(&m_Word, MakeTaggedWord(nullptr, version));
    return Value{static_cast<AtomicNode*>(old.pointer), old.tag};
}
