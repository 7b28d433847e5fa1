// Writes one seed document for every message record of the record list (LSXRecordList.h), in
// the envelope it travels in, and the fuzz dictionary: the hand-written tokens of a base file
// followed by every element, field and enumeration name the records use. A record added to the
// list gets its seed and its names without further work.
//
// Usage: lsx_seed_generator SEED_DIR [BASE_DICTIONARY OUTPUT_DICTIONARY]
//
// Every field of a seed holds a value that differs from its initial one (texts name their field,
// numbers count up, enumerations take the last name of their table, lists hold two entries), so
// a reader that skips a field shows in coverage. Besides one file per record it writes
// responses.xml and events.xml, all responses and all events as one input, NUL-separated, the
// way several documents arrive in one receive.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzConventions.h"
#include "lsx/LSXRecordList.h"

namespace {

namespace fs = std::filesystem;
using namespace Velmar;

// Gives every field of a record a value of its own.
class Filler {
 public:
  void Attribute(const char* name, std::string& value) { value = std::string(name) + " " + Next(); }
  void Attribute(const char*, int32_t& value) { value = static_cast<int32_t>(counter++); }
  void Attribute(const char*, uint64_t& value) { value = 5000000000ull + counter++; }
  void Attribute(const char*, float& value) { value = 0.25f * static_cast<float>(counter++); }
  void Attribute(const char*, bool& value) { value = true; }
  void Attribute(const char*, lsx::DateTimeT& value) {
    value = lsx::DateTimeT{2014, 3, 0, 5, 10, 20, static_cast<uint16_t>(counter++ % 60), 0};
  }
  void Enum(const char*, lsx::NameTable table, int32_t& value) {
    for (std::size_t i = table.size(); i-- > 0;) {
      if (table[i] != nullptr) {
        value = static_cast<int32_t>(i);
        return;
      }
    }
  }
  void Element(const char* name, std::string& value) { value = std::string(name) + " " + Next(); }
  void ElementList(const char* name, std::vector<std::string>& values) {
    values = {std::string(name) + " " + Next(), std::string(name) + " " + Next()};
  }
  template <typename R>
  void List(const char*, std::vector<R>& entries) {
    entries.assign(2, R{});
    for (R& entry : entries) entry.Describe(*this);
  }
  template <typename R>
  void Nested(const char*, R& record) {
    record.Describe(*this);
  }

 private:
  std::string Next() { return std::to_string(counter++); }
  uint32_t counter = 1;  // the next number a field gets
};

// Collects the names a record's documents contain, as dictionary tokens.
class NameCollector {
 public:
  explicit NameCollector(std::set<std::string>& into) : tokens(into) {}

  template <typename T>
  void Attribute(const char* name, T&) {
    tokens.insert(std::string(" ") + name + "=\"");
  }
  void Enum(const char* name, lsx::NameTable table, int32_t&) {
    tokens.insert(std::string(" ") + name + "=\"");
    for (const char* value : table) {
      if (value != nullptr) tokens.insert(std::string("=\"") + value + "\"");
    }
  }
  void Element(const char* name, std::string&) { ElementName(name); }
  void ElementList(const char* name, std::vector<std::string>&) { ElementName(name); }
  template <typename R>
  void List(const char* name, std::vector<R>&) {
    ElementName(name);
    R entry{};
    entry.Describe(*this);
  }
  template <typename R>
  void Nested(const char* name, R&) {
    ElementName(name);
    R record{};
    record.Describe(*this);
  }
  void ElementName(const char* name) {
    tokens.insert(name);
    tokens.insert(std::string("<") + name);
    tokens.insert(std::string("</") + name + ">");
  }

 private:
  std::set<std::string>& tokens;  // not owned
};

template <typename R>
R Filled() {
  R record{};
  Filler filler;
  record.Describe(filler);
  return record;
}

// A token in libFuzzer's dictionary syntax.
std::string DictionaryEntry(const std::string& token) {
  std::string entry = "\"";
  for (const unsigned char c : token) {
    if (c == '"' || c == '\\') {
      entry += '\\';
      entry += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      entry += escaped;
    } else {
      entry += static_cast<char>(c);
    }
  }
  return entry + "\"";
}

bool WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  file.close();
  if (!file) {
    std::cerr << "cannot write " << path.string() << "\n";
    return false;
  }
  return true;
}

struct Seeds {
  std::vector<std::pair<std::string, std::string>> files;  // file name, content
  std::string responses;                                   // every response, NUL-separated
  std::string events;                                      // every event, NUL-separated
  std::set<std::string> tokens;                            // the dictionary's generated tokens
};

template <typename R>
void Collect(Seeds& seeds) {
  NameCollector names(seeds.tokens);
  names.ElementName(R::kElementName);
  R record{};
  record.Describe(names);
}

Seeds MakeSeeds() {
  Seeds seeds;
  uint64_t requestId = 1;
  lsx::RequestRecords::ForEach([&]<typename R>() {
    R record = Filled<R>();
    seeds.files.emplace_back(std::string("request-") + R::kElementName + ".xml",
                             lsx::BuildRequestXml(record, Fuzz::kService, requestId++));
    Collect<R>(seeds);
  });
  lsx::ResponseRecords::ForEach([&]<typename R>() {
    R record = Filled<R>();
    const std::string text =
        lsx::BuildResponseXml(record, Fuzz::ResponseSender<R>(), Fuzz::ResponseId<R>());
    seeds.files.emplace_back(std::string("response-") + R::kElementName + ".xml", text);
    seeds.responses += text;
    seeds.responses += '\0';
    Collect<R>(seeds);
  });
  lsx::EventRecords::ForEach([&]<typename R>() {
    R record = Filled<R>();
    const std::string text = lsx::BuildEventXml(record, Fuzz::EventSender<R>());
    seeds.files.emplace_back(std::string("event-") + R::kElementName + ".xml", text);
    seeds.events += text;
    seeds.events += '\0';
    Collect<R>(seeds);
  });
  lsx::EntryRecords::ForEach([&]<typename R>() { Collect<R>(seeds); });
  seeds.files.emplace_back("responses.xml", seeds.responses);
  seeds.files.emplace_back("events.xml", seeds.events);
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::cerr << "usage: lsx_seed_generator SEED_DIR [BASE_DICTIONARY OUTPUT_DICTIONARY]\n";
    return 2;
  }
  const Seeds seeds = MakeSeeds();
  const fs::path directory = argv[1];
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) {
    std::cerr << "cannot create " << directory.string() << ": " << error.message() << "\n";
    return 1;
  }
  for (const auto& [name, content] : seeds.files) {
    if (!WriteFile(directory / name, content)) return 1;
  }
  if (argc == 4) {
    std::ifstream base(argv[2], std::ios::binary);
    if (!base) {
      std::cerr << "cannot read " << argv[2] << "\n";
      return 1;
    }
    std::ostringstream dictionary;
    dictionary << base.rdbuf();
    dictionary << "\n# Generated from the record list: element, field and enumeration names.\n";
    for (const std::string& token : seeds.tokens) dictionary << DictionaryEntry(token) << "\n";
    if (!WriteFile(argv[3], dictionary.str())) return 1;
  }
  std::cout << seeds.files.size() << " seeds, " << seeds.tokens.size() << " dictionary tokens\n";
  return 0;
}
