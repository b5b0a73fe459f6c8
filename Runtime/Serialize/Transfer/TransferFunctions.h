#pragma once

// Every transfer kind, for the files that instantiate transfer functions.
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#if KEMRA_HAS_TYPE_TREE_TRANSFERS
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#endif

// The step from an object's transfer operation into its transfer template.
// A kind that must wrap the object's fields (a root node, say) declares a
// more specialised overload, RedirectTransfer(Kind&, T&), in its own header.
template<class TransferFunction, class T>
inline void RedirectTransfer(TransferFunction& transfer, T& object)
{
    object.Transfer(transfer);
}

#define KEMRA_IMPLEMENT_REDIRECT(Class, Kind) \
    void Class::VirtualRedirectTransfer(Kind& transfer) { RedirectTransfer(transfer, *this); }

#if KEMRA_HAS_TYPE_TREE_TRANSFERS
#define KEMRA_IMPLEMENT_TYPE_TREE_REDIRECTS(Class) \
    KEMRA_IMPLEMENT_REDIRECT(Class, TypeTreeGenerator) \
    KEMRA_IMPLEMENT_REDIRECT(Class, TypeTreeReader)
#else
#define KEMRA_IMPLEMENT_TYPE_TREE_REDIRECTS(Class)
#endif

// After the definition of Class::Transfer, in Class's .cpp.
#define IMPLEMENT_OBJECT_SERIALIZE(Class) \
    KEMRA_IMPLEMENT_REDIRECT(Class, StreamedWriter) \
    KEMRA_IMPLEMENT_REDIRECT(Class, StreamedReader) \
    KEMRA_IMPLEMENT_REDIRECT(Class, PPtrRemapTransfer) \
    KEMRA_IMPLEMENT_TYPE_TREE_REDIRECTS(Class) \
    KEMRA_IMPLEMENT_REDIRECT(Class, StreamedSwapReader)

// Instantiates a record's transfer template for every kind, in the .cpp that
// defines it, when other files only declare it.
#define KEMRA_INSTANTIATE_TRANSFER(Type, Kind) template void Type::Transfer<Kind>(Kind & transfer);
#if KEMRA_HAS_TYPE_TREE_TRANSFERS
#define KEMRA_INSTANTIATE_TYPE_TREE_TRANSFERS(Type) \
    KEMRA_INSTANTIATE_TRANSFER(Type, TypeTreeGenerator) \
    KEMRA_INSTANTIATE_TRANSFER(Type, TypeTreeReader)
#else
#define KEMRA_INSTANTIATE_TYPE_TREE_TRANSFERS(Type)
#endif
#define INSTANTIATE_TEMPLATE_TRANSFER(Type) \
    KEMRA_INSTANTIATE_TRANSFER(Type, StreamedWriter) \
    KEMRA_INSTANTIATE_TRANSFER(Type, StreamedReader) \
    KEMRA_INSTANTIATE_TRANSFER(Type, PPtrRemapTransfer) \
    KEMRA_INSTANTIATE_TYPE_TREE_TRANSFERS(Type) \
    KEMRA_INSTANTIATE_TRANSFER(Type, StreamedSwapReader)
