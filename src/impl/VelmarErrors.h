/*
 * Defines the SDK's result codes as signed 32-bit constants, written in hexadecimal so that their
 * bit fields can be read off. The cast keeps the bit pattern, so bit 31 becomes the sign: errors
 * are negative, while warnings and informational successes are positive. Callers can therefore
 * test the sign for failure, but must compare the whole value to tell one code from another.
 * ErrorRecord pairs such a code with its name and description.
 */
#pragma once

// Result codes of the SDK. Bit 31: error; bit 30: warning or informational success;
// bit 29: set in every error code; bits 24-27: level (0 most severe); bits 16-23: area;
// bits 0-15: number within the area (the HTTP status for the server-proxy area).

#include <cstdint>

using VelmarErrorT = int32_t;

// GetEnumerateStatus treats exactly this value as ready; a test for "not negative" would also let
// VELMAR_PENDING and the warnings through.
inline constexpr VelmarErrorT VELMAR_SUCCESS = static_cast<VelmarErrorT>(0x00000000u);
// Plain 1, with neither bit 31 nor bit 30 set, so it is not an error by sign and carries no
// warning flag.
inline constexpr VelmarErrorT VELMAR_PENDING = static_cast<VelmarErrorT>(0x00000001u);
// Equals -1. With all bits set, its fields would read as level 15, area 255 and number 65535, so
// compare it whole and do not split it.
inline constexpr VelmarErrorT VELMAR_ERROR_GENERAL = static_cast<VelmarErrorT>(0xFFFFFFFFu);
// Level 1, area 0, number 0. The enumeration calls return it for a handle that is not in the
// resource map or belongs to another kind of resource.
inline constexpr VelmarErrorT VELMAR_ERROR_INVALID_HANDLE = static_cast<VelmarErrorT>(0xA1000000u);
// The level sits above area and number, so numeric order follows severity first: this code sorts
// below VELMAR_ERROR_INVALID_HANDLE although its number is higher.
inline constexpr VelmarErrorT VELMAR_ERROR_OUT_OF_MEMORY = static_cast<VelmarErrorT>(0xA0000001u);
inline constexpr VelmarErrorT VELMAR_ERROR_NOT_IMPLEMENTED = static_cast<VelmarErrorT>(0xA1000002u);
inline constexpr VelmarErrorT VELMAR_ERROR_INVALID_USER = static_cast<VelmarErrorT>(0xA2000003u);
// RegisterEventCallback returns this for a null callback on a known event. An unknown event id is
// checked first and gives VELMAR_ERROR_NOT_FOUND.
inline constexpr VelmarErrorT VELMAR_ERROR_INVALID_ARGUMENT =
    static_cast<VelmarErrorT>(0xA2000004u);
inline constexpr VelmarErrorT VELMAR_ERROR_NO_CALLBACK_SPECIFIED =
    static_cast<VelmarErrorT>(0xA2000005u);
inline constexpr VelmarErrorT VELMAR_ERROR_BUFFER_TOO_SMALL =
    static_cast<VelmarErrorT>(0xA2000006u);
inline constexpr VelmarErrorT VELMAR_ERROR_TOO_MANY_VALUES_IN_LIST =
    static_cast<VelmarErrorT>(0xA2000007u);
// Event registration returns this for an id without a handler; unregistration also does when the
// callback and context pair is not subscribed.
inline constexpr VelmarErrorT VELMAR_ERROR_NOT_FOUND = static_cast<VelmarErrorT>(0xA2000008u);
inline constexpr VelmarErrorT VELMAR_ERROR_INVALID_PERSONA = static_cast<VelmarErrorT>(0xA2000009u);
inline constexpr VelmarErrorT VELMAR_ERROR_NO_NETWORK = static_cast<VelmarErrorT>(0xA200000Au);
inline constexpr VelmarErrorT VELMAR_ERROR_NO_SERVICE = static_cast<VelmarErrorT>(0xA200000Bu);
inline constexpr VelmarErrorT VELMAR_ERROR_NOT_LOGGED_IN = static_cast<VelmarErrorT>(0xA200000Cu);
inline constexpr VelmarErrorT VELMAR_ERROR_MANDATORY_VELMAR_UPDATE_PENDING =
    static_cast<VelmarErrorT>(0xA200000Du);
