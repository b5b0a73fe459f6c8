// Writes the seeds of the controller-constant fuzz target from constants the
// builder makes of the sample descriptions, for the plain stream and the
// type tree, so no binary seeds are kept in the repository:
//   seeds_controllerconstantseeds controller_constant <folder>
#include <string>

#include "Runtime/Animator/kinetra/ControllerConstantBuilder.h"
#include "Tests/fuzz/ControllerConstantFuzzSupport.h"

using namespace controllerfuzz;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    GetMemoryManager().ThreadInitialize();
    const std::string folder = argv[2];
    bool ok = true;
    const kinetra::ControllerDescription samples[] = {kinetra::samples::TwoStateController(), kinetra::samples::BlendingController()};
    int index = 0;
    for (const kinetra::ControllerDescription& description : samples)
    {
        kinetra::memory::ChainedAllocator allocator;
        kinetra::ControllerConstant* constant = kinetra::ControllerConstantBuilder::Build(description, allocator);
        if (constant == nullptr)
            return 1;
        const std::vector<uint8_t> bytes = kinetra::fixture::WriteController(*constant);
        const std::string base = folder + "/controller" + std::to_string(index++);
        ok = WriteSeed(base, 0, bytes) && ok;
        ok = WriteSeed(base + "_typetree", kTypeTree, bytes) && ok;
    }
    return ok ? 0 : 1;
}
