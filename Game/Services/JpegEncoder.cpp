/*
 * Turns a texture into a complete baseline JFIF file held in memory, with all working state in
 * script objects. Construct allocates the tables, takes the pixels and turns the quality into a
 * scale factor; Encode then derives the tables, writes the headers, codes the blocks and ends the
 * file. Pixels pass through the three float blocks and the shared dataUnit into WriteBits, which
 * packs codes into the byte buffer. GetBytes delivers the file once Encode has finished, and an
 * encoder serves one encoding because Encode lets go of the image at its end.
 */
#include "Game/Services/JpegEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/rendering/Textures.h"

namespace
{
// Maps a natural (row * 8 + column) index to its place in zigzag order, not the other way round.
// Entry 8, the first of row 1, is 2, so that coefficient is stored third. Code therefore writes
// `target[order[i]] = source[i]`.
constexpr int32_t kZigZag[64] = {
    0, 1, 5, 6, 14, 15, 27, 28,
    2, 4, 7, 13, 16, 26, 29, 42,
    3, 8, 12, 17, 25, 30, 41, 43,
    9, 11, 18, 24, 31, 40, 44, 53,
    10, 19, 23, 32, 39, 45, 52, 54,
    20, 22, 33, 38, 46, 51, 55, 60,
    21, 34, 37, 47, 50, 56, 59, 61,
    35, 36, 48, 49, 57, 58, 62, 63,
};

// The typical quantization tables, natural order.
constexpr int32_t kLuminanceQuantization[64] = {
    16, 11, 10, 16, 24, 40, 51, 61,
    12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77,
    24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99,
};
constexpr int32_t kChrominanceQuantization[64] = {
    17, 18, 24, 47, 99, 99, 99, 99,
    18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
};

// Scale that AanPass leaves in output k of a pass: 1 for k = 0, otherwise sqrt(2) * cos(k * pi /
// 16). ComputeQuantizationTables divides it out together with the quantizer, so the transform
// needs no multiplications for it.
constexpr float kAanScale[8] = {1.0f, 1.387039845f, 1.306562965f, 1.175875602f, 1.0f, 0.785694958f, 0.541196100f,
    0.275899379f};

// The typical Huffman tables: code counts per length 1..16 (entry 0 unused)
// and the symbols in code order.
constexpr int32_t kDcLuminanceCounts[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr int32_t kDcChrominanceCounts[17] = {0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
// A DC symbol is the category, or bit count, of the difference that follows. Both DC count tables
// add up to 12, so luminance and chrominance can share this list.
constexpr int32_t kDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The counts must add up to the length of the symbol list, here 162, because ComputeHuffmanTable
// takes one symbol per counted code without checking the list's end.
constexpr int32_t kAcLuminanceCounts[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
// The high four bits of an AC symbol give the zeros skipped, the low four the category of the
// value after them: 0x21 is two zeros, then a one-bit value.
constexpr int32_t kAcLuminanceSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
    0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa,
};
constexpr int32_t kAcChrominanceCounts[17] = {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr int32_t kAcChrominanceSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
    0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0,
    0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26,
    0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
    0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5,
    0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa,
};

// Says that the rest of the block is zero.
constexpr int32_t kEndOfBlock = 0x00;
// Stands for sixteen zeros with no value after them, for runs too long for the four-bit run field.
constexpr int32_t kSixteenZeros = 0xF0;

// The static inside the function delays the lookup until the first call and keeps its result for
// later ones. The three functions below work the same way.
covane::Class* IntClass()
{
    static covane::Class* klass = covane::ClassFromFullName("System.Int32");
    return klass;
}
covane::Class* FloatClass()
{
    static covane::Class* klass = covane::ClassFromFullName("System.Single");
    return klass;
}
covane::Class* ByteClass()
{
    static covane::Class* klass = covane::ClassFromFullName("System.Byte");
    return klass;
}
covane::Class* BitCodeClass()
{
    static covane::Class* klass = covane::ClassFromFullName(JpegBitCode::kScriptTypeName);
    return klass;
}

// Views an array's elements as plain integers. The cast checks neither element type nor index, so
// the caller has to pass a System.Int32 array; Floats asks the same for System.Single.
int32_t* Ints(covane::Array* array)
{
    return reinterpret_cast<int32_t*>(covane::ArrayElements(array));
}
float* Floats(covane::Array* array)
{
    return reinterpret_cast<float*>(covane::ArrayElements(array));
}
// Does not check what it finds; WriteBits raises if the entry is null.
JpegBitCode* CodeAt(covane::Array* table, int32_t index)
{
    return static_cast<JpegBitCode*>(covane::ArrayGetObject(table, static_cast<size_t>(index)));
}

// N comes from the argument's type, so the script array has exactly the length of the constant
// table it copies.
template<size_t N>
covane::Array* IntsFrom(const int32_t (&values)[N])
{
    covane::Array* array = covane::ArrayNew(IntClass(), N);
    std::memcpy(Ints(array), values, sizeof(values));
    return array;
}

// One pass of the floating-point AAN transform over eight values `stride`
// apart.
void AanPass(float* d, int32_t stride)
{
    // All eight inputs are read before any output is stored, which lets the pass work in place.
    // The sums feed the even outputs, the differences the odd ones.
    const float tmp0 = d[0] + d[7 * stride];
    const float tmp7 = d[0] - d[7 * stride];
    const float tmp1 = d[stride] + d[6 * stride];
    const float tmp6 = d[stride] - d[6 * stride];
    const float tmp2 = d[2 * stride] + d[5 * stride];
    const float tmp5 = d[2 * stride] - d[5 * stride];
    const float tmp3 = d[3 * stride] + d[4 * stride];
    const float tmp4 = d[3 * stride] - d[4 * stride];

    // Even outputs 0, 4, 2 and 6. For eight inputs of 1 the four sums are 2, tmp10 and tmp11 are
    // 4, and output 0 becomes 8 while the others stay 0.
    float tmp10 = tmp0 + tmp3;
    const float tmp13 = tmp0 - tmp3;
    float tmp11 = tmp1 + tmp2;
    float tmp12 = tmp1 - tmp2;
    d[0] = tmp10 + tmp11;
    d[4 * stride] = tmp10 - tmp11;
    const float z1 = (tmp12 + tmp13) * 0.707106781f;
    d[2 * stride] = tmp13 + z1;
    d[6 * stride] = tmp13 - z1;

    // Odd outputs 5, 3, 1 and 7, reusing the temporaries of the even part. z5 is shared by z2 and
    // z4, which saves a multiplication in the rotation.
    tmp10 = tmp4 + tmp5;
    tmp11 = tmp5 + tmp6;
    tmp12 = tmp6 + tmp7;
    const float z5 = (tmp10 - tmp12) * 0.382683433f;
    const float z2 = 0.541196100f * tmp10 + z5;
    const float z4 = 1.306562965f * tmp12 + z5;
    const float z3 = tmp11 * 0.707106781f;
    const float z11 = tmp7 + z3;
    const float z13 = tmp7 - z3;
    d[5 * stride] = z13 + z2;
    d[3 * stride] = z13 - z2;
    d[stride] = z11 + z4;
    d[7 * stride] = z11 - z4;
}
}

// The value should fit in codeLength bits, since WriteBits emits just that many low bits and
// ignores higher ones.
JpegBitCode* JpegBitCode::New(int32_t codeLength, int32_t codeValue)
{
    auto* code = static_cast<JpegBitCode*>(covane::NewObject(BitCodeClass()));
    code->length = codeLength;
    code->value = codeValue;
    return code;
}

// Takes the size and the colours once and keeps no reference to the texture itself. LiveOrRaise
// comes before the first call on the texture.
JpegPixelSource* JpegPixelSource::New(KemraEngine::Texture2D* texture)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    Game::LiveOrRaise(texture);
    auto* source = static_cast<JpegPixelSource*>(covane::NewObject(klass));
    source->height = texture->get_height();
    source->width = texture->get_width();
    source->pixels = texture->GetPixelsAll();
    return source;
}

KemraEngine::Color JpegPixelSource::GetPixel(int32_t x, int32_t y)
{
    // The inner min caps the coordinate, the outer max lifts negatives to 0: with width 10, x = 12
    // reads column 9. For a width of 0 the result is still 0, so the length check below has to
    // catch an empty array.
    x = std::max(0, std::min(x, width - 1));
    y = std::max(0, std::min(y, height - 1));
    const size_t index = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    if (pixels == nullptr || index >= covane::ArrayLength(pixels))
        covane::RaiseNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
    return reinterpret_cast<const KemraEngine::Color*>(covane::ArrayElements(pixels))[index];
}

// The starting capacity must not be 0, because WriteByte grows the storage by doubling it.
JpegByteBuffer* JpegByteBuffer::New()
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* buffer = static_cast<JpegByteBuffer*>(covane::NewObject(klass));
    buffer->storage = covane::ArrayNew(ByteClass(), 256);
    buffer->length = 0;
    return buffer;
}

