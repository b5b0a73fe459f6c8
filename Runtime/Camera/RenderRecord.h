#pragma once

struct RenderLoop;

// The render record: what one frame's cameras drew, kept while a record is
// asked for and written as plain JSON beside a screenshot of that frame, so
// that a checker can compute the picture on its own. Per camera drawing to
// the screen: its depth, pixel rectangle (origin bottom left), clear flags and
// colour, world-to-camera and projection matrices (column-major, clip depth
// -1 to 1); per drawn node: its mesh ("quad" or "cube", the builder's
// primitives, else "other"), world matrix, "_Color", queue and whether it
// blends. A node the checker cannot draw (another mesh, a textured, lit or
// property-block material) is a pixel rectangle to skip instead.
// Thread safety: main thread only.

// Records the cameras of the frames to come, each frame's replacing the
// last's, until WriteRenderRecord writes them to `path`; an empty or null
// path cancels the request.
void RequestRenderRecord(const char* path);
bool IsRenderRecordRequested();
// The render loop's camera and nodes, once the nodes are built.
void RecordRenderLoop(const RenderLoop& loop);
// Writes the last frame recorded to the requested file and ends the request.
// True when it was stored or none was asked for; a failed write logs
// "Failed to store render record".
bool WriteRenderRecord();
