#pragma once

// Installs (and removes) what physics asks of scripting: its script classes
// by name, their release with the other class lookups, and the script
// objects of colliders and bodies in collision reports. Part of scripting's
// start-up and clean-up.
void InstallPhysicsScriptingSeam();
void RemovePhysicsScriptingSeam();