// Appends one byte. Capacity goes 256, 512, 1024 and so on, so a long file costs few copies.
void JpegByteBuffer::WriteByte(uint8_t value)
{
    const size_t capacity = covane::ArrayLength(storage);
    if (static_cast<size_t>(length) == capacity)
    {
        covane::Array* grown = covane::ArrayNew(ByteClass(), static_cast<int64_t>(capacity * 2));
        if (grown == nullptr)
            covane::RaiseNew("System", "InvalidOperationException", "The stream could not grow");
        // Growth happens when length equals capacity, so copying the whole old array copies
        // exactly the bytes written so far.
        std::memcpy(covane::ArrayElements(grown), covane::ArrayElements(storage), capacity);
        storage = grown;
    }
    reinterpret_cast<uint8_t*>(covane::ArrayElements(storage))[length] = value;
    ++length;
}

// Copies the written part into an array of exact length, leaving out the spare capacity. Later
// writes do not change an array already handed out.
covane::Array* JpegByteBuffer::GetAllBytes()
{
    if (length > INT32_MAX)
        covane::RaiseNew("System", "OverflowException", kOverflowText);
    covane::Array* bytes = covane::ArrayNew(ByteClass(), length);
    std::memcpy(covane::ArrayElements(bytes), covane::ArrayElements(storage), static_cast<size_t>(length));
    return bytes;
}

