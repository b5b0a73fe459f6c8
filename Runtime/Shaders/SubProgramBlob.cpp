/*
 * Reads and writes the binary form of a compiled sub-program, a run of 32-bit little-endian words
 * with strings and code padded to 4 bytes. The order is a six-word header, keywords, code, channel
 * bindings, constant buffers and resources. ParseSubProgramBlob walks these sections with one
 * BlobReader and gives null as soon as one fails. WriteSubProgramBlob ends with empty sections,
 * and WriteSubProgramBlobWithLayout replaces those with the sub-program's real ones. Nothing in
 * the data marks where a section starts, so the reader and both writers must change together.
 */
#include "Runtime/Shaders/SubProgramBlob.h"

#include <memory>

#include "Runtime/Core/MemoryManager.h"

namespace Tesslar
{
namespace
{
// These numbers are stored in blobs, so changing one changes the meaning of existing data.
enum BlobResourceKind
{
    kBlobResourceTexture = 0,
    kBlobResourceConstantBufferBinding = 1,
    kBlobResourceBuffer = 2,
};

// A sampler has the upper 24 bits of its word, and this is that field with all bits set.
constexpr uint32_t kNoSampler = 0xFFFFFFu;

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
size_t PaddedTo4(uint64_t size)
{
    return (size_t)((size + 3) & ~uint64_t(3));
}

// Reads fields in order; each read first checks that it fits before the end.
class BlobReader
{
public:
    // An end at or before the beginning counts as empty data, so the first ReadWord fails.
    BlobReader(const uint8_t* begin, const uint8_t* end) : m_Data(begin), m_Size(end > begin ? (size_t)(end - begin) : 0) {}

    bool ReadWord(uint32_t& word)
    {
        // The offset never passes the size, as each read checks or clamps before it advances. The
        // subtraction therefore cannot wrap, which adding to the offset could.
        if (m_Size - m_Offset < 4)
            return false;
        const uint8_t* at = m_Data + m_Offset;
        // Built byte by byte, so neither the host's byte order nor the alignment of the data
        // matters. Bytes 01 02 00 00 give 0x201, or 513.
        word = (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) | ((uint32_t)at[3] << 24);
        m_Offset += 4;
        return true;
    }

    bool ReadWords(uint32_t* words, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (!ReadWord(words[i]))
                return false;
        }
        return true;
    }

    // A length word, the characters, then padding, which must be there in full, unlike in
    // ReadBytes. A string of 5 characters takes 4 + 8 = 12 bytes.
    bool ReadString(EngineString& text)
    {
        uint32_t length;
        if (!ReadWord(length) || PaddedTo4(length) > m_Size - m_Offset)
            return false;
        text.assign(reinterpret_cast<const char*>(m_Data + m_Offset), length);
        m_Offset += PaddedTo4(length);
        return true;
    }

    // `size` bytes, then the padding up to 4, which may run to the end.
    bool ReadBytes(ParserByteArray& bytes, uint32_t size)
    {
        if (size > m_Size - m_Offset)
            return false;
        bytes.assign(m_Data + m_Offset, m_Data + m_Offset + size);
        const size_t padded = PaddedTo4(size);
        // With 5 bytes wanted and 6 left, the padded size of 8 would overrun, so the offset stops
        // at the end.
        m_Offset = padded > m_Size - m_Offset ? m_Size : m_Offset + padded;
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
};

// Lets unique_ptr free the sub-program with the allocator and label it was made with.
struct SubProgramDeleter
{
    void operator()(ParserSubProgram* subProgram) const { KEMRA_DELETE(subProgram, kMemShader); }
};

// The count is taken from the blob unchecked, but each string needs at least its length word, so a
// count too large fails when the data runs out.
bool ReadKeywords(BlobReader& reader, uint32_t count, ParserSubProgram& subProgram)
{
    EngineString name;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!reader.ReadString(name))
            return false;
        subProgram.keywords.Enable(ShaderKeyword::Create(name.c_str()));
    }
    return true;
}

