#include "ClientAnswers.h"

#include "ClientCore.h"
#include "ClientFaults.h"
#include "ClientTypes.h"
#include "lsx/LSXDocument.h"

namespace Velmar::Client {

namespace {

constexpr std::size_t kSdkFacility{lsx::FacilityByName("SDK")};
constexpr std::size_t kProfileFacility{lsx::FacilityByName("PROFILE")};
constexpr std::size_t kPresenceFacility{lsx::FacilityByName("PRESENCE")};
constexpr std::size_t kAchievementFacility{lsx::FacilityByName("ACHIEVEMENT")};

// The two Presence values that AnswerSetPresence refuses while the session has no multiplayer id.
constexpr int32_t kJoinable = 6;
constexpr int32_t kJoinableInviteOnly = 7;

// Each call writes a copy: writing may change the record (enumerations out of their tables),
// and a writer may be called more than once and from more than one thread.
template <typename R>
MessageWriter WriterOf(R record) {
  return [record = std::move(record)](LSXDocument& document) {
    R copy = record;
    lsx::Write(document, copy);
  };
}

// Leaves code at 0 and description empty; ErrorReply fills them in afterwards for refusals.
template <typename R>
Reply ReplyOf(R record) {
  Reply reply;
  reply.element = R::kElementName;
  reply.write = WriterOf(std::move(record));
  return reply;
}

template <typename R>
R ReadRequest(LSXDocument& document) {
  R record;
  lsx::Read(document, record);
  return record;
}

const char* BoolText(bool value) { return value ? "true" : "false"; }

Reply AnswerGetConfig(const Scenario& scenario) {
  lsx::GetConfigResponseT answer;
  for (std::size_t i = 0; i < lsx::kFacilityCount; ++i) {
    if (scenario.services[i].empty()) continue;
    answer.Service.push_back(lsx::ServiceT{scenario.services[i], static_cast<int32_t>(i)});
  }
  return ReplyOf(std::move(answer));
}

Reply AnswerGetSetting(const Scenario& scenario, LSXDocument& document) {
  int32_t settingId = -1;
  if (!lsx::ReadEnum(document, "SettingId", lsx::kSettingIdNames, settingId)) {
    return ErrorReply(VELMAR_ERROR_INVALID_ARGUMENT, "GetSetting names no known SettingId.");
  }
  lsx::GetSettingResponseT answer;
  const auto text = scenario.settingTexts.find(settingId);
  if (text != scenario.settingTexts.end()) {
    answer.Setting = text->second;
    return ReplyOf(std::move(answer));
  }
  const lsx::GetSettingsResponseT& settings = scenario.settings;
  switch (settingId) {
    case 0:
      answer.Setting = settings.Language;
      break;
    case 1:
      answer.Setting = settings.Environment;
      break;
    case 2:
      answer.Setting = BoolText(settings.IsIGOAvailable);
      break;
    case 3:
      answer.Setting = BoolText(settings.IsIGOEnabled);
      break;
    default:
      answer.Setting = BoolText(settings.IsTelemetryEnabled);
      break;
  }
  return ReplyOf(std::move(answer));
}

Reply AnswerGetGameInfo(const Scenario& scenario, LSXDocument& document) {
  int32_t gameInfoId = -1;
  if (!lsx::ReadEnum(document, "GameInfoId", lsx::kGameInfoIdNames, gameInfoId)) {
    return ErrorReply(VELMAR_ERROR_INVALID_ARGUMENT, "GetGameInfo names no known GameInfoId.");
  }
  const auto found = scenario.gameInfo.find(gameInfoId);
  // A known id can still have no entry in the scenario. That is reported as not found, unlike an
  // unknown name, which is an invalid argument.
  if (found == scenario.gameInfo.end()) {
    return ErrorReply(VELMAR_ERROR_NOT_FOUND,
                      std::string("The scenario holds no game information ") +
                          lsx::kGameInfoIdNames[gameInfoId] + ".");
  }
  lsx::GetGameInfoResponseT answer;
  answer.GameInfo = found->second;
  return ReplyOf(std::move(answer));
}

Reply AnswerGetProfile(const Scenario& scenario, LSXDocument& document) {
  const auto request = ReadRequest<lsx::GetProfileT>(document);
  if (request.index != 0) {
    return ErrorReply(VELMAR_ERROR_INVALID_USER, "Only the user of index 0 is signed in.");
  }
  return ReplyOf(scenario.profile);
}

Reply AnswerSetPresence(const Scenario& scenario, const SessionInfo& session,
                        LSXDocument& document) {
  const auto request = ReadRequest<lsx::SetPresenceT>(document);
  if (request.UserId != scenario.profile.UserId) {
    return ErrorReply(VELMAR_ERROR_INVALID_USER,
                      "User " + std::to_string(request.UserId) + " is not signed in.");
  }
  // Checked after the user, so a wrong user is reported first. Presence 6 or 7 with an empty
  // multiplayer id is refused; any other value passes without one.
  if ((request.Presence == kJoinable || request.Presence == kJoinableInviteOnly) &&
      session.multiplayerId.empty()) {
    return ErrorReply(VELMAR_ERROR_NO_MULTIPLAYER_ID);
  }
  return ReplyOf(lsx::ErrorSuccessT{});
}

// The user and persona checks of the achievement requests.
std::optional<Reply> CheckUser(const Scenario& scenario, uint64_t userId, uint64_t personaId) {
  // The user is compared first, so a request with both ids wrong gets the user error. An empty
  // result means the request may go on.
  if (userId != scenario.profile.UserId) {
    return ErrorReply(VELMAR_ERROR_INVALID_USER,
                      "User " + std::to_string(userId) + " is not signed in.");
  }
  if (personaId != scenario.profile.PersonaId) {
    return ErrorReply(VELMAR_ERROR_INVALID_PERSONA,
                      "Persona " + std::to_string(personaId) + " is not the user's persona.");
  }
  return std::nullopt;
}

Reply AnswerGrantAchievement(ClientCore& core, const Scenario& scenario, LSXDocument& document) {
  const auto request = ReadRequest<lsx::GrantAchievementT>(document);
  if (auto refused = CheckUser(scenario, request.UserId, request.PersonaId)) return *refused;
  std::string problem;
  // Grant explains a failure through problem, which becomes the error's description; if it stays
  // empty, ErrorReply uses the table's text.
  std::optional<lsx::AchievementT> granted =
      core.Grant(request.AchievementId, request.Progress, &problem);
  if (!granted) return ErrorReply(VELMAR_ERROR_NOT_FOUND, problem);
  return ReplyOf(std::move(*granted));
}

Reply AnswerQueryAchievements(ClientCore& core, const Scenario& scenario, LSXDocument& document) {
  const auto request = ReadRequest<lsx::QueryAchievementsT>(document);
  if (auto refused = CheckUser(scenario, request.UserId, request.PersonaId)) return *refused;
  lsx::AchievementSetsT answer;
  answer.AchievementSet = core.AchievementSets();
  // Without All, only the achievements the user holds: those granted at least once.
  if (!request.All) {
    for (lsx::AchievementSetT& set : answer.AchievementSet) {
      std::erase_if(set.Achievement,
                    [](const lsx::AchievementT& achievement) { return achievement.Count <= 0; });
    }
  }
  return ReplyOf(std::move(answer));
}

}  // namespace

Reply ErrorReply(VelmarErrorT code, std::string description) {
  lsx::ErrorSuccessT answer;
  answer.Code = code;
  // A code missing from the table has no text there either, so its description stays empty.
  answer.Description = description.empty() ? ResultCodeDescription(code) : std::move(description);
  // Passed as a copy because answer.Description is read again below. The code and description are
  // repeated on the Reply so that a caller can see them without printing the document.
  Reply reply = ReplyOf(answer);
  reply.code = code;
  reply.description = answer.Description;
  return reply;
}

std::string PrintResponse(const std::string& sender, const char* id, const MessageWriter& write) {
  std::string text;
  PrintResponse(sender, id, write, text);
  return text;
}

void PrintResponse(const std::string& sender, const char* id, const MessageWriter& write,
                   std::string& out) {
  LSXDocument document;
  document.AddChild("LSX");
  document.AddChild(lsx::kResponseKind);
  document.AddAttribute("sender", sender.c_str());
  if (id != nullptr) document.AddAttribute("id", id);
  write(document);
  document.MoveToRoot();
  document.Print(out);
}

std::string PrintEvent(const std::string& sender, const MessageWriter& write) {
  LSXDocument document;
  lsx::BeginEnvelope(document, lsx::kEventKind, "sender", sender, false, 0);
  write(document);
  return lsx::FinishDocument(document);
}

// Must cover the same elements as AnswerRequest, plus ChallengeResponse, which belongs to the
// handshake. Nothing is returned only for an unknown element; a known one whose service has no
// name in the scenario gives an empty string.
std::optional<std::string> ServiceOfRequest(const Scenario& scenario, std::string_view element) {
  if (element == "ChallengeResponse") return std::string("KZLS");
  if (element == "GetConfig") return std::string("UlmarSDK");
  if (element == "GetSetting" || element == "GetSettings" || element == "GetGameInfo") {
    return scenario.services[kSdkFacility];
  }
  if (element == "GetProfile") return scenario.services[kProfileFacility];
  if (element == "SetPresence") return scenario.services[kPresenceFacility];
  if (element == "GrantAchievement" || element == "QueryAchievements") {
    return scenario.services[kAchievementFacility];
  }
  return std::nullopt;
}

Reply AnswerRequest(ClientCore& core, const SessionInfo& session, std::string_view element,
                    LSXDocument& document) {
  // Holding the snapshot for the whole call keeps the references given to the helpers valid even
  // if SetScenario installs another scenario meanwhile.
  const std::shared_ptr<const Scenario> scenario = core.CurrentScenario();
  if (element == "GetConfig") return AnswerGetConfig(*scenario);
  if (element == "GetSetting") return AnswerGetSetting(*scenario, document);
  if (element == "GetSettings") return ReplyOf(scenario->settings);
  if (element == "GetGameInfo") return AnswerGetGameInfo(*scenario, document);
  if (element == "GetProfile") return AnswerGetProfile(*scenario, document);
  if (element == "SetPresence") return AnswerSetPresence(*scenario, session, document);
  if (element == "GrantAchievement") return AnswerGrantAchievement(core, *scenario, document);
  if (element == "QueryAchievements") return AnswerQueryAchievements(core, *scenario, document);
  return ErrorReply(VELMAR_ERROR_LSX_INVALID_REQUEST,
                    "No service of this client answers " + std::string(element) + ".");
}

MessageWriter ChallengeWriter(const std::string& key, const std::string& version,
                              const std::string& build) {
  lsx::ChallengeT challenge;
  challenge.key = key;
  challenge.version = version;
  challenge.build = build;
  return WriterOf(std::move(challenge));
}

Reply ChallengeAcceptedReply(const std::string& response) {
  lsx::ChallengeAcceptedT accepted;
  accepted.response = response;
  return ReplyOf(std::move(accepted));
}

lsx::ChallengeResponseT ReadChallengeResponse(LSXDocument& document) {
  return ReadRequest<lsx::ChallengeResponseT>(document);
}

}  // namespace Velmar::Client
