/*
 * Passes the arguments and the return code through to QuickPlayMain.
 */
#include "QuickPlay.h"

int main(int argc, char** argv) { return quickplay::QuickPlayMain(argc, argv); }
