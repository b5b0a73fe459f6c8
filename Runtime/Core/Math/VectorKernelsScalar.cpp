#include "Runtime/Core/Math/VectorKernels.h"

#include "Runtime/Core/Math/VectorKernelBodies.h"

// The portable body, which the SSE2 one is tested and measured against. This
// file is compiled without the auto-vectoriser (see the folder's CMakeLists):
// left to itself the compiler packs the four scalar lanes into the very SSE2
// instructions the other body spells out, and the reference stops being one.
namespace
{
constexpr VectorKernelSet kScalarKernels = MakeKernelSet<ScalarLanes>();
} // namespace

const VectorKernelSet& GetScalarVectorKernels() { return kScalarKernels; }