// The 28 target slots and the eight source channels are fixed, so a pair
// outside them fails the blob instead of writing past the slots or naming a
// channel no vertex declaration has.
bool ReadBindings(BlobReader& reader, ParserSubProgram& subProgram)
{
    uint32_t extraSources, count;
    if (!reader.ReadWord(extraSources) || !reader.ReadWord(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t pair[2];
        if (!reader.ReadWords(pair, 2))
            return false;
        // As a signed number the word 0xFFFFFFFF is -1, which the check below allows for a target
        // but not for a source.
        const int source = (int)pair[0];
        const int target = (int)pair[1];
        if (source < 0 || source >= ChannelBindings::kSourceChannelCount || target < -1 ||
            target >= ChannelBindings::kTargetCount)
            return false;
        subProgram.channelBindings.Bind(source, target, false, nullptr);
    }
    // The mask is stored ahead of the pairs but merged after them. The OR adds sources that no
    // pair names and keeps the bits already set.
    subProgram.channelBindings.sourceMask |= extraSources;
    return true;
}

// Each buffer is a name, a size and a counted list of parameters. The parameter calls name no
// buffer, so AddConstantBuffer has to come before the parameters of its buffer. For buffer 0 the
// name and size are read only to move past them.
bool ReadConstantBuffers(BlobReader& reader, ParserSubProgram& subProgram)
{
    uint32_t bufferCount;
    if (!reader.ReadWord(bufferCount))
        return false;
    EngineString name;
    for (uint32_t i = 0; i < bufferCount; ++i)
    {
        uint32_t size, parameterCount;
        if (!reader.ReadString(name) || !reader.ReadWord(size))
            return false;
        // Buffer 0 stands for the program's own parameters.
        if (i > 0)
            subProgram.AddConstantBuffer(name.c_str(), (int)size);
        if (!reader.ReadWord(parameterCount))
            return false;
        for (uint32_t p = 0; p < parameterCount; ++p)
        {
            uint32_t words[6];
            if (!reader.ReadString(name) || !reader.ReadWords(words, 6))
                return false;
            // Word 3 tells a matrix from a plain value. A matrix takes its count from word 1 and a
            // value from word 2; word 4 is read but not used.
            if (words[3] != 0)
                subProgram.AddMatrixParam((int)words[0], (int)words[5], name.c_str(), (int)words[1]);
            else
                subProgram.AddValueParam((int)words[0], (int)words[5], (int)words[2], name.c_str());
        }
    }
    return true;
}

bool ReadResources(BlobReader& reader, ParserSubProgram& subProgram)
{
    uint32_t count;
    if (!reader.ReadWord(count))
        return false;
    EngineString name;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t words[3];
        if (!reader.ReadString(name) || !reader.ReadWords(words, 3))
            return false;
        // What the last two words mean depends on the kind. For a texture `a` is the unit, and `b`
        // holds the dimension in its low 8 bits with the sampler above: 0x302 is dimension 2 with
        // sampler 3. The other two kinds use only `a`, as their index.
        const uint32_t kind = words[0], a = words[1], b = words[2];
        switch (kind)
        {
            case kBlobResourceTexture:
            {
                const uint32_t sampler = b >> 8;
                subProgram.AddTextureParam((int)a, name.c_str(), (int)(b & 0xFF), sampler == kNoSampler ? -1 : (int)sampler);
                break;
            }
            case kBlobResourceConstantBufferBinding: subProgram.AddConstantBufferBinding(name.c_str(), (int)a); break;
            case kBlobResourceBuffer: subProgram.AddBufferParam(name.c_str(), (int)a); break;
            // The record's words are already consumed, so an unknown kind is passed over and the
            // next record starts in the right place.
            default: break;
        }
    }
    return true;
}

// Low byte first, the order ReadWord expects: 0x302 becomes 02 03 00 00.
void AppendWord(ParserByteArray& out, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back((uint8_t)(word >> shift));
}

