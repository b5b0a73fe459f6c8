#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The root of the source tree the tests were built from, so a test reads
// content such as Data/Shaders wherever its build folder lies.
std::filesystem::path SourceTreeRoot();

// A folder of the source tree by its path under the root; empty when the
// folder does not exist.
std::filesystem::path FindSourceTreeFolder(const std::filesystem::path& relative);

// The text of one of the built-in shaders in Data/Shaders, empty when the
// tree or the file is not found.
inline std::string ReadDataShaderSource(const char* fileName)
{
    std::ifstream file(FindSourceTreeFolder("Data/Shaders") / fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The built-in shaders that serve only the OpenGL ES 3 device: the two
// deferred lighting shaders, the deferred reflections and the depth-normals
// combination read the resolved depth texture and deferred shading draws
// into four targets, so they carry neither OpenGL ES 2 nor Metal programs.
inline bool IsOpenGLES3OnlyDataShader(const std::filesystem::path& path)
{
    return path.filename() == "Internal-DeferredShading.shader" || path.filename() == "Internal-PrePassLighting.shader" ||
        path.filename() == "Internal-DeferredReflections.shader" ||
        path.filename() == "Internal-CombineDepthNormals.shader";
}
