#pragma once

#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The mesh subsystem's classes, until it builds them.
typedef ObjectPlaceholder<23, Renderer, "MeshRenderer"> MeshRenderer;
typedef ObjectPlaceholder<33, Component, "MeshFilter"> MeshFilter;
typedef ObjectPlaceholder<43, NamedObject, "Mesh", false, 1> Mesh;
typedef ObjectPlaceholder<137, Renderer, "SkinnedMeshRenderer"> SkinnedMeshRenderer;
