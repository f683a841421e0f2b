// The PC-9801's real-mode address space, held in the file PC98_MEMORY (default
// /dev/shm/pc98-memory) from linear address 0, the interrupt vector table first.
#pragma once

bool realmem_configure(char* message, unsigned size);
