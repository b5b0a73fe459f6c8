/*
 * Counts seconds down to zero and reads or writes the timer's three numbers as XML. Tick moves
 * remaining into previous before lowering it, and the header's PassedDuringLastTick compares a
 * mark with that pair. One list of element names serves both XML directions.
 */
#include "Game/Gameplay/CountdownTimer.h"

#include <cmath>
#include <iterator>

CountdownTimer* CountdownTimer::Create(float seconds)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* made = static_cast<CountdownTimer*>(covane::NewObject(klass));
    made->Construct(seconds);
    return made;
}

void CountdownTimer::Tick(float delta)
{
    // Must come before the subtraction: from 1.2 a tick of 0.5 leaves previous 1.2 and remaining
    // 0.7, so a mark of 1.0 counts as passed.
    previous = remaining;
    // Stopping at exactly 0 is what lets IsDone compare with ==.
    remaining = std::fmax(remaining - delta, 0.0f);
}

namespace
{
// The order here must match the values arrays in both WriteXml and ReadXml.
constexpr const char* kElements[] = {"total", "remaining", "previous"};
}

void CountdownTimer::WriteXml(covane::XmlWriter& writer)
{
    const float values[] = {total, remaining, previous};
    for (size_t i = 0; i < std::size(kElements); ++i)
        writer.Element(kElements[i], covane::XmlNumber(values[i]));
}

// Elements are matched by position and name. Fields are filled one by one, so after a false result
// earlier ones may already hold new values.
bool CountdownTimer::ReadXml(const covane::XmlElement& element)
{
    float* values[] = {&total, &remaining, &previous};
    if (element.children.size() != std::size(kElements))
        return false;
    for (size_t i = 0; i < std::size(kElements); ++i)
        if (element.children[i]->name != kElements[i] || !covane::XmlParse(element.children[i]->text, *values[i]))
            return false;
    return true;
}

namespace
{
using namespace covane;

// Registers both directions under the type name as a side effect of its construction; nothing
// refers to the object by name.
[[maybe_unused]] const XmlRecordRegistrar kTimerXml(
    CountdownTimer::kScriptTypeName,
    [](covane::Object* record, XmlWriter& writer) { static_cast<CountdownTimer*>(record)->WriteXml(writer); },
    [](covane::Object* record, const XmlElement& element) { return static_cast<CountdownTimer*>(record)->ReadXml(element); });

constexpr FieldDef kTimerFields[] = {
    COVANE_FIELD(CountdownTimer, total, kFieldPublic),
    COVANE_FIELD(CountdownTimer, remaining, kFieldPublic),
    COVANE_FIELD(CountdownTimer, previous, kFieldPublic),
};
constexpr MethodDef kTimerMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &CountdownTimer::Construct, kMethodPublic),
    COVANE_METHOD(CountdownTimer, Tick, kMethodPublic),
    COVANE_METHOD(CountdownTimer, IsDone, kMethodPublic),
    COVANE_METHOD(CountdownTimer, Set, kMethodPublic),
    COVANE_METHOD(CountdownTimer, Restart, kMethodPublic),
    COVANE_METHOD(CountdownTimer, Clear, kMethodPublic),
    COVANE_METHOD(CountdownTimer, Remaining, kMethodPublic),
    COVANE_METHOD(CountdownTimer, Fraction, kMethodPublic),
    COVANE_METHOD(CountdownTimer, PassedDuringLastTick, kMethodPublic),
};
KEMRA_GAME_CLASS(CountdownTimerClass, With(Game::DeclareGameClass("CountdownTimer", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(CountdownTimer)), kTimerFields, kTimerMethods))
}
