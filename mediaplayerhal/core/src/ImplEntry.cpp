// The passthrough implementation library: its entry points live in the store sources.
#include "LqMediaPlayerStore.h"
