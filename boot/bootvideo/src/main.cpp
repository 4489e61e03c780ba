/*
 * Runs the boot video and returns BootvideoMain's result as exit status.
 */
#include "BootvideoManager.h"

int main() { return BootvideoMain(); }
