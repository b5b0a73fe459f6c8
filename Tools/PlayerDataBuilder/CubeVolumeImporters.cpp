/*
 * Turns two kinds of JSON description into textures: six face images into a cube map, or a stack
 * of slice images into a volume texture. Both importers first have every listed image decoded to
 * RGBA32 at one common size. Only then do they create the object through the source's `create`,
 * size it from the first image and copy the pixels in behind one another. The decoded images
 * belong to a local list that frees them on every return, and a false result comes with `error`
 * set.
 */
#include "Tools/PlayerDataBuilder/CubeVolumeImporters.h"

#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/ImageBlitter.h"
#include "Runtime/Graphics/ImageDecoder.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
// The images a description lists under `key`, each decoded into RGBA32 (stored
// row 0 at the bottom, as textures keep them); all of one size.
bool ReadImageList(const AssetImportSource& source, const char* key, std::vector<ImageData*>& images,
    std::string& error)
{
    // Parsing without exceptions gives a discarded value for malformed text, so bad JSON, a
    // missing key and a value that is no array all end in the same message.
    const nlohmann::json description = nlohmann::json::parse(source.bytes, nullptr, false);
    if (description.is_discarded() || !description.is_object() || !description.contains(key) ||
        !description[key].is_array())
    {
        error = std::string("a description with \"") + key + "\": a list of image paths";
        return false;
    }
    for (const nlohmann::json& entry : description[key])
    {
        std::string bytes;
        // The order matters: the entry must be known to be a string before it is used as a path,
        // and the bytes must be read before they are tested. The size limit is the volume
        // texture's, and it holds for cube faces as well.
        if (!entry.is_string() || !source.readBeside || !source.readBeside(entry.get<std::string>(), bytes) ||
            !ImageFileDecodes(bytes.data(), bytes.size(), uint32_t(Texture3D::kMaxSize)))
        {
            error = "\"" + (entry.is_string() ? entry.get<std::string>() : entry.dump()) +
                "\" is not a PNG or JPEG image of the content folder";
            return false;
        }
        // A temporary texture serves as the decoder; `view` points into its pixels, so it has to
        // live until the blit below is done.
        Texture2D decoded(kMemTempAlloc);
        decoded.Reset();
        ImageReference view;
        if (!decoded.LoadImageFromMemory(bytes.data(), bytes.size()) || !decoded.GetImageReference(&view, 0, 0))
        {
            error = "\"" + entry.get<std::string>() + "\" does not decode";
            return false;
        }
        // The blit converts whatever format the decoder chose into RGBA32, which lets the row
        // copies count on four bytes a pixel.
        ImageData* image = new ImageData(view.GetWidth(), view.GetHeight(), kTexFormatRGBA32);
        BlitImage(*image, view, 0);
        // The image joins the list before its size is compared, so the list's owner frees it even
        // when it is refused. The first image is compared with itself and passes.
        images.push_back(image);
        if (image->GetWidth() != images[0]->GetWidth() || image->GetHeight() != images[0]->GetHeight())
        {
            error = "\"" + entry.get<std::string>() + "\" differs in size from the first image";
            return false;
        }
    }
    if (images.empty())
    {
        error = std::string("\"") + key + "\" lists no images";
        return false;
    }
    return true;
}

struct ImageList
{
    // Owns the images through raw pointers: a copy of this struct would delete them twice, so it
    // is filled by reference and not passed by value.
    std::vector<ImageData*> images;
    ~ImageList()
    {
        for (ImageData* image : images)
            delete image;
    }
};

void CopyRows(const ImageData& image, uint8_t* destination)
{
    // The destination is packed without gaps, while the source row is found by `GetRowPtr`,
    // whatever its stride. For a width of 64 a row is 256 bytes, and row 3 goes to byte 768.
    const size_t rowBytes = size_t(image.GetWidth()) * 4;
    for (int y = 0; y < image.GetHeight(); ++y)
        std::memcpy(destination + size_t(y) * rowBytes, image.GetRowPtr(y), rowBytes);
}
} // namespace

bool ImportCubemapDescription(const AssetImportSource& source, std::string& error)
{
    ImageList faces;
    if (!ReadImageList(source, "faces", faces.images, error))
        return false;
    if (faces.images.size() != size_t(Cubemap::kFaceCount))
    {
        error = "a cube map lists six faces, +X to -Z";
        return false;
    }
    Cubemap* cube = static_cast<Cubemap*>(source.create(Cubemap::kClassID));
    if (cube == nullptr)
    {
        error = "no cube map could be made";
        return false;
    }
    cube->Reset();
    const int size = faces.images[0]->GetWidth();
    // Testing the first face is enough, since the list reader has already refused any image of
    // another size.
    if (faces.images[0]->GetHeight() != size || !cube->InitTexture(size, size, kTexFormatRGBA32))
    {
        error = "cube faces are square and a power of two in size";
        return false;
    }
    // The distance from one face to the next is asked of the texture itself, so face 2 starts at
    // twice this size. List order is face order.
    const size_t faceBytes = cube->GetSharedTextureData()->GetImageSize();
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
        CopyRows(*faces.images[size_t(face)], cube->GetRawImageData() + size_t(face) * faceBytes);
    cube->SetIsReadable(false);
    // The importer found for the path decides how the name is cut from it, so the path must be one
    // that `FindAssetImporter` knows.
    cube->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}

bool ImportTexture3DDescription(const AssetImportSource& source, std::string& error)
{
    ImageList slices;
    if (!ReadImageList(source, "slices", slices.images, error))
        return false;
    Texture3D* volume = static_cast<Texture3D*>(source.create(Texture3D::kClassID));
    if (volume == nullptr)
    {
        error = "no volume texture could be made";
        return false;
    }
    volume->Reset();
    const ImageData& first = *slices.images[0];
    // The number of slices becomes the depth and is checked with the width and height: three
    // slices are refused just as a width of 3 is.
    if (!volume->InitTexture(first.GetWidth(), first.GetHeight(), int(slices.images.size()), kTexFormatRGBA32, false))
    {
        error = "volume sizes are powers of two up to 2048";
        return false;
    }
    // Slices lie directly behind one another: at 4 x 4 pixels each takes 64 bytes, so slice 3
    // starts at byte 192.
    const size_t sliceBytes = size_t(first.GetWidth()) * size_t(first.GetHeight()) * 4;
    for (size_t slice = 0; slice < slices.images.size(); ++slice)
        CopyRows(*slices.images[slice], volume->GetImageData() + slice * sliceBytes);
    volume->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}
