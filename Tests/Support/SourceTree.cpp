#include "Tests/Support/SourceTree.h"

// The build gives the source tree's root, wherever the build folder lies:
// a test must not depend on the build folder sitting inside the tree.
std::filesystem::path SourceTreeRoot()
{
    return std::filesystem::path(KEMRA_SOURCE_TREE);
}

std::filesystem::path FindSourceTreeFolder(const std::filesystem::path& relative)
{
    const std::filesystem::path folder = SourceTreeRoot() / relative;
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
}
