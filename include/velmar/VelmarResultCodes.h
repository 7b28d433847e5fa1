/* The result codes of the Velmar SDK, as Update returns them: 0 success, negative an error,
 * positive a warning or informational success. Bit 31: error; bit 30: warning or informational
 * success; bit 29: set in every error code; bits 24-27: level (0 most severe); bits 16-23: area;
 * bits 0-15: number within the area (the HTTP status for the server-proxy area). The three
 * general codes 0, 1 and -1 do not follow the layout.
 *
 * The list VELMAR_RESULT_CODES is the one place where the codes are written: the constants and
 * look-ups below and the SDK's own result-code table are expanded from it. The header is plain
 * C99 and C++. */
#pragma once

#include <stdint.h>

/* VELMAR_RESULT_CODES(X) expands to X(name, code, description) once for every code, in the
 * order in which the SDK searches its table; code is the 32-bit word as an unsigned literal.
 * One code a line, its description whole, so that a code is found and changed on one line. */
/* clang-format off */
#define VELMAR_RESULT_CODES(X) \
  X(VELMAR_SUCCESS, 0x00000000u, "The operation succeeded.") \
  X(VELMAR_PENDING, 0x00000001u, "The operation is still waiting to complete.") \
  X(VELMAR_ERROR_GENERAL, 0xFFFFFFFFu, "An unspecified error has occured.") \
  X(VELMAR_ERROR_INVALID_HANDLE, 0xA1000000u, "The provided handle is invalid.") \
  X(VELMAR_ERROR_OUT_OF_MEMORY, 0xA0000001u, "Failed to allocate memory.") \
  X(VELMAR_ERROR_NOT_IMPLEMENTED, 0xA1000002u, "The function is not implemented.") \
  X(VELMAR_ERROR_INVALID_USER, 0xA2000003u, "The specified user is not valid in this context, or the userId is invalid.") \
  X(VELMAR_ERROR_INVALID_ARGUMENT, 0xA2000004u, "One or more arguments are invalid.") \
  X(VELMAR_ERROR_NO_CALLBACK_SPECIFIED, 0xA2000005u, "The asynchronous operation expected a callback, but no callback was specified.") \
  X(VELMAR_ERROR_BUFFER_TOO_SMALL, 0xA2000006u, "The provided buffer doesn't have enough space to contain the requested data.") \
  X(VELMAR_ERROR_TOO_MANY_VALUES_IN_LIST, 0xA2000007u, "We are currently only supporting one item in the list.") \
  X(VELMAR_ERROR_NOT_FOUND, 0xA2000008u, "The requested item was not found.") \
  X(VELMAR_ERROR_INVALID_PERSONA, 0xA2000009u, "The specified persona is not valid in this context, or the personaId is invalid.") \
  X(VELMAR_ERROR_NO_NETWORK, 0xA200000Au, "No internet connection available.") \
  X(VELMAR_ERROR_NO_SERVICE, 0xA200000Bu, "Velmar services are unavailable.") \
  X(VELMAR_ERROR_NOT_LOGGED_IN, 0xA200000Cu, "The user isn't logged in. No valid session is available.") \
  X(VELMAR_ERROR_MANDATORY_VELMAR_UPDATE_PENDING, 0xA200000Du, "There is a mandatory update pending for Velmar, this will prevent velmar from going online.") \
  X(VELMAR_ERROR_ACCOUNT_IN_USE, 0xA200000Eu, "The account is currently in use by another Velmar instance.") \
  X(VELMAR_ERROR_TOO_MANY_INSTANCES, 0xA100000Fu, "Too many instances of the VelmarSDK created.") \
  X(VELMAR_ERROR_ALREADY_EXISTS, 0xA3000010u, "The item already exists in the list.") \
  X(VELMAR_ERROR_INVALID_OPERATION, 0xA2000011u, "The requested operation cannot be performed.") \
  X(VELMAR_ERROR_AGE_RESTRICTED, 0xA2000012u, "The item has age restrictions.") \
  X(VELMAR_ERROR_BANNED, 0xA2000013u, "The user is banned.") \
  X(VELMAR_ERROR_NOT_READY, 0xA2000014u, "The item is not ready.") \
  X(VELMAR_ERROR_SDK_NOT_INITIALIZED, 0xA0010000u, "The Velmar SDK was not running.") \
  X(VELMAR_ERROR_SDK_INVALID_ALLOCATOR_DEALLOCATOR_COMBINATION, 0xA1010001u, "Make sure that you provide both an allocator and a deallocator.") \
  X(VELMAR_ERROR_SDK_IS_RUNNING, 0xA2010002u, "The Velmar SDK is running. This operation should only be done before the SDK is initialized or after the SDK is shutdown.") \
  X(VELMAR_ERROR_SDK_NOT_ALL_RESOURCES_RELEASED, 0xA3010003u, "The game is still holding on to the resource handles. Call #VelmarDestroyHandle on resources that are no longer needed.") \
  X(VELMAR_ERROR_SDK_INVALID_RESOURCE, 0xA2010004u, "The resource in the resource map is invalid. Memory corruption?") \
  X(VELMAR_ERROR_SDK_INTERNAL_ERROR, 0xA1010005u, "The SDK experienced an internal error.") \
  X(VELMAR_ERROR_SDK_INTERNAL_BUFFER_TOO_SMALL, 0xA1010006u, "The internal buffer that the SDK is using is not big enough to receive the response. Inform VelmarSDK Support.") \
  X(VELMAR_WARNING_SDK_ALREADY_INITIALIZED, 0x42010001u, "The Velmar SDK is already initialized.") \
  X(VELMAR_WARNING_SDK_STILL_RUNNING, 0x42010002u, "The Velmar SDK is still running.") \
  X(VELMAR_WARNING_SDK_ENUMERATOR_IN_USE, 0x42010003u, "The Enumerator associated with the handle was in use.") \
  X(VELMAR_WARNING_SDK_ENUMERATOR_TERMINATED, 0x42010004u, "The Enumerator associated with the handle was not finished.") \
  X(VELMAR_ERROR_CORE_NOTLOADED, 0xA0020000u, "The Velmar desktop application is not loaded.") \
  X(VELMAR_ERROR_CORE_LOGIN_FAILED, 0xA1020001u, "Velmar couldn't authenticate with the Velmar Servers.") \
  X(VELMAR_ERROR_CORE_AUTHENTICATION_FAILED, 0xA1020002u, "Velmar seems to be running, but the LSX Authentication Challenge failed. No communication with Core is possible.") \
  X(VELMAR_ERROR_CORE_SEND_FAILED, 0xA1020004u, "Sending data to Velmar failed.") \
  X(VELMAR_ERROR_CORE_RECEIVE_FAILED, 0xA1020005u, "Receiving data from Velmar failed.") \
  X(VELMAR_ERROR_CORE_RESOURCE_NOT_FOUND, 0xA1020006u, "The requested resource could not be located.") \
  X(VELMAR_ERROR_CORE_INCOMPATIBLE_VERSION, 0xA0020007u, "The Velmar version is too old to work with this SDK version.") \
  X(VELMAR_ERROR_CORE_NOT_INSTALLED, 0xA0020008u, "The Velmar installation couldn't be found.") \
  X(VELMAR_WARNING_IGO_NOTLOADED, 0x41030000u, "The IGO could not be loaded, so SDK functionality is degraded.") \
  X(VELMAR_WARNING_IGO_SUPPORT_NOTLOADED, 0x41030001u, "IGO support is not loaded, so SDK functionality is degraded.") \
  X(VELMAR_ERROR_IGO_ILLEGAL_ANCHOR_POINT, 0xA3030002u, "The combination of anchor point bits doesn't resolve to a proper dialog anchor point.") \
  X(VELMAR_ERROR_IGO_ILLEGAL_DOCK_POINT, 0xA3030003u, "The combination of dock point bits doesn't resolve to a proper dock point.") \
  X(VELMAR_ERROR_IGO_NOT_AVAILABLE, 0xA3030004u, "The IGO is not available.") \
  X(VELMAR_ERROR_NO_MULTIPLAYER_ID, 0xA2050000u, "It is not possible to set the presence to JOINABLE when no multiplayer Id is defined on the offer.") \
  X(VELMAR_ERROR_LSX_INVALID_RESPONSE, 0xA2080000u, "The LSX Decoder didn't expect this response.") \
  X(VELMAR_ERROR_LSX_NO_RESPONSE, 0xA1080001u, "The LSX server didn't respond within the set timeout.") \
  X(VELMAR_ERROR_LSX_INVALID_REQUEST, 0xA2080002u, "The LSX Decoder didn't expect this request.") \
  X(VELMAR_ERROR_COMMERCE_NO_SUCH_STORE, 0xA1060000u, "The store could not be found.") \
  X(VELMAR_ERROR_COMMERCE_NO_SUCH_CATALOG, 0xA1060001u, "The catalog could not be found.") \
  X(VELMAR_ERROR_COMMERCE_INVALID_REPLY, 0xA1060002u, "The server reply was not understood.") \
  X(VELMAR_ERROR_COMMERCE_NO_CATEGORIES, 0xA2060003u, "No categories were found.") \
  X(VELMAR_ERROR_COMMERCE_NO_PRODUCTS, 0xA2060004u, "No products were found.") \
  X(VELMAR_ERROR_COMMERCE_UNDERAGE_USER, 0xA2060005u, "The user is under age and is blocked to perform this action.") \
  X(VELMAR_ERROR_COMMERCE_DEPRECATED_STORE, 0xA2060006u, "The user's OS is deprecated and is blocked to perform this action.") \
  X(VELMAR_ERROR_PROXY, 0xA2090000u, "Base proxy error. You shouldn't get this error.") \
  X(VELMAR_SUCCESS_PROXY_OK, 0x440900C8u, "Server success: OK.") \
  X(VELMAR_SUCCESS_PROXY_CREATED, 0x440900C9u, "Server success: Created.") \
  X(VELMAR_SUCCESS_PROXY_ACCEPTED, 0x440900CAu, "Server success: Accepted.") \
  X(VELMAR_SUCCESS_PROXY_NON_AUTH_INFO, 0x440900CBu, "Server success: Non-Authoritative Information.") \
  X(VELMAR_SUCCESS_PROXY_NO_CONTENT, 0x440900CCu, "Server success: No Content.") \
  X(VELMAR_SUCCESS_RESET_CONTENT, 0x440900CDu, "Server success: Reset Content.") \
  X(VELMAR_SUCCESS_PARTIAL_CONTENT, 0x440900CEu, "Server success: Partial Content.") \
  X(VELMAR_ERROR_PROXY_BAD_REQUEST, 0xA2090190u, "Server error: Bad Request") \
  X(VELMAR_ERROR_PROXY_UNAUTHORIZED, 0xA2090191u, "Server error: Unauthorized.") \
  X(VELMAR_ERROR_PROXY_PAYMENT_REQUIRED, 0xA2090192u, "Server error: Payment Required.") \
  X(VELMAR_ERROR_PROXY_FORBIDDEN, 0xA2090193u, "Server error: Forbidden.") \
  X(VELMAR_ERROR_PROXY_NOT_FOUND, 0xA2090194u, "Server error: Not found.") \
  X(VELMAR_ERROR_PROXY_METHOD_NOT_ALLOWED, 0xA2090195u, "Server error: Method not Allowed.") \
  X(VELMAR_ERROR_PROXY_NOT_ACCEPTABLE, 0xA2090196u, "Server error: Not Acceptable.") \
  X(VELMAR_ERROR_PROXY_REQUEST_TIMEOUT, 0xA2090198u, "Server error: Request Timeout.") \
  X(VELMAR_ERROR_PROXY_CONFLICT, 0xA2090199u, "Server error: Conflict.") \
  X(VELMAR_ERROR_PROXY_INTERNAL_ERROR, 0xA20901F4u, "Server error: Internal Server Error.") \
  X(VELMAR_ERROR_PROXY_NOT_IMPLEMENTED, 0xA20901F5u, "Server error: Not Implemented.") \
  X(VELMAR_ERROR_PROXY_BAD_GATEWAY, 0xA20901F6u, "Server error: Bad Gateway.") \
  X(VELMAR_ERROR_PROXY_SERVICE_UNAVAILABLE, 0xA20901F7u, "Server error: Service Unavailable.") \
  X(VELMAR_ERROR_PROXY_GATEWAY_TIMEOUT, 0xA20901F8u, "Server error: Gateway Timeout.")
