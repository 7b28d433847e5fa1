#include "SdkFixture.h"

#include "TemporaryDirectory.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"

namespace Velmar::Testing {

std::string ReceivedRequest::Attribute(const char* name) const {
  LSXDocument document;
  lsx::RequestHeaderT header;
  if (!document.Parse(text.c_str()) || !lsx::ReadRequestHeader(document, header)) return "<none>";
  const char* value = document.FindAttributeValue(name);
  return value != nullptr ? value : "<none>";
}

void SdkTest::SetUp() {
  record = std::make_unique<ClientRecord>();
  // Only the file name matters for the running check: this program is the running "client".
  record->Set(fs::path(TemporaryDirectory().Path()) / CurrentProgramName());
  savedTimings = VelmarSDK::GetClientWaits();
  VelmarSDK::SetClientWaits(timings);
}

void SdkTest::PlaceClientIn(const fs::path& folder) { record->Set(folder / CurrentProgramName()); }

void SdkTest::TearDown() {
  for (int i = 0; i < 32 && VelmarShutdown() != VELMAR_ERROR_SDK_NOT_INITIALIZED; ++i) {
  }
  if (client) client->Stop();
  VelmarSDK::SetClientWaits(savedTimings);
  record.reset();
}

void SdkTest::StartClient() {
  Client::ClientOptions options;
  options.log = [](const std::string&) {};  // the recording tells the tests what they need
  client = std::make_unique<Client::DesktopClient>(scenario, options);
  std::string error;
  ASSERT_TRUE(client->Start(&error)) << error;
}

VelmarErrorT SdkTest::StartSdk(uint32_t flags) {
  if (!client) StartClient();
  VelmarSDK::SetClientWaits(timings);
  return VelmarStartup(flags, client->Port(), &params, &result);
}

std::vector<ReceivedRequest> SdkTest::Requests(uint32_t session) const {
  std::vector<ReceivedRequest> requests;
  for (const std::string& text : client->Received(session)) {
    ReceivedRequest request;
    request.text = text;
    LSXDocument document;
    lsx::RequestHeaderT header;
    // A text that cannot be read still yields a record, with empty names and id 0, so indexes
    // match the order of arrival.
    if (document.Parse(text.c_str()) && lsx::ReadRequestHeader(document, header)) {
      request.recipient = header.recipient;
      request.message = header.message;
      request.id = header.id;
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

std::vector<std::string> SdkTest::RequestNames(uint32_t session) const {
  std::vector<std::string> names;
  for (const ReceivedRequest& request : Requests(session)) names.push_back(request.message);
  return names;
}

bool SdkTest::WaitForRequests(size_t count, uint32_t session) const {
  return client->WaitForReceived(session, count, 5000);
}

}  // namespace Velmar::Testing
