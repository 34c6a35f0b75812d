// glDrawCalls: every OpenGL draw call of the program that links this library (tests and benchmarks),
// counted by standing in for the driver's glDrawArrays and glDrawElements and passing each call on.
// The shipped game links no such thing and carries no counter. Main thread only.
#pragma once

extern int glDrawCalls;
