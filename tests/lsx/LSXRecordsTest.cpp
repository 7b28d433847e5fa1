#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "lsx/LSXRecords.h"

namespace lsx {
namespace {

// Each caller owns its document and may parse into it repeatedly; a later Parse replaces the
// earlier content.
std::unique_ptr<Velmar::LSXDocument> NewDocument() {
  return std::make_unique<Velmar::LSXDocument>();
}

// Checks the exact text of a request, then reads it back the way the desktop client does and
// expects the record as written (enumerations already reset by the write).
template <typename R>
void ExpectRequest(R record, const std::string& recipient, uint64_t id,
                   const std::string& expected) {
  // The helper is called many times from one test, so the message name is added to its failures.
  SCOPED_TRACE(R::kElementName);
  // record is this function's own copy, and the builder may change it by resetting enumerations.
  // The comparison at the end uses that changed copy, which is what the text really contains.
  const std::string printed = BuildRequestXml(record, recipient, id);
  EXPECT_EQ(printed, expected);

  auto doc = NewDocument();
  ASSERT_TRUE(doc->Parse(printed.c_str()));
  RequestHeaderT header;
  // Has to come before Read: it checks the envelope and moves the cursor down to the message
  // element. It is asserted because Read would otherwise start from the wrong element.
  ASSERT_TRUE(ReadRequestHeader(*doc, header));
  EXPECT_EQ(header.recipient, recipient);
  EXPECT_EQ(header.id, id);
  EXPECT_EQ(header.message, R::kElementName);
  EXPECT_EQ(header.version, "3");
  // Starts with initial values, so a field that is not read back shows up as a difference from
  // record.
  R back;
  ASSERT_TRUE(Read(*doc, back));
  EXPECT_TRUE(back == record) << "read back differs from what was written";
}

TEST(LSXRequestTest, PrintsRequestsByteForByte) {
  // A message without fields still gets the version attribute and closes itself. In the later
  // cases version follows the record's own attributes, and child elements come after it.
  ExpectRequest(
      GetConfigT{}, "UlmarSDK", 2,
      R"(<LSX><Request recipient="UlmarSDK" id="2"><GetConfig version="3"/></Request></LSX>)");
  ExpectRequest(
      GetSettingT{3}, "ulmar.sdk", 3,
      R"(<LSX><Request recipient="ulmar.sdk" id="3"><GetSetting SettingId="IS_IGO_ENABLED" version="3"/></Request></LSX>)");
  ExpectRequest(
      GetSettingT{4}, "S", 4,
      R"(<LSX><Request recipient="S" id="4"><GetSetting SettingId="IS_TELEMETRY_ENABLED" version="3"/></Request></LSX>)");
  // The request id is an unsigned 64-bit number; its largest value must be printed without turning
  // negative.
  ExpectRequest(
      GetSettingsT{}, "S", 18446744073709551615ull,
      R"(<LSX><Request recipient="S" id="18446744073709551615"><GetSettings version="3"/></Request></LSX>)");
  ExpectRequest(
      GetGameInfoT{8}, "S", 5,
      R"(<LSX><Request recipient="S" id="5"><GetGameInfo GameInfoId="DISPLAY_NAME" version="3"/></Request></LSX>)");
  ExpectRequest(
      GetProfileT{}, "P", 6,
      R"(<LSX><Request recipient="P" id="6"><GetProfile index="0" version="3"/></Request></LSX>)");

  // Two of these fields are printed as attributes and the other five as child elements, in the
  // order the record describes them. The ampersand in Title checks that element text is escaped
  // too.
  ChallengeResponseT challenge;
  challenge.response = "0a1b";
  challenge.key = "c2d3";
  challenge.ContentId = "71234";
  challenge.Title = "Skyloop & Co";
  challenge.MultiplayerId = "mp-1";
  challenge.Language = "en_US";
  challenge.Version = "9.12.1.2";
  ExpectRequest(
      challenge, "KZLS", 1,
      R"(<LSX><Request recipient="KZLS" id="1"><ChallengeResponse response="0a1b" key="c2d3" version="3">)"
      R"(<ContentId>71234</ContentId><Title>Skyloop &amp; Co</Title><MultiplayerId>mp-1</MultiplayerId>)"
      R"(<Language>en_US</Language><Version>9.12.1.2</Version></ChallengeResponse></Request></LSX>)");

  // The quote character depends on the value: RichPresence contains double quotes and is wrapped
  // in single ones, while GamePresence contains an apostrophe and keeps the double ones. SessionId
  // is never set here and is still printed, as an empty attribute.
  SetPresenceT presence;
  presence.UserId = 12345678901ull;
  presence.Presence = 7;
  presence.RichPresence = R"(In "Level" 3 & <b>)";
  presence.GamePresence = "it's";
  ExpectRequest(
      presence, "PR", 7,
      R"(<LSX><Request recipient="PR" id="7"><SetPresence UserId="12345678901" Presence="JOINABLE_INVITE_ONLY" )"
      R"(RichPresence='In "Level" 3 &amp; &lt;b&gt;' GamePresence="it's" SessionId="" version="3"/></Request></LSX>)");

  GrantAchievementT grant;
  grant.UserId = 1;
  grant.PersonaId = 2;
  grant.AchievementId = 7;
  grant.Progress = 1;
  grant.AchievementCode = "00000000-1111-2222-3333-444444444444";
  ExpectRequest(
      grant, "A", 8,
      R"(<LSX><Request recipient="A" id="8"><GrantAchievement UserId="1" PersonaId="2" AchievementId="7" )"
      R"(Progress="1" AchievementCode="00000000-1111-2222-3333-444444444444" version="3"/></Request></LSX>)");

  // GameId is left empty, so no child element is printed and the message closes itself.
  QueryAchievementsT query;
  query.UserId = 5;
  query.PersonaId = 6;
  query.All = true;
  ExpectRequest(
      query, "A", 9,
      R"(<LSX><Request recipient="A" id="9"><QueryAchievements UserId="5" PersonaId="6" All="true" version="3"/></Request></LSX>)");
  query.All = false;
  // Each string becomes a GameId element of its own, in list order, and the angle brackets in the
  // second one are escaped.
  query.GameId = {"game-1", "game<2>"};
  ExpectRequest(
      query, "A", 10,
      R"(<LSX><Request recipient="A" id="10"><QueryAchievements UserId="5" PersonaId="6" All="false" version="3">)"
      R"(<GameId>game-1</GameId><GameId>game&lt;2&gt;</GameId></QueryAchievements></Request></LSX>)");
}

TEST(LSXRequestTest, EnumerationsOutsideTheirTablesAreResetInTheRecord) {
  SetPresenceT presence;
  // The presence table ends at index 7, so 9 has no name. The builder prints UNKNOWN and also sets
  // the caller's record to 0, so the record and the sent text agree.
  presence.Presence = 9;
  EXPECT_EQ(
      BuildRequestXml(presence, "P", 1),
      R"(<LSX><Request recipient="P" id="1"><SetPresence UserId="0" Presence="UNKNOWN" RichPresence="" GamePresence="" SessionId="" version="3"/></Request></LSX>)");
  EXPECT_EQ(presence.Presence, 0);

  GetSettingT setting{5};
  EXPECT_EQ(
      BuildRequestXml(setting, "S", 1),
      R"(<LSX><Request recipient="S" id="1"><GetSetting SettingId="LANGUAGE" version="3"/></Request></LSX>)");
  EXPECT_EQ(setting.SettingId, 0);

  // 2, 3 and 4 are positions inside the table that have no name, 9 and 10 lie past its last index
  // 8, and -1 lies before its start. The outcome is the same for these values: UPTODATE in the
  // text and 0 in the record.
  for (int32_t id : {2, 3, 4, 9, 10, -1}) {
    SCOPED_TRACE(id);
    GetGameInfoT info{id};
    EXPECT_EQ(
        BuildRequestXml(info, "S", 1),
        R"(<LSX><Request recipient="S" id="1"><GetGameInfo GameInfoId="UPTODATE" version="3"/></Request></LSX>)");
    EXPECT_EQ(info.GameInfoId, 0);
  }
}

TEST(LSXRequestTest, EnvelopeNamesItsPeerAttribute) {
  // A request envelope names its peer in "recipient" unless told otherwise. It can be built more
  // than once, here with a different id each time.
  auto request = RequestEnvelope<GetConfigT>("UlmarSDK");
  EXPECT_EQ(
      BuildXml(request, 11),
      R"(<LSX><Request recipient="UlmarSDK" id="11"><GetConfig version="3"/></Request></LSX>)");
  // Only the attribute's name changes; the peer's value, its place before id and the rest of the
  // text stay the same.
  request.peerAttribute = "service";
  EXPECT_EQ(BuildXml(request, 12),
            R"(<LSX><Request service="UlmarSDK" id="12"><GetConfig version="3"/></Request></LSX>)");
}

TEST(LSXRequestTest, ClientReadsTheRequestHeader) {
  using Problem = RequestHeaderProblem;
  const struct {
    const char* text;
    Problem problem;  // kNone: it reads
    const char* recipient;
    const char* idText;  // null: no id attribute
    uint64_t id;
    const char* message;
    const char* version;
  } cases[] = {
      {R"(<LSX><Request recipient="S" id="12"><GetSetting SettingId="LANGUAGE" version="3"/></Request></LSX>)",
       Problem::kNone, "S", "12", 12, "GetSetting", "3"},
      {R"(<LSX><Request id="18446744073709551615" recipient="S"><GetConfig/></Request></LSX>)",
       Problem::kNone, "S", "18446744073709551615", 18446744073709551615ull, "GetConfig", ""},
      {R"(<LSX><Request recipient="S">text first<GetConfig version="2"/></Request></LSX>)",
       Problem::kNone, "S", nullptr, 0, "GetConfig", "2"},
      {R"(<LSX><Request recipient="S" id="x"><GetConfig/></Request></LSX>)", Problem::kNone, "S",
       "x", 0, "GetConfig", ""},
      {R"(<LSX><Request recipient="S" id="1"/></LSX>)", Problem::kNoMessage, "S", "1", 1, "", ""},
      {R"(<LSX><Request recipient="S" id="1">only text</Request></LSX>)", Problem::kNoMessage, "S",
       "1", 1, "", ""},
      // Read on to the message, so that a peer can answer it all the same.
      {R"(<LSX><Request id="7"><GetConfig/></Request></LSX>)", Problem::kNoRecipient, "", "7", 7,
       "GetConfig", ""},
      {R"(<LSX><Request id="7"/></LSX>)", Problem::kNoRecipient, "", "7", 7, "", ""},
      {R"(<LSX><Response recipient="S" id="1"><GetConfig/></Response></LSX>)", Problem::kNoRequest,
       "", nullptr, 0, "", ""},
      {R"(<lsx><Request recipient="S" id="1"><GetConfig/></Request></lsx>)", Problem::kRootNotLsx,
       "", nullptr, 0, "", ""},
  };
  auto doc = NewDocument();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(doc->Parse(c.text));
    RequestHeaderT header;
    header.recipient = "stale";
    header.problem = Problem::kNoMessage;
    ASSERT_EQ(ReadRequestHeader(*doc, header), c.problem == Problem::kNone);
    EXPECT_EQ(header.problem, c.problem);
    EXPECT_EQ(header.recipient, c.recipient);
    EXPECT_EQ(header.hasId, c.idText != nullptr);
    EXPECT_EQ(header.idText, c.idText != nullptr ? c.idText : "");
    EXPECT_EQ(header.id, c.id);
    EXPECT_EQ(header.message, c.message);
    EXPECT_EQ(header.version, c.version);
    if (*c.message != '\0') {
      EXPECT_STREQ(doc->GetName(), c.message) << "the cursor is left on the message element";
    }
  }
}

TEST(LSXRequestTest, TheSdkReadsTheRoutingHeaderOfAnyEnvelope) {
  const struct {
    const char* text;
    bool ok;
    const char* sender;  // null: absent
    uint64_t id;
    const char* message;  // null: not read
  } cases[] = {
      {R"(<LSX><Response sender="S" id="12"><Pong/></Response></LSX>)", true, "S", 12, nullptr},
      {R"(<LSX><Event sender="S"><IGOEvent State="UP"/></Event></LSX>)", true, "S", 0, "IGOEvent"},
      // Whatever the envelope's name; an id as scanf reads it.
      {R"(<LSX><Other sender="T" id=" +5x"><M/></Other></LSX>)", true, "T", 5, nullptr},
      {R"(<LSX><Event id="x"><M/></Event></LSX>)", true, nullptr, 0, "M"},
      {R"(<LSX><Event id="0" sender=""><M/></Event></LSX>)", true, "", 0, "M"},
      {R"(<LSX><Event sender="S"/></LSX>)", true, "S", 0, nullptr},
      {R"(<LSX/>)", true, nullptr, 0, nullptr},
      {R"(<lsx><Event sender="S"><M/></Event></lsx>)", false, nullptr, 0, nullptr},
  };
  auto doc = NewDocument();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(doc->Parse(c.text));
    RoutingHeaderT header;
    header.id = 99;
    ASSERT_EQ(ReadRoutingHeader(*doc, header), c.ok);
    EXPECT_STREQ(header.sender, c.sender);
    EXPECT_EQ(header.id, c.id);
    EXPECT_STREQ(header.message, c.message);
  }
}

// Reads body as the message R inside an envelope of kind from sender "S", writes the record
// back as the client would and returns the printed message element; what was read wrongly,
// or not at all, shows as a difference from body.
template <typename R>
std::string Reprint(const std::string& kind, const std::string& body) {
  // An Event carries no id, while other kinds get id 5, the same number that is passed to
  // BuildResponseXml below. The two have to agree, because the printed start must equal this
  // string.
  const std::string open =
      "<LSX><" + kind + " sender=\"S\"" + (kind == "Event" ? "" : " id=\"5\"") + ">";
  const std::string close = "</" + kind + "></LSX>";
  auto doc = NewDocument();
  // The failure markers are returned as text, so the caller's comparison with body fails and shows
  // at which stage it went wrong.
  if (!doc->Parse((open + body + close).c_str())) return "<not parsed>";
  // Both factories return the same envelope type and differ in the kind they expect, which is why
  // one variable can hold either.
  Envelope<R> expected = kind == "Event" ? EventEnvelope<R>("S") : ResponseEnvelope<R>("S");
  if (!ReadMessage(*doc, expected)) return "<not read>";
  const std::string printed = kind == "Event" ? BuildEventXml(expected.record, "S")
                                              : BuildResponseXml(expected.record, "S", 5);
  // The length is tested first. Without it, subtracting close.size() from a shorter text would
  // wrap to a huge position and make compare throw. It also ensures that the two ends do not
  // overlap.
  if (printed.size() < open.size() + close.size() || printed.compare(0, open.size(), open) != 0 ||
      printed.compare(printed.size() - close.size(), close.size(), close) != 0) {
    return "<wrong envelope> " + printed;
  }
  return printed.substr(open.size(), printed.size() - open.size() - close.size());
}

TEST(LSXAnswerTest, EveryResponseAndEventReadsAndWritesEachFieldByItsName) {
  using ReprintFn = std::string (*)(const std::string&, const std::string&);
  // Each Reprint instantiation has the same signature whatever its record type, so plain function
  // pointers let one table cover different records. A body must be spelled as the printer would do
  // it, including attribute order and self-closing tags.
  const struct {
    ReprintFn reprint;
    const char* kind;
    const char* body;
  } cases[] = {
      {Reprint<ChallengeAcceptedT>, "Response", R"(<ChallengeAccepted response="r1"/>)"},
      {Reprint<GetConfigResponseT>, "Response",
       R"(<GetConfigResponse><Service Name="ulmar.sdk" Facility="SDK"/><Service Name="ulmar.igo" Facility="IGO_EVENT"/>)"
       R"(<Service Name="ulmar.content" Facility="CONTENT"/></GetConfigResponse>)"},
      {Reprint<GetSettingResponseT>, "Response", R"(<GetSettingResponse Setting="true"/>)"},
      {Reprint<GetSettingsResponseT>, "Response",
       R"(<GetSettingsResponse Language="en_US" Environment="production" IsIGOAvailable="true" IsIGOEnabled="false" )"
       R"(IsTelemetryEnabled="true"/>)"},
      {Reprint<GetGameInfoResponseT>, "Response", R"(<GetGameInfoResponse GameInfo="1.0.0.1"/>)"},
      {Reprint<GetProfileResponseT>, "Response",
       R"(<GetProfileResponse UserId="1000000000001" PersonaId="2000000000002" Persona="Pilot" AvatarId="av" )"
       R"(Country="DE" IsUnderAge="false" IsSubscriber="true" GeoCountry="FR" CommerceCountry="US" CommerceCurrency="USD"/>)"},
      {Reprint<ErrorSuccessT>, "Response",
       R"(<ErrorSuccess Code="-1" Description="failed &amp; why"/>)"},
      {Reprint<AchievementT>, "Response",
       R"(<Achievement Id="7" Name="First" Progress="1" Total="2" Count="3" Description="d" HowTo="h" ImageId="i" )"
       R"(GrantDate="2014-05-06T07:08:09" Expiration="2030-12-31T23:59:58"/>)"},
      {Reprint<AchievementSetsT>, "Response",
       R"(<AchievementSets><AchievementSet Name="s1" GameName="Skyloop"><Achievement Id="1" Name="a" Progress="0" )"
       R"(Total="1" Count="0" Description="" HowTo="" ImageId="" GrantDate="0000-00-00T00:00:00" )"
       R"(Expiration="0000-00-00T00:00:00"/></AchievementSet><AchievementSet Name="s2" GameName="Other"/></AchievementSets>)"},
      {Reprint<AchievementSetsT>, "Event",
       R"(<AchievementSets><AchievementSet Name="s" GameName="g"/></AchievementSets>)"},
      {Reprint<ChallengeT>, "Event", R"(<Challenge key="k" version="9,12,0,1" build="debug"/>)"},
      {Reprint<IGOEventT>, "Event", R"(<IGOEvent State="UP"/>)"},
      {Reprint<IGOUnavailableT>, "Event", R"(<IGOUnavailable Reason="3"/>)"},
      {Reprint<LoginT>, "Event", R"(<Login IsLoggedIn="true"/>)"},
      {Reprint<ProfileEventT>, "Event", R"(<ProfileEvent Changed="AVATAR" UserId="42"/>)"},
      {Reprint<OnlineStatusEventT>, "Event", R"(<OnlineStatusEvent isOnline="true"/>)"},
      {Reprint<PresenceVisibilityEventT>, "Event", R"(<PresenceVisibilityEvent Visible="true"/>)"},
      {Reprint<PurchaseEventT>, "Event", R"(<PurchaseEvent manifest="m.xml"/>)"},
      {Reprint<BroadcastEventT>, "Event", R"(<BroadcastEvent State="ERROR"/>)"},
      {Reprint<UserInvitedEventT>, "Event", R"(<UserInvitedEvent UserId="9"/>)"},
      {Reprint<GroupLeaveEventT>, "Event", R"(<GroupLeaveEvent GroupId="g"/>)"},
      {Reprint<GameMessageEventT>, "Event", R"(<GameMessageEvent GameId="gid" Message="hello"/>)"},
      {Reprint<ChatMessageEventT>, "Event",
       R"(<ChatMessageEvent FromId="5" GroupId="g" Thread="t" Message="m"/>)"},
      {Reprint<MultiplayerInviteT>, "Event",
       R"(<MultiplayerInvite GroupId="g" GroupName="n" multiplayerId="mp" initial="true" from="77">)"
       R"(<SessionInformation>session data</SessionInformation></MultiplayerInvite>)"},
      {Reprint<MultiplayerInvitePendingT>, "Event",
       R"(<MultiplayerInvitePending MultiplayerId="mp" GroupName="n" GroupId="g" from="8"/>)"},
      {Reprint<GroupInviteEventT>, "Event",
       R"(<GroupInviteEvent GroupName="n" GroupId="g" GroupType="PRIVATE" FromId="3"/>)"},
      {Reprint<GroupEnterEventT>, "Event",
       R"(<GroupEnterEvent><GroupInfo GroupName="n" GroupId="g" GroupType="PRIVATE" CanInviteNewMembers="true" )"
       R"(CanRemoveMembers="false" CanSendGameInvites="true"/></GroupEnterEvent>)"},
      {Reprint<GetPresenceResponseT>, "Event",
       R"(<GetPresenceResponse UserId="1" Presence="INGAME" Title="t" TitleId="ti" MultiplayerId="m" RichPresence="r" )"
       R"(GamePresence="g" SessionId="s" Group="gr" GroupId="gi"/>)"},
      {Reprint<CurrentUserPresenceEventT>, "Event",
       R"(<CurrentUserPresenceEvent UserId="2" Presence="JOINABLE" Title="t" TitleId="ti" MultiplayerId="m" )"
       R"(RichPresence="r" GamePresence="g" SessionId="s" Group="gr" GroupId="gi"/>)"},
      {Reprint<QueryFriendsResponseT>, "Event",
       R"(<QueryFriendsResponse><Friend UserId="1" PersonaId="2" Persona="p" AvatarId="a" Group="g" GroupId="gi" )"
       R"(Presence="ONLINE" State="MUTUAL" TitleId="ti" Title="t" MultiplayerId="m" RichPresence="r" GamePresence="gp"/>)"
       R"(<Friend UserId="3" PersonaId="4" Persona="q" AvatarId="" Group="" GroupId="" Presence="BUSY" State="REQUEST" )"
       R"(TitleId="" Title="" MultiplayerId="" RichPresence="" GamePresence=""/></QueryFriendsResponse>)"},
      {Reprint<GroupEventT>, "Event",
       R"(<GroupEvent><Friend UserId="1" PersonaId="2" Persona="p" AvatarId="a" Group="g" GroupId="gi" )"
       R"(Presence="IDLE" State="INVITED" TitleId="ti" Title="t" MultiplayerId="m" RichPresence="r" GamePresence="gp"/>)"
       R"(</GroupEvent>)"},
      {Reprint<CoreContentUpdatedT>, "Event",
       R"(<CoreContentUpdated><Game contentID="c1" progressValue="0.5" state="DOWNLOAD_QUEUED" installedVersion="1" )"
       R"(availableVersion="2" displayName="Skyloop"/></CoreContentUpdated>)"},
      {Reprint<ChunkStatusT>, "Event",
       R"(<ChunkStatus ChunkId="4" Name="n" ItemId="i" Type="ONDEMAND" State="INSTALLED" Progress="0.75" )"
       R"(Size="5000000000" ChunkETA="10" TotalETA="20"/>)"},
      {Reprint<BlockListUpdatedT>, "Event", R"(<BlockListUpdated/>)"},
      {Reprint<MinimizeRequestT>, "Event", R"(<MinimizeRequest/>)"},
      {Reprint<RestoreRequestT>, "Event", R"(<RestoreRequest/>)"},
      {Reprint<VoipStatusEventT>, "Event", R"(<VoipStatusEvent/>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The body is both input and expected output. A field described under a wrong name is missed
    // while reading and printed under that wrong name, so the texts differ even where the value
    // equals the initial one.
    EXPECT_EQ(c.reprint(c.kind, c.body), c.body);
  }
}

// Reads an answer of kind (sender "S") from the message element text body.
template <typename R>
R ReadBody(const std::string& body, const std::string& kind = "Event") {
  // A helper that returns a value cannot use ASSERT, so problems are recorded with the full text
  // and the record is returned anyway, holding its initial values if nothing was read.
  auto doc = NewDocument();
  // No id is given for either kind, as ReadMessage accepts an answer without one.
  const std::string text = "<LSX><" + kind + " sender=\"S\">" + body + "</" + kind + "></LSX>";
  Envelope<R> expected = kind == "Event" ? EventEnvelope<R>("S") : ResponseEnvelope<R>("S");
  EXPECT_TRUE(doc->Parse(text.c_str())) << text;
  EXPECT_TRUE(ReadMessage(*doc, expected)) << text;
  return expected.record;
}

TEST(LSXAnswerTest, ReadsFieldValuesByTheirForms) {
  // The entry is copied out, because the record it belongs to is a temporary that ends with this
  // statement. Using at means an empty list throws an exception instead of being read out of
  // bounds.
  const FriendT buddy =
      ReadBody<QueryFriendsResponseT>(
          R"(<QueryFriendsResponse><Friend Presence="ONLINE" State="MUTUAL"/></QueryFriendsResponse>)")
          .Friend.at(0);
  EXPECT_EQ(buddy.Presence, 2);
  EXPECT_EQ(buddy.State, 2);

  const ChunkStatusT chunk = ReadBody<ChunkStatusT>(
      R"(<ChunkStatus Size="5000000000" Type="ERROR" State="ERROR" Progress="0.5"/>)");
  EXPECT_EQ(chunk.Size, 5000000000ull);
  // The same word is looked up in two tables: it is missing from the chunk types, so Type keeps
  // its initial 0, but it stands at index 3 of the chunk states.
  EXPECT_EQ(chunk.Type, 0) << "ERROR is not a chunk type";
  EXPECT_EQ(chunk.State, 3);
  EXPECT_EQ(chunk.Progress, 0.5f);

  EXPECT_FALSE(
      ReadBody<GetProfileResponseT>(R"(<GetProfileResponse IsUnderAge="False"/>)", "Response")
          .IsUnderAge);
  // "1" is true because only the word false, in any letter case, turns a boolean off. The next
  // check leaves the attribute out, and the field then keeps its initial false.
  EXPECT_TRUE(ReadBody<GetProfileResponseT>(R"(<GetProfileResponse IsUnderAge="1"/>)", "Response")
                  .IsUnderAge);
  EXPECT_FALSE(ReadBody<GetProfileResponseT>(R"(<GetProfileResponse/>)", "Response").IsUnderAge);

  const ErrorSuccessT failure =
      ReadBody<ErrorSuccessT>(R"(<ErrorSuccess Code="-1" Description="no"/>)", "Response");
  EXPECT_EQ(failure.Code, -1);
  EXPECT_EQ(failure.Description, "no");
  // A missing Code leaves 0, so an answer with just a description does not look like the failure
  // code -1 above.
  EXPECT_EQ(ReadBody<ErrorSuccessT>(R"(<ErrorSuccess Description="fine"/>)", "Response").Code, 0);

  // SessionInformation is read as a child element only, so an attribute of the same name has no
  // effect and the message is still accepted.
  EXPECT_EQ(
      ReadBody<MultiplayerInviteT>(R"(<MultiplayerInvite SessionInformation="as attribute"/>)")
          .SessionInformation,
      "");
  EXPECT_EQ(ReadBody<CoreContentUpdatedT>(
                R"(<CoreContentUpdated><Game ContentID="c"/></CoreContentUpdated>)")
                .Game.at(0)
                .contentID,
            "")
      << "field names keep their letter case";

  const GetConfigResponseT config = ReadBody<GetConfigResponseT>(
      R"(<GetConfigResponse><Service Name="a" Facility="KZLS_EVENTS"/><Service Name="b" Facility="NOPE"/></GetConfigResponse>)",
      "Response");
  // The entry with the unknown facility stays in the list; only its Facility falls back to 0. One
  // bad field does not reject the entry or the message.
  ASSERT_EQ(config.Service.size(), 2u);
  EXPECT_EQ(config.Service[0].Facility, 13);
  EXPECT_EQ(config.Service[1].Facility, 0);

  const AchievementSetsT sets = ReadBody<AchievementSetsT>(
      R"(<AchievementSets><AchievementSet><Achievement/><Achievement/><Achievement GrantDate="2014-05-06T07:08:09Z" )"
      R"(Expiration="2014-05"/></AchievementSet><AchievementSet/></AchievementSets>)",
      "Response");
  ASSERT_EQ(sets.AchievementSet.size(), 2u);
  ASSERT_EQ(sets.AchievementSet[0].Achievement.size(), 3u);
  EXPECT_TRUE(sets.AchievementSet[1].Achievement.empty());
  const AchievementT& third = sets.AchievementSet[0].Achievement[2];
  EXPECT_EQ(third.GrantDate, (DateTimeT{2014, 5, 0, 6, 7, 8, 9, 0}));
  // Two numbers are too few for the date to count as converted, yet year and month are kept and
  // the reading of the record as a whole succeeds.
  EXPECT_EQ(third.Expiration, (DateTimeT{2014, 5, 0, 0, 0, 0, 0, 0}));

  const GroupEnterEventT enter = ReadBody<GroupEnterEventT>(
      R"(<GroupEnterEvent><GroupInfo GroupName="crew" GroupType="PRIVATE" CanSendGameInvites="yes"/></GroupEnterEvent>)");
  EXPECT_EQ(enter.GroupInfo.GroupName, "crew");
  EXPECT_EQ(enter.GroupInfo.GroupType, 1);
  // "yes" is not the word false and therefore reads as true, while the attribute that is left out
  // stays false.
  EXPECT_TRUE(enter.GroupInfo.CanSendGameInvites);
  EXPECT_FALSE(enter.GroupInfo.CanRemoveMembers);
  // A missing nested element is no error: the message is accepted and GroupInfo keeps its initial
  // values.
  EXPECT_EQ(ReadBody<GroupEnterEventT>(R"(<GroupEnterEvent/>)"), GroupEnterEventT{});
}

TEST(LSXAnswerTest, ReadingChecksRootKindSenderAndElement) {
  // An absent id leaves the 77 that was set before reading. One that is present but cannot be
  // converted gives 0, as with "junk" or 4294967296, which is 2^32 and too large for int32_t.
  // Unrelated siblings are skipped on both levels, but the message must be a direct child of the
  // envelope element.
  const struct {
    const char* text;
    bool ok;
    int32_t id;
  } cases[] = {
      {R"(<LSX><Event sender="T"><IGOEvent State="UP"/></Event></LSX>)", true, 77},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><LSX>\n  <Event id=\"0\" sender=\"T\" >\n"
       "    <IGOEvent State=\"UP\"/>\n  </Event>\n</LSX>",
       true, 0},
      {R"(<LSX><Other/><Event sender="T" id="12"><Other/><IGOEvent State="UP"/></Event></LSX>)",
       true, 12},
      {R"(<LSX><Event sender="T" id="junk"><IGOEvent State="UP"/></Event></LSX>)", true, 0},
      {R"(<LSX><Event sender="T" id="4294967296"><IGOEvent State="UP"/></Event></LSX>)", true, 0},
      {R"(<LSX><Event><IGOEvent State="UP"/></Event></LSX>)", false, 77},
      {R"(<LSX><Event sender="t"><IGOEvent State="UP"/></Event></LSX>)", false, 77},
      {R"(<LSX><Event sender="T "><IGOEvent State="UP"/></Event></LSX>)", false, 77},
      {R"(<LSX><Event recipient="T"><IGOEvent State="UP"/></Event></LSX>)", false, 77},
      {R"(<LSX><Event sender="T"><igoevent State="UP"/></Event></LSX>)", false, 77},
      {R"(<LSX><Response sender="T"><IGOEvent State="UP"/></Response></LSX>)", false, 77},
      {R"(<LSX><Event sender="T"><X><IGOEvent State="UP"/></X></Event></LSX>)", false, 77},
      {R"(<LSX sender="T"><IGOEvent State="UP"/></LSX>)", false, 77},
      {R"(<lsx><Event sender="T"><IGOEvent State="UP"/></Event></lsx>)", false, 77},
  };
  auto doc = NewDocument();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(doc->Parse(c.text));
    auto expected = EventEnvelope<IGOEventT>("T");
    expected.id = 77;
    // 5 is not a valid state, since the table has only DOWN and UP. A successful reading must turn
    // it into 1, and a 5 that remains shows that nothing was stored.
    expected.record.State = 5;
    EXPECT_EQ(ReadMessage(*doc, expected), c.ok);
    EXPECT_EQ(expected.record.State, c.ok ? 1 : 5) << "a failed reading leaves the record alone";
    if (c.ok) {
      EXPECT_EQ(expected.id, c.id);
    }
  }