// Allocates and then runs Construct, the same method that is registered as the script constructor.
JpegEncoder* JpegEncoder::New(KemraEngine::Texture2D* texture, float quality)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* encoder = static_cast<JpegEncoder*>(covane::NewObject(klass));
    encoder->Construct(texture, quality);
    return encoder;
}

// Allocates everything an encoding needs and takes the pixels, but computes no table yet; that is
// left to Encode.
void JpegEncoder::Construct(KemraEngine::Texture2D* texture, float quality)
{
    zigZag = IntsFrom(kZigZag);
    yTable = covane::ArrayNew(IntClass(), 64);
    uvTable = covane::ArrayNew(IntClass(), 64);
    fdtblY = covane::ArrayNew(FloatClass(), 64);
    fdtblUV = covane::ArrayNew(FloatClass(), 64);
    // 256 entries because the tables are indexed by the symbol itself, which is a byte; the AC
    // symbols reach 0xFA.
    for (covane::Array** table : {&yDcHuffman, &uvDcHuffman, &yAcHuffman, &uvAcHuffman})
        *table = covane::ArrayNew(BitCodeClass(), 256);
    dcLuminanceCounts = IntsFrom(kDcLuminanceCounts);
    acLuminanceCounts = IntsFrom(kAcLuminanceCounts);
    dcChrominanceCounts = IntsFrom(kDcChrominanceCounts);
    acChrominanceCounts = IntsFrom(kAcChrominanceCounts);
    dcLuminanceSymbols = IntsFrom(kDcSymbols);
    dcChrominanceSymbols = IntsFrom(kDcSymbols);
    acLuminanceSymbols = IntsFrom(kAcLuminanceSymbols);
    acChrominanceSymbols = IntsFrom(kAcChrominanceSymbols);
    // Both tables cover -32767 to 32767, with value v at index v + kValueOffset: -32767 is at 0,
    // and 32767 at 65534.
    bitCodes = covane::ArrayNew(BitCodeClass(), kValueRange);
    categories = covane::ArrayNew(IntClass(), kValueRange);
    bitPosition = 7;
    dataUnit = covane::ArrayNew(IntClass(), 64);
    yBlock = covane::ArrayNew(FloatClass(), 64);
    cbBlock = covane::ArrayNew(FloatClass(), 64);
    crBlock = covane::ArrayNew(FloatClass(), 64);
    output = JpegByteBuffer::New();
    image = JpegPixelSource::New(texture);

    // A quality that is not positive (or not a number) acts as 1.
    float q = quality > 0.0f ? quality : 1.0f;
    // Capping at 100 keeps the second formula below from going negative.
    q = std::min(q, 100.0f);
    // A percentage applied to the base quantization tables: quality 25 gives 200, 50 gives 100, 90
    // gives 20 and 100 gives 0. ComputeQuantizationTables raises the resulting zero divisors to 1.
    scaleFactor = q < 50.0f ? static_cast<int32_t>(5000.0f / q) : static_cast<int32_t>(200.0f - q * 2.0f);
}

