#include "lsx/LSXDocument.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <rapidxml/rapidxml_print.hpp>
#include <string_view>

namespace Velmar {
namespace {

// The parser's own character classes, so the depth walk below splits the text exactly where
// the parser does.
using ParserTables = rapidxml::internal::lookup_tables<0>;

// The cast keeps bytes from 0x80 up from becoming negative table indexes. NUL belongs to none of
// the three classes, so the loops using them stop at the end of the text.
bool IsBlank(char c) { return ParserTables::lookup_whitespace[static_cast<unsigned char>(c)]; }
bool IsNameChar(char c) { return ParserTables::lookup_node_name[static_cast<unsigned char>(c)]; }
bool IsAttributeNameChar(char c) {
  return ParserTables::lookup_attribute_name[static_cast<unsigned char>(c)];
}

// Advances s to the first occurrence of terminator (a short literal) and past it. Returns false
// when the text ends first.
bool SkipPast(const char*& s, const char* terminator) {
  // A mismatch restarts one character further on, so overlaps are found: looking for "-->" in
  // "--->" fails at the first dash and matches from the second.
  for (;;) {
    const char* a = s;
    const char* b = terminator;
    while (*b != '\0' && *a == *b) {
      ++a;
      ++b;
    }
    if (*b == '\0') {
      s = a;
      return true;
    }
    if (*s == '\0') return false;
    ++s;
  }
}

// The first c from s on, or the text's terminator when it has none. (Long texts and attribute
// values are most of a large document; the library's search goes through them far faster than
// a loop over the characters.)
const char* FindOrEnd(const char* s, char c) {
  const char* found = std::strchr(s, c);
  return found != nullptr ? found : s + std::strlen(s);
}

// What the walk below learns of a text before it is parsed.
struct Shape {
  bool withinDepth = true;  // no element is nested deeper than the limit
  bool ended = false;       // the walk reached the text's terminator
  std::size_t length = 0;   // the text's length, when ended
  uint64_t nodes = 0;       // the nodes the parser makes: elements, runs of text, CDATA sections
  uint64_t attributes = 0;  // the attributes it makes
  // The envelope, for a document refused for its size: the root's name, the name of its first
  // child with that child's sender and id attributes, and the name of that child's first child.
  std::string_view root, wrapper, sender, id, message;
};

// Walks text the way the parser does with the default flags, without building anything. It
// tells whether no element is nested deeper than limit (the parser descends once per element
// level, so this bounds the stack it will use) and how many nodes and attributes the parse
// would make. Wherever the parser would reject the text the walk stops: the parser throws at
// that same point and never gets deeper.
Shape Walk(const char* s, std::size_t limit) {
  Shape shape;
  const char* const begin = s;
  // Every level opens with a tag of at least three characters ("<a>"), so a text shorter than
  // three characters for each level up to one past the limit cannot reach beyond it; its tree
  // is as small.
  if (const void* end = std::memchr(s, '\0', 3 * (limit + 1))) {
    shape.ended = true;
    shape.length = static_cast<std::size_t>(static_cast<const char*>(end) - begin);
    return shape;
  }
  if (s[0] == '\xEF' && s[1] == '\xBB' && s[2] == '\xBF') s += 3;
  std::size_t depth = 0;
  uint64_t wrappers = 0;  // elements seen directly below the root
  for (;;) {
    while (IsBlank(*s)) ++s;
    if (*s == '\0') {
      shape.ended = true;
      shape.length = static_cast<std::size_t>(s - begin);
      return shape;
    }
    if (*s != '<') {
      if (depth == 0) return shape;  // text outside the root
      s = FindOrEnd(s, '<');
      ++shape.nodes;
      continue;
    }
    if (s[1] == '/') {
      if (depth == 0) return shape;  // a closing tag where a name is expected
      s += 2;
      while (IsNameChar(*s)) ++s;
      while (IsBlank(*s)) ++s;
      if (*s != '>') return shape;
      ++s;
      --depth;
      continue;
    }
    ++s;
    if (*s == '?') {
      ++s;
      if (!SkipPast(s, "?>")) return shape;
      continue;
    }
    if (*s == '!') {
      if (s[1] == '-' && s[2] == '-') {
        s += 3;
        if (!SkipPast(s, "-->")) return shape;
        continue;
      }
      if (s[1] == '[' && s[2] == 'C' && s[3] == 'D' && s[4] == 'A' && s[5] == 'T' && s[6] == 'A' &&
          s[7] == '[') {
        s += 8;
        if (!SkipPast(s, "]]>")) return shape;
        ++shape.nodes;
        continue;
      }
      if (s[1] == 'D' && s[2] == 'O' && s[3] == 'C' && s[4] == 'T' && s[5] == 'Y' && s[6] == 'P' &&
          s[7] == 'E' && IsBlank(s[8])) {
        s += 9;
        while (*s != '>') {
          if (*s == '\0') return shape;
          if (*s == '[') {
            ++s;
            for (int brackets = 1; brackets > 0; ++s) {
              if (*s == '\0') return shape;
              if (*s == '[') ++brackets;
              if (*s == ']') --brackets;
            }
          } else {
            ++s;
          }
        }
        ++s;
        continue;
      }
      ++s;
      while (*s != '>') {
        if (*s == '\0') return shape;
        ++s;
      }
      ++s;
      continue;
    }
    // A start tag: name, attributes, then '>' (one level deeper) or "/>".
    if (!IsNameChar(*s)) return shape;
    const char* name = s;
    while (IsNameChar(*s)) ++s;
    const std::string_view elementName(name, static_cast<std::size_t>(s - name));
    ++shape.nodes;
    // The envelope's parts: the root, its first child, and that child's first child.
    const bool isWrapper = depth == 1 && ++wrappers == 1;
    if (depth == 0 && shape.root.empty()) shape.root = elementName;
    if (isWrapper) shape.wrapper = elementName;
    if (depth == 2 && wrappers == 1 && shape.message.empty()) shape.message = elementName;
    while (IsBlank(*s)) ++s;
    while (IsAttributeNameChar(*s)) {
      const char* attributeName = s;
      while (IsAttributeNameChar(*s)) ++s;
      const std::string_view attribute(attributeName, static_cast<std::size_t>(s - attributeName));
      while (IsBlank(*s)) ++s;
      if (*s != '=') return shape;
      ++s;
      while (IsBlank(*s)) ++s;
      const char quote = *s;
      if (quote != '\'' && quote != '"') return shape;
      const char* value = s + 1;
      s = FindOrEnd(value, quote);
      if (*s != quote) return shape;
      ++shape.attributes;
      if (isWrapper) {
        const std::string_view text(value, static_cast<std::size_t>(s - value));
        if (attribute == "sender" && shape.sender.data() == nullptr) shape.sender = text;
        if (attribute == "id" && shape.id.data() == nullptr) shape.id = text;
      }
      ++s;
      while (IsBlank(*s)) ++s;
    }
    if (*s == '>') {
      ++s;
      if (++depth > limit) {
        shape.withinDepth = false;
        return shape;
      }
    } else if (*s == '/' && s[1] == '>') {
      s += 2;
    } else {
      return shape;
    }
  }
}

// The characters the printer writes as entities in text and attribute values, and their
// entities.
constexpr char kEscaped[] = {'<', '>', '\'', '"', '&'};
constexpr std::string_view kEntities[] = {"&lt;", "&gt;", "&apos;", "&quot;", "&amp;"};
constexpr std::size_t kEscapedCount = sizeof kEscaped;

// The first c in [begin, end), or end.
const char* Find(const char* begin, const char* end, char c) {
  const void* found = std::memchr(begin, c, static_cast<std::size_t>(end - begin));
  return found != nullptr ? static_cast<const char*>(found) : end;
}

// The output iterator Print hands the printer: it writes into a buffer of a fixed size and,
// past its end, only counts, so that a text that does not fit is measured exactly for a second
// print. It is a plain value the printer passes along and returns, like a pointer.
struct BoundedOutput {
  char* buffer;        // where the text goes
  std::size_t size;    // the characters buffer holds
  std::size_t length;  // the characters printed so far, written or not

