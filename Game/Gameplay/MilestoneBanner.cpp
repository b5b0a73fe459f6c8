/*
 * Announces distance milestones by queueing lines of text and sliding them in and out one at a
 * time. Update compares the run's distance with nextMilestone and passes the text to Show, which
 * adds a line and starts DisplayRoutine if the queue was empty. The routine leaves a line at the
 * head of the queue while it is on screen, so lines added meanwhile wait for its loop. Reset
 * empties the queue and starts the milestones again from zero.
 */
#include "Game/Gameplay/MilestoneBanner.h"

#include <cmath>
#include <string>

#include "Game/Gameplay/ConfigTable.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/UILabel.h"
#include "ScriptAPI/core/Transform.h"

MilestoneBanner* MilestoneBanner::Instance = nullptr;

namespace
{
constexpr const char* kQueueClass = "System.Collections.Generic.List`1<BannerLine>";

// A list element is itself a pointer, so the element address is a pointer to a pointer.
BannerLine* LineAt(covane::ListObject* list, int32_t index)
{
    return *static_cast<BannerLine**>(covane::ListElementAddress(list, index));
}

// The milestone text with "{0}" replaced by the metres.
covane::String* MilestoneText(int32_t metres)
{
    std::string text = covane::StringToUTF8(ConfigTable::GetText(covane::StringNew(MilestoneBanner::kMilestoneTextKey)));
    // "Reached {0} m" with 250 gives "Reached 250 m". A text without the placeholder gets the
    // number after a space, so the distance is shown either way.
    const size_t at = text.find("{0}");
    const std::string number = std::to_string(metres);
    if (at == std::string::npos)
        text += " " + number;
    else
        text.replace(at, 3, number);
    return covane::StringNew(text.c_str());
}
}

BannerLine* BannerLine::New(covane::String* text)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* line = static_cast<BannerLine*>(covane::NewObject(klass));
    line->text = text;
    line->duration = 2.0f;
    return line;
}

void MilestoneBanner::Construct()
{
    hiddenPosition = KemraEngine::Vector3(0.0f, 270.0f, -100.0f);
    shownPosition = KemraEngine::Vector3(0.0f, 80.0f, -100.0f);
    queue = covane::ListNew(covane::ClassFromFullName(kQueueClass));
}

// Takes at most one step a call, so a jump in distance is caught up over several frames. From 0,
// 250 metres gives 250. From 1000, 1248 metres gives 0 because 1250 is not reached, and from 1249
// on the step is 500, which makes 1500 the next one.
int32_t MilestoneBanner::StepMilestone(int32_t& next, int32_t metres)
{
    if (metres <= kShortStepsEnd && metres >= next + 250)
        return next += 250;
    if (metres >= next + 500)
        return next += 500;
    return 0;
}

void MilestoneBanner::Update()
{
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    // Rounding up announces a milestone within its last metre: 249.2 counts as 250.
    const int32_t metres = static_cast<int32_t>(std::ceil(run->distance));
    if (const int32_t milestone = StepMilestone(nextMilestone, metres))
        Show(MilestoneText(milestone));
}

void MilestoneBanner::Show(covane::String* text)
{
    BannerLine* line = BannerLine::New(text);
    covane::ListAdd(queue, &line);
    // A size of 1 means the queue was empty before this line. With more lines queued, the loop in
    // DisplayRoutine gets to the new one by itself.
    if (queue->_size == 1)
        Game::StartCoroutine(this, DisplayRoutine());
}

void MilestoneBanner::Slide(KemraEngine::Vector3 to)
{
    slideTween = TweenPosition::Begin(get_gameObject(), kSlideSeconds, to);
}

// Each line takes 0.25 s in, its duration, and 0.25 s out, which is 2.5 s for the default of 2 s.
// One more 0.25 s passes before the first.
covane::CoroutineEnumerator* MilestoneBanner::DisplayRoutine()
{
    co_yield Game::WaitSeconds(kSlideSeconds);
    while (queue->_size > 0)
    {
        BannerLine* line = LineAt(queue, 0);
        if (label)
            label->SetText(line->text);
        static_cast<KemraEngine::Transform*>(get_transform())->set_localPosition(hiddenPosition);
        Slide(shownPosition);
        co_yield Game::WaitSeconds(kSlideSeconds);
        // A negative duration counts as zero.
        co_yield Game::WaitSeconds(std::fmax(line->duration, 0.0f));
        Slide(hiddenPosition);
        co_yield Game::WaitSeconds(kSlideSeconds);
        // A reset may have emptied the queue meanwhile.
        if (queue->_size > 0)
            covane::ListRemoveAt(queue, 0);
    }
}

void MilestoneBanner::Reset()
{
    // The tween goes before the position is set below, or it could move the banner away from there
    // again.
    if (slideTween)
        KemraEngine::Object::DestroyNow(slideTween.Get());
    slideTween = nullptr;
    nextMilestone = 0;
    // A DisplayRoutine waiting at this moment finds the queue empty when it resumes and ends.
    while (queue->_size > 0)
        covane::ListRemoveAt(queue, queue->_size - 1);
    static_cast<KemraEngine::Transform*>(get_transform())->set_localPosition(hiddenPosition);
}

namespace
{
using namespace covane;

constexpr FieldDef kLineFields[] = {
    COVANE_FIELD(BannerLine, text, kFieldPublic),
    COVANE_FIELD(BannerLine, duration, kFieldPublic),
};
KEMRA_GAME_CLASS(BannerLineClass, WithFields(Game::DeclareGameClass("BannerLine", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(BannerLine)), kLineFields))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(MilestoneBanner, nextMilestone, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(MilestoneBanner, hiddenPosition, kFieldPublic),
    COVANE_FIELD(MilestoneBanner, shownPosition, kFieldPublic),
    COVANE_FIELD_TYPED(MilestoneBanner, queue, kQueueClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MilestoneBanner, label, kFieldPublic),
    COVANE_FIELD(MilestoneBanner, slideTween, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(MilestoneBanner, Instance, kFieldPublic),
};
// Slide and StepMilestone have no row here, as they are called from C++ in this class alone.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &MilestoneBanner::Construct, kMethodPublic),
    COVANE_METHOD(MilestoneBanner, Awake, kMethodPrivate),
    COVANE_METHOD(MilestoneBanner, Start, kMethodPrivate),
    COVANE_METHOD(MilestoneBanner, Update, kMethodPrivate),
    COVANE_METHOD(MilestoneBanner, Show, kMethodPublic),
    COVANE_METHOD(MilestoneBanner, Reset, kMethodPublic),
    COVANE_METHOD(MilestoneBanner, DisplayRoutine, kMethodPrivate),
};
KEMRA_GAME_CLASS(MilestoneBannerClass, With(Game::DeclareGameClass("MilestoneBanner", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(MilestoneBanner)), kFields, kMethods))
}