// The order is fixed: the tables come first because the header writers and the block coder read
// them, and the headers must precede the scan that relies on them.
void JpegEncoder::Encode()
{
    // Stays false until the end marker is written, so if a step raises, GetBytes does not hand out
    // a partial file.
    done = false;
    ComputeHuffmanTable(dcLuminanceCounts, dcLuminanceSymbols, yDcHuffman);
    ComputeHuffmanTable(dcChrominanceCounts, dcChrominanceSymbols, uvDcHuffman);
    ComputeHuffmanTable(acLuminanceCounts, acLuminanceSymbols, yAcHuffman);
    ComputeHuffmanTable(acChrominanceCounts, acChrominanceSymbols, uvAcHuffman);
    ComputeCategoryTables();
    ComputeQuantizationTables();

    // Start-of-image marker. Markers and header fields go out as whole bytes, without the zero
    // stuffing that WriteBits does.
    WriteWord(0xFFD8);
    WriteApp0();
    WriteDqt();
    WriteSof0();
    WriteDht();
    WriteSos();
    // The scan must begin on an empty byte, with its highest bit free.
    pendingByte = 0;
    bitPosition = 7;
    // Afterwards bitPosition tells how much of the last byte is free. At 4, bits 4 to 0 are free,
    // so the padding is five one-bits, the value 31.
    WriteImageData();
    // Only a started byte is completed: a scan that ends on a byte boundary
    // must not gain a byte of padding, which decoders report as stray data.
    if (bitPosition < 7)
        WriteBits(JpegBitCode::New(bitPosition + 1, (1 << (bitPosition + 1)) - 1));
    // End-of-image marker, which must start on a byte boundary; hence the padding before it.
    WriteWord(0xFFD9);
    done = true;
    // Drops the reference to the pixels, which the finished file no longer needs. WriteSof0 tests
    // for this null.
    image = nullptr;
}

// Each call after a finished encoding returns a fresh copy. Before that it logs an error and
// returns a one-byte array instead of null or an exception.
covane::Array* JpegEncoder::GetBytes()
{
    if (done)
        return output->GetAllBytes();
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(kNotEncodedError));
    return covane::ArrayNew(ByteClass(), 1);
}

// Assigns canonical Huffman codes: consecutive numbers within a length, stored under their symbol.
// With the DC luminance counts, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 gets
// 1110.
void JpegEncoder::ComputeHuffmanTable(covane::Array* counts, covane::Array* symbols, covane::Array* table)
{
    int32_t code = 0;
    int32_t position = 0;
    for (int32_t k = 1; k <= 16; ++k)
    {
        for (int32_t j = 0; j < Ints(counts)[k]; ++j)
        {
            covane::ArraySetObject(table, static_cast<size_t>(Ints(symbols)[position]), JpegBitCode::New(k, code));
            ++position;
            ++code;
        }
        // Appends a zero bit for the next length. This must also happen after lengths without
        // codes, or the longer codes would share prefixes with shorter ones.
        code *= 2;
    }
}

