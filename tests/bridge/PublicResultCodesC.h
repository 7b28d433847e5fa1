#pragma once

/* The result codes as a game written in C sees them: velmar/VelmarResultCodes.h compiled as C
 * (PublicResultCodesC.c), where the constants are enumerators. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct VelmarTestResultCodeC {
  const char* name;        /* the name, as the X-macro list spells it */
  int32_t constantValue;   /* the value of the C constant of that name */
  int32_t listedValue;     /* the code as the X-macro list gives it */
  const char* description; /* the description in the X-macro list */
};

/* VELMAR_RESULT_CODES, in its order; *count receives the number of records. */
const struct VelmarTestResultCodeC* VelmarTestResultCodesC(size_t* count);

/* The header's look-ups, compiled as C. */
const char* VelmarTestResultCodeNameC(int32_t code);
const char* VelmarTestResultCodeDescriptionC(int32_t code);

#ifdef __cplusplus
}
#endif
