// The user's presence, and its conversion for the presence events.

#include "impl/VelmarLSXRequest.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"

namespace Velmar {

namespace {
constexpr uint32_t kFacilityPresence{lsx::FacilityByName("PRESENCE")};
}  // namespace

VelmarErrorT VelmarSDK::SetPresence(uint64_t userId, int32_t presence, const char* richPresence,
                                    const char* gamePresence, const char* sessionId) {
  static constexpr const char* kFunction = "Velmar::VelmarSDK::SetPresence";
  // defaultUserId stays 0 when start-up could not read the profile, so 0 is refused separately and
  // cannot match it by accident.
  if (userId == 0 || userId != defaultUserId) {
    return VELMAR_REPORT(VELMAR_ERROR_INVALID_USER, kFunction);
  }
  using Update = LSXRequest<lsx::SetPresenceT, lsx::ErrorSuccessT>;
  auto request = HandlerRef<Update>(new Update(GetServiceName(kFacilityPresence), this));
  lsx::SetPresenceT& record = request->request.record;
  record.UserId = userId;
  record.Presence = presence;  // written as "UNKNOWN" when outside the name table
  // A null text is sent as an empty one, because a std::string must not be built from a null
  // pointer.
  record.RichPresence = richPresence != nullptr ? richPresence : "";
  record.GamePresence = gamePresence != nullptr ? gamePresence : "";
  record.SessionId = sessionId != nullptr ? sessionId : "";
  // Failure can arise at two levels: Send fails and the request holds the error, or Send succeeds
  // and the client's answer carries its own code. Success is reported only when both went well.
  const VelmarErrorT result =
      request->Send(kPresenceTimeoutMs) ? request->response.record.Code : request->GetErrorCode();
  return VELMAR_REPORT(result, kFunction);
}

void ConvertPresence(const lsx::PresenceFieldsT& record, VelmarPresenceT& presence) {
  presence.UserId = record.UserId;
  // The cast keeps the bits, so a negative value such as -1 would appear as 4294967295.
  presence.Presence = static_cast<uint32_t>(record.Presence);
  // No text is copied, so presence must not be used once record is destroyed or its strings
  // change.
  presence.TitleId = record.TitleId.c_str();
  presence.MultiplayerId = record.MultiplayerId.c_str();
  presence.Title = record.Title.c_str();
  presence.RichPresence = record.RichPresence.c_str();
  presence.GamePresence = record.GamePresence.c_str();
  presence.Group = record.Group.c_str();
  presence.GroupId = record.GroupId.c_str();
}

}  // namespace Velmar