// Fills, for each nonzero value, its category (the bit count of its magnitude) and the bits sent
// after the Huffman code. Zero gets no entry; ProcessDataUnit handles it without a lookup.
void JpegEncoder::ComputeCategoryTables()
{
    int32_t* category = Ints(categories);
    for (int32_t c = 1; c <= 15; ++c)
    {
        const int32_t lower = 1 << (c - 1);
        const int32_t upper = 1 << c;
        for (int32_t v = lower; v < upper; ++v)
        {
            category[kValueOffset + v] = c;
            covane::ArraySetObject(bitCodes, static_cast<size_t>(kValueOffset + v), JpegBitCode::New(c, v));
        }
        // Negative values are stored as v + 2^c - 1, which makes their top bit 0 where positive
        // ones have 1. In category 3, 5 is 101 and -5 becomes 7 - 5 = 2, or 010.
        for (int32_t v = -(upper - 1); v <= -lower; ++v)
        {
            category[kValueOffset + v] = c;
            covane::ArraySetObject(bitCodes, static_cast<size_t>(kValueOffset + v), JpegBitCode::New(c, upper - 1 + v));
        }
    }
}

// Derives two forms of each table: the divisors in zigzag order for WriteDqt, and float
// multipliers in natural order for ForwardDctQuantize.
void JpegEncoder::ComputeQuantizationTables()
{
    const int32_t* order = Ints(zigZag);
    const struct
    {
        const int32_t* unscaled;
        covane::Array* table;
        covane::Array* multipliers;
    } sets[] = {{kLuminanceQuantization, yTable, fdtblY}, {kChrominanceQuantization, uvTable, fdtblUV}};
    for (const auto& set : sets)
    {
        for (int32_t i = 0; i < 64; ++i)
        {
            // The 50 rounds to the nearest whole percent step: entry 16 at scale 20 gives (320 +
            // 50) / 100 = 3.7, floored to 3.
            const float scaled = std::floor((static_cast<float>(set.unscaled[i]) * static_cast<float>(scaleFactor) + 50.0f) / 100.0f);
            // The lower bound avoids a division by zero below; the upper one lets WriteDqt store
            // each divisor in one byte.
            Ints(set.table)[order[i]] = static_cast<int32_t>(std::clamp(scaled, 1.0f, 255.0f));
        }
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c)
            {
                // k is a natural index while the divisors are already in zigzag order, so they are
                // read back through order[k]. The factor 8 removes the remaining gain of the two
                // passes.
                const int32_t k = r * 8 + c;
                Floats(set.multipliers)[k] =
                    1.0f / (static_cast<float>(Ints(set.table)[order[k]]) * kAanScale[r] * kAanScale[c] * 8.0f);
            }
    }
}

// The JFIF header. A segment length counts its own two bytes but not the marker: 2 + 5 + 2 + 1 + 4
// + 2 = 16.
void JpegEncoder::WriteApp0()
{
    WriteWord(0xFFE0);
    WriteWord(16);
    for (const char letter : {'J', 'F', 'I', 'F', '\0'})
        WriteByte(letter);
    WriteByte(1);  // version 1.01
    WriteByte(1);
    WriteByte(0);  // no units: the densities give the aspect ratio
    WriteWord(1);
    WriteWord(1);
    WriteByte(0);  // no thumbnail
    WriteByte(0);
}

// Both tables share one segment: 2 + 2 * (1 + 64) = 132. The byte before each table is its id,
// which WriteSof0 refers to, with a zero high half for 8-bit entries.
void JpegEncoder::WriteDqt()
{
    WriteWord(0xFFDB);
    WriteWord(132);
    WriteByte(0);
    for (int32_t i = 0; i < 64; ++i)
        WriteByte(Ints(yTable)[i]);
    WriteByte(1);
    for (int32_t i = 0; i < 64; ++i)
        WriteByte(Ints(uvTable)[i]);
}

void JpegEncoder::WriteSof0()
{
    // A second encoding finds the pixels gone.
    if (image == nullptr)
        Game::RaiseNullReference();
    // Baseline frame header of 2 + 1 + 2 + 2 + 1 + 3 * 3 = 17 bytes, for 8-bit samples. Height
    // comes before width.
    WriteWord(0xFFC0);
    WriteWord(17);
    WriteByte(8);
    WriteWord(image->height);
    WriteWord(image->width);
    WriteByte(3);
    // Component id, sampling factors, quantization table id. 0x11 means one block across and one
    // down, so WriteImageData must emit exactly one block of each component per unit.
    const int32_t components[3][3] = {{1, 0x11, 0}, {2, 0x11, 1}, {3, 0x11, 1}};
    for (const auto& component : components)
        for (const int32_t value : component)
            WriteByte(value);
}

