#pragma once

#include <algorithm>
#include <cstdint>
#include <new>

#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/OneBlockRead.h"
#include "Runtime/Objects/NamedObject.h"

// An avatar: the compiled description of a skeleton (and of a human body
// on it) that animators retarget onto. Loaded from player data it owns its
// constant, read into its own arena and validated: a damaged one is dropped
// with one error naming the avatar, and animators then bind generically.
// Animators that use it are in its user list and are told
// "OnDidModifyAvatar" when it changes.
// Stored form: the name, "m_AvatarSize" (the constant's bytes), "m_Avatar".
// Thread safety: main thread; the constant is read-only while animators'
// jobs run.
class Avatar : public NamedObject
{
public:
    static constexpr int kClassID = 90;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "Avatar"; }

    explicit Avatar(MemoryLabel label);
    ~Avatar() override;
    int GetClassID() const override { return kClassID; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    DECLARE_OBJECT_SERIALIZE()

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    // Null when it has none or it was refused.
    const kinetra::AvatarConstant* GetAvatarConstant() const { return m_Constant; }
    kinetra::memory::ChainedAllocator& GetConstantAllocator() { return m_ConstantAllocator; }
    // A constant made in the avatar's arena becomes its own; its stored
    // size is what reading it back takes.
    void AdoptAvatarConstant(kinetra::AvatarConstant* constant);
    // The constant's bytes as stored: the one block a reader reserves.
    uint32_t GetStoredConstantSize() const { return m_AvatarSize; }
    UserList& GetUserList() { return m_Users; }

private:
    template<class TransferFunction>
    static void TransferConstant(kinetra::AvatarConstant* constant, TransferFunction& transfer);
    // The stored form has no null record: a generic avatar reads back with
    // a human of no skeleton nodes, which stands for none.
    void ForgetEmptyHuman();

    kinetra::memory::ChainedAllocator m_ConstantAllocator{1 << 16};
    kinetra::AvatarConstant* m_Constant = nullptr;
    uint32_t m_AvatarSize = 0;
    UserList m_Users;
};

template<class TransferFunction>
void Avatar::TransferConstant(kinetra::AvatarConstant* constant, TransferFunction& transfer)
{
    kinetra::AvatarConstant empty;
    transfer.Transfer(constant != nullptr ? *constant : empty, "m_Avatar");
}

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AvatarSize, "m_AvatarSize");
    if constexpr (!TransferFunction::kIsRemapPPtrTransfer)
    {
        kinetra::memory::Allocator* previous = transfer.GetAllocator();
        transfer.SetAllocator(&m_ConstantAllocator);
        if constexpr (TransferFunction::kIsReading)
        {
            const size_t read = kinetra::memory::ReadInOneBlock(transfer, m_ConstantAllocator, m_AvatarSize, [&] {
                void* storage = m_ConstantAllocator.Allocate(sizeof(kinetra::AvatarConstant), 16);
                m_Constant = storage != nullptr ? new (storage) kinetra::AvatarConstant() : nullptr;
                TransferConstant(m_Constant, transfer);
            });
            // What a later write stores is then what reading it takes.
            m_AvatarSize = (uint32_t)read;
            ForgetEmptyHuman();
        }
        else
            TransferConstant(m_Constant, transfer);
        transfer.SetAllocator(previous);
    }
}

// The bytes a chained arena holds so far: what a stored clip declares as its
// size, so that a reader can reserve it in one block.
uint32_t UsedArenaBytes(const kinetra::memory::ChainedAllocator& allocator);
