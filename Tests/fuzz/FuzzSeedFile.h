#pragma once

// What every seed program shares: writing one seed file whole, so a seed that
// could not be written fails its program rather than leave a short corpus.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzzseeds
{
inline bool WriteSeed(const std::string& path, const void* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = size == 0 || fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && ok;
}

inline bool WriteSeed(const std::string& path, const std::string& bytes)
{
    return WriteSeed(path, bytes.data(), bytes.size());
}

// A seed of a target that reads its first byte as a selector: that byte,
// then the stored form.
inline bool WriteSeed(const std::string& path, uint8_t selector, const std::vector<uint8_t>& bytes)
{
    std::string seed(1, static_cast<char>(selector));
    seed.append(bytes.begin(), bytes.end());
    return WriteSeed(path, seed);
}
}
