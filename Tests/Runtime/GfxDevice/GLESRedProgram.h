#pragma once

// A GLSL ES 3 program that draws its positions as given, in opaque red: what
// the Mesa tests draw to find where a draw landed.
constexpr const char* kGLESRedProgram = "#version 300 es\n"
                                        "#ifdef VERTEX\n"
                                        "in vec4 in_POSITION0;\n"
                                        "void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); }\n"
                                        "#endif\n"
                                        "#ifdef FRAGMENT\n"
                                        "precision mediump float;\nout vec4 color;\n"
                                        "void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }\n"
                                        "#endif\n";