// The padding follows from the item's own size and not from the length of `out`, just as the
// reader counts it. Five bytes are followed by three zeros.
void AppendPadded(ParserByteArray& out, const uint8_t* bytes, size_t size)
{
    out.insert(out.end(), bytes, bytes + size);
    out.resize(out.size() + (PaddedTo4(size) - size), 0);
}
}

// Needs only the first two words and builds no sub-program. Data that is too short or has another
// magic gives 0.
int PeekSubProgramBlobType(const uint8_t* begin, const uint8_t* end)
{
    BlobReader reader(begin, end);
    uint32_t header[2];
    if (!reader.ReadWords(header, 2) || header[0] != kSubProgramBlobMagic)
        return 0;
    return (int)header[1];
}

// The unique_ptr frees the half-built sub-program on each early return. On success the caller owns
// the result and must free it with KEMRA_DELETE under kMemShader.
ParserSubProgram* ParseSubProgramBlob(const uint8_t* begin, const uint8_t* end)
{
    std::unique_ptr<ParserSubProgram, SubProgramDeleter> subProgram(KEMRA_NEW(ParserSubProgram, kMemShader)());
    BlobReader reader(begin, end);
    uint32_t header[6];
    if (!reader.ReadWords(header, 6) || header[0] != kSubProgramBlobMagic)
        return nullptr;
    // Header words 2 to 4 are read but not used; word 5 is the number of keywords.
    subProgram->programType = header[1];
    uint32_t codeSize;
    // The chain runs left to right and stops at the first failure, so its order is the blob's
    // order and must not be rearranged.
    if (!ReadKeywords(reader, header[5], *subProgram) || !reader.ReadWord(codeSize) ||
        !reader.ReadBytes(subProgram->code, codeSize) || !ReadBindings(reader, *subProgram) ||
        !ReadConstantBuffers(reader, *subProgram) || !ReadResources(reader, *subProgram))
        return nullptr;
    return subProgram.release();
}

