#pragma once

#include "Game/GameAssembly.h"

// The device's quality class by its hardware generation, and whether it is
// one of the generations the scene lists.
struct DeviceQualityPreset : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DeviceQualityPreset";
    static constexpr const char* kPopupPrefix = "Device: ";

    covane::Array* listedGenerations;  // System.String[]
    bool isListedDevice;
    bool highQuality;
    // Set on devices that should not fill the run's pools ahead of play.
    bool skipPreload;

    void Start();
    bool GetIsListedDevice() { return isListedDevice; }
    void SetIsListedDevice(bool value) { isListedDevice = value; }
    bool GetHighQuality() { return highQuality; }
    void SetHighQuality(bool value) { highQuality = value; }

    static bool IsListedDevice(covane::Array* names);
    static int32_t GetQualityLevelForDevice();

    // The level of generation g among `levels` quality levels, within 0..levels - 1.
    static int32_t QualityLevelOf(int32_t generation, int32_t levels);
    // The name of a generation value ("Unknown" for one the table lacks).
    static const char* GenerationName(int32_t generation);
};
