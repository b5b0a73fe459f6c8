/*
 * Measures arenas and keeps an avatar's constant usable after it is read or adopted. AwakeFromLoad
 * validates the constant, and m_Constant turns null when it is refused. The constant lives in the
 * avatar's arena, so it is never deleted on its own.
 */
#include "Runtime/Animator/AvatarAsset.h"

#include "Runtime/Animator/StoredConstantSize.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

uint32_t UsedArenaBytes(const kinetra::memory::ChainedAllocator& allocator)
{
    size_t used = 0;
    // Earlier blocks count whole, the last only up to its write position: two blocks of 64 and 10
    // bytes in the last give 138.
    for (const kinetra::memory::ChainedAllocator::Block* block = allocator.GetFirstBlock(); block != nullptr; block = block->next)
        used += block == allocator.GetLastBlock() ? size_t(allocator.GetCurrent() - block->dataStart) : block->capacity;
    return (uint32_t)used;
}

Avatar::Avatar(MemoryLabel label) : NamedObject(label)
{
}

Avatar::~Avatar()
{
    // The arena frees the constant with itself.
    m_Constant = nullptr;
}

void Avatar::AdoptAvatarConstant(kinetra::AvatarConstant* constant)
{
    m_Constant = constant;
    m_AvatarSize = constant != nullptr ? MeasureStoredConstantSize(*constant) : 0;
}

void Avatar::ForgetEmptyHuman()
{
    // A human that has a skeleton or a non-zero index count is kept.
    if (m_Constant != nullptr && !m_Constant->m_Human.IsNull() && m_Constant->GetHuman() == nullptr &&
        m_Constant->m_HumanSkeletonIndexCount == 0)
    {
        m_Constant->m_Human.Set(nullptr);
        m_Constant->m_HumanSkeletonReverseIndexCount = 0;
    }
}

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_Constant == nullptr)
        return;
    const char* reason = nullptr;
    if (!kinetra::ValidateAvatarConstant(*m_Constant, &reason))
    {
        LogError(FormatString("The avatar '%s' is damaged (%s); animators using it bind without it.", GetName(),
            reason != nullptr ? reason : "invalid"));
        m_Constant = nullptr;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Avatar)
