#pragma once

// Controller constants read by the controller-constant fuzz target. The
// first input byte picks the reader (0x40 the type tree, else 0x80
// byte-swapped, else the plain stream); the rest is the constant's stored
// form, read into a chained allocator as a loaded controller keeps it.
#include <cstdint>
#include <new>
#include <vector>

#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ControllerConstant.h"
#include "Runtime/Animator/kinetra/ControllerConstantBuilder.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Tests/Runtime/Animator/kinetra/ControllerTransfers.h"
#include "Tests/Runtime/Animator/kinetra/SampleControllers.h"
#include "Tests/fuzz/FuzzSeedFile.h"

namespace controllerfuzz
{
using namespace fuzzseeds;

constexpr uint8_t kTypeTree = 0x40;
constexpr uint8_t kSwapped = 0x80;

inline kinetra::ControllerConstant* NewConstant(kinetra::memory::ChainedAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(kinetra::ControllerConstant), 16)) kinetra::ControllerConstant();
}

// The current type tree of the constant, from a sample's records.
inline const TypeTree& ControllerTree()
{
    static TypeTree* tree = [] {
        static kinetra::memory::ChainedAllocator allocator;
        kinetra::ControllerConstant* sample = kinetra::ControllerConstantBuilder::Build(kinetra::samples::BlendingController(), allocator);
        TypeTree* made = new TypeTree();
        kinetra::fixture::GenerateRecordTree(*sample, *made);
        return made;
    }();
    return *tree;
}

inline void ReadSelected(kinetra::ControllerConstant& constant, kinetra::memory::Allocator& allocator, uint8_t selector,
    const uint8_t* data, size_t size)
{
    if ((selector & kTypeTree) != 0)
        kinetra::fixture::ReadControllerWithTree(ControllerTree(), constant, allocator, data, size);
    else if ((selector & kSwapped) != 0)
        kinetra::fixture::ReadControllerStreamed<StreamedSwapReader>(constant, allocator, data, size);
    else
        kinetra::fixture::ReadControllerStreamed<StreamedReader>(constant, allocator, data, size);
}
}
