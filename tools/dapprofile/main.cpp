// dap_profile_tool: loads a DAP parameter file into the sound device and offers its profiles.
#include <cstdio>

#include "dap_profile.h"

int main(int argc, char** argv) { return dap::DapProfileToolMain(argc, argv, stdin); }
