/*
 * Decodes PNG and JPEG bytes from memory or a caller's read function into caller-owned rows,
 * through libpng and libjpeg. Setting a source reads the header at once, which gives the size the
 * caller needs to allocate pixels; Decode then continues on the same library state and destroys
 * it, so a header serves one decode. Both libraries pull their input through ReadSource. Their
 * errors jump back to the latest setjmp, which turns them into a false return and then the sticky
 * error flag.
 */
#include "Runtime/Graphics/ImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "Runtime/Core/MemoryManager.h"

void ImageDecoder::SetSource(const void* bytes, size_t size)
{
    // The remaining count is kept as int32_t, so larger sizes are refused before the cast. A zero
    // size with a valid pointer passes here and fails in ReadHeader, where the first read gets no
    // bytes.
    if (bytes == nullptr || size > size_t(std::numeric_limits<int32_t>::max()))
    {
        Fail();
        return;
    }
    m_Source = static_cast<const uint8_t*>(bytes);
    m_SourceRemaining = int32_t(size);
    // The source fields must be set first, because this call already reads the header through
    // them.
    SetReadFunction(&ImageDecoder::ReadFromMemory, this);
}

void ImageDecoder::SetReadFunction(ReadFunction read, void* userData)
{
    m_Read = read;
    m_UserData = userData;
    ReadHeader();
}

void ImageDecoder::Fail()
{
    m_Error = true;
    // The size goes to zero too, so a caller that looks only at width and height sees an empty
    // image.
    m_Width = m_Height = 0;
}

size_t ImageDecoder::ReadFromMemory(void* decoder, uint8_t* buffer, size_t count)
{
    ImageDecoder& self = *static_cast<ImageDecoder*>(decoder);
    // Clamping to what is left makes a read at the end return fewer bytes, down to 0, which the
    // PNG and JPEG readers each treat in their own way.
    const size_t taken = std::min(count, size_t(self.m_SourceRemaining));
    std::memcpy(buffer, self.m_Source, taken);
    self.m_Source += taken;
    self.m_SourceRemaining -= int32_t(taken);
    return taken;
}

// ---- PNG ----

PngDecoder::~PngDecoder()
{
    Destroy();
}

