#pragma once

// What the shader-read fuzz target and its seed writer share: the quiet
// start and a stored shader built field by field, so a seed can carry a
// compressed sub-program blob (the shader's own writer leaves it out).
#include <cstdint>
#include <vector>

#include "Runtime/Files/Compressor.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace shaderreadfuzz
{
using objectfuzz::Read;
using objectfuzz::Start;
using objectfuzz::Write;

inline void Append32(std::vector<uint8_t>& bytes, uint32_t value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}

// The text asset's fields, then "decompressedSize", the LZ4 blob of `blob`,
// no dependencies and the baked flag.
inline std::vector<uint8_t> StoredShader(const char* text, const std::vector<uint8_t>& blob)
{
    TextAsset asset(kMemTempAlloc);
    asset.SetName("Seed");
    asset.SetScriptText(text);
    std::vector<uint8_t> bytes = Write(asset);
    std::vector<uint8_t> stored;
    if (!blob.empty())
    {
        ICompressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
        stored.resize(compressor->GetCompressBound(uint32_t(blob.size())));
        uint32_t size = uint32_t(stored.size());
        compressor->Compress(blob.data(), uint32_t(blob.size()), stored.data(), &size, 1);
        DestroyCompressor(compressor, kMemTempAlloc);
        stored.resize(size);
    }
    Append32(bytes, uint32_t(blob.size()));
    Append32(bytes, uint32_t(stored.size()));
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    Append32(bytes, 0);
    Append32(bytes, 1);
    return bytes;
}
}