  // A handler may name its own peer attribute.
  ASSERT_TRUE(doc->Parse(R"(<LSX><Event from="T"><IGOEvent State="UP"/></Event></LSX>)"));
  auto expected = EventEnvelope<IGOEventT>("T");
  // Event envelopes look for "sender" by default, so the attribute "from" is not accepted yet. The
  // next attempt succeeds on the same document without a new Parse, so a failed reading does not
  // use the document up.
  EXPECT_FALSE(ReadMessage(*doc, expected));
  expected.peerAttribute = "from";
  EXPECT_TRUE(ReadMessage(*doc, expected));
}

// Gives every field of a record a value different from its initial one, with texts that need
// quoting and references, so a round trip shows any field that does not come back.
class Filler {
 public:
  // These methods have the names and parameters that Describe calls, so a record hands over its
  // fields here just as it does for reading or writing. The overload follows from the field's
  // type.
  void Attribute(const char*, std::string& value) {
    // Both quote characters occur together, so neither can wrap the value without escaping the
    // other. The outer blanks, the tab and the two-byte UTF-8 letter must also survive, and the
    // counter keeps the texts distinct.
    value = " t" + std::to_string(++n) + " \"q\" 'a' & <lt> \t caf\xC3\xA9 ";
  }
  // Odd counts give values near the minimum and even counts small positive ones: 1 becomes
  // -2147483647 and 2 stays 2. The minimum is written as -2147483647 - 1 because 2147483648 does
  // not fit an int.
  void Attribute(const char*, int32_t& value) { value = (++n % 2) ? -2147483647 - 1 + n : n; }
  // Values just below the maximum, such as 18446744073709551614 for the first field, are damaged
  // by any step that uses a signed or a narrower type.
  void Attribute(const char*, uint64_t& value) { value = 18446744073709551615ull - ++n; }
  // 0.1f has no exact binary value, so it comes back equal only if enough digits are printed.
  void Attribute(const char*, float& value) { value = 0.1f * static_cast<float>(++n); }
  void Attribute(const char*, bool& value) { value = true; }
  void Attribute(const char*, DateTimeT& value) {
    ++n;
    // The remainders keep each part within a valid range: a count of 12 gives 2012-01-13T12:12:47.
    // The third and last members stay 0 because the printed form has no place for them and they
    // could not come back.
    value = DateTimeT{static_cast<uint16_t>(2000 + n),
                      static_cast<uint16_t>(1 + n % 12),
                      0,
                      static_cast<uint16_t>(1 + n % 28),
                      static_cast<uint16_t>(n % 24),
                      static_cast<uint16_t>(n % 60),
                      static_cast<uint16_t>(59 - n % 60),
                      0};
  }
  void Enum(const char*, NameTable table, int32_t& value) {
    // The last position has a name in each table, unlike some middle positions of the game info
    // table. An unnamed value would be reset while writing and then differ from the original.
    value = static_cast<int32_t>(table.size()) - 1;
  }
  // Leading and trailing blanks are kept only because other characters are present; text made of
  // blanks alone would read back as empty.
  void Element(const char*, std::string& value) { value = "  e" + std::to_string(++n) + " <&> "; }
  void ElementList(const char*, std::vector<std::string>& values) {
    // Items in braces are evaluated from left to right, so using the counter twice is well defined
    // and gives g1 and then g & <2> for a fresh filler.
    values = {"g" + std::to_string(++n), "g & <" + std::to_string(++n) + ">"};
  }
  // Two entries are enough to show lost, merged or swapped ones, since the running counter gives
  // their texts and numbers different values. Describing an entry with this same filler also fills
  // lists inside lists.
  template <typename R>
  void List(const char*, std::vector<R>& entries) {
    entries.resize(2);
    for (R& entry : entries) entry.Describe(*this);
  }
  // A nested record goes on with the same counter, so its numbered values do not repeat those of
  // the record around it.
  template <typename R>
  void Nested(const char*, R& record) {
    record.Describe(*this);
  }

