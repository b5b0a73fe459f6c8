/*
 * Imports an image file as a texture, following the optional settings file beside it. The settings
 * are read and checked before the texture is created, so a bad one fails without making an object.
 * The image is then decoded, converted to the wanted format and mip chain, and given its sampler
 * settings and name. Streaming comes last, because the bytes appended to the resource file must be
 * the pixels in their final form.
 */
#include "Tools/PlayerDataBuilder/TextureImporter.h"

#include <nlohmann/json.hpp>

#include "Runtime/Graphics/ImageBlitter.h"
#include "Runtime/Graphics/ImageDecoder.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
// "<file>.texture.json" beside an image ("Kit.png.texture.json"), each key
// optional: {"filter": 0, "wrap": 1} are the sampler settings the texture
// keeps; {"streamed": true} keeps the pixels in the scene's resource file,
// read when the texture loads; {"format": 4} stores another uncompressed
// format, {"mips": true} a full mip chain, {"readable": true} keeps the
// pixels for scripts. Absent: the defaults.
struct TextureImportSettings
{
    // -1 stands for a key that was not given; the texture then keeps the value it has after Reset
    // and loading.
    int filter = -1;
    int wrap = -1;
    bool streamed = false;
    int format = -1;
    bool mips = false;
    bool readable = false;
};

// The formats an imported image may be stored in: those the blitter writes.
bool IsImportFormat(int format)
{
    return format == kTexFormatAlpha8 || format == kTexFormatRGB24 || format == kTexFormatRGBA32 ||
        format == kTexFormatARGB32 || format == kTexFormatRGB565 || format == kTexFormatARGB4444 ||
        format == kTexFormatRGBA4444 || format == kTexFormatBGRA32 || format == kTexFormatRGBAHalf ||
        format == kTexFormatRGBAFloat;
}

// False means a wrong type as well as an unknown key; ReadTextureSidecar then tries
// ReadIntegerSetting before it reports the key.
bool ReadBooleanSetting(const std::string& key, const nlohmann::json& value, TextureImportSettings& settings)
{
    if (!value.is_boolean())
        return false;
    if (key == "streamed")
        settings.streamed = value.get<bool>();
    else if (key == "mips")
        settings.mips = value.get<bool>();
    else if (key == "readable")
        settings.readable = value.get<bool>();
    else
        return false;
    return true;
}

bool ReadIntegerSetting(const std::string& key, const nlohmann::json& value, TextureImportSettings& settings)
{
    if (!value.is_number_integer())
        return false;
    const int number = value.get<int>();
    // A number out of range falls through to the refusal: "filter": 3 is an error and is not
    // clamped to 2.
    if ((key == "filter" || key == "wrap") && number >= 0 && number <= 2)
        (key == "filter" ? settings.filter : settings.wrap) = number;
    else if (key == "format" && IsImportFormat(number))
        settings.format = number;
    else
        return false;
    return true;
}

// Stores the decoded image in the sidecar's format and mip chain.
bool ApplyStorageSettings(Texture2D& texture, const TextureImportSettings& settings)
{
    const TextureFormat format = settings.format >= 0 ? settings.format : texture.GetTextureFormat();
    // With mips wanted the texture is set up anew even when the format stays the same, since the
    // chain needs its own storage.
    if (format == texture.GetTextureFormat() && !settings.mips)
        return true;
    ImageData decoded;
    ImageReference mip0;
    if (!texture.GetImageReference(&mip0, 0, 0))
        return false;
    // The picture is taken out first because InitTexture sets the texture up again; mip0 is then
    // fetched a second time to refer to the new storage.
    decoded.CopyFrom(mip0, true);
    if (!texture.InitTexture(decoded.GetWidth(), decoded.GetHeight(), format,
            settings.mips ? Texture2D::kMipmapMask : 0, 1, -1) ||
        !texture.GetImageReference(&mip0, 0, 0))
        return false;
    // The blit converts from the decoded format to the new one. It has to fill the top level
    // before RebuildMipMap, which makes the smaller levels from it.
    BlitImage(mip0, decoded, 0);
    texture.RebuildMipMap();
    return true;
}