// All four Huffman tables in one segment: 2 + 4 * (1 + 16) + 2 * 12 + 2 * 162 = 418. They come
// from the same counts and symbols as the codes, so a decoder rebuilds identical ones.
void JpegEncoder::WriteDht()
{
    WriteWord(0xFFC4);
    WriteWord(418);
    const struct
    {
        // High half 0 for DC and 1 for AC, low half the table id that WriteSos selects.
        int32_t classAndId;
        covane::Array* counts;
        covane::Array* symbols;
    } tables[] = {{0x00, dcLuminanceCounts, dcLuminanceSymbols}, {0x10, acLuminanceCounts, acLuminanceSymbols},
        {0x01, dcChrominanceCounts, dcChrominanceSymbols}, {0x11, acChrominanceCounts, acChrominanceSymbols}};
    for (const auto& table : tables)
    {
        WriteByte(table.classAndId);
        for (int32_t k = 1; k <= 16; ++k)
            WriteByte(Ints(table.counts)[k]);
        for (size_t i = 0; i < covane::ArrayLength(table.symbols); ++i)
            WriteByte(Ints(table.symbols)[i]);
    }
}

// Scan header of 2 + 1 + 3 * 2 + 3 = 12 bytes; the coded data follows it directly. Each component
// names its id, then its DC and AC table ids in one byte, which must match the tables
// WriteImageData passes.
void JpegEncoder::WriteSos()
{
    WriteWord(0xFFDA);
    WriteWord(12);
    WriteByte(3);
    const int32_t components[3][2] = {{1, 0x00}, {2, 0x11}, {3, 0x11}};
    for (const auto& component : components)
        for (const int32_t value : component)
            WriteByte(value);
    // Coefficients 0 to 63 in a single pass without successive approximation, as a sequential scan
    // requires.
    WriteByte(0);
    WriteByte(63);
    WriteByte(0);
}

// Codes the blocks left to right and top to bottom, as Y, Cb, Cr for each 8 by 8 square. Each
// component keeps its own predictor, starting at 0 and carried across rows of blocks. A width of
// 10 gives two blocks per row.
void JpegEncoder::WriteImageData()
{
    int32_t yPredictor = 0;
    int32_t cbPredictor = 0;
    int32_t crPredictor = 0;
    for (int32_t y0 = 0; y0 < image->height; y0 += 8)
        for (int32_t x0 = 0; x0 < image->width; x0 += 8)
        {
            ConvertBlockToYCbCr(x0, y0);
            yPredictor = ProcessDataUnit(yBlock, fdtblY, yPredictor, yDcHuffman, yAcHuffman);
            cbPredictor = ProcessDataUnit(cbBlock, fdtblUV, cbPredictor, uvDcHuffman, uvAcHuffman);
            crPredictor = ProcessDataUnit(crBlock, fdtblUV, crPredictor, uvDcHuffman, uvAcHuffman);
        }
}

void JpegEncoder::ConvertBlockToYCbCr(int32_t x0, int32_t y0)
{
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
        {
            // Image rows run from the top, the pixel rows from the bottom. With height 10, image
            // row 0 reads pixel row 9, and row 12 asks for -3, which GetPixel turns into 0, the
            // bottom edge.
            const KemraEngine::Color colour = image->GetPixel(x0 + c, image->height - 1 - (y0 + r));
            const float red = colour.r * 255.0f;
            const float green = colour.g * 255.0f;
            const float blue = colour.b * 255.0f;
            const int32_t k = r * 8 + c;
            // Luminance is shifted down by 128 to centre it on 0, as the transform expects. Cb and
            // Cr are centred already: their weights add up to 0, so any grey gives about 0.
            Floats(yBlock)[k] = 0.299f * red + 0.587f * green + 0.114f * blue - 128.0f;
            Floats(cbBlock)[k] = -0.16874f * red - 0.33126f * green + 0.5f * blue;
            Floats(crBlock)[k] = 0.5f * red - 0.41869f * green - 0.08131f * blue;
        }
}

