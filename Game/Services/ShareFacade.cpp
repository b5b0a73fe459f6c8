/*
 * Holds the state of a sharing interface whose share operations do nothing. The texts are created
 * on demand by EnsureTexts, which Init calls before it replaces one of them; the numbers, the flag
 * and the target have fixed first values. ResetState returns everything to the starting state,
 * after which the texts are created anew.
 */
#include "Game/Services/ShareFacade.h"


// ResetState repeats these first values, so a change here has to be made there too.
int32_t ShareFacade::modeA = 1;
int32_t ShareFacade::pendingScore = 0;
bool ShareFacade::requestedFlag = false;
covane::String* ShareFacade::textA = nullptr;
covane::String* ShareFacade::textB = nullptr;
float ShareFacade::valueA = -1.0f;
covane::String* ShareFacade::textC = nullptr;
covane::Object* ShareFacade::target = nullptr;

// textA alone tells whether the three texts exist. Code that sets it before the first call keeps
// textB and textC from being made.
void ShareFacade::EnsureTexts()
{
    if (textA != nullptr)
        return;
    textA = covane::StringNew(kTextA);
    textB = covane::StringNew(kTextB);
    textC = covane::StringNew("");
}

void ShareFacade::ResetState()
{
    modeA = 1;
    pendingScore = 0;
    requestedFlag = false;
    // Clearing textA is what lets the next EnsureTexts run again.
    textA = textB = textC = nullptr;
    valueA = -1.0f;
    target = nullptr;
}

void ShareFacade::Init()
{
    // Has to come first: on first use EnsureTexts also sets textC, and would overwrite the text
    // assigned below if it ran later.
    EnsureTexts();
    textC = covane::StringNew(kTextAfterInit);
}

// The flag latches: passing false changes nothing, and within this class only ResetState clears
// it.
void ShareFacade::SetRequested(bool requested)
{
    if (requested)
        requestedFlag = true;
}

covane::CoroutineEnumerator* ShareFacade::CreateRoutine()
{
    // Nothing to wait for: the routine ends on its first step.
    co_return;
}

namespace
{
using namespace covane;

constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(ShareFacade, modeA, kFieldPublic),
    COVANE_STATIC_FIELD(ShareFacade, pendingScore, kFieldPublic),
    COVANE_STATIC_FIELD(ShareFacade, requestedFlag, kFieldPublic),
    COVANE_STATIC_FIELD(ShareFacade, textA, kFieldPublic),
    COVANE_STATIC_FIELD(ShareFacade, textB, kFieldPublic),
    COVANE_STATIC_FIELD(ShareFacade, valueA, kFieldPublic),
    COVANE_STATIC_FIELD(ShareFacade, textC, kFieldPublic),
    COVANE_STATIC_FIELD(ShareFacade, target, kFieldPublic),
};
// ResetState is not listed, so this table does not offer it to scripts; the do-nothing share
// methods are, so calls to them still resolve.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ShareFacade, EnsureTexts, kStatic),
    COVANE_METHOD(ShareFacade, Init, kStatic),
    COVANE_METHOD(ShareFacade, IsAvailable, kStatic),
    COVANE_METHOD(ShareFacade, ShareText, kStatic),
    COVANE_METHOD(ShareFacade, ShareResult, kStatic),
    COVANE_METHOD(ShareFacade, ShareScore, kStatic),
    COVANE_METHOD(ShareFacade, ShareImage, kStatic),
    COVANE_METHOD(ShareFacade, ShareScreenshot, kStatic),
    COVANE_METHOD(ShareFacade, ShareApp, kStatic),
    COVANE_METHOD(ShareFacade, ShareOptions, kStatic),
    COVANE_METHOD(ShareFacade, SetRequested, kStatic),
    COVANE_METHOD(ShareFacade, SetTarget, kStatic),
    COVANE_METHOD(ShareFacade, CreateRoutine, kStatic),
};
KEMRA_GAME_CLASS(ShareFacadeClass, With(Game::DeclareGameClass("ShareFacade", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ShareFacade)), kFields, kMethods))
}