void PngDecoder::Destroy()
{
    if (m_Png != nullptr)
        png_destroy_read_struct(&m_Png, m_Info != nullptr ? &m_Info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

void PngDecoder::ReadData(png_struct_def* png, uint8_t* data, size_t length)
{
    PngDecoder& self = *static_cast<PngDecoder*>(png_get_io_ptr(png));
    // libpng needs exactly the bytes it asked for, so a short read ends the decode as an error.
    // png_error does not return.
    if (self.ReadSource(data, length) != length)
        png_error(png, "Read Error");
}

namespace
{
// Corrupt files are expected here: the decoder's error flag tells, not the console.
void IgnorePngMessage(png_structp, png_const_charp) {}
// libpng must not get control back from its error handler. The jump lands in whichever function
// last called setjmp on this png struct, so each stage sets its own target before calling the
// library.
void PngErrorJump(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}
} // namespace

bool PngDecoder::ReadHeaderGuarded()
{
    if (setjmp(png_jmpbuf(m_Png)) != 0)
        return false;
    png_set_read_fn(m_Png, this, &PngDecoder::ReadData);
    png_read_info(m_Png, m_Info);
    m_Width = png_get_image_width(m_Png, m_Info);
    m_Height = png_get_image_height(m_Png, m_Info);
    return true;
}

void PngDecoder::ReadHeader()
{
    if (m_Error)
        return;
    m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngErrorJump, &IgnorePngMessage);
    m_Info = m_Png != nullptr ? png_create_info_struct(m_Png) : nullptr;
    // Creation can fail for either struct. Destroy accepts both cases, since it passes the info
    // pointer only when there is one.
    if (m_Info == nullptr || !ReadHeaderGuarded())
    {
        Fail();
        Destroy();
    }
}

namespace
{
// The transforms that give 8-bit RGBA-family pixels in `format`'s order.
bool SetPngTransforms(png_structp png, png_infop info, TextureFormat format)
{
    const int colourType = png_get_color_type(png, info);
    // Judged by the file's colour type alone, so a palette image with tRNS counts as having no
    // alpha here.
    const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (format)
    {
        case kTexFormatBGRA32:
            png_set_bgr(png);
            if (!hasAlpha)
                png_set_filler(png, 0xff, PNG_FILLER_AFTER);
            break;
        case kTexFormatARGB32:
            if (!hasAlpha)
                png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
            // For every image: a palette or grey image with tRNS gains its
            // alpha after the filler decision, and must still end up first.
            png_set_swap_alpha(png);
            break;
        case kTexFormatRGBA32:
            if (!hasAlpha)
                png_set_filler(png, 0xff, PNG_FILLER_AFTER);
            break;
        default: return false;
    }
    // Samples of 16 bits are cut to 8 and samples under 8 bits get a byte each, so with the filler
    // or alpha every pixel takes 4 bytes.
    png_set_strip_16(png);
    png_set_packing(png);
    return true;
}

void SetPngExpansion(png_structp png, png_infop info, bool strictCRC)
{
    if (!strictCRC)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    // Grey is spread over three channels after the expansions above: an opaque 8-bit grey of 100
    // comes out in RGBA32 as 100, 100, 100, 255.
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma = 0.0;
    // Applied only when the file states a gamma. With 0.45455 in the file the exponent is 1 / (2.0
    // × 0.45455), about 1.1, so a sample of 128 becomes about 119.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
}
} // namespace

bool PngDecoder::DecodeGuarded(uint8_t** rows)
{
    // Its own jump target, so an error while reading rows returns false to Decode, which is still
    // running and can free the row table.
    if (setjmp(png_jmpbuf(m_Png)) != 0)
        return false;
    m_PassCount = uint32_t(png_set_interlace_handling(m_Png));
    // Must follow every transform and the interlace setting, since it fixes the output row layout
    // from them.
    png_read_update_info(m_Png, m_Info);
    png_read_image(m_Png, rows);
    // Reads on to the end of the file, so data cut off after the last row still counts as a
    // failure.
    png_read_end(m_Png, nullptr);
    return true;
}

void PngDecoder::Decode(uint8_t* pixels, int rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Error || m_Png == nullptr)
        return;
    // Volatile keeps the value defined after a jump back to the setjmp below.
    volatile bool decoded = false;
    // The target set while reading the header died with that function's frame, so a new one is
    // needed before any libpng call that may fail. An unsupported format also leaves decoded
    // false.
    if (setjmp(png_jmpbuf(m_Png)) == 0 && SetPngTransforms(m_Png, m_Info, format))
    {
        SetPngExpansion(m_Png, m_Info, m_StrictCRC);
        uint8_t** rows = static_cast<uint8_t**>(
            AllocateWithLabel(sizeof(uint8_t*) * m_Height, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
        // Flipping only reorders the pointers: with height 4, file row 0 goes to pixels + 3 ×
        // rowBytes and row 3 to pixels.
        for (uint32_t i = 0; i < m_Height; ++i)
            rows[i] = pixels + size_t(flipVertically ? m_Height - 1 - i : i) * size_t(rowBytes);
        decoded = DecodeGuarded(rows);
        FreeWithLabel(rows, kMemTempAlloc);
    }
    if (!decoded)
        Fail();
    // Runs on success and failure alike. A second Decode finds no png struct and returns without
    // writing or changing the error flag.
    Destroy();
}

// ---- JPEG ----

namespace
{
constexpr size_t kJpegInputBufferBytes = 65536;
const JOCTET kEndOfImage[2] = {0xFF, 0xD9};
} // namespace

// The library's manager must stay the first member: info->err points at it, and JpegErrorExit
// casts that pointer back to the whole struct.
struct KemraJpegErrorManager
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

namespace
{
// Also relies on its first member, as info->src is cast back to this type. It and its buffer live
// in the library's permanent pool and go with jpeg_destroy_decompress.
struct JpegSource
{
    jpeg_source_mgr manager;
    ImageDecoder* decoder;
    JOCTET* buffer;
};

void JpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<KemraJpegErrorManager*>(info->err)->jump, 1);
}

// Damaged and truncated files are expected: the decoder's error flag tells.
void JpegSilentMessage(j_common_ptr) {}

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// Fewer bytes than asked means the end: an end-of-image marker follows them,
// so the library never reads past the caller's bytes.
boolean JpegFillInputBuffer(j_decompress_ptr info)
{
    JpegSource& source = *reinterpret_cast<JpegSource*>(info->src);
    size_t count = source.decoder->ReadSource(source.buffer, kJpegInputBufferBytes);
    // A 70000-byte file fills 65536 bytes, then 4464 plus the 2 marker bytes. Later calls deliver
    // the marker alone, so a fill never comes back empty.
    if (count < kJpegInputBufferBytes)
    {
        std::memcpy(source.buffer + count, kEndOfImage, sizeof(kEndOfImage));
        count += sizeof(kEndOfImage);
    }
    source.manager.next_input_byte = source.buffer;
    source.manager.bytes_in_buffer = count;
    return TRUE;
}

void JpegSkipInputData(j_decompress_ptr info, long count)
{
    JpegSource& source = *reinterpret_cast<JpegSource*>(info->src);
    // Skipping 100000 with 30000 buffered leaves 70000, then 4464 after one full refill, which the
    // last step takes from the next buffer. The loop ends even past the end of the data, because
    // each refill supplies at least 2 bytes.
    while (count > long(source.manager.bytes_in_buffer))
    {
        count -= long(source.manager.bytes_in_buffer);
        JpegFillInputBuffer(info);
    }
    if (count > 0)
    {
        source.manager.next_input_byte += count;
        source.manager.bytes_in_buffer -= size_t(count);
    }
}

bool JpegColourSpace(TextureFormat format, J_COLOR_SPACE& space)
{
    switch (format)
    {
        case kTexFormatRGB24: space = JCS_RGB; return true;
        case kTexFormatRGBA32: space = JCS_EXT_RGBA; return true;
        case kTexFormatARGB32: space = JCS_EXT_ARGB; return true;
        case kTexFormatBGR24: space = JCS_EXT_BGR; return true;
        case kTexFormatBGRA32: space = JCS_EXT_BGRA; return true;
        default: return false;
    }
}
} // namespace

