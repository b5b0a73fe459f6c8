#pragma once

#include "Runtime/Objects/Behaviour.h"

// The abstract base of the audio components; nothing of its own to store.
class AudioBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = 180;
    static constexpr bool kIsAbstract = true;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "AudioBehaviour"; }

    explicit AudioBehaviour(MemoryLabel label) : Behaviour(label) {}
    ~AudioBehaviour() override {}
    int GetClassID() const override { return kClassID; }

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}
};
