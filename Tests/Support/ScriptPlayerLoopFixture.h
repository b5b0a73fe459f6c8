#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Tests/Support/ScriptFrameTest.h"

// The world of the script-component and coroutine tests: the object model
// and scripting started once per program (the script manager asset opens
// "KemraEngine.dll" and the program's own assembly, kScriptLoopAssembly),
// and per test the frame world of ScriptFrameTest: a time manager and a
// delayed-call manager driven by a hand-set clock. The clock moves 1/64 s a
// frame and the fixed step is 1/32 s; the time manager's first frame after
// its reset advances by its nominal 0.02 s, so frame n is at
// 0.02 + (n - 1)/64 s and fixed steps run in the even frames. Due times are
// therefore not exact in binary: tests wait for delays that end between
// frames. PlayerLoop runs in batch mode with rendering on
// (the render bookkeeping and the end-of-frame pass run).
//
// Script code records what happens through RecordScriptEvent, as lines
// "frame/pass/who.event". Frame 0 is everything before the first RunFrames;
// the passes of a frame, in order: "start" (start of the frame, with its
// delayed calls), "fixed" (each fixed step), "update", "afterUpdate" (the
// delayed calls after Update, where Start and coroutines run), "late",
// "afterLate", "render", "endOfFrame". Outside PlayerLoop the pass is "setup".
namespace scriptloop
{
// The assembly the world opens beside the engine's, whose classes ScriptFor
// and NewScriptableObject name: each program that compiles the fixture
// defines it.
extern const char* const kScriptLoopAssembly;

// Appends "frame/pass/who.event" to the test's lines.
void RecordScriptEvent(const std::string& who, const char* event);
int CurrentFrame();
const char* CurrentPass();
// The recorder's state (ScriptEventLog.cpp), moved by the fixture.
void SetScriptEventPosition(int frame, const char* pass);
std::vector<std::string>& RecordedScriptEvents();

class ScriptPlayerLoopFixture : public ScriptFrameTest
{
public:
    void SetUp() override;
    void TearDown() override;

    // Advances the clock by 1/64 s and runs one PlayerLoop, `count` times.
    void RunFrames(int count);

    // The script asset of a class of the program's assembly (created once
    // per program), with its execution order set.
    MonoScript& ScriptFor(const char* className, int executionOrder = 0);
    // A script component of the class, enabled or not, added to the game
    // object and awoken as a loaded or added component is.
    MonoBehaviour& AddScript(Kemra::GameObject& gameObject, const char* className, bool enabled = true,
        int executionOrder = 0);
    // A scriptable object of the class (no game object), created and awoken
    // as script code creates one; destroyed at tear-down when still there.
    MonoBehaviour& NewScriptableObject(const char* className);

    // The lines recorded since SetUp (or the last ClearEvents).
    const std::vector<std::string>& Events() const;
    // The lines of events reported under the name `who`.
    std::vector<std::string> EventsOf(const std::string& who) const;
    void ClearEvents();

private:
    Object* m_Marker = nullptr;
};
}
