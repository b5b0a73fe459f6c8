#pragma once

#include "Game/GameAssembly.h"
#include "Game/Gameplay/SectionData.h"
#include "ScriptAPI/core/GameObject.h"

// One section of the run's world and the tree grown from it. This form is
// what the run controller calls while the generator itself is built: a
// section made on a new object with its kind and theme, and the calls
// recorded (building ahead, guides) without placing anything.
struct SectionGenerator : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "SectionGenerator";
    static constexpr const char* kObjectName = "Section";

    int32_t kind;
    int32_t theme;
    bool zoneSection;
    int32_t footprintUpdates;
    int32_t guideUpdates;
    // List`1<System.Int32>: depth, then side, of each BuildAhead.
    covane::ListObject* buildAheadCalls;

    static int32_t sectionSerial;

    static SectionGenerator* CreateSection(int32_t kind, int32_t theme);
    void UpdateFootprint() { ++footprintUpdates; }
    void BuildAhead(int32_t depth, int32_t side);
    covane::Object* StartTutorialRoutine(int32_t /*step*/) { return nullptr; }
    void UpdateGuides(bool /*active*/, int32_t /*side*/, bool /*root*/, int32_t /*turns*/) { ++guideUpdates; }
    bool IsZoneSection() { return zoneSection; }
};
