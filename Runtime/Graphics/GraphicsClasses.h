#pragma once

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SharedMaterialData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

#include <vector>

// The graphics-asset subsystem's classes, until it builds them.

// Cube maps keep the 2D texture's stored form until they are built; they
// upload and extract nothing yet.
class Cubemap : public ObjectPlaceholder<89, Texture2D, "Cubemap", false, 1>
{
public:
    explicit Cubemap(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~Cubemap() override {}
    void AwakeFromLoad(AwakeFromLoadMode) override {}
    int GetDimension() const override { return 4; }
    void UploadToGfxDevice() override {}
    void UploadTexture(bool) override {}
    bool ExtractImage(ImageReference*, int, bool, int) const override { return false; }
};

// Volume textures have no stored form or pixels yet.
class Texture3D : public ObjectPlaceholder<117, Texture, "Texture3D", false, 1>
{
public:
    explicit Texture3D(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~Texture3D() override {}
    int GetDimension() const override { return 3; }
    int GetDataWidth() const override { return 0; }
    int GetDataHeight() const override { return 0; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference*, int, bool, int) const override { return false; }
};

typedef ObjectPlaceholder<96, Renderer, "TrailRenderer"> TrailRenderer;
