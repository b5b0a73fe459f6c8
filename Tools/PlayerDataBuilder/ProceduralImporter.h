#pragma once

#include <string>

struct AssetImportSource;

// ".kpkg": a procedural package, its assembly text (Platform/Substance/README.md)
// kept as it is in a SubstanceArchive. A text that does not parse fails.
bool ImportProceduralPackage(const AssetImportSource& source, std::string& error);

// ".procedural.json": a procedural material and one procedural texture per output,
//   {"shader": PATH, "package": PATH.kpkg, "prototype": "Solid", "loadingBehavior": 1,
//    "readable": false, "inputs": {"tint": [0.25, 0.5, 0.75, 1]},
//    "outputs": [{"output": "diffuse", "property": "_MainTex", "format": 1, "mipmaps": 1}]}
// The inputs and outputs come from the prototype's graph in the package;
// "inputs" replaces their defaults by name. A baked material (loading
// behaviour 3) is generated here, through the kit, into each texture's baked
// pixels.
bool ImportProceduralMaterialDescription(const AssetImportSource& source, std::string& error);
