#pragma once

/* The Velmar bridge as a game sees it: nine plain functions with unmangled names and the cdecl
 * calling convention on 32-bit Windows (64-bit Windows has only one, which __cdecl names there
 * too). Texts are 8-bit and NUL-terminated. Every function is called on the
 * game's one thread; callbacks of the SDK reach the bridge only inside Update. */

#include <stdint.h>

#include "velmar/VelmarVersion.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define VELMAR_BRIDGE_CALL __cdecl
#if defined(VELMAR_BRIDGE_BUILDING)
#define VELMAR_BRIDGE_API __declspec(dllexport)
#else
#define VELMAR_BRIDGE_API __declspec(dllimport)
#endif
#else
#define VELMAR_BRIDGE_CALL
#if defined(VELMAR_BRIDGE_BUILDING)
#define VELMAR_BRIDGE_API __attribute__((visibility("default")))
#else
#define VELMAR_BRIDGE_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one log line of the bridge; the text is valid only during the call. */
typedef void(VELMAR_BRIDGE_CALL* VelmarBridgeLogCallback)(const char* text);

/* Starts the SDK with the game's identity (the file velmar_game.json beside the library, or the
 * build's) and learns language, user, persona and the granted achievements. logCallback may be
 * null: then nothing is logged. Returns whether the SDK runs. */
VELMAR_BRIDGE_API bool VELMAR_BRIDGE_CALL Startup(VelmarBridgeLogCallback logCallback);

/* Stops the SDK. Returns whether it shut down without error. */
VELMAR_BRIDGE_API bool VELMAR_BRIDGE_CALL Shutdown(void);

/* Call once per frame: runs the SDK's queued callbacks. Returns the SDK's result code (0 for
 * success, negative for an error, positive for a warning). */
VELMAR_BRIDGE_API int32_t VELMAR_BRIDGE_CALL Update(void);

/* The client's display language, or "en-US". Owned by the bridge; valid until Shutdown. */
VELMAR_BRIDGE_API const char* VELMAR_BRIDGE_CALL GetLanguage(void);

/* Whether the in-game overlay is shown. */
VELMAR_BRIDGE_API bool VELMAR_BRIDGE_CALL IsIGOUp(void);

/* Publishes the player's presence; "Menu" means the player is in no game. */
VELMAR_BRIDGE_API void VELMAR_BRIDGE_CALL SetRichPresence(const char* text);

/* Sends a grant of the achievement; returns whether it was sent. The result arrives during a
 * later Update. */
VELMAR_BRIDGE_API bool VELMAR_BRIDGE_CALL CompleteAchievement(int32_t id);

/* Whether the achievement had been granted when Startup ran. */
VELMAR_BRIDGE_API bool VELMAR_BRIDGE_CALL IsAchievementComplete(int32_t id);

/* Whether no grant is waiting for its result. */
VELMAR_BRIDGE_API bool VELMAR_BRIDGE_CALL IsAchievementRequestFinished(void);

#ifdef __cplusplus
}
#endif
