/*
 * Turns images into PNG or JPEG bytes through libpng and libjpeg, and can save the PNG result to a
 * file. The image-level functions choose a pixel format, convert only when needed and pass raw
 * rows to EncodePNG or EncodeJPEG. Those two own the library objects and buffers, while a guarded
 * helper makes the encoding calls, so a long jump ends inside the helper and cleanup still runs in
 * its caller. Compressed bytes leave through the writer callback, which by default appends to the
 * output array.
 */
#include "Runtime/Graphics/ImageEncoding.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Graphics/ImageBlitter.h"
#include "Runtime/Graphics/ImageReference.h"

namespace
{
constexpr size_t kPNGReserveBytes = 4096;
constexpr size_t kJPEGBufferBytes = 65535;
constexpr int kPNGCompressionLevel = 1;

struct PNGSink
{
    dynamic_array<uint8_t>* out;
    EncodedBytesWriter write;
};

void PNGWriteData(png_structp png, png_bytep data, size_t length)
{
    PNGSink& sink = *static_cast<PNGSink*>(png_get_io_ptr(png));
    sink.write(*sink.out, data, length);
}

// Passed instead of null because libpng would otherwise use its default flush, which treats the
// I/O pointer as a FILE, and here it is a PNGSink.
void PNGFlushNothing(png_structp) {}

// libpng reports failures by long jump: nothing here owns anything.
bool WritePNGGuarded(png_structp png, png_infop info, PNGSink* sink, const uint8_t* pixels, int width, int height,
    int rowBytes, int colourType)
{
    // Has to come before the other libpng calls here: with no error handler supplied, libpng's
    // default one jumps to this buffer and setjmp then returns non-zero.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, sink, &PNGWriteData, &PNGFlushNothing);
    png_set_compression_level(png, kPNGCompressionLevel);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = height - 1; row >= 0; --row)
        png_write_row(png, pixels + size_t(row) * size_t(rowBytes));
    png_write_end(png, nullptr);
    return true;
}

// libjpeg hands back only its own err pointer, so manager must stay the first member for
// JPEGErrorExit to cast it to the whole struct. JPEGDestination relies on the same layout.
struct JPEGErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct JPEGDestination
{
    jpeg_destination_mgr manager;
    JOCTET* buffer;
    size_t used;
    dynamic_array<uint8_t>* out;
    EncodedBytesWriter write;
};

// Replaces libjpeg's default handler, which ends the process. It must not return, since libjpeg
// assumes control never comes back from error_exit.
void JPEGErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JPEGErrors*>(info->err)->jump, 1);
}

void JPEGInitDestination(j_compress_ptr info)
{
    JPEGDestination& destination = *reinterpret_cast<JPEGDestination*>(info->dest);
    destination.manager.next_output_byte = destination.buffer;
    destination.manager.free_in_buffer = kJPEGBufferBytes;
}

// libjpeg calls this when the buffer is full, and the whole buffer counts as output whatever
// free_in_buffer says at that moment. JPEGInitDestination rewinds it, and TRUE tells libjpeg to
// carry on rather than suspend.
boolean JPEGEmptyBuffer(j_compress_ptr info)
{
    JPEGDestination& destination = *reinterpret_cast<JPEGDestination*>(info->dest);
    destination.write(*destination.out, destination.buffer, kJPEGBufferBytes);
    JPEGInitDestination(info);
    return TRUE;
}

// Runs from jpeg_finish_compress and records the unsent tail: with 65000 bytes still free, used is
// 535. WriteJPEGGuarded writes that tail afterwards.
void JPEGTermDestination(j_compress_ptr info)
{
    JPEGDestination& destination = *reinterpret_cast<JPEGDestination*>(info->dest);
    destination.used = kJPEGBufferBytes - destination.manager.free_in_buffer;
}

bool WriteJPEGGuarded(jpeg_compress_struct* info, JPEGErrors* errors, JPEGDestination* destination,
    const uint8_t* pixels, int width, int height, int rowBytes, int quality)
{
    // The error handler and jump target come first because jpeg_create_compress can already fail
    // through them; it preserves err when it clears the struct.
    info->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = &JPEGErrorExit;
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_create_compress(info);
    info->dest = &destination->manager;
    info->image_width = JDIMENSION(width);
    info->image_height = JDIMENSION(height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand and resets the quality, so jpeg_set_quality has to
    // follow it.
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, FALSE);
    jpeg_start_compress(info, TRUE);
    for (int row = height - 1; row >= 0; --row)
    {
        JSAMPROW line = const_cast<JSAMPROW>(pixels + size_t(row) * size_t(rowBytes));
        jpeg_write_scanlines(info, &line, 1);
    }
    jpeg_finish_compress(info);
    destination->write(*destination->out, destination->buffer, destination->used);
    return true;
}

