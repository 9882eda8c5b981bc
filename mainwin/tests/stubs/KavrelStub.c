/* A stand-in image library for the image manager's start-up check: it exports KavrelGetVersion
 * with the version it was built with, or nothing at all. */
#include <stdint.h>

#ifndef KV_NO_VERSION
__attribute__((visibility("default"))) int32_t KavrelGetVersion(void) { return (int32_t)(KV_VERSION); }
#else
__attribute__((visibility("default"))) int32_t KavrelStubOnly(void) { return 0; }
#endif
