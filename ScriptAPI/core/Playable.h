#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"

// The script side of playable graphs: the base of script playables, whose
// first field is the engine node behind it (null when there is none or once
// released), and the frame value its callbacks receive. Connections and
// weights check their arguments here before any native is called.
namespace KemraEngine
{
namespace Experimental
{
namespace Director
{
enum class PlayState : int32_t
{
    Paused = 0,
    Playing = 1,
};

// The same layout as the engine's PlayableFrameData.
struct FrameData
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Experimental.Director.FrameData";
    int32_t m_FrameID;
    double m_Time;
    double m_LastTime;
    float m_TimeScale;
};

struct Playable : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Experimental.Director.Playable";
    void* m_Ptr;
    int32_t m_UniqueId;

    // An id of its own; a node too when `callCPPConstructor` is set.
    void Construct(bool callCPPConstructor);
    void ConstructWithNode() { Construct(true); }
    static int32_t GenerateUniqueId();
    void InstantiateEnginePlayable();
    void ReleaseEnginePlayable();
    // Releases the node now; the finaliser then has nothing to do.
    void Dispose();
    static void Finalize(covane::Object* self);
    int32_t GetUniqueIDInternal();
    int32_t get_uniqueId() { return m_UniqueId; }

    // Source output port against the source's outputs, target input port
    // against the target's inputs (-1 accepted for both: the next free one).
    static bool Connect(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort);
    static bool ConnectAny(Playable* source, Playable* target) { return Connect(source, target, -1, -1); }
    static void Disconnect(Playable* target, int32_t inputPort);
    float GetInputWeight(int32_t inputIndex);
    void SetInputWeight(int32_t inputIndex, float weight);
    static bool ConnectInternal(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort);
    static void DisconnectInternal(Playable* target, int32_t inputPort);
    float GetInputWeightInternal(int32_t inputIndex);
    bool SetInputWeightInternal(int32_t inputIndex, float weight);
    double get_time();
    void set_time(double value);
    PlayState get_state();
    void set_state(PlayState value);
    Playable* GetInput(int32_t inputPort);
    Playable* GetOutput(int32_t outputPort);
    covane::Array* GetInputs();
    covane::Array* GetOutputs();
    int32_t get_inputCount();
    int32_t get_outputCount();
    void ClearInputs();
    // Clear `results`, a List`1 of Playable (null raises
    // NullReferenceException), then fill it.
    void GetInputsIntoList(covane::Object* results);
    void GetOutputsIntoList(covane::Object* results);
    void GetInputsInternal(covane::Object* results);
    void GetOutputsInternal(covane::Object* results);

    // Null and node-less playables are dead: two dead ones are equal, live
    // ones by their nodes' ids.
    static bool op_Equality(Playable* x, Playable* y);
    static bool op_Inequality(Playable* x, Playable* y) { return !op_Equality(x, y); }
    static bool op_Implicit(Playable* x) { return !op_Equality(x, nullptr); }
    bool Equals(covane::Object* other);
    int32_t GetHashCode() { return m_UniqueId; }

    // Empty here; the director calls a subclass's own.
    void PrepareFrame(FrameData) {}
    void ProcessFrame(FrameData, covane::Object*) {}
    void OnSetTime(float) {}
    void OnSetPlayState(PlayState) {}

private:
    // inputIndex -1 passes when acceptAny; any other index must be below
    // the ports' count, else IndexOutOfRangeException.
    void CheckInputBounds(int32_t inputIndex, bool acceptAny);
    void CheckOutputBounds(int32_t outputIndex, bool acceptAny);
    static void CheckValid(Playable* playable, const char* argument);
};
static_assert(offsetof(Playable, m_Ptr) == covane::kObjectHeaderSize, "the native pointer is the first field");
}
}
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::Experimental::Director::PlayState, "KemraEngine.Experimental.Director.PlayState")
