#pragma once

class GpuProgram;
class GpuProgramParameters;

// Hands a Metal program the layout its constants are written by, taken from
// the sub-program's parameters (made ready first): the first constant
// buffer's size and values, the built-in matrices inside it and the record
// sizes of the other lists. Programs of other back ends are left alone.
// Thread safety: where programs are created (the main thread).
void HandOverMetalProgramLayout(GpuProgram* program, GpuProgramParameters& params);
