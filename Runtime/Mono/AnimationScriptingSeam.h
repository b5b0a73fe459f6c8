#pragma once

// Scripting's side of animation: animation events called on script
// components, and the script-side facts the bindings ask for. Installed by
// the scripting start-up, removed by its clean-up.
void InstallAnimationScriptingSeam();
void RemoveAnimationScriptingSeam();
