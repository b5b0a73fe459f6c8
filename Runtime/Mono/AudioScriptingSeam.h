#pragma once

// Installs (and removes) what audio asks of scripting: the configuration
// notification of AudioSettings. Part of scripting's start-up and clean-up.
void InstallAudioScriptingSeam();
void RemoveAudioScriptingSeam();