// Transforms the block in place, destroying its samples, and leaves the result in dataUnit in
// zigzag order. dataUnit is shared, so it must be coded before the next call.
void JpegEncoder::ForwardDctQuantize(covane::Array* block, covane::Array* multipliers)
{
    float* data = Floats(block);
    for (int32_t row = 0; row < 8; ++row)
        AanPass(data + row * 8, 1);
    for (int32_t column = 0; column < 8; ++column)
        AanPass(data + column, 8);
    // Applies quantizer, AAN scale and gain in one multiplication. A flat block of 100 with DC
    // divisor 16 sums to 6400, times 1 / 128 gives 50.
    const float* scale = Floats(multipliers);
    int32_t* unit = Ints(dataUnit);
    const int32_t* order = Ints(zigZag);
    // The default rounding mode rounds ties to even.
    for (int32_t i = 0; i < 64; ++i)
        unit[order[i]] = static_cast<int32_t>(std::nearbyint(data[i] * scale[i]));
}

int32_t JpegEncoder::ProcessDataUnit(covane::Array* block, covane::Array* multipliers, int32_t predictor,
    covane::Array* dcTable, covane::Array* acTable)
{
    ForwardDctQuantize(block, multipliers);
    const int32_t* unit = Ints(dataUnit);
    const int32_t* category = Ints(categories);

    // The DC value is sent as its difference from the component's previous block. After 50, a
    // value of 47 gives -3: the code for category 2, then the bits 00.
    const int32_t diff = unit[0] - predictor;
    if (diff == 0)
        WriteBits(CodeAt(dcTable, 0));
    else
    {
        WriteBits(CodeAt(dcTable, category[kValueOffset + diff]));
        WriteBits(CodeAt(bitCodes, kValueOffset + diff));
    }

    // Finds the last nonzero AC coefficient, so trailing zeros cost a single end-of-block code. It
    // ends at 0 when there is none.
    int32_t last = 63;
    while (last > 0 && unit[last] == 0)
        --last;
    if (last == 0)
    {
        WriteBits(CodeAt(acTable, kEndOfBlock));
        return unit[0];
    }
    // Each turn codes a run of zeros and the nonzero value that ends it. The inner loop stops at
    // `last` at the latest, since that coefficient is not zero.
    for (int32_t i = 1; i <= last; ++i)
    {
        const int32_t start = i;
        while (i <= last && unit[i] == 0)
            ++i;
        // Eighteen zeros before a 3 give one sixteen-zeros code, then a run of 2 with category 2,
        // symbol 0x22, and the bits 11.
        int32_t run = i - start;
        for (; run >= 16; run -= 16)
            WriteBits(CodeAt(acTable, kSixteenZeros));
        WriteBits(CodeAt(acTable, run * 16 + category[kValueOffset + unit[i]]));
        WriteBits(CodeAt(bitCodes, kValueOffset + unit[i]));
    }
    // When coefficient 63 is nonzero the block is already full, and a decoder expects no
    // end-of-block code.
    if (last != 63)
        WriteBits(CodeAt(acTable, kEndOfBlock));
    return unit[0];
}

// Appends a code, highest bit first, to a byte that carries over between calls. From an empty
// byte, length 3 and value 5 set bits 7 and 5, leaving pendingByte at 0xA0 and bitPosition at 4.
void JpegEncoder::WriteBits(JpegBitCode* code)
{
    if (code == nullptr)
        Game::RaiseNullReference();
    for (int32_t bit = code->length - 1; bit >= 0; --bit)
    {
        if ((code->value & (1 << bit)) != 0)
            pendingByte |= 1 << bitPosition;
        --bitPosition;
        if (bitPosition < 0)
        {
            // A data byte of 0xFF would read as a marker: stuff a zero after it.
            WriteByte(pendingByte);
            if (pendingByte == 0xFF)
                WriteByte(0);
            pendingByte = 0;
            bitPosition = 7;
        }
    }
}

// Bypasses the bit packing, so it must not be called for header data while a scan byte is half
// filled. The low eight bits are kept.
void JpegEncoder::WriteByte(int32_t value)
{
    output->WriteByte(static_cast<uint8_t>(value));
}

// High byte first, as JPEG requires: 418 goes out as 0x01, 0xA2.
void JpegEncoder::WriteWord(int32_t value)
{
    WriteByte((value >> 8) & 0xFF);
    WriteByte(value & 0xFF);
}

