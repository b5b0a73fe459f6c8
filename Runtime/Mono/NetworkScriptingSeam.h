#pragma once

// Installs (and removes) what the legacy network asks of scripting: remote
// calls arriving for a network view run the script methods with the RPC
// attribute on its game object, their arguments read from the call's payload;
// network-instantiated objects get "OnNetworkInstantiate"; the script cache
// reports every RPC method it finds, so the managers take calls by its name.
// Part of scripting's start-up and clean-up.
void InstallNetworkScriptingSeam();
void RemoveNetworkScriptingSeam();
