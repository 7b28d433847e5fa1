#pragma once

// The envelope data handlers hold for the messages they send or expect.

#include "lsx/LSXEnvelope.h"
#include "lsx/LSXRecords.h"

namespace Velmar {

template <typename Record>
using MessageEnvelope = lsx::Envelope<Record>;

// The element name of a record's message.
template <typename Record>
constexpr const char* MessageName() {
  return Record::kElementName;
}

}  // namespace Velmar
