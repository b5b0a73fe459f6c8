// Controller descriptions: the sample under Data/ parses into a controller
// the runtime steps; faulty descriptions name their key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animator/AnimationLayerMixerPlayable.h"
#include "Runtime/Animator/DirectorGraph.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/kinetra/StateMachineConditions.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Tests/Support/SourceTree.h"
#include "Tools/PlayerDataBuilder/AnimatorControllerJson.h"

using namespace kinetra;

namespace
{
// Takes controller descriptions at two depths. The sample goes the whole way: parsed description,
// built constant, runtime controller, then a playable stepped frame by frame until a trigger
// changes its state. The inline texts stop at the parser: a table of them must be refused with a
// given message fragment, and one more shows how behaviours from several layers end up in one flat
// list. ReadSample does no check of its own, so a file that cannot be opened yields an empty
// string and is noticed only where the text is parsed.
std::string ReadSample()
{
    std::ifstream file(FindSourceTreeFolder("Data/Animations") / "Runner.controller.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(AnimatorControllerJsonTests, TheSampleStepsFromRunToJumpOnItsTrigger)
{
    AnimatorControllerDescription description;
    std::string error;
    // Asserted rather than expected, since everything below is built from the description; on
    // failure the parser's own message is printed.
    ASSERT_TRUE(ParseAnimatorControllerJson(ReadSample(), "Runner.controller.json", description, error)) << error;
    EXPECT_EQ("Runner", description.name);
    ASSERT_EQ(2u, description.clips.size());
    EXPECT_EQ("LegacyBlendB.anim.json", description.clips[1]);

    // The constant and the animation set both live in this allocator, and `machine` refers into
    // it, so it is declared before the controller and outlives it.
    memory::ChainedAllocator heap;
    ControllerConstant* constant = ControllerConstantBuilder::Build(description.controller, heap);
    ASSERT_NE(nullptr, constant);
    const StateMachineConstant& machine = *constant->m_StateMachines[0];
    ASSERT_EQ(2u, machine.m_States.size());
    EXPECT_EQ(3u, machine.m_States[0]->m_BlendTrees[0]->m_Nodes.size()) << "a 1D root and two leaves";
    EXPECT_EQ(ValueNameHash("Ground"), machine.m_States[0]->m_TagID);

    // No clips are bound: the states play clip playables without clips.
    AnimationSet* set = CreateAnimationSet(0, 1, 0, heap);
    // The controller is a local object, not one made through the object factory, so the test gives
    // it an instance id itself.
    RuntimeAnimatorController controller;
    controller.SetInstanceID(77);
    controller.SetControllerConstant(constant);
    controller.SetAnimationSet(set);
    memory::KinetraAllocator playables(kMemAnimation);
    AnimatorControllerPlayable* playable = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
    playable->SetController(&controller);
    DirectorFrameData frame;
    // Each call is a new frame: the id moves on, and the old time is saved before the new one is
    // set, so every frame spans 0.05. Swapping those two lines would make each frame zero long.
    auto step = [&] {
        frame.frameId++;
        frame.previousTime = frame.time;
        frame.time += 0.05;
        playable->PrepareFrame(frame);
    };
    // One frame without the trigger shows that the machine settles in Run by itself, so the later
    // move to Jump can be put down to the trigger.
    step();
    EXPECT_EQ(FindStateByID(machine, StatePathID("Base", "Run")), playable->GetStateMachineMemory(0)->m_CurrentStateIndex);
    ASSERT_EQ(1, playable->SetTrigger(ValueNameHash("Go")));
    // Six frames of 0.05 give the transition 0.3 of time, by which point the current state index
    // must be Jump's.
    for (int i = 0; i < 6; ++i)
        step();
    EXPECT_EQ(FindStateByID(machine, StatePathID("Base", "Jump")), playable->GetStateMachineMemory(0)->m_CurrentStateIndex);
    // The tree is released first and destroyed second, while the allocator it was created from and
    // the controller it plays are both still alive.
    AnimationPlayable::ReleaseTree(playable);
    playable->DestroyTree(playables);
}

// Each row is refused by the parser alone; nothing is built from it. Nested keys are spelled as a
// dotted path without array positions, so a bad target state is reported under
// "layers.states.transitions.to".
TEST(AnimatorControllerJsonTests, FaultyDescriptionsNameTheirKey)
{
    const struct
    {
        const char* text;
        // A fragment that must occur somewhere in the message, not the whole of it. The row with
        // cut-off JSON expects only the file name prefix, which leaves the wording of the syntax
        // error free.
        const char* expected;
    } cases[] = {
        {R"({"name": "C", "layers": [{"name": "L", "states": [{"name": "A"}]}], "colour": 1})", "\"colour\": unknown key"},
        {R"({"name": "C", "layers": [{"name": "L", "states": [{"name": "A", "transitions": [{"to": "B"}]}]}]})",
            "\"layers.states.transitions.to\": no state \"B\""},
        {R"({"name": "C", "layers": [{"name": "L", "states": [{"name": "A", "clip": 0}]}]})", "\"layers.states.clip\": clip 0 is not in"},
        {R"({"name": "C", "layers": [{"name": "L", "states": [{"name": "A", "transitions": [{"to": "A",
            "conditions": [{"parameter": "Go"}]}]}]}]})", "no parameter \"Go\""},
        {R"({"name": "C", "parameters": [{"name": "P", "type": "text"}], "layers": []})", "\"parameters.type\""},
        {R"({"name": "C", "layers": []})", "a controller needs a layer"},
        {R"({"name": "C", "layers": [{"name": "L", "blending": "mix", "states": [{"name": "A"}]}]})", "not override or additive"},
        {R"({"name": "C", "layers": [)", "C.controller.json: "},
        {R"({"name": "C", "layers": [{"name": "L", "states": [{"name": "A", "behaviours": [3]}]}]})",
            "a behaviour is the name of its script class"},
        {R"({"name": "C", "layers": [{"name": "L", "states": [{"name": "A", "behaviours": "Check"}]}]})",
            "\"layers.states.behaviours\": an array is needed"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.text);
        // Both are made anew for every row, so a message left by an earlier row cannot satisfy a
        // later one.
        AnimatorControllerDescription description;
        std::string error;
        EXPECT_FALSE(ParseAnimatorControllerJson(entry.text, "C.controller.json", description, error));
        EXPECT_NE(std::string::npos, error.find(entry.expected)) << error;
    }
}

