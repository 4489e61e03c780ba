// cmd_debug_console: the engineer's debug command prompt.
#include "qv_cmd_debug.h"

int main() { return CmdDebugMain(); }