/* clang-format on */

/* One constant per code, under its name: an int32_t in C++, an enumerator in C (an int, which
 * is int32_t on every platform of the bridge). Either can label a case. */
#ifdef __cplusplus
#define VELMAR_RESULT_CODE_CONSTANT(name, value, description) const int32_t name = (int32_t)value;
VELMAR_RESULT_CODES(VELMAR_RESULT_CODE_CONSTANT)
#undef VELMAR_RESULT_CODE_CONSTANT
#else
#define VELMAR_RESULT_CODE_ENUMERATOR(name, value, description) name = (int32_t)value,
enum { VELMAR_RESULT_CODES(VELMAR_RESULT_CODE_ENUMERATOR) };
#undef VELMAR_RESULT_CODE_ENUMERATOR
#endif

/* The name of a result code ("VELMAR_ERROR_CORE_NOTLOADED"), or null for a code that is not in
 * the list. */
static inline const char* VelmarResultCodeName(int32_t code) {
  switch (code) {
#define VELMAR_RESULT_CODE_NAME_CASE(name, value, description) \
  case name:                                                   \
    return #name;
    VELMAR_RESULT_CODES(VELMAR_RESULT_CODE_NAME_CASE)
#undef VELMAR_RESULT_CODE_NAME_CASE
    default:
      return 0;
  }
}

/* The description of a result code, the text the SDK's reports carry, or
 * "No additional error information available" for a code that is not in the list. */
static inline const char* VelmarResultCodeDescription(int32_t code) {
  switch (code) {
#define VELMAR_RESULT_CODE_DESCRIPTION_CASE(name, value, description) \
  case name:                                                          \
    return description;
    VELMAR_RESULT_CODES(VELMAR_RESULT_CODE_DESCRIPTION_CASE)
#undef VELMAR_RESULT_CODE_DESCRIPTION_CASE
    default:
      return "No additional error information available";
  }
}