inline constexpr VelmarErrorT VELMAR_ERROR_ACCOUNT_IN_USE = static_cast<VelmarErrorT>(0xA200000Eu);
inline constexpr VelmarErrorT VELMAR_ERROR_TOO_MANY_INSTANCES =
    static_cast<VelmarErrorT>(0xA100000Fu);
// Means that the same callback and context are already subscribed to the event; the same callback
// with a different context is accepted.
inline constexpr VelmarErrorT VELMAR_ERROR_ALREADY_EXISTS = static_cast<VelmarErrorT>(0xA3000010u);
inline constexpr VelmarErrorT VELMAR_ERROR_INVALID_OPERATION =
    static_cast<VelmarErrorT>(0xA2000011u);
inline constexpr VelmarErrorT VELMAR_ERROR_AGE_RESTRICTED = static_cast<VelmarErrorT>(0xA2000012u);
inline constexpr VelmarErrorT VELMAR_ERROR_BANNED = static_cast<VelmarErrorT>(0xA2000013u);
inline constexpr VelmarErrorT VELMAR_ERROR_NOT_READY = static_cast<VelmarErrorT>(0xA2000014u);
// Numbers restart at 0 in each area, here area 1, so the low 16 bits alone do not identify a code.
inline constexpr VelmarErrorT VELMAR_ERROR_SDK_NOT_INITIALIZED =
    static_cast<VelmarErrorT>(0xA0010000u);
inline constexpr VelmarErrorT VELMAR_ERROR_SDK_INVALID_ALLOCATOR_DEALLOCATOR_COMBINATION =
    static_cast<VelmarErrorT>(0xA1010001u);
inline constexpr VelmarErrorT VELMAR_ERROR_SDK_IS_RUNNING = static_cast<VelmarErrorT>(0xA2010002u);
inline constexpr VelmarErrorT VELMAR_ERROR_SDK_NOT_ALL_RESOURCES_RELEASED =
    static_cast<VelmarErrorT>(0xA3010003u);
inline constexpr VelmarErrorT VELMAR_ERROR_SDK_INVALID_RESOURCE =
    static_cast<VelmarErrorT>(0xA2010004u);
inline constexpr VelmarErrorT VELMAR_ERROR_SDK_INTERNAL_ERROR =
    static_cast<VelmarErrorT>(0xA1010005u);
inline constexpr VelmarErrorT VELMAR_ERROR_SDK_INTERNAL_BUFFER_TOO_SMALL =
    static_cast<VelmarErrorT>(0xA1010006u);
// Bit 30 replaces bits 31 and 29, which makes the value positive. Area 1 and number 1 are also
// those of VELMAR_ERROR_SDK_INVALID_ALLOCATOR_DEALLOCATOR_COMBINATION, so the top bits must be
// kept when codes are compared or looked up.
inline constexpr VelmarErrorT VELMAR_WARNING_SDK_ALREADY_INITIALIZED =
    static_cast<VelmarErrorT>(0x42010001u);
inline constexpr VelmarErrorT VELMAR_WARNING_SDK_STILL_RUNNING =
    static_cast<VelmarErrorT>(0x42010002u);
inline constexpr VelmarErrorT VELMAR_WARNING_SDK_ENUMERATOR_IN_USE =
    static_cast<VelmarErrorT>(0x42010003u);
inline constexpr VelmarErrorT VELMAR_WARNING_SDK_ENUMERATOR_TERMINATED =
    static_cast<VelmarErrorT>(0x42010004u);
