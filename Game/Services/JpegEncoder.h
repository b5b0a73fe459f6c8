#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"

namespace KemraEngine
{
struct Texture2D;
}

// A baseline JPEG encoder in script code: one readable texture in, a JFIF
// file out, held in memory. Sequential DCT with the typical Huffman tables,
// three full-resolution components, no restart markers.

// One Huffman or magnitude code: `length` bits of `value`, right-aligned.
struct JpegBitCode : covane::Object
{
    static constexpr const char* kScriptTypeName = "JpegBitCode";

    int32_t length;
    int32_t value;

    static JpegBitCode* New(int32_t length, int32_t value);
};

// The texture's colours of mip level 0, rows from the bottom.
struct JpegPixelSource : covane::Object
{
    static constexpr const char* kScriptTypeName = "JpegPixelSource";

    int32_t height;
    int32_t width;
    covane::Array* pixels;

    static JpegPixelSource* New(KemraEngine::Texture2D* texture);
    // Coordinates past an edge read the edge, so partial blocks repeat it.
    KemraEngine::Color GetPixel(int32_t x, int32_t y);
};

// A growable in-memory byte stream.
struct JpegByteBuffer : covane::Object
{
    static constexpr const char* kScriptTypeName = "JpegByteBuffer";
    static constexpr const char* kOverflowText = "Arithmetic operation resulted in an overflow.";

    covane::Array* storage;
    int64_t length;

    static JpegByteBuffer* New();
    void WriteByte(uint8_t value);
    // A System.Byte[] of the stream's bytes; a stream longer than an array can
    // index raises OverflowException.
    covane::Array* GetAllBytes();
};

struct JpegEncoder : covane::Object
{
    static constexpr const char* kScriptTypeName = "JpegEncoder";
    static constexpr const char* kNotEncodedError = "JpegEncoder: the bytes were asked for before encoding";
    static constexpr int32_t kValueRange = 65535;
    static constexpr int32_t kValueOffset = 32767;

    covane::Array* zigZag;
    covane::Array* yTable;
    covane::Array* uvTable;
    covane::Array* fdtblY;
    covane::Array* fdtblUV;
    covane::Array* yDcHuffman;
    covane::Array* uvDcHuffman;
    covane::Array* yAcHuffman;
    covane::Array* uvAcHuffman;
    covane::Array* dcLuminanceCounts;
    covane::Array* acLuminanceCounts;
    covane::Array* dcChrominanceCounts;
    covane::Array* acChrominanceCounts;
    covane::Array* dcLuminanceSymbols;
    covane::Array* dcChrominanceSymbols;
    covane::Array* acLuminanceSymbols;
    covane::Array* acChrominanceSymbols;
    covane::Array* bitCodes;
    covane::Array* categories;
    int32_t pendingByte;
    int32_t bitPosition;
    JpegByteBuffer* output;
    covane::Array* dataUnit;
    covane::Array* yBlock;
    covane::Array* cbBlock;
    covane::Array* crBlock;
    bool done;
    JpegPixelSource* image;
    int32_t scaleFactor;

    void Construct(KemraEngine::Texture2D* texture, float quality);
    static JpegEncoder* New(KemraEngine::Texture2D* texture, float quality);
    void Encode();
    covane::Array* GetBytes();

    // The steps of an encoding, in the order Encode takes them.
    void ComputeHuffmanTable(covane::Array* counts, covane::Array* symbols, covane::Array* table);
    void ComputeCategoryTables();
    void ComputeQuantizationTables();
    void WriteApp0();
    void WriteDqt();
    void WriteSof0();
    void WriteDht();
    void WriteSos();
    void WriteImageData();
    void ConvertBlockToYCbCr(int32_t x0, int32_t y0);
    // Codes one block; answers its DC value, the component's next predictor.
    int32_t ProcessDataUnit(covane::Array* block, covane::Array* multipliers, int32_t predictor,
        covane::Array* dcTable, covane::Array* acTable);
    void ForwardDctQuantize(covane::Array* block, covane::Array* multipliers);
    void WriteBits(JpegBitCode* code);
    void WriteByte(int32_t value);
    void WriteWord(int32_t value);
};
