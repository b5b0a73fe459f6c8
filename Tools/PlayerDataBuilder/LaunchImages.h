#pragma once

// The launch images of Data/Launch (one flat-colour PNG each), shown by the
// splash screen from launch until the game's first frame: the asset
// catalogue's two ("LaunchImage~iPad", "LaunchImage~568h") into the bundle's
// "Assets" folder, the others beside Info.plist under their own names. A file
// that is not a PNG image stops the build.
bool WriteLaunchImages(const char* outFolder);
