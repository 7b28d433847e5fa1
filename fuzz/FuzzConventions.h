#pragma once

// What the generated seeds and the fuzz targets that route documents agree on: the service name
// every facility is served under, the id each response answers and the sender of every message.
// A seed written with these reaches the handler that waits for it in dispatch_fuzz.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "lsx/LSXRecordList.h"

namespace Velmar::Fuzz {

// The service name of every facility in the fuzz targets' configuration.
inline constexpr char kService[] = "S";
// The sender of the Challenge and the recipient of its answer.
inline constexpr char kChallengeService[] = "KZLS";
// The recipient of the configuration request.
inline constexpr char kConfigService[] = "UlmarSDK";

// The position of R in a record list; the list's size when R is not in it.
template <typename R, typename List>
struct IndexOf;
template <typename R, typename... L>
struct IndexOf<R, lsx::RecordList<L...>> {
  static constexpr std::size_t value = [] {
    std::size_t index = 0;
    std::size_t found = sizeof...(L);
    ((std::is_same_v<R, L> && found == sizeof...(L) ? (found = index) : 0, ++index), ...);
    return found;
  }();
};

// The request id a response of record R answers: one past its position among the responses.
template <typename R>
constexpr uint64_t ResponseId() {
  static_assert(IndexOf<R, lsx::ResponseRecords>::value < lsx::ResponseRecords::kSize,
                "a response record");
  return IndexOf<R, lsx::ResponseRecords>::value + 1;
}

// The sender of a response of record R: the recipient of the request it answers.
template <typename R>
constexpr const char* ResponseSender() {
  if constexpr (std::is_same_v<R, lsx::ChallengeAcceptedT>) return kChallengeService;
  if constexpr (std::is_same_v<R, lsx::GetConfigResponseT>) return kConfigService;
  return kService;
}

// The sender of an event of record R.
template <typename R>
constexpr const char* EventSender() {
  if constexpr (std::is_same_v<R, lsx::ChallengeT>) return kChallengeService;
  return kService;
}

}  // namespace Velmar::Fuzz