  BoundedOutput& operator*() { return *this; }
  BoundedOutput& operator++() {
    ++length;
    return *this;
  }
  BoundedOutput operator++(int) {
    BoundedOutput before = *this;
    ++length;
    return before;
  }
  BoundedOutput& operator=(char c) {
    if (length < size) buffer[length] = c;
    return *this;
  }

  // Appends count characters at once: what fits is copied, all are counted.
  void Append(const char* data, std::size_t count) {
    if (length < size)
      std::memcpy(buffer + length, data, count < size - length ? count : size - length);
    length += count;
  }
};

// The printer's character steps for this output, found by argument-dependent lookup and taken
// over its own templates, which write one character at a time: these copy whole runs. The
// output is the same: copy_chars copies; copy_and_expand_chars replaces each of < > ' " & by its
// entity, except the one equal to noexpand (the quote that does not delimit the attribute).
BoundedOutput copy_chars(const char* begin, const char* end, BoundedOutput out) {
  out.Append(begin, static_cast<std::size_t>(end - begin));
  return out;
}

BoundedOutput copy_and_expand_chars(const char* begin, const char* end, char noexpand,
                                    BoundedOutput out) {
  // The next place of each character to replace; each is searched for again only once passed,
  // so the text is scanned once per character, in bulk.
  const char* next[kEscapedCount];
  for (std::size_t i = 0; i < kEscapedCount; ++i) {
    next[i] = kEscaped[i] == noexpand ? end : Find(begin, end, kEscaped[i]);
  }
  for (;;) {
    std::size_t which = kEscapedCount;
    const char* at = end;
    for (std::size_t i = 0; i < kEscapedCount; ++i) {
      if (next[i] < at) {
        at = next[i];
        which = i;
      }
    }
    out.Append(begin, static_cast<std::size_t>(at - begin));
    if (which == kEscapedCount) return out;
    out.Append(kEntities[which].data(), kEntities[which].size());
    begin = at + 1;
    next[which] = Find(begin, end, kEscaped[which]);
  }
}

// About the length node prints to: exact for a text with nothing to escape. Escapes make the
// text longer, which the print then measures.
std::size_t EstimatedPrintLength(const rapidxml::xml_node<char>* top) {
  std::size_t length = 0;
  const rapidxml::xml_node<char>* node = top;
  while (node != nullptr) {
    length += 2 * node->name_size() + node->value_size() + 12;
    for (const rapidxml::xml_attribute<char>* a = node->first_attribute(); a != nullptr;
         a = a->next_attribute()) {
      length += a->name_size() + a->value_size() + 4;
    }
    // Depth first: down, else along, else up until a node has a next sibling.
    if (const rapidxml::xml_node<char>* child = node->first_node()) {
      node = child;
      continue;
    }
    while (node != top && node->next_sibling() == nullptr) node = node->parent();
    node = node != top ? node->next_sibling() : nullptr;
  }
  return length;
}

}  // namespace

LSXDocument::LSXDocument() = default;

LSXDocument::~LSXDocument() = default;

void LSXDocument::Release() { delete this; }

void LSXDocument::Reset() {
  document.clear();
  budget = lsx::DecodeBudget();
  outOfMemory = false;
  parent = nullptr;
  current = nullptr;
  attribute = nullptr;
}

bool LSXDocument::Parse(const char* source) {
  Reset();
  if (source == nullptr) return false;
  char* copy = nullptr;
  try {
    std::size_t size = 0;
    copy = CopyString(source, size);
  } catch (const std::bad_alloc&) {
    Reset();
    outOfMemory = true;
    return false;
  }
  return ParseText(copy);
}

bool LSXDocument::ParseInPlace(char* source) {
  Reset();
  if (source == nullptr) return false;
  return ParseText(source);
}

bool LSXDocument::ParseText(char* source) {
  const Shape shape = Walk(source, kMaxNestingDepth);
  if (!shape.withinDepth) {
    Reset();
    return false;
  }
  // A walk that stopped early found where the parse will fail; it is measured all the same,
  // since the parse builds everything before that point.
  const std::size_t length = shape.ended ? shape.length : std::strlen(source);
  budget.Reset(length);
  const uint64_t tree = shape.nodes * sizeof(Node) + shape.attributes * sizeof(Attribute);
  const uint64_t treeLimit =
      std::max<uint64_t>(lsx::DecodeBudget::TreeLimitFor(length), RAPIDXML_STATIC_POOL_SIZE);
  if (tree > treeLimit) {
    // Too large to parse: what is left is the envelope, so that the document still reaches
    // the handler it is for (a request it answers fails instead of waiting), with a budget
    // that refuses every record.
    std::string message(shape.message);
    budget.RefuseTree(tree, treeLimit, message.empty() ? std::string(shape.root) : message);
    if (shape.root.empty()) return false;
    AddChild(std::string(shape.root).c_str());
    if (!shape.wrapper.empty()) {
      AddChild(std::string(shape.wrapper).c_str());
      if (shape.sender.data() != nullptr) {
        AddAttribute("sender", std::string(shape.sender).c_str());
      }
      if (shape.id.data() != nullptr) AddAttribute("id", std::string(shape.id).c_str());
      if (!message.empty()) AddChild(message.c_str());
    }
    return MoveToRoot();
  }
  try {
    document.parse<rapidxml::parse_default>(source);
  } catch (const rapidxml::parse_error&) {
    Reset();
    return false;
  } catch (const std::bad_alloc&) {
    Reset();
    outOfMemory = true;
    return false;
  }
  // The parser accepts a text with no element at all (empty, blanks, a comment); such a text
  // is not a document.
  if (document.first_node() == nullptr) {
    Reset();
    return false;
  }
  return MoveToRoot();
}

LSXDocument::Node* LSXDocument::ParentOf(Node* node) {
  if (node == nullptr) return nullptr;
  Node* up = node->parent();
  // The document is itself a node and the parent of each top-level element; it is hidden here so
  // that the cursors never stand on it.
  return up == &document ? nullptr : up;
}

bool LSXDocument::MoveToRoot() {
  parent = nullptr;
  attribute = nullptr;
  current = document.first_node();
  return current != nullptr;
}

bool LSXDocument::MoveToChild(const char* name) {
  // Parent is set even if the search fails, so MoveToParent then returns to the starting node. A
  // second descent without a current node clears parent too, and that way back is lost.
  parent = current;
  attribute = nullptr;
  current = (parent != nullptr && name != nullptr) ? parent->first_node(name) : nullptr;
  return current != nullptr;
}

bool LSXDocument::MoveToFirstChild() {
  parent = current;
  attribute = nullptr;
  // Any kind of node counts: in a parsed <a>hi</a> this lands on the text node, whose name is
  // empty.
  current = parent != nullptr ? parent->first_node() : nullptr;
  return current != nullptr;
}

bool LSXDocument::MoveToNextSibling(const char* name) {
  attribute = nullptr;
  // RapidXML takes a null name to mean any node, so null is turned away here instead of being
  // passed on.
  if (name == nullptr) {
    current = nullptr;
    return false;
  }
  if (current != nullptr) {
    current = current->next_sibling(name);
    return current != nullptr;
  }
  // Without a current node the search covers the top level. The root is compared separately
  // because next_sibling looks only at the nodes after it.
  if (!MoveToRoot()) return false;
  if (std::strcmp(current->name(), name) == 0) return true;
  current = current->next_sibling(name);
  return current != nullptr;
}

bool LSXDocument::MoveToNext() {
  attribute = nullptr;
  // After running off the end, the following call starts again at the root, so a loop must stop at
  // the first false.
  if (current == nullptr) return MoveToRoot();
  current = current->next_sibling();
  return current != nullptr;
}

bool LSXDocument::MoveToParent() {
  current = parent;
  attribute = nullptr;
  // Runs after current has moved up, since the new parent is derived from it. From the top level
  // both end up null.
  parent = ParentOf(current);
  return current != nullptr;
}

bool LSXDocument::MoveToFirstAttribute() {
  attribute = current != nullptr ? current->first_attribute() : nullptr;
  return attribute != nullptr;
}

bool LSXDocument::MoveToNextAttribute() {
  // With no attribute selected this starts at the first one, so calling it until it returns false
  // visits each attribute once; a further call starts over.
  if (attribute == nullptr) return MoveToFirstAttribute();
  attribute = attribute->next_attribute();
  return attribute != nullptr;
}

bool LSXDocument::MoveToAttribute(const char* name) {
  if (current == nullptr) return false;
  attribute = name != nullptr ? current->first_attribute(name) : nullptr;
  return attribute != nullptr;
}

const char* LSXDocument::GetName() { return current != nullptr ? current->name() : nullptr; }

// RapidXML returns an empty text for a node without a value, so null means only that there is no
// current node.
const char* LSXDocument::GetValue() { return current != nullptr ? current->value() : nullptr; }

const char* LSXDocument::GetAttributeValue() {
  return attribute != nullptr ? attribute->value() : nullptr;
}

// This also moves the attribute cursor: onto the match, or to none if the name is not found.
const char* LSXDocument::FindAttributeValue(const char* name) {
  return MoveToAttribute(name) ? attribute->value() : nullptr;
}

const char* LSXDocument::GetAttributeName() {
  return attribute != nullptr ? attribute->name() : nullptr;
}

char* LSXDocument::CopyString(const char* source, std::size_t& size) {
  size = std::strlen(source);
  char* copy = document.allocate_string(nullptr, size + 1);
  std::memcpy(copy, source, size + 1);
  return copy;
}

bool LSXDocument::AddChild(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return false;
  std::size_t nameSize = 0;
  std::size_t valueSize = 0;
  char* nameCopy = CopyString(name, nameSize);
  char* valueCopy = CopyString(value, valueSize);
  Node* element =
      document.allocate_node(rapidxml::node_element, nameCopy, valueCopy, nameSize, valueSize);
  if (current != nullptr) {
    current->append_node(element);
    parent = current;
  } else {
    document.append_node(element);
    parent = nullptr;
  }
  current = element;
  attribute = nullptr;
  return true;
}

bool LSXDocument::AddChild(const char* name) { return AddChild(name, ""); }

bool LSXDocument::AddAttribute(const char* name, const char* value) {
  if (current == nullptr || name == nullptr || value == nullptr) return false;
  std::size_t nameSize = 0;
  std::size_t valueSize = 0;
  char* nameCopy = CopyString(name, nameSize);
  char* valueCopy = CopyString(value, valueSize);
  Attribute* added = document.allocate_attribute(nameCopy, valueCopy, nameSize, valueSize);
  current->append_attribute(added);
  attribute = added;
  return true;
}

bool LSXDocument::SetValue(const char* value) {
  if (current == nullptr || value == nullptr) return false;
  std::size_t size = 0;
  char* copy = CopyString(value, size);
  current->value(copy, size);
  return true;
}

const std::string& LSXDocument::Print() {
  Print(text);
  return text;
}

void LSXDocument::Print(std::string& out) {
  out.clear();
  if (current == nullptr) return;
  // Printed straight into out, sized by the estimate; a text that comes out longer was measured
  // by the first print and is printed again into room enough.
  const std::size_t estimate = EstimatedPrintLength(current);
  out.resize(estimate + estimate / 8 + 64);
  BoundedOutput printed = rapidxml::print(BoundedOutput{out.data(), out.size(), 0}, *current,
                                          rapidxml::print_no_indenting);
  if (printed.length > out.size()) {
    out.resize(printed.length);
    printed = rapidxml::print(BoundedOutput{out.data(), out.size(), 0}, *current,
                              rapidxml::print_no_indenting);
  }
  out.resize(printed.length);
}

}  // namespace Velmar
