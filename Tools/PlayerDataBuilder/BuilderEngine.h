#pragma once

// The part of the engine the builder runs on: the classes registered and
// initialised, the read manager and the persistent manager, the world not
// playing (a script component filled before its script is loaded is no
// missing script). The builder program and the builder's benchmark start it
// once a process; Stop undoes it in the reverse order.
void StartPlayerDataBuilderEngine();
void StopPlayerDataBuilderEngine();
