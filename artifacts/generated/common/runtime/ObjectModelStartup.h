#pragma once

#include <memory>
#include <type_traits>

// The object model's start-up for programs that run the engine's classes
// without the player: test programs, benchmarks, fuzzers and the build-side
// tools. It stands here, beside the class list, because it registers every
// class of the engine. The caller's thread becomes the main thread; its memory
// manager thread state must be set up already (by RuntimeInitialize or the
// memory manager's ThreadInitialize).

// A step that a caller adds between two of the start-up's own: any callable,
// borrowed for the one start-up call it is passed to (a temporary lambda
// lives long enough). An empty step does nothing.
class ObjectModelStartupStep
{
public:
    ObjectModelStartupStep() = default;
    template <class Callable>
        requires(!std::is_same_v<std::remove_cvref_t<Callable>, ObjectModelStartupStep> &&
            !std::is_function_v<std::remove_reference_t<Callable>>)
    ObjectModelStartupStep(Callable&& callable)
        : m_Run([](void* context) { (*static_cast<std::remove_reference_t<Callable>*>(context))(); })
        , m_Context(const_cast<void*>(static_cast<const void*>(std::addressof(callable))))
    {
    }

    void operator()() const
    {
        if (m_Run != nullptr)
            m_Run(m_Context);
    }

private:
    void (*m_Run)(void* context) = nullptr;
    void* m_Context = nullptr;
};

// The runtime initialise table, then the engine's classes and, through
// `registerClasses`, the program's own, registered and initialised: enough to
// create, read and write objects.
void StartObjectModelClasses(ObjectModelStartupStep registerClasses = {});
// The object model in the engine's start-up order: StartObjectModelClasses,
// message IDs, manager names, `registerHandlers` (standing in for message
// registrations that classes make themselves), the class initialise and
// post-initialise callbacks, then the message registry's tables.
void StartObjectModel(ObjectModelStartupStep registerClasses = {}, ObjectModelStartupStep registerHandlers = {});
// Tears the object model down in the engine's clean-up order: the class
// clean-up callbacks, then the runtime initialise table's.
void StopObjectModel();
