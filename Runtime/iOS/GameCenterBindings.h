#pragma once

// The natives of the script classes "GameCenterPlatform" and "GcLeaderboard",
// entered in the internal-call map in place of their declared rows once
// scripting has started (the wrappers they call stand above the generated
// list). A script leaderboard keeps its native handle in its
// "m_InternalLeaderboard" field.
// Thread safety: main thread.
void RegisterGameCenterBindings();
