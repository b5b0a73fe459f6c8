#pragma once

// The in-process game service's set-up for a player run: KEMRA_GAMESERVICE_SEED
// names a JSON file read once, when the service's framework loads:
//   {"localPlayer": {"playerID": "G:1", "alias": "Runner"},
//    "leaderboards": [{"identifier": "best", "title": "Best score", "localScores": [10, 20]}],
//    "achievements": [{"identifier": "first", "percentComplete": 50.0}]}
// Every member is optional. A file that cannot be read or is no seed logs
// one line and seeds nothing.
// Thread safety: any thread; the first load that finds the setting reads the
// file, later ones do not.
void GKSeedFromEnvironmentOnce();