bool ReadTextureSidecar(const AssetImportSource& source, TextureImportSettings& settings, std::string& error)
{
    // Appended to the full file name, extension included: "UI/Kit.png" looks for
    // "UI/Kit.png.texture.json".
    const std::string sidecarPath = source.path + ".texture.json";
    std::string text;
    // Having no settings file is no error: the defaults stand.
    if (!source.readBeside || !source.readBeside(sidecarPath, text))
        return true;
    // Parsing without exceptions: malformed text gives a discarded value, refused below together
    // with JSON that is not an object.
    const nlohmann::json sidecar = nlohmann::json::parse(text, nullptr, false);
    if (sidecar.is_discarded() || !sidecar.is_object())
    {
        error = "\"" + sidecarPath + "\": a texture's settings are a JSON object";
        return false;
    }
    // A key must be accepted by one of the two readers. "mips": 1 fails in both, as the first
    // wants a boolean and the second does not know the key. The first such key ends the import.
    for (auto it = sidecar.begin(); it != sidecar.end(); ++it)
        if (!ReadBooleanSetting(it.key(), it.value(), settings) && !ReadIntegerSetting(it.key(), it.value(), settings))
        {
            error = "\"" + sidecarPath + "\": \"" + it.key() +
                "\" is not a texture setting (\"filter\" 0-2, \"wrap\" 0-2, \"format\" an uncompressed format, "
                "\"streamed\", \"mips\" or \"readable\" true or false)";
            return false;
        }
    return true;
}
} // namespace

bool ImportImageTexture(const AssetImportSource& source, std::string& error)
{
    TextureImportSettings settings;
    if (!ReadTextureSidecar(source, settings, error))
        return false;
    // Checked before the texture is created, as streamed pixels would have nowhere to go.
    if (settings.streamed && !source.appendResource)
    {
        error = "a streamed texture needs the scene's resource file";
        return false;
    }
    Texture2D* texture = static_cast<Texture2D*>(source.create(Texture2D::kClassID));
    if (texture == nullptr)
    {
        error = "no texture could be made";
        return false;
    }
    texture->Reset();
    // The player shows a question mark for bytes it cannot decode; the build refuses them.
    if (!ImageFileDecodes(source.bytes.data(), source.bytes.size(), uint32_t(Texture2D::kMaxSize)) ||
        !texture->LoadImageFromMemory(source.bytes.data(), source.bytes.size()))
    {
        error = "not a PNG or JPEG image this build can decode";
        return false;
    }
    // Must run before the pixels are streamed below, which copies them as they are then stored.
    if (!ApplyStorageSettings(*texture, settings))
    {
        error = "the image cannot be stored in the texture's format";
        return false;
    }
    if (settings.filter >= 0)
        texture->SetFilterMode(settings.filter);
    if (settings.wrap >= 0)
        texture->SetWrapMode(settings.wrap);
    texture->SetIsReadable(settings.readable);
    texture->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    if (settings.streamed)
    {
        // The raw bytes go into a string because appendResource takes one; it reports the file and
        // offset where they were put.
        const std::string pixels(reinterpret_cast<const char*>(texture->GetRawImageData()), texture->GetRawImageDataSize());
        std::string file;
        uint64_t offset = 0;
        source.appendResource(pixels, file, offset);
        // Offset and size are passed on as 32-bit numbers, so a value above 4294967295 would be
        // cut short without this test.
        if (offset > UINT32_MAX || pixels.size() > UINT32_MAX)
        {
            error = "the scene's resource file grew past 4 GiB";
            return false;
        }
        // From here the texture refers to its pixels by file, offset and size.
        texture->SetStreamedPixels(file.c_str(), uint32_t(offset), uint32_t(pixels.size()));
    }
    return true;
}