inline constexpr VelmarErrorT VELMAR_ERROR_CORE_NOTLOADED = static_cast<VelmarErrorT>(0xA0020000u);
inline constexpr VelmarErrorT VELMAR_ERROR_CORE_LOGIN_FAILED =
    static_cast<VelmarErrorT>(0xA1020001u);
inline constexpr VelmarErrorT VELMAR_ERROR_CORE_AUTHENTICATION_FAILED =
    static_cast<VelmarErrorT>(0xA1020002u);
// Number 4 follows 2: this list has no constant for number 3 of area 2.
inline constexpr VelmarErrorT VELMAR_ERROR_CORE_SEND_FAILED =
    static_cast<VelmarErrorT>(0xA1020004u);
inline constexpr VelmarErrorT VELMAR_ERROR_CORE_RECEIVE_FAILED =
    static_cast<VelmarErrorT>(0xA1020005u);
inline constexpr VelmarErrorT VELMAR_ERROR_CORE_RESOURCE_NOT_FOUND =
    static_cast<VelmarErrorT>(0xA1020006u);
inline constexpr VelmarErrorT VELMAR_ERROR_CORE_INCOMPATIBLE_VERSION =
    static_cast<VelmarErrorT>(0xA0020007u);
inline constexpr VelmarErrorT VELMAR_ERROR_CORE_NOT_INSTALLED =
    static_cast<VelmarErrorT>(0xA0020008u);
// Area 3 runs one number sequence through both kinds: 0 and 1 are warnings, 2 to 4 are errors.
inline constexpr VelmarErrorT VELMAR_WARNING_IGO_NOTLOADED = static_cast<VelmarErrorT>(0x41030000u);
inline constexpr VelmarErrorT VELMAR_WARNING_IGO_SUPPORT_NOTLOADED =
    static_cast<VelmarErrorT>(0x41030001u);
inline constexpr VelmarErrorT VELMAR_ERROR_IGO_ILLEGAL_ANCHOR_POINT =
    static_cast<VelmarErrorT>(0xA3030002u);
inline constexpr VelmarErrorT VELMAR_ERROR_IGO_ILLEGAL_DOCK_POINT =
    static_cast<VelmarErrorT>(0xA3030003u);
inline constexpr VelmarErrorT VELMAR_ERROR_IGO_NOT_AVAILABLE =
    static_cast<VelmarErrorT>(0xA3030004u);
inline constexpr VelmarErrorT VELMAR_ERROR_NO_MULTIPLAYER_ID =
    static_cast<VelmarErrorT>(0xA2050000u);
// An event handler reports this when a document does not read as its event from the expected
// sender; nothing is queued then.
inline constexpr VelmarErrorT VELMAR_ERROR_LSX_INVALID_RESPONSE =
    static_cast<VelmarErrorT>(0xA2080000u);
inline constexpr VelmarErrorT VELMAR_ERROR_LSX_NO_RESPONSE = static_cast<VelmarErrorT>(0xA1080001u);
inline constexpr VelmarErrorT VELMAR_ERROR_LSX_INVALID_REQUEST =
    static_cast<VelmarErrorT>(0xA2080002u);
// Area 6 comes after area 8 here, so the declaration order is not numeric order.
inline constexpr VelmarErrorT VELMAR_ERROR_COMMERCE_NO_SUCH_STORE =
    static_cast<VelmarErrorT>(0xA1060000u);
inline constexpr VelmarErrorT VELMAR_ERROR_COMMERCE_NO_SUCH_CATALOG =
    static_cast<VelmarErrorT>(0xA1060001u);
inline constexpr VelmarErrorT VELMAR_ERROR_COMMERCE_INVALID_REPLY =
    static_cast<VelmarErrorT>(0xA1060002u);
inline constexpr VelmarErrorT VELMAR_ERROR_COMMERCE_NO_CATEGORIES =
    static_cast<VelmarErrorT>(0xA2060003u);
