#include "Game/Gameplay/SectionGenerator.h"

int32_t SectionGenerator::sectionSerial = 0;

namespace
{
constexpr const char* kIntListClass = "System.Collections.Generic.List`1<System.Int32>";
}

SectionGenerator* SectionGenerator::CreateSection(int32_t kind, int32_t theme)
{
    auto* made = KemraEngine::GameObject::New(covane::StringNew(kObjectName));
    auto* section = made->AddComponent<SectionGenerator>();
    section->kind = kind;
    section->theme = theme;
    ++sectionSerial;
    return section;
}

void SectionGenerator::BuildAhead(int32_t depth, int32_t side)
{
    if (buildAheadCalls == nullptr)
        buildAheadCalls = covane::ListNew(covane::ClassFromFullName(kIntListClass));
    covane::ListAdd(buildAheadCalls, &depth);
    covane::ListAdd(buildAheadCalls, &side);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(SectionGenerator, kind, kFieldPublic),
    COVANE_FIELD(SectionGenerator, theme, kFieldPublic),
    COVANE_FIELD(SectionGenerator, zoneSection, kFieldPublic),
    COVANE_FIELD(SectionGenerator, footprintUpdates, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(SectionGenerator, guideUpdates, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(SectionGenerator, buildAheadCalls, kIntListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(SectionGenerator, sectionSerial, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(SectionGenerator, CreateSection, kMethodPublic | kMethodStatic),
    COVANE_METHOD(SectionGenerator, UpdateFootprint, kMethodPublic),
    COVANE_METHOD(SectionGenerator, BuildAhead, kMethodPublic),
    COVANE_METHOD(SectionGenerator, StartTutorialRoutine, kMethodPublic),
    COVANE_METHOD(SectionGenerator, UpdateGuides, kMethodPublic),
    COVANE_METHOD(SectionGenerator, IsZoneSection, kMethodPublic),
};
KEMRA_GAME_CLASS(SectionGeneratorClass, With(Game::DeclareGameClass("SectionGenerator", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(SectionGenerator)), kFields, kMethods))
}
