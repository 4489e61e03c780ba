#pragma once
#include <android/hardware_buffer.h>