// A view of `image` in `format`, converted into `converted` when it differs.
const ImageReference& InFormat(const ImageReference& image, TextureFormat format, ImageData& converted)
{
    // The result refers to one of the two arguments, so both must outlive it. A conversion that
    // gets no storage leaves `converted` without pixels, which callers detect with IsValid.
    if (image.GetFormat() == format)
        return image;
    converted.Reformat(image, image.GetWidth(), image.GetHeight(), format, 0);
    return converted;
}
} // namespace

void AppendEncodedBytes(dynamic_array<uint8_t>& out, const uint8_t* bytes, size_t count)
{
    // With size 4000, capacity 4096 and 200 new bytes, 4200 are needed and 6144 are reserved.
    // `bytes` must not point into `out`, since reserving may move its storage.
    const size_t needed = out.size() + count;
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() + out.capacity() / 2));
    const size_t start = out.size();
    out.resize_uninitialized(needed);
    std::memcpy(out.data() + start, bytes, count);
}

bool EncodePNG(const uint8_t* pixels, int width, int height, int rowBytes, TextureFormat format,
    dynamic_array<uint8_t>& out, EncodedBytesWriter write)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    PNGSink sink = {&out, write};
    const int colourType = format == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    const bool written =
        info != nullptr && WritePNGGuarded(png, info, &sink, pixels, width, height, rowBytes, colourType);
    // Runs after success and failure alike; a struct that was never created is passed as null,
    // which libpng accepts.
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    return written;
}

bool EncodeJPEG(const uint8_t* pixels, int width, int height, int rowBytes, int quality, dynamic_array<uint8_t>& out,
    EncodedBytesWriter write)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    jpeg_compress_struct info;
    // jpeg_destroy_compress runs even when creation failed. A zeroed struct has no memory manager,
    // so there is then nothing for it to release.
    std::memset(&info, 0, sizeof(info));
    JPEGErrors errors;
    std::memset(&errors, 0, sizeof(errors));
    JPEGDestination destination;
    std::memset(&destination, 0, sizeof(destination));
    destination.buffer = static_cast<JOCTET*>(
        AllocateWithLabel(kJPEGBufferBytes, 16, kMemMallocFree, 0, __FILE__, __LINE__));
    destination.out = &out;
    destination.write = write;
    destination.manager.init_destination = &JPEGInitDestination;
    destination.manager.empty_output_buffer = &JPEGEmptyBuffer;
    destination.manager.term_destination = &JPEGTermDestination;
    const bool written =
        WriteJPEGGuarded(&info, &errors, &destination, pixels, width, height, rowBytes, std::clamp(quality, 1, 100));
    jpeg_destroy_compress(&info);
    FreeWithLabel(destination.buffer, kMemMallocFree);
    return written;
}

bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& out)
{
    if (!image.IsValid())
        return false;
    const TextureFormat format = TextureFormatHasAlpha(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    ImageData converted;
    const ImageReference& source = InFormat(image, format, converted);
    if (!source.IsValid())
        return false;
    out.reserve(std::max(out.capacity(), kPNGReserveBytes));
    // A failed encode may leave partial bytes: that is no success.
    return EncodePNG(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), format, out) &&
        !out.empty();
}

bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& out, int quality)
{
    if (!image.IsValid())
        return false;
    ImageData converted;
    const ImageReference& source = InFormat(image, kTexFormatRGB24, converted);
    if (!source.IsValid())
        return false;
    return EncodeJPEG(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), quality,
               out) &&
        !out.empty();
}

bool SaveImageToPNGFile(const ImageReference& image, const char* path)
{
    // A failed or empty encode stops before WriteBytesToFile is called, so the file is not
    // touched.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    return EncodeImageToPNG(image, bytes) && WriteBytesToFile(bytes.data(), bytes.size(), path);
}