namespace
{
using namespace covane;

// Describes the fields to the script runtime. Fields that hold objects or arrays name their script
// type; plain numbers and flags do not.
constexpr FieldDef kBitCodeFields[] = {
    COVANE_FIELD(JpegBitCode, length, kFieldPublic),
    COVANE_FIELD(JpegBitCode, value, kFieldPublic),
};
// The name registered here has to equal kScriptTypeName, by which BitCodeClass looks the class up.
// The same holds for the other three classes.
KEMRA_GAME_CLASS(JpegBitCodeClass, WithFields(Game::DeclareGameClass("JpegBitCode", "System.Object", kTypePublic,
    sizeof(JpegBitCode)), kBitCodeFields))

constexpr FieldDef kPixelSourceFields[] = {
    COVANE_FIELD(JpegPixelSource, height, kFieldPublic),
    COVANE_FIELD(JpegPixelSource, width, kFieldPublic),
    COVANE_FIELD_TYPED(JpegPixelSource, pixels, "KemraEngine.Color[]", kFieldPublic),
};
// The static New is not listed, here or for the other classes; it serves C++ callers.
constexpr MethodDef kPixelSourceMethods[] = {COVANE_METHOD(JpegPixelSource, GetPixel, kMethodPublic)};
KEMRA_GAME_CLASS(JpegPixelSourceClass, With(Game::DeclareGameClass("JpegPixelSource", "System.Object", kTypePublic,
    sizeof(JpegPixelSource)), kPixelSourceFields, kPixelSourceMethods))

constexpr FieldDef kByteBufferFields[] = {
    COVANE_FIELD_TYPED(JpegByteBuffer, storage, "System.Byte[]", kFieldPrivate),
    COVANE_FIELD(JpegByteBuffer, length, kFieldPrivate),
};
constexpr MethodDef kByteBufferMethods[] = {
    COVANE_METHOD(JpegByteBuffer, WriteByte, kMethodPublic),
    COVANE_METHOD(JpegByteBuffer, GetAllBytes, kMethodPublic),
};
KEMRA_GAME_CLASS(JpegByteBufferClass, With(Game::DeclareGameClass("JpegByteBuffer", "System.Object", kTypePublic,
    sizeof(JpegByteBuffer)), kByteBufferFields, kByteBufferMethods))

constexpr FieldDef kEncoderFields[] = {
    COVANE_FIELD_TYPED(JpegEncoder, zigZag, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, yTable, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, uvTable, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, fdtblY, "System.Single[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, fdtblUV, "System.Single[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, yDcHuffman, "JpegBitCode[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, uvDcHuffman, "JpegBitCode[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, yAcHuffman, "JpegBitCode[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, uvAcHuffman, "JpegBitCode[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, dcLuminanceCounts, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, acLuminanceCounts, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, dcChrominanceCounts, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, acChrominanceCounts, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, dcLuminanceSymbols, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, dcChrominanceSymbols, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, acLuminanceSymbols, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, acChrominanceSymbols, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, bitCodes, "JpegBitCode[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, categories, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD(JpegEncoder, pendingByte, kFieldPrivate),
    COVANE_FIELD(JpegEncoder, bitPosition, kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, output, "JpegByteBuffer", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, dataUnit, "System.Int32[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, yBlock, "System.Single[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, cbBlock, "System.Single[]", kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, crBlock, "System.Single[]", kFieldPrivate),
    COVANE_FIELD(JpegEncoder, done, kFieldPrivate),
    COVANE_FIELD_TYPED(JpegEncoder, image, "JpegPixelSource", kFieldPrivate),
    COVANE_FIELD(JpegEncoder, scaleFactor, kFieldPrivate),
};
// Construct is exposed under the constructor's name. The separate encoding steps are left out,
// since they depend on the order in which Encode runs them.
constexpr MethodDef kEncoderMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &JpegEncoder::Construct, kMethodPublic),
    COVANE_METHOD(JpegEncoder, Encode, kMethodPublic),
    COVANE_METHOD(JpegEncoder, GetBytes, kMethodPublic),
};
KEMRA_GAME_CLASS(JpegEncoderClass, With(Game::DeclareGameClass("JpegEncoder", "System.Object", kTypePublic,
    sizeof(JpegEncoder)), kEncoderFields, kEncoderMethods))
}
