/* Customisation library (libqvcust): resolves a relative configuration path to a file. */
#ifndef QV_CUST_H
#define QV_CUST_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    CUST_TYPE_CONFIG = 0,
} CUST_TYPE_E;

/* Size of the buffer that receives a resolved path. */
#define QV_CUST_PATH_MAX 4097

/* Writes the full path of the configuration file `relative` into `buffer` (QV_CUST_PATH_MAX
 * bytes) and answers the buffer, or null when no such file exists. On a host the files lie
 * under "/vendor/etc/" below the path root. The call is recorded as "qv_get_one_cfg_file"; a
 * scripted failure answers null. */
char* qv_get_one_cfg_file(const char* relative, CUST_TYPE_E type, char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* QV_CUST_H */
