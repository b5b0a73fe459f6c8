#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"

// Decodes one image file held in memory. SetSource reads the header (width
// and height); Decode writes the rows into caller storage. Any failure sets
// the error flag and zeroes the size; later calls then do nothing. The codec
// libraries report errors by long jump: the functions that call them hold
// no object with a destructor.
// Thread safety: one decoder per thread; separate decoders may run at once.
class ImageDecoder
{
public:
    typedef size_t (*ReadFunction)(void* userData, uint8_t* buffer, size_t count);

    virtual ~ImageDecoder() = default;
    // With bytes, reads from them (at most 2^31 - 1); without, the decoder is in error.
    void SetSource(const void* bytes, size_t size);
    virtual void SetReadFunction(ReadFunction read, void* userData);
    virtual void ReadHeader() = 0;
    // Rows land at pixels + i × rowBytes, or from the last row up with `flip`.
    virtual void Decode(uint8_t* pixels, int rowBytes, bool flipVertically, TextureFormat format) = 0;

    bool HasError() const { return m_Error; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    // Up to `count` bytes from the source; fewer at its end.
    size_t ReadSource(uint8_t* buffer, size_t count) { return m_Read != nullptr ? m_Read(m_UserData, buffer, count) : 0; }

protected:
    void Fail();

    bool m_Error = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;

private:
    static size_t ReadFromMemory(void* decoder, uint8_t* buffer, size_t count);

    ReadFunction m_Read = nullptr;
    void* m_UserData = nullptr;
    const uint8_t* m_Source = nullptr;
    int32_t m_SourceRemaining = 0;
};

struct png_struct_def;
struct png_info_def;

// PNG through libpng: palette, grey, 16-bit, tRNS, gAMA and interlaced
// files all come out as 8-bit RGBA-family pixels (ARGB32, RGBA32, BGRA32).
class PngDecoder : public ImageDecoder
{
public:
    ~PngDecoder() override;
    void ReadHeader() override;
    void Decode(uint8_t* pixels, int rowBytes, bool flipVertically, TextureFormat format) override;

private:
    void Destroy();
    bool ReadHeaderGuarded();
    bool DecodeGuarded(uint8_t** rows);
    static void ReadData(png_struct_def* png, uint8_t* data, size_t length);

    png_struct_def* m_Png = nullptr;
    png_info_def* m_Info = nullptr;
    // Damaged CRCs are tolerated: web images often carry them.
    bool m_StrictCRC = false;
    uint32_t m_PassCount = 0;
};

struct jpeg_decompress_struct;
struct KemraJpegErrorManager;

// JPEG through libjpeg-turbo's libjpeg interface into RGB24, RGBA32, ARGB32,
// BGR24 or BGRA32. Data cut short reads as ending in an end-of-image marker.
class JpegDecoder : public ImageDecoder
{
public:
    ~JpegDecoder() override;
    void ReadHeader() override;
    void Decode(uint8_t* pixels, int rowBytes, bool flipVertically, TextureFormat format) override;

private:
    void Destroy();

    jpeg_decompress_struct* m_Decompress = nullptr;
    KemraJpegErrorManager* m_ErrorManager = nullptr;
};

// Whether the bytes decode whole as a PNG or a JPEG (tools that must refuse
// damaged files rather than load the question mark). Decodes into scratch
// memory of the image's size, up to `maxSize` pixels a side.
bool ImageFileDecodes(const void* bytes, size_t size, uint32_t maxSize);