namespace
{
void AppendString(ParserByteArray& out, const EngineString& text)
{
    AppendWord(out, (uint32_t)text.size());
    AppendPadded(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void AppendParams(ParserByteArray& out, const ParserValueParamList& vectors, const ParserValueParamList& matrices)
{
    // One count covers both lists, since the reader tells the entries apart by the is-matrix word.
    AppendWord(out, (uint32_t)(vectors.size() + matrices.size()));
    // The words ParseSubProgramBlob reads: data type, rows, columns,
    // is-matrix, a reserved word and the index.
    for (const ParserValueParam& param : vectors)
    {
        AppendString(out, param.name);
        // The count goes in the columns word, where ReadConstantBuffers looks for it: a vector of
        // 4 is written with 1 row and 4 columns.
        const uint32_t words[6] = {(uint32_t)param.dataType, 1, (uint32_t)param.count, 0, 0, (uint32_t)param.index};
        for (uint32_t word : words)
            AppendWord(out, word);
    }
    for (const ParserValueParam& param : matrices)
    {
        AppendString(out, param.name);
        // Here the count goes in the rows word, which is the one the reader passes to
        // AddMatrixParam.
        const uint32_t words[6] = {(uint32_t)param.dataType, (uint32_t)param.count, 4, 1, 0, (uint32_t)param.index};
        for (uint32_t word : words)
            AppendWord(out, word);
    }
}
}

void WriteSubProgramBlobWithLayout(uint32_t programType, const ParserStringList& keywords,
    const ParserSubProgram& subProgram, ParserByteArray& out)
{
    // The plain form is built in a scratch array and loses its last four words, 4 * 4 = 16 bytes.
    // The result is appended, so bytes already in `out` stay in front of it.
    ParserByteArray header;
    WriteSubProgramBlob(programType, keywords, subProgram.code.data(), subProgram.code.size(), header);
    // The empty bindings, buffers and resources the plain form ends with are replaced.
    header.resize(header.size() - 16);
    out.insert(out.end(), header.begin(), header.end());

    const ChannelBindings& bindings = subProgram.channelBindings;
    // The number of pairs comes before the pairs, so they are counted first. This condition must
    // match the one in the loop below, or the reader would take the wrong number of words.
    uint32_t pairs = 0;
    for (int target = 0; target < ChannelBindings::kTargetCount; ++target)
        pairs += (bindings.targetMask & (1u << target)) != 0 && bindings.slots[target] >= 0 ? 1 : 0;
    // The whole source mask is written, so sources without a pair survive the round trip through
    // ReadBindings.
    AppendWord(out, bindings.sourceMask);
    AppendWord(out, pairs);
    for (int target = 0; target < ChannelBindings::kTargetCount; ++target)
    {
        if ((bindings.targetMask & (1u << target)) == 0 || bindings.slots[target] < 0)
            continue;
        AppendWord(out, (uint32_t)bindings.slots[target]);
        AppendWord(out, (uint32_t)target);
    }

    // Buffer 0 stands for the program's own parameters.
    AppendWord(out, (uint32_t)(1 + subProgram.constantBuffers.size()));
    // An empty name and a size of 0 fill the places that the reader skips for buffer 0.
    AppendString(out, EngineString());
    AppendWord(out, 0);
    AppendParams(out, subProgram.valueParams, subProgram.matrixParams);
    for (const ParserConstantBuffer& buffer : subProgram.constantBuffers)
    {
        AppendString(out, buffer.name);
        AppendWord(out, (uint32_t)buffer.size);
        AppendParams(out, buffer.valueParams, buffer.matrixParams);
    }

    // The total must equal the number of records the three loops below write.
    AppendWord(out, (uint32_t)(subProgram.textureParams.size() + subProgram.constantBufferBindings.size() +
        subProgram.bufferParams.size()));
    for (const ParserTextureParam& texture : subProgram.textureParams)
    {
        AppendString(out, texture.name);
        // A negative sampler becomes the 24-bit marker. With dimension 2 the packed word is
        // 0xFFFFFF02, which ReadResources turns back into sampler -1.
        const uint32_t sampler = texture.sampler < 0 ? kNoSampler : (uint32_t)texture.sampler;
        AppendWord(out, kBlobResourceTexture);
        AppendWord(out, (uint32_t)texture.unit);
        AppendWord(out, ((uint32_t)texture.dimension & 0xFFu) | (sampler << 8));
    }
    for (const ParserBufferParam& binding : subProgram.constantBufferBindings)
    {
        AppendString(out, binding.name);
        AppendWord(out, kBlobResourceConstantBufferBinding);
        AppendWord(out, (uint32_t)binding.index);
        // Unused, but each resource record has three words after its name.
        AppendWord(out, 0);
    }
    for (const ParserBufferParam& buffer : subProgram.bufferParams)
    {
        AppendString(out, buffer.name);
        AppendWord(out, kBlobResourceBuffer);
        AppendWord(out, (uint32_t)buffer.index);
        AppendWord(out, 0);
    }
}

// Appends to `out` without clearing it. The four closing zero words are part of the format, and
// WriteSubProgramBlobWithLayout relies on there being exactly four.
void WriteSubProgramBlob(uint32_t programType, const ParserStringList& keywords, const uint8_t* code,
    size_t codeSize, ParserByteArray& out)
{
    AppendWord(out, kSubProgramBlobMagic);
    AppendWord(out, programType);
    // Fills the header words that ParseSubProgramBlob reads past.
    for (int i = 0; i < 3; ++i)
        AppendWord(out, 0);
    AppendWord(out, (uint32_t)keywords.size());
    for (const EngineString& keyword : keywords)
    {
        AppendWord(out, (uint32_t)keyword.size());
        AppendPadded(out, reinterpret_cast<const uint8_t*>(keyword.data()), keyword.size());
    }
    // The size is stored without padding, so the reader restores the exact length: 10 bytes of
    // code are stored as 12 and read back as 10.
    AppendWord(out, (uint32_t)codeSize);
    AppendPadded(out, code, codeSize);
    // No extra source channels, bindings, constant buffers or resources.
    for (int i = 0; i < 4; ++i)
        AppendWord(out, 0);
}
}
