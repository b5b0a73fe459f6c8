#pragma once

// The animator's script playables through the script bridge: handles,
// object creation, the callback lookup below the script playable class and
// the calls. Installed by InitializeScripting, removed by CleanupScripting.
void InstallPlayableScriptingBridge();
void RemovePlayableScriptingBridge();
