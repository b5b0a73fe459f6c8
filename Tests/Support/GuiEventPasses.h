#pragma once

// The immediate-mode GUI module for tests that run OnGUI over scripted
// input: created on Start, gone on Stop; each Send queues one input event at
// a GUI point (from the top left) and runs its passes (layout, then the
// event) through every behaviour's OnGUI; Repaint runs a layout and a
// repaint pass of display 0.
namespace guipasses
{
void Start();
void Stop();
void Send(int type, float x, float y);
void Repaint();
}