inline constexpr VelmarErrorT VELMAR_ERROR_COMMERCE_NO_PRODUCTS =
    static_cast<VelmarErrorT>(0xA2060004u);
inline constexpr VelmarErrorT VELMAR_ERROR_COMMERCE_UNDERAGE_USER =
    static_cast<VelmarErrorT>(0xA2060005u);
inline constexpr VelmarErrorT VELMAR_ERROR_COMMERCE_DEPRECATED_STORE =
    static_cast<VelmarErrorT>(0xA2060006u);
// Number 0 in the server-proxy area, so this code carries no HTTP status.
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY = static_cast<VelmarErrorT>(0xA2090000u);
// 0x440900C8 splits into bit 30, level 4, area 9 and 0x00C8, which is 200. It is a success that
// differs from VELMAR_SUCCESS, so a comparison with zero does not recognise it.
inline constexpr VelmarErrorT VELMAR_SUCCESS_PROXY_OK = static_cast<VelmarErrorT>(0x440900C8u);
inline constexpr VelmarErrorT VELMAR_SUCCESS_PROXY_CREATED = static_cast<VelmarErrorT>(0x440900C9u);
inline constexpr VelmarErrorT VELMAR_SUCCESS_PROXY_ACCEPTED =
    static_cast<VelmarErrorT>(0x440900CAu);
inline constexpr VelmarErrorT VELMAR_SUCCESS_PROXY_NON_AUTH_INFO =
    static_cast<VelmarErrorT>(0x440900CBu);
inline constexpr VelmarErrorT VELMAR_SUCCESS_PROXY_NO_CONTENT =
    static_cast<VelmarErrorT>(0x440900CCu);
// This name and the next lack PROXY, yet both belong to area 9: 0xCD is 205 and 0xCE is 206.
inline constexpr VelmarErrorT VELMAR_SUCCESS_RESET_CONTENT = static_cast<VelmarErrorT>(0x440900CDu);
inline constexpr VelmarErrorT VELMAR_SUCCESS_PARTIAL_CONTENT =
    static_cast<VelmarErrorT>(0x440900CEu);
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_BAD_REQUEST =
    static_cast<VelmarErrorT>(0xA2090190u);
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_UNAUTHORIZED =
    static_cast<VelmarErrorT>(0xA2090191u);
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_PAYMENT_REQUIRED =
    static_cast<VelmarErrorT>(0xA2090192u);
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_FORBIDDEN = static_cast<VelmarErrorT>(0xA2090193u);
// The low 16 bits, 0x0194, are 404. The value differs from VELMAR_ERROR_NOT_FOUND, which is number
// 8 of area 0, so code that handles one does not catch the other.
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_NOT_FOUND = static_cast<VelmarErrorT>(0xA2090194u);
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_METHOD_NOT_ALLOWED =
    static_cast<VelmarErrorT>(0xA2090195u);
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_NOT_ACCEPTABLE =
    static_cast<VelmarErrorT>(0xA2090196u);
// 0x0198 is 408; status 407 has no constant here, so the sequence skips 0x0197.
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_REQUEST_TIMEOUT =
    static_cast<VelmarErrorT>(0xA2090198u);
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_CONFLICT = static_cast<VelmarErrorT>(0xA2090199u);
// 0x01F4 is 500. The codes from here on count up without a gap to 0x01F8, which is 504.
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_INTERNAL_ERROR =
    static_cast<VelmarErrorT>(0xA20901F4u);
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_NOT_IMPLEMENTED =
    static_cast<VelmarErrorT>(0xA20901F5u);
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_BAD_GATEWAY =
    static_cast<VelmarErrorT>(0xA20901F6u);
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_SERVICE_UNAVAILABLE =
    static_cast<VelmarErrorT>(0xA20901F7u);
inline constexpr VelmarErrorT VELMAR_ERROR_PROXY_GATEWAY_TIMEOUT =
    static_cast<VelmarErrorT>(0xA20901F8u);
