// All test controls of the middleware and device library stand-ins.
#pragma once

#include "lqfake/calls.h"
#include "lqfake/devhal.h"
#include "lqfake/player.h"
#include "lqfake/subout.h"
