#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A folder of the source tree, found from the test binary's own place (the
// build folders lie inside the tree), so a test reads content such as
// Data/Shaders without a compile-time path. Empty when not found.
inline std::filesystem::path FindSourceTreeFolder(const std::filesystem::path& relative)
{
    std::error_code error;
    std::filesystem::path at = std::filesystem::canonical("/proc/self/exe", error).parent_path();
    for (; !at.empty() && at != at.root_path(); at = at.parent_path())
    {
        if (std::filesystem::exists(at / "layers.txt") && std::filesystem::is_directory(at / relative))
            return at / relative;
    }
    return {};
}

// The text of one of the built-in shaders in Data/Shaders, empty when the
// tree or the file is not found.
inline std::string ReadDataShaderSource(const char* fileName)
{
    std::ifstream file(FindSourceTreeFolder("Data/Shaders") / fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
