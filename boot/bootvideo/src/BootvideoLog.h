// Every message of the boot video player goes to the Android log under one tag.
#pragma once

#define LOG_TAG "BootVideo"
#include <log/log.h>