 private:
  // Shared by the fields of one record and raised before use, so the first value is built from 1
  // and two swapped fields of the same numbered kind are noticed.
  int n = 0;
};

// Holds nothing itself; it exists so that the test below can be repeated for each type in the
// list.
template <typename R>
class LSXRoundTripTest : public ::testing::Test {};

using AllRecords = ::testing::Types<
    ChallengeResponseT, GetConfigT, GetSettingT, GetSettingsT, GetGameInfoT, GetProfileT,
    SetPresenceT, GrantAchievementT, QueryAchievementsT, ChallengeAcceptedT, ServiceT,
    GetConfigResponseT, GetSettingResponseT, GetSettingsResponseT, GetGameInfoResponseT,
    GetProfileResponseT, ErrorSuccessT, AchievementT, AchievementSetT, AchievementSetsT, ChallengeT,
    IGOEventT, IGOUnavailableT, LoginT, ProfileEventT, OnlineStatusEventT, PresenceVisibilityEventT,
    PurchaseEventT, BroadcastEventT, UserInvitedEventT, GroupLeaveEventT, GameMessageEventT,
    ChatMessageEventT, MultiplayerInviteT, MultiplayerInvitePendingT, GroupInviteEventT, GroupInfoT,
    GroupEnterEventT, GetPresenceResponseT, CurrentUserPresenceEventT, FriendT,
    QueryFriendsResponseT, GroupEventT, GameT, CoreContentUpdatedT, ChunkStatusT, BlockListUpdatedT,
    MinimizeRequestT, RestoreRequestT, VoipStatusEventT>;
