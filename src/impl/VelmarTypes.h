#pragma once

// Records and function types handed across the SDK's public entry points. Plain structures
// of fixed-width integers, bools and text pointers; layouts are the 32-bit build's.

#include <cstdint>

#include "impl/VelmarErrors.h"

// Opaque handle of an SDK-owned resource; its value is the resource's address.
using VelmarHandleT = void*;

// Start-up flags.
inline constexpr uint32_t VELMAR_FLAG_NO_LAUNCH = 0x100;
inline constexpr uint32_t VELMAR_FLAG_REQUIRE_RUNNING = 0x200;
inline constexpr uint32_t VELMAR_FLAG_NEW_INSTANCE = 0x400;
inline constexpr uint32_t VELMAR_FLAG_IGNORE_ENVIRONMENT = 0x800;

// The game's identity, given to VelmarStartup.
struct VelmarStartupParamsT {
  const char* ContentId;      // sent to the client in the handshake and kept by the instance
  const char* Title;          // the game's title
  const char* MultiplayerId;  // the game's multiplayer id
  const char* Language;       // the language the game asks for, for example "en_US"
};

// Filled by VelmarStartup when the caller gives one.
struct VelmarStartupResultT {
  const char* Version;    // the client's version text from the handshake; owned by the instance
  const char* ContentId;  // the content id in effect
  const char* ProductId;  // the connection id from the environment, or the empty text
  void* Instance;         // the SDK instance; non-null after a successful start-up
};

// Filled by VelmarGetSettingsSync; the texts live until the returned handle is destroyed.
struct VelmarSettingsT {
  const char* Language;     // the client's display language
  const char* Environment;  // the client's environment name
  bool IsIGOAvailable;
  bool IsIGOEnabled;
  bool IsTelemetryEnabled;
};

// Filled by VelmarGetProfileSync; the texts live until the returned handle is destroyed.
struct VelmarProfileT {
  uint64_t UserId;
  uint64_t PersonaId;
  const char* Persona;
  const char* AvatarId;
  const char* Country;
  bool IsUnderAge;
  bool IsSubscriber;
  const char* GeoCountry;
  const char* CommerceCountry;
  const char* CommerceCurrency;
};

// Presence record of the presence events; texts are valid only while the callback runs.
struct VelmarPresenceT {
  uint64_t UserId;
  uint32_t Presence;
  const char* TitleId;
  const char* MultiplayerId;
  const char* Title;
  const char* RichPresence;
  const char* GamePresence;
  const char* Group;
  const char* GroupId;
};

// Date and time: the layout of the Windows system-time record.
struct VelmarDateTimeT {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

// One achievement.
struct VelmarAchievementT {
  int32_t Id;
  int32_t Progress;
  int32_t Total;
  int32_t Count;  // above 0 when the achievement has been granted
  const char* Name;
  const char* Description;
  const char* HowTo;
  const char* ImageId;
  VelmarDateTimeT GrantDate;
  VelmarDateTimeT Expiration;
};

// One set of achievements (for one game).
struct VelmarAchievementSetT {
  const char* Name;
  const char* GameName;
  VelmarAchievementT* Achievements;  // null when there are none
  uint32_t AchievementCount;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(VelmarAchievementT) == 64, "callers rely on the 32-bit layout");
static_assert(sizeof(VelmarAchievementSetT) == 16, "callers rely on the 32-bit layout");
#endif

// Called for every non-zero report: (context, code, description, source file, line).
using VelmarErrorHandlerT = void (*)(void* context, VelmarErrorT code, const char* description,
                                     const char* file, int line);

// Event callback: (event identifier, context, first payload item, number of items).
using VelmarEventCallbackT = int32_t (*)(uint32_t eventId, void* context, void* data,
                                         uint32_t count);

// Grant callback: (context, achievement or null, record size, error code).
using VelmarGrantAchievementCallbackT = int32_t (*)(void* context, VelmarAchievementT* achievement,
                                                    uint32_t size, VelmarErrorT error);
