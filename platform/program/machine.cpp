#include "platform/program/machine.h"

// GCC builds the machine at compile time, so that starting a program costs
// nothing for it. Clang 14 cannot evaluate the standard library's string
// constructor as a constant (the fuzz targets are built with it), and there
// the machine is built before main as any other global.
#if defined(__clang__) && __clang_major__ < 15
Machine machine;
#else
constinit Machine machine;
#endif
