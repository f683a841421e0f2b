// Placeholder until the real-mode memory stand-in lands.
#include "realmem.h"

bool realmem_configure(char*, unsigned) {
    return true;
}
