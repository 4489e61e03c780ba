/* Property size limits of the target's C library; the store itself lives in libyq_properties. */
#ifndef YQ_SYS_SYSTEM_PROPERTIES_H
#define YQ_SYS_SYSTEM_PROPERTIES_H

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92

#endif