// Behaviours are listed in reading order: layers first, then states, then each state's own array.
// State A has none and adds no entry, B adds two and T one, which makes three; `layer` is the
// position in "layers", so T's entry carries 1.
TEST(AnimatorControllerJsonTests, StatesNameTheirBehavioursByScriptClassAndLayer)
{
    const char* text = R"({"name": "C", "layers": [
        {"name": "Base", "states": [{"name": "A"}, {"name": "B", "behaviours": ["First", "Second"]}]},
        {"name": "Top", "states": [{"name": "T", "behaviours": ["Third"]}]}]})";
    AnimatorControllerDescription description;
    std::string error;
    ASSERT_TRUE(ParseAnimatorControllerJson(text, "C.controller.json", description, error)) << error;
    // Stops the test on a wrong count, because the loop below indexes three entries without
    // checking.
    ASSERT_EQ(3u, description.behaviours.size());
    const struct
    {
        uint32_t layer;
        const char* state;
        const char* script;
    } expected[] = {{0, "B", "First"}, {0, "B", "Second"}, {1, "T", "Third"}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i].layer, description.behaviours[i].layer);
        EXPECT_EQ(expected[i].state, description.behaviours[i].state);
        EXPECT_EQ(expected[i].script, description.behaviours[i].script);
    }
}
}
