#pragma once

// What the text fuzz targets share: the object model with the font class on
// a recording device, and a dynamic font of given bytes with its own glyph
// texture.
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Text/Font.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace textfuzz
{
// A bitmap font of two glyphs (space and A), small enough to embed.
inline const char* const kFixtureBDF =
    "STARTFONT 2.1\nFONT -kemra-fixture-medium-r-normal--8-80-75-75-c-60-iso10646-1\nSIZE 8 75 75\n"
    "FONTBOUNDINGBOX 6 8 0 -1\nSTARTPROPERTIES 4\nFAMILY_NAME \"Fixture\"\nFONT_ASCENT 7\nFONT_DESCENT 1\n"
    "PIXEL_SIZE 8\nENDPROPERTIES\nCHARS 2\nSTARTCHAR space\nENCODING 32\nSWIDTH 750 0\nDWIDTH 6 0\nBBX 1 1 0 0\n"
    "BITMAP\n00\nENDCHAR\nSTARTCHAR A\nENCODING 65\nSWIDTH 750 0\nDWIDTH 6 0\nBBX 5 7 0 0\nBITMAP\n20\n50\n88\nF8\n"
    "88\n88\n88\nENDCHAR\nENDFONT\n";

// The device keeps no pixels: the targets only ask that uploads are sound.
class QuietDevice : public RecordingGfxDevice
{
public:
    void UploadTextureSubData2D(TextureID, const uint8_t* data, size_t dataSize, int, int, int, int width,
        int height, int, int) override
    {
        if (dataSize < size_t(width) * size_t(height))
            __builtin_trap();
        if (dataSize > 0)
            m_Sum += data[0] + data[dataSize - 1];
    }
    // A whole texture's pixels are touched at both ends and not kept.
    void UploadTexture2D(TextureID, int, const uint8_t* data, size_t dataSize, int, int, int, int, uint32_t, int,
        int) override
    {
        if (dataSize > 0)
            m_Sum += data[0] + data[dataSize - 1];
    }
    // What the device recorded for the last input: dropped, so a long run
    // does not grow by every call ever made.
    void ForgetRecords()
    {
        calls.clear();
        textureUploads.clear();
        textureParams.clear();
        deletedTextures.clear();
        textureNames.clear();
        nativeTextures.clear();
    }
    unsigned m_Sum = 0;
};

// Starts the object model once; on every later call forgets what the device
// recorded for the previous input.
inline void StartText()
{
    static QuietDevice* device = [] {
        objectfuzz::Start();
        StartObjectModel();
        QuietDevice* quiet = new QuietDevice();
        SetGfxDevice(quiet);
        GetGraphicsCaps().maxTextureSize = 2048;
        return quiet;
    }();
    device->ForgetRecords();
}

inline Font* NewFont()
{
    return static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

// A dynamic font of `bytes` at `size` with a glyph texture of its own, awake.
inline Font* NewDynamicFont(const std::string& bytes, int size, Texture2D*& texture)
{
    texture = Texture2D::CreateFromCode();
    Font* font = NewFont();
    font->Reset();
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontSize(size);
    font->GetFontData().assign(reinterpret_cast<const uint8_t*>(bytes.data()),
        reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
    font->GetFontNames() = {"Fixture"};
    font->GetTexturePtr() = PPtr<Texture>(texture);
    font->AwakeFromLoad(kDefaultAwakeFromLoad);
    return font;
}
} // namespace textfuzz
