#pragma once

#include <cstddef>

#include "Runtime/Serialize/Transfer/TransferFlags.h"

// The transfer kinds; TransferFunctions.h brings their definitions.
class StreamedWriter;
class StreamedReader;
class PPtrRemapTransfer;
class TypeTreeGenerator;
class StreamedSwapReader;
class TypeTreeReader;

// A record type (not an Object) with one transfer template:
//     struct Foo { DECLARE_SERIALIZE(Foo) int m_A; };
//     template<class TransferFunction> void Foo::Transfer(TransferFunction& transfer)
//     { transfer.Transfer(m_A, "m_A"); }
// The template is defined in the header when other files transfer the record.
#define DECLARE_SERIALIZE(TypeName) \
    static const char* GetTypeString() { return #TypeName; } \
    template<class TransferFunction> \
    void Transfer(TransferFunction& transfer);

// As DECLARE_SERIALIZE, for records whose memory is exactly their stream
// bytes: arrays of them are read and written as one block.
#define DECLARE_SERIALIZE_NO_PPTR_PLAIN(TypeName) \
    static constexpr bool kMightContainPPtr = false; \
    static constexpr bool kAllowTransferOptimization = true; \
    DECLARE_SERIALIZE(TypeName)

#define DECLARE_SERIALIZE_NO_PPTR(TypeName) \
    static constexpr bool kMightContainPPtr = false; \
    DECLARE_SERIALIZE(TypeName)

// Inside an Object subclass: its transfer template and the object's transfer
// operations of every kind. The .cpp defines the template and then says
// IMPLEMENT_OBJECT_SERIALIZE(Class) (TransferFunctions.h), which instantiates
// the template once per kind: nothing dispatches per field.
// The type-tree kinds join as soon as their headers exist (see
// TransferFunctions.h); until then Object's own operations serve them.
#if __has_include("Runtime/Serialize/Transfer/TypeTreeGenerator.h") && __has_include("Runtime/Serialize/Transfer/TypeTreeReader.h")
#define KEMRA_HAS_TYPE_TREE_TRANSFERS 1
#define KEMRA_DECLARE_TYPE_TREE_REDIRECTS \
    void VirtualRedirectTransfer(TypeTreeGenerator& transfer) override; \
    void VirtualRedirectTransfer(TypeTreeReader& transfer) override;
#else
#define KEMRA_HAS_TYPE_TREE_TRANSFERS 0
#define KEMRA_DECLARE_TYPE_TREE_REDIRECTS
#endif

#define DECLARE_OBJECT_SERIALIZE() \
public: \
    static const char* GetTypeString() { return GetClassStringStatic(); } \
    template<class TransferFunction> \
    void Transfer(TransferFunction& transfer); \
    void VirtualRedirectTransfer(StreamedWriter& transfer) override; \
    void VirtualRedirectTransfer(StreamedReader& transfer) override; \
    void VirtualRedirectTransfer(PPtrRemapTransfer& transfer) override; \
    KEMRA_DECLARE_TYPE_TREE_REDIRECTS \
    void VirtualRedirectTransfer(StreamedSwapReader& transfer) override;