// The library's error exit jumps here: nothing with a destructor lives in
// these functions between setjmp and the library calls.
namespace
{
bool JpegReadHeaderGuarded(jpeg_decompress_struct* info, KemraJpegErrorManager* errors, ImageDecoder* decoder)
{
    info->err = jpeg_std_error(&errors->manager);
    // Set after jpeg_std_error, which fills in the default handlers and would overwrite these.
    errors->manager.error_exit = &JpegErrorExit;
    errors->manager.output_message = &JpegSilentMessage;
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_create_decompress(info);
    JpegSource* source = static_cast<JpegSource*>(
        info->mem->alloc_small(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegSource)));
    source->buffer = static_cast<JOCTET*>(info->mem->alloc_small(reinterpret_cast<j_common_ptr>(info),
        JPOOL_PERMANENT, kJpegInputBufferBytes + sizeof(kEndOfImage)));
    source->decoder = decoder;
    source->manager.init_source = &JpegInitSource;
    source->manager.fill_input_buffer = &JpegFillInputBuffer;
    source->manager.skip_input_data = &JpegSkipInputData;
    source->manager.resync_to_restart = &jpeg_resync_to_restart;
    source->manager.term_source = &JpegTermSource;
    // An empty buffer makes the library call the fill function on its first read, which is why the
    // init callback has nothing to do.
    source->manager.bytes_in_buffer = 0;
    source->manager.next_input_byte = nullptr;
    info->src = &source->manager;
    return jpeg_read_header(info, TRUE) == JPEG_HEADER_OK && info->image_height != 0;
}

