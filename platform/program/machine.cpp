#include "platform/program/machine.h"

constinit Machine machine;
