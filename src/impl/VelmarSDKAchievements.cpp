// Granting achievements and querying the sets the user holds.

#include <cstdlib>
#include <cstring>

#include "impl/VelmarLSXEnumeration.h"
#include "impl/VelmarLSXRequest.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"

namespace Velmar {

namespace {

constexpr uint32_t kFacilityAchievement{lsx::FacilityByName("ACHIEVEMENT")};

// The values are matched by position, so their order must follow the fields of VelmarDateTimeT,
// with the day of the week ahead of the day.
VelmarDateTimeT ToDateTime(const lsx::DateTimeT& value) {
  return VelmarDateTimeT{value.wYear, value.wMonth,  value.wDayOfWeek, value.wDay,
                         value.wHour, value.wMinute, value.wSecond,    value.wMilliseconds};
}

// Given to AchievementQuery as its counter and also used for the caller's setCount, so both count
// sets, not the achievements inside them.
uint32_t CountSets(const lsx::AchievementSetsT& answer) {
  return static_cast<uint32_t>(answer.AchievementSet.size());
}

// A text for a caller record: a fresh copy handed to owner when copy is set, else the record's
// own text.
const char* TextFor(IMessageHandler& owner, const std::string& text, bool copy) {
  // Without a copy the pointer is good only while the source record lives and its text is
  // unchanged.
  if (!copy) return text.c_str();
  auto* block = static_cast<char*>(std::malloc(text.size() + 1));
  // Out of memory yields a literal, which is not handed to owner because it must not be freed. The
  // caller's record thus never gets a null text.
  if (block == nullptr) return "";
  std::memcpy(block, text.c_str(), text.size() + 1);
  owner.KeepAllocation(block);
  return block;
}

// Numbers and dates are copied in either mode; copy decides only whether the four texts outlive
// from.
void FillAchievement(IMessageHandler& owner, const lsx::AchievementT& from, VelmarAchievementT& to,
                     bool copy) {
  to.Id = from.Id;
  to.Progress = from.Progress;
  to.Total = from.Total;
  to.Count = from.Count;
  to.Name = TextFor(owner, from.Name, copy);
  to.Description = TextFor(owner, from.Description, copy);
  to.HowTo = TextFor(owner, from.HowTo, copy);
  to.ImageId = TextFor(owner, from.ImageId, copy);
  to.GrantDate = ToDateTime(from.GrantDate);
  to.Expiration = ToDateTime(from.Expiration);
}

}  // namespace

void ConvertAchievementSet(IMessageHandler& owner, VelmarAchievementSetT& to,
                           const lsx::AchievementSetT& from, bool copy) {
  to.Name = TextFor(owner, from.Name, copy);
  to.GameName = TextFor(owner, from.GameName, copy);
  to.AchievementCount = static_cast<uint32_t>(from.Achievement.size());
  to.Achievements = nullptr;
  // An empty set keeps a null array and allocates no block for it.
  if (to.AchievementCount == 0) return;
  auto* achievements = static_cast<VelmarAchievementT*>(
      std::calloc(to.AchievementCount, sizeof(VelmarAchievementT)));
  if (achievements == nullptr) {
    // The count goes back to 0 so that it never promises entries behind a null pointer.
    to.AchievementCount = 0;
    return;
  }
  // The array and any copied texts belong to the same owner, so they are all freed together when
  // that handler is destroyed.
  owner.KeepAllocation(achievements);
  for (uint32_t i = 0; i < to.AchievementCount; ++i) {
    FillAchievement(owner, from.Achievement[i], achievements[i], copy);
  }
  to.Achievements = achievements;
}

VelmarErrorT VelmarSDK::GrantAchievementConvertData(GrantRequest* request,
                                                    VelmarAchievementT* achievement, uint32_t* size,
                                                    lsx::AchievementT* answer) {
  *size = sizeof(VelmarAchievementT);
  // The texts are not copied here: they point into answer, so achievement must not be used after
  // answer is gone.
  FillAchievement(*request, *answer, *achievement, false);
  return VELMAR_SUCCESS;
}

VelmarErrorT VelmarSDK::QueryAchievementsConvertData(AchievementQuery* enumeration, void* buffer,
                                                     uint32_t startIndex, uint32_t count,
                                                     lsx::AchievementSetsT* answer) {
  auto* sets = static_cast<VelmarAchievementSetT*>(buffer);
  for (uint32_t k = 0; k < count; ++k) {
    // Neither index is checked here: startIndex + count must not exceed the number of sets, and
    // buffer must hold count records. With startIndex 2 and count 3, sets 2, 3 and 4 land in slots
    // 0, 1 and 2. Texts are copied and belong to the enumeration, so the records stay valid until
    // it is destroyed.
    ConvertAchievementSet(*enumeration, sets[k], answer->AchievementSet[startIndex + k], true);
  }
  return VELMAR_SUCCESS;
}

VelmarErrorT VelmarSDK::GrantAchievement(uint64_t userId, uint64_t personaId, int32_t achievementId,
                                         int32_t progress, const char* achievementCode,
                                         uint32_t timeout, VelmarGrantAchievementCallbackT callback,
                                         void* context) {
  static constexpr const char* kFunction = "Velmar::VelmarSDK::GrantAchievement";
  if (userId != defaultUserId) return VELMAR_REPORT(VELMAR_ERROR_INVALID_USER, kFunction);
  if (personaId == 0) return VELMAR_REPORT(VELMAR_ERROR_INVALID_PERSONA, kFunction);
  // Only a null code is refused, not an empty one, and an achievementId of 0 is accepted. The
  // callback is required because the outcome of the grant is delivered through it.
  if (achievementCode == nullptr || achievementId < 0 || callback == nullptr) {
    return VELMAR_REPORT(VELMAR_ERROR_INVALID_ARGUMENT, kFunction);
  }
  // A new handler starts with a count of 0. The HandlerRef takes the first reference and drops it
  // on every return path.
  auto request =
      HandlerRef<GrantRequest>(new GrantRequest(GetServiceName(kFacilityAchievement), this));
  // The converter, callback and record must be complete before Post, since from then on the
  // message thread may handle the answer.
  request->converter = &VelmarSDK::GrantAchievementConvertData;
  request->callback = callback;
  request->callbackContext = context;
  lsx::GrantAchievementT& record = request->request.record;
  record.UserId = userId;
  record.PersonaId = personaId;
  record.AchievementId = achievementId;
  record.Progress = progress;
  record.AchievementCode = achievementCode;
  if (!request->Post(timeout)) return VELMAR_REPORT(request->GetErrorCode(), kFunction);
  // Success means that the request was posted, not that the achievement was granted.
  return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
}

VelmarErrorT VelmarSDK::QueryAchievementsSync(uint64_t userId, uint64_t personaId,
                                              const char** gameIds, uint32_t gameIdCount,
                                              int32_t all, uint32_t* setCount, uint32_t timeout,
                                              VelmarHandleT* handle) {
  static constexpr const char* kFunction = "Velmar::VelmarSDK::QueryAchievementsSync";
  if (userId != defaultUserId) return VELMAR_REPORT(VELMAR_ERROR_INVALID_USER, kFunction);
  if (personaId == 0) return VELMAR_REPORT(VELMAR_ERROR_INVALID_PERSONA, kFunction);
  // A null gameIds is allowed only together with a count of 0.
  if ((gameIdCount != 0 && gameIds == nullptr) || setCount == nullptr || handle == nullptr) {
    return VELMAR_REPORT(VELMAR_ERROR_INVALID_ARGUMENT, kFunction);
  }
  auto query = HandlerRef<AchievementQuery>(
      new AchievementQuery(GetServiceName(kFacilityAchievement), this,
                           &VelmarSDK::QueryAchievementsConvertData, &CountSets));
  lsx::QueryAchievementsT& record = query->request.record;
  record.UserId = userId;
  record.PersonaId = personaId;
  // Only exactly 1 sets the flag; any other non-zero value counts as false.
  record.All = all == 1;
  for (uint32_t i = 0; i < gameIdCount; ++i) {
    // Null and empty entries are skipped, so the request can carry fewer ids than gameIdCount:
    // "A", "", null, "B" sends "A" and "B".
    if (gameIds[i] != nullptr && gameIds[i][0] != '\0') record.GameId.emplace_back(gameIds[i]);
  }
  *handle = AddResource(kResourceEnumeration, static_cast<IMessageHandler*>(query.get()));
  // The handle was stored before sending, so the caller also has one to destroy when this fails.
  // The map's own reference keeps the query alive after the local one is dropped.
  if (!query->Send(timeout)) {
    // An error answer completes the query too: its set count is 0.
    if (query->IsComplete() && query->GetErrorCode() != VELMAR_ERROR_LSX_NO_RESPONSE) {
      *setCount = 0;
    }
    // When no answer came, *setCount still holds whatever the caller had put there.
    return VELMAR_REPORT(query->GetErrorCode(), kFunction);
  }
  *setCount = CountSets(query->response.record);
  return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
}

}  // namespace Velmar
