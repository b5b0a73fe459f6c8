#pragma once

#include <string>

// The engine classes a scene description may hold (every concrete component
// class, and the level managers), each with its stored fields, their stored
// types and the values a new object starts with, as a Markdown section: the
// content guide's table of components is this text, so it is taken from the
// classes' own transfers rather than written by hand. Classes by name.
// Needs the object model started (classes registered and initialised).
std::string DescribeSceneClassesMarkdown();
