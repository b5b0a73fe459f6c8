#pragma once

#include "Game/GameAssembly.h"
#include "Platform/ScriptRuntime/XmlSerializer.h"

// A countdown that remembers where it stood before its last tick, so a
// caller can ask whether a time mark was crossed by that tick.
struct CountdownTimer : covane::Object
{
    static constexpr const char* kScriptTypeName = "CountdownTimer";

    float total;
    float remaining;
    // What remained before the last tick.
    float previous;

    void Construct(float seconds) { Set(seconds); }
    static CountdownTimer* Create(float seconds);

    void Tick(float delta);
    bool IsDone() { return remaining == 0.0f; }
    void Set(float seconds) { total = remaining = previous = seconds; }
    void Restart() { remaining = previous = total; }
    void Clear() { remaining = 0.0f; }
    float Remaining() { return remaining; }
    // The part of the total still to run; a timer without a total has none
    // left rather than a quotient by zero.
    float Fraction() { return total != 0.0f ? remaining / total : 0.0f; }
    // Whether the last tick went past `mark` (a mark equal to what remains
    // counts as passed).
    bool PassedDuringLastTick(float mark) { return mark >= remaining && mark < previous; }

    // Its XML form: the elements "total", "remaining" and "previous" in this
    // order, numbers in the invariant culture; the run snapshot places them
    // inside its own records. Reading fails on a missing or bad element.
    void WriteXml(covane::XmlWriter& writer);
    bool ReadXml(const covane::XmlElement& element);
};
