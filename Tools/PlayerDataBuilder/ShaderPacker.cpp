/*
 * Splits a shader source into a text without the packed program bodies and a compressed blob that
 * holds them. While the source is parsed, CollectEntry serialises each sub-program it keeps and
 * notes where its body stood; PackShaderSource then cuts those bodies out of the text and lays the
 * entries out in the blob. An entry's place in the list is both its number in the text and its row
 * in the blob's table, so the list must not be reordered between the two steps.
 */
#include "Tools/PlayerDataBuilder/ShaderPacker.h"

#include <cstring>

#include <lz4.h>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/SubProgramBlob.h"

namespace
{
struct PackedEntry
{
    // Byte offsets into the source; the end is the first byte after the body.
    size_t bodyBegin;
    size_t bodyEnd;
    Tesslar::ParserByteArray blob;
};

struct PackContext
{
    const std::string& source;
    std::vector<PackedEntry> entries;
};

void CollectEntry(void* context, const Tesslar::SubProgramSource& source)
{
    PackContext& pack = *static_cast<PackContext*>(context);
    // The parse typed the sub-program by its platform, as it does at run time.
    const uint32_t type = source.subProgram.programType;
    // No entry is made for type 0, so its body stays in the text and uses up no index.
    if (type == 0)
        return;
    PackedEntry entry{source.bodyBegin, source.bodyEnd, Tesslar::ParserByteArray()};
    if (type == Tesslar::kProgramTypeMetalVertex || type == Tesslar::kProgramTypeMetalFragment)
    {
        // Metal code is not inspected at load time: its layout travels with it.
        Tesslar::WriteSubProgramBlobWithLayout(type, source.keywords, source.subProgram, entry.blob);
    }
    else
    {
        const Tesslar::ParserByteArray& code = source.subProgram.code;
        Tesslar::WriteSubProgramBlob(type, source.keywords, code.data(), code.size(), entry.blob);
    }
    pack.entries.push_back(std::move(entry));
}

void AppendWord(std::vector<uint8_t>& out, uint32_t word)
{
    // Lowest byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back((uint8_t)(word >> shift));
}

std::vector<uint8_t> BuildBlob(const std::vector<PackedEntry>& entries)
{
    std::vector<uint8_t> blob;
    AppendWord(blob, (uint32_t)entries.size());
    // Offsets count from the blob's start, past the count and the table. Two entries of 10 and 6
    // bytes get offsets 20 and 30, in a blob of 36 bytes.
    uint32_t offset = 4 + 8 * (uint32_t)entries.size();
    for (const PackedEntry& entry : entries)
    {
        AppendWord(blob, offset);
        AppendWord(blob, (uint32_t)entry.blob.size());
        offset += (uint32_t)entry.blob.size();
    }
    for (const PackedEntry& entry : entries)
        blob.insert(blob.end(), entry.blob.begin(), entry.blob.end());
    return blob;
}

std::string FormatErrors(const Tesslar::ShaderErrors& errors)
{
    std::string text;
    for (const Tesslar::ShaderError& error : errors.GetErrors())
    {
        text += (error.isWarning ? "warning, line " : "error, line ") + std::to_string(error.line) + ": " +
            error.message.c_str() + "\n";
    }
    return text;
}
}

bool PackShaderSource(const std::string& source, PackedShader& packed, std::string& error)
{
    PackContext pack{source, {}};
    std::vector<PackedEntry>& entries = pack.entries;
    Tesslar::ShaderErrors errors;
    // The null renderer keeps the sub-programs of every platform.
    Tesslar::ParserShader* shader =
        Tesslar::ParseShaderText(source.data(), source.size(), kGfxRendererNull, errors, &CollectEntry, &pack);
    const bool clean = shader != nullptr && !errors.HasErrors();
    if (shader != nullptr)
        packed.name = shader->name.c_str();
    // The name is copied out by now, so the parsed shader can go before either return.
    KEMRA_DELETE(shader, kMemShader);
    if (!clean)
    {
        error = FormatErrors(errors);
        return false;
    }

    packed.script.clear();
    // Source bytes before `copied` are dealt with. With one body at 40 to 60, the text becomes
    // bytes 0 to 39, the index statement, then everything from 60 on. This needs the entries in
    // text order and without overlap.
    size_t copied = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        packed.script.append(source, copied, entries[i].bodyBegin - copied);
        packed.script += " GpuProgramIndex " + std::to_string(i) + " ";
        copied = entries[i].bodyEnd;
    }
    packed.script.append(source, copied, std::string::npos);

    const std::vector<uint8_t> blob = BuildBlob(entries);
    // An LZ4 block does not record its unpacked size, so it is kept beside it.
    packed.decompressedSize = (uint32_t)blob.size();
    // Room for the worst case, cut down to the real size after compression.
    packed.subProgramBlob.resize((size_t)LZ4_compressBound((int)blob.size()));
    const int compressed = LZ4_compress_default(reinterpret_cast<const char*>(blob.data()),
        reinterpret_cast<char*>(packed.subProgramBlob.data()), (int)blob.size(), (int)packed.subProgramBlob.size());
    if (compressed <= 0)
    {
        error = "the sub-program blob of " + packed.name + " did not compress";
        return false;
    }
    packed.subProgramBlob.resize((size_t)compressed);
    return true;
}
