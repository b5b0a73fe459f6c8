#pragma once

// Installs (and removes) how culling groups hand their state changes to their
// script objects: CullingGroup.SendEvents(group, events, count). Part of
// scripting's start-up and clean-up.
void InstallCullingGroupScriptingSeam();
void RemoveCullingGroupScriptingSeam();
