#include "Runtime/GI/GIRealtimeDebug.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/StringUtilities.h"
#include "Platform/Enlighten/InputWorkspaceDebug.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
GIRealtimeState* s_State = nullptr;

RegisterRuntimeInitializeAndCleanup s_StateRegistration(
    [](void*) { s_State = KEMRA_NEW(GIRealtimeState, kMemGI)(); },
    [](void*) {
        if (s_State == nullptr)
            return;
        if (s_State->debugTexture != nullptr)
            DeleteObject(s_State->debugTexture);
        KEMRA_DELETE(s_State, kMemGI);
        s_State = nullptr;
    });

void DestroyDebugTexture(GIRealtimeState& state)
{
    if (state.debugTexture != nullptr)
        DeleteObject(state.debugTexture);
    state.debugTexture = nullptr;
}
}  // namespace

bool HasGIRealtimeState()
{
    return s_State != nullptr;
}

GIRealtimeState& GetGIRealtimeState()
{
    return *s_State;
}

Hash128 GIDebugTextureKey(const EnlightenRuntimeManager& manager, const Hash128& systemHash, int textureType)
{
    const int32_t type = textureType;
    Hash128 key = ChainHash(systemHash, &type, sizeof(type));
    if (textureType == kGITextureAlbedo || textureType == kGITextureEmission)
        key = ChainValue(key, manager.GetAlbedoUpdateCount());
    else if (textureType == kGITextureIrradiance || textureType == kGITextureDirectionality ||
             textureType == kGITextureInputLighting)
        key = ChainValue(key, manager.GetTextureUploadCount());
    return key;
}

namespace
{
// One pixel per input point, rows of max(1, trunc(√x)), each the lights'
// colour at the point clamped to a byte per channel (alpha 255); the rest
// zero. The lighting is the solver's, copied out through its queue.
Texture2D* BuildInputLightingTexture(EnlightenRuntimeManager& manager, const Hash128& systemHash, RadiosityData& data)
{
    const int32_t points = Enlighten::GetNumberOfPointsInInputWorkspace(data.inputWorkspace);
    HLRTManager* solver = manager.GetUpdateManager();
    if (points <= 0 || solver == nullptr)
        return nullptr;
    const int width = std::max(1, (int)std::sqrt((double)points));
    const int height = points / width + 1;
    std::vector<float> lighting((size_t)points * 3, 0.0f);
    Enlighten::GeoGuid id;
    std::memcpy(id.bytes, systemHash.bytes, 16);
    solver->CopyInputLighting(id, lighting.data(), points);
    solver->FlushQueue();
    const EngineString name = FormatString("Kemra GI textype:%d (%dx%d)", kGITextureInputLighting, width, height);
    Texture2D* texture = CreateGITexture(width, height, kGITextureInputLighting, name.c_str());
    if (texture == nullptr)
        return nullptr;
    uint8_t* pixels = texture->GetRawImageData();
    std::memset(pixels, 0, (size_t)width * height * 4);
    for (int32_t i = 0; i < points; ++i)
    {
        Enlighten::InputWorkspaceLitDebugPoint point;
        if (!Enlighten::GetInputWorkspaceLitDebugPoint(data.inputWorkspace, &point, i, lighting.data()))
            continue;
        for (int k = 0; k < 3; ++k)
            pixels[(size_t)i * 4 + k] = (uint8_t)(std::clamp(point.lighting[k], 0.0f, 1.0f) * 255.0f + 0.5f);
        pixels[(size_t)i * 4 + 3] = 255;
    }
    texture->Apply(false, false);
    return texture;
}
}  // namespace

Texture2D* BuildGIDebugTexture(EnlightenRuntimeManager& manager, const Hash128& systemHash, int textureType)
{
    const Hash128 radiosity = manager.GetRadiosityHash(systemHash);
    RadiosityData* data = manager.GetDataStore().FindSystemData(radiosity);
    if (data == nullptr || data->core == nullptr)
        return nullptr;
    if (textureType == kGITextureInputLighting)
        return BuildInputLightingTexture(manager, systemHash, *data);
    int width = 0, height = 0;
    const uint8_t* source = nullptr;
    int sourcePitch = 0;
    AtlasTextureRecord* record = nullptr;
    switch (textureType)
    {
        case kGITextureAlbedo:
        case kGITextureEmission:
            source = textureType == kGITextureAlbedo ? data->albedoPixels : data->emissionPixels;
            width = data->core->albedoWidth;
            height = data->core->albedoHeight;
            sourcePitch = width * 4;
            break;
        case kGITextureOutput:
        case kGITextureIrradiance:
        case kGITextureDirectionality:
        {
            Texture2D* atlas = manager.GetSystemTexture(radiosity, textureType == kGITextureDirectionality ? 1 : 0);
            record = manager.GetSystemAtlasRecord(systemHash);
            int offsetX = 0, offsetY = 0;
            if (atlas == nullptr || record == nullptr || !manager.GetSystemAtlasOffset(systemHash, offsetX, offsetY))
                return nullptr;
            width = data->core->outputWidth;
            height = data->core->outputHeight;
            sourcePitch = atlas->GetDataWidth() * 4;
            source = atlas->GetRawImageData() + (size_t)offsetY * sourcePitch + (size_t)offsetX * 4;
            break;
        }
        default: return nullptr;
    }
    if (source == nullptr || width <= 0 || height <= 0)
        return nullptr;
    const EngineString name = FormatString("Kemra GI textype:%d (%dx%d)", textureType, width, height);
    Texture2D* texture = CreateGITexture(width, height, textureType, name.c_str());
    if (texture == nullptr)
        return nullptr;
    uint8_t* pixels = texture->GetRawImageData();
    // The solver may be writing the atlas: copy under its record's lock.
    if (record != nullptr)
        record->lock.Lock();
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + (size_t)y * width * 4, source + (size_t)y * sourcePitch, (size_t)width * 4);
    if (record != nullptr)
        record->lock.Unlock();
    texture->Apply(false, false);
    return texture;
}

void StepGIRealtimeRenderer(GIRealtimeState& state, int step)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const int n = (int)mapping.GetRenderers().size();
    if (n <= 0)
        return;
    int index = (state.index + step % n) % n;
    if (index < 0)
        index += n;
    index = index < 0 ? 0 : index >= n ? n - 1 : index;
    state.index = index;
    const EnlightenRendererInformation& renderer = mapping.GetRenderers()[(size_t)index];
    state.renderer = renderer.renderer.GetInstanceID();
    const EnlightenSystemInformation* system =
        renderer.systemId >= 0 && (size_t)renderer.systemId < mapping.GetSystems().size()
            ? &mapping.GetSystems()[(size_t)renderer.systemId]
            : nullptr;
    state.systemHash = system ? system->inputSystemHash : Hash128();
}

void GIRealtimeCameraUpdate(GIRealtimeState& state, double now)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (!IsWorldPlaying() || manager == nullptr)
        return;
    if (state.cycling && !state.paused && now > state.nextStep)
    {
        state.nextStep = now + state.interval;
        StepGIRealtimeRenderer(state, 1);
    }
    if (state.renderer == 0 || Object::IDToPointer(state.renderer) == nullptr)
        return;
    const Hash128 key = GIDebugTextureKey(*manager, state.systemHash, state.textureType);
    if (key != state.textureKey)
    {
        state.textureKey.Reset();
        DestroyDebugTexture(state);
        state.debugTexture = BuildGIDebugTexture(*manager, state.systemHash, state.textureType);
        state.textureKey = key;
    }
}