// The list is kept by hand, so a new record type is tested here only after it is added. Records
// that normally sit inside others, such as FriendT or GameT, are sent as messages of their own.
TYPED_TEST_SUITE(LSXRoundTripTest, AllRecords);

TYPED_TEST(LSXRoundTripTest, ComesBackUnchangedInEveryEnvelope) {
  TypeParam original;
  Filler filler;
  original.Describe(filler);
  // A record without data members equals any other of its type, so the check would fail for it and
  // is left out at compile time.
  if constexpr (!std::is_empty_v<TypeParam>) {
    ASSERT_FALSE(original == TypeParam{}) << "the filler left every field at its initial value";
  }
  auto doc = NewDocument();

  // The builders take the record by reference and may change it, so a copy is passed and original
  // stays fit for comparison. The copy is renewed before each later direction.
  TypeParam written = original;
  ASSERT_TRUE(doc->Parse(BuildRequestXml(written, "svc", 42).c_str()));
  RequestHeaderT header;
  ASSERT_TRUE(ReadRequestHeader(*doc, header));
  EXPECT_EQ(header.message, TypeParam::kElementName);
  TypeParam request;
  // Depends on the header having been read first, which placed the cursor on the message element.
  ASSERT_TRUE(Read(*doc, request));
  EXPECT_TRUE(request == original) << "request direction";

  written = original;
  ASSERT_TRUE(doc->Parse(BuildResponseXml(written, "svc", 42).c_str()));
  // The expected sender must equal the name given to the builder, or ReadMessage refuses the
  // answer.
  auto response = ResponseEnvelope<TypeParam>("svc");
  ASSERT_TRUE(ReadMessage(*doc, response));
  // The id is compared for the response only, because BuildEventXml takes no id.
  EXPECT_EQ(response.id, 42);
  EXPECT_TRUE(response.record == original) << "response direction";

  written = original;
  ASSERT_TRUE(doc->Parse(BuildEventXml(written, "svc").c_str()));
  // A fresh envelope starts with an initial record, so values read in the response step cannot
  // hide a field that the event step loses.
  auto event = EventEnvelope<TypeParam>("svc");
  ASSERT_TRUE(ReadMessage(*doc, event));
  EXPECT_TRUE(event.record == original) << "event direction";
}

}  // namespace
}  // namespace lsx
