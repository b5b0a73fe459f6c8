#pragma once

// The owner of every loaded sound and playing channel. Sounds and channels
// come with the clips and sources that play them; until then the manager
// holds nothing and its update and flush have nothing to do.
// Thread safety: main thread only.
class SoundManager
{
public:
    SoundManager() {}
    // Flushes disposed sounds.
    ~SoundManager() {}
    // Disposes of sounds whose last handle went, once per frame.
    void Update() {}
};
