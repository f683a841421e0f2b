#include "platform/util/process.h"

// Built at compile time: a handler that comes before main finds it whole.
constinit Process process;
