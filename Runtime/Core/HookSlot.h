#pragma once

// The storage behind a seam: a struct of function pointers that a lower layer
// declares and a higher layer installs at start-up. A null member means "not
// installed": the seam's callers fall back to their safe default for it.
// Constant-initialised empty, so a seam may be read before anything installs it.
//
// Thread safety: installed on the main thread while nothing reads the seam;
// read from any thread afterwards.
template<class Hooks>
class HookSlot
{
public:
    // Copies `hooks`; null empties every member.
    void Set(const Hooks* hooks) { m_Hooks = hooks != nullptr ? *hooks : Hooks{}; }
    const Hooks& Get() const { return m_Hooks; }

private:
    Hooks m_Hooks{};
};

// A seam's own .cpp defines its installer and getter with this: for
// `KEMRA_DEFINE_HOOKS(SceneSwitchHooks)`, `SetSceneSwitchHooks` and
// `GetSceneSwitchHooks` over a slot `s_Hooks` that the file's wrappers may read.
#define KEMRA_DEFINE_HOOKS(Hooks)           \
    namespace                               \
    {                                       \
    constinit HookSlot<Hooks> s_Hooks;      \
    }                                       \
    void Set##Hooks(const Hooks* hooks)     \
    {                                       \
        s_Hooks.Set(hooks);                 \
    }                                       \
    const Hooks& Get##Hooks()               \
    {                                       \
        return s_Hooks.Get();               \
    }
