#pragma once

#include <string>

struct AssetImportSource;

// A mixer described in JSON (a ".mixer.json" file under Data/):
//   {"groups": [{"name": "Master", "volume": -6.0206},
//               {"name": "Music", "parent": "Master", "volume": 0, "pitch": 1,
//                "mute": false, "solo": false, "bypassEffects": false}],
//    "snapshots": [{"name": "Quiet", "volumes": {"Music": -20}}],
//    "startSnapshot": 0}
// The first group is the top group and has no parent; every other names an
// earlier group as its parent. Volumes are in decibels (default 0), pitches
// factors (default 1). Without "snapshots" there is one, of the groups'
// values; a snapshot starts from them too and sets the volumes it lists.
// The import makes one AudioMixerGroup per group, in group order (the top
// group first, so a reference to the file names it), then the AudioMixer.
// False with a message naming the key for malformed JSON, an unknown key, a
// value of the wrong kind or a parent that is not an earlier group.
bool ImportMixerDescription(const AssetImportSource& source, std::string& error);