bool JpegDecodeGuarded(jpeg_decompress_struct* info, KemraJpegErrorManager* errors, uint8_t* pixels, int rowBytes,
    bool flip, J_COLOR_SPACE space)
{
    if (setjmp(errors->jump) != 0)
        return false;
    // Must come between jpeg_read_header, which picks a default output space, and
    // jpeg_start_decompress, which uses it.
    info->out_color_space = space;
    if (!jpeg_start_decompress(info))
        return false;
    const JDIMENSION height = info->output_height;
    while (info->output_scanline < height)
    {
        // Taken before the read, since jpeg_read_scanlines advances output_scanline.
        const JDIMENSION i = info->output_scanline;
        JSAMPROW row = pixels + size_t(flip ? height - 1 - i : i) * size_t(rowBytes);
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}
} // namespace

JpegDecoder::~JpegDecoder()
{
    Destroy();
}

void JpegDecoder::Destroy()
{
    if (m_Decompress != nullptr)
    {
        // The library state goes first, while the error manager it points to still exists.
        jpeg_destroy_decompress(m_Decompress);
        FreeWithLabel(m_Decompress, kMemTempAlloc);
    }
    if (m_ErrorManager != nullptr)
        FreeWithLabel(m_ErrorManager, kMemTempAlloc);
    m_Decompress = nullptr;
    m_ErrorManager = nullptr;
}

void JpegDecoder::ReadHeader()
{
    if (m_Error)
        return;
    m_Decompress = static_cast<jpeg_decompress_struct*>(
        AllocateWithLabel(sizeof(jpeg_decompress_struct), 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    m_ErrorManager = static_cast<KemraJpegErrorManager*>(
        AllocateWithLabel(sizeof(KemraJpegErrorManager), 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    // Zeroed so that Destroy also works when creation fails early: jpeg_destroy_decompress skips
    // the pools when the memory manager pointer is null.
    std::memset(m_Decompress, 0, sizeof(jpeg_decompress_struct));
    std::memset(m_ErrorManager, 0, sizeof(KemraJpegErrorManager));
    if (!JpegReadHeaderGuarded(m_Decompress, m_ErrorManager, this))
    {
        Fail();
        Destroy();
        return;
    }
    m_Width = m_Decompress->image_width;
    m_Height = m_Decompress->image_height;
}

void JpegDecoder::Decode(uint8_t* pixels, int rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Error || m_Decompress == nullptr)
        return;
    J_COLOR_SPACE space = JCS_RGB;
    // An unsupported format fails before any pixel is written; an error during decoding can leave
    // earlier rows in the caller's storage.
    if (!JpegColourSpace(format, space) ||
        !JpegDecodeGuarded(m_Decompress, m_ErrorManager, pixels, rowBytes, flipVertically, space))
        Fail();
    Destroy();
}

namespace
{
bool DecodesWith(ImageDecoder& decoder, const void* bytes, size_t size, uint32_t maxSize)
{
    decoder.SetSource(bytes, size);
    // The size limit is checked before allocating, so a header cannot demand an arbitrarily large
    // scratch block.
    if (decoder.HasError() || decoder.GetWidth() == 0 || decoder.GetWidth() > maxSize ||
        decoder.GetHeight() > maxSize)
        return false;
    // Four bytes per RGBA32 pixel, a format both decoders accept: 100 × 50 pixels need 400 bytes a
    // row and 20000 in all.
    const size_t rowBytes = size_t(decoder.GetWidth()) * 4;
    uint8_t* scratch = static_cast<uint8_t*>(
        AllocateWithLabel(rowBytes * decoder.GetHeight(), 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    decoder.Decode(scratch, int(rowBytes), false, kTexFormatRGBA32);
    FreeWithLabel(scratch, kMemTempAlloc);
    // Asked again because a good header can precede damaged pixel data.
    return !decoder.HasError();
}
} // namespace

bool ImageFileDecodes(const void* bytes, size_t size, uint32_t maxSize)
{
    if (bytes == nullptr || size == 0)
        return false;
    const uint8_t first = *static_cast<const uint8_t*>(bytes);
    // The first byte only decides whether JPEG is tried first. After a failure PNG gets a new
    // decoder, which starts again from the first byte with its error flag clear.
    if (first == 0xFF)
    {
        JpegDecoder jpeg;
        if (DecodesWith(jpeg, bytes, size, maxSize))
            return true;
    }
    PngDecoder png;
    return DecodesWith(png, bytes, size, maxSize);
}
