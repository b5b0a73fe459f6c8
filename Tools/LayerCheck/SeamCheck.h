#pragma once

#include <string>
#include <vector>

// The seam idiom as a text check over the product folders of `root`: a seam
// (`struct XxxHooks`) is declared in its own header, XxxHooks.h, and its
// setter (`SetXxxHooks(...)`) is called only from an installer function, one
// whose name starts with "Install" (InstallPlayerSeams, ...) or from its
// counterpart ("Uninstall...", "Remove..."), never from a static constructor
// or a class's start-up. Test and benchmark code installs
// what it likes.
//
// `pending` lists the places that keep an older form until they are moved,
// one per line ("Runtime/Mesh/Mesh.h: MeshPhysicsHooks" for a declaration,
// "Runtime/Camera/Camera.cpp: SetRenderTextureCameraHooks" for an install;
// '#' starts a comment). A listed place that keeps to the idiom is reported
// too, so that the list only shrinks.
//
// Answers one line per problem, naming the file, the line and the rule;
// empty when the tree keeps to the idiom.
std::vector<std::string> CheckSeams(const std::string& root, const std::string& pending);
