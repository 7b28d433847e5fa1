#pragma once

// The XML document object through which every LSX document is built, printed, parsed and
// walked. It owns a RapidXML tree and keeps three cursors (parent, current node, attribute).
//
// Every name, value and parsed text lives in the document's own memory pool, so the document
// never refers to caller memory and every text it returns stays valid as long as the document
// (or until the next Parse/ParseInPlace). The first 64 KiB block of the pool lives inside the
// object, so a typical document needs no heap allocation for its tree; the object is therefore
// large (a little over 64 KiB). One thread uses it at a time. The documents that are kept and
// reused, the SDK's for the received documents of a batch and the substitute client's, are
// allocated on the heap; a short-lived one on the stack (as the builders of LSXEnvelope.h make)
// takes that much of its thread's stack.
//
// Unless an operation says otherwise, an operation that returns bool returns whether the cursor
// it moved now stands on something. Every move of the node cursor resets the attribute cursor.

#include <cstddef>
#include <rapidxml/rapidxml.hpp>
#include <string>

#include "lsx/LSXDecodeBudget.h"

namespace Velmar {

class LSXDocument {
 public:
  // Documents nested deeper than this are refused by Parse and ParseInPlace: the parser
  // descends once per level, and a peer must not be able to exhaust the thread's stack.
  static constexpr std::size_t kMaxNestingDepth = 256;

  LSXDocument();
  LSXDocument(const LSXDocument&) = delete;
  LSXDocument& operator=(const LSXDocument&) = delete;

  // Copies text (NUL-terminated) into the pool, replacing any earlier tree and freeing what the
  // pool held, then parses the copy. Returns false, with an empty tree and no cursor, when the
  // text is null, not well-formed, nested deeper than kMaxNestingDepth or yields no element.
  virtual bool Parse(const char* text);
  // Parses text in place (it is cut with NULs and the tree points into it, so it must outlive
  // the tree and must not point into this document's pool) with the default parse flags. The
  // earlier tree and the pool's blocks are freed first. Then parent and attribute are none and
  // current is the first node of the document. Results as Parse.
  virtual bool ParseInPlace(char* text);

  virtual bool MoveToRoot();
  // parent = current; current = its first child named name exactly, or none.
  virtual bool MoveToChild(const char* name);
  virtual bool MoveToFirstChild();
  virtual bool MoveToNextSibling(const char* name);
  virtual bool MoveToNext();
  virtual bool MoveToParent();
  virtual bool MoveToFirstAttribute();
  virtual bool MoveToNextAttribute();
  virtual bool MoveToAttribute(const char* name);

  // Texts below are null when the cursor they read stands on nothing.
  virtual const char* GetName();
  virtual const char* GetValue();
  virtual const char* GetAttributeValue();
  virtual const char* FindAttributeValue(const char* name);
  virtual const char* GetAttributeName();

  // Appends an element holding copies of name and value below current (or at the top level
  // without a current node) and moves onto it. False when name or value is null.
  virtual bool AddChild(const char* name, const char* value);
  virtual bool AddChild(const char* name);
  // Appends an attribute with copies of name and value as the last attribute of current.
  // False, adding nothing, without a current node or when name or value is null.
  virtual bool AddAttribute(const char* name, const char* value);
  // Sets current's value to a copy of text. False without a current node or text.
  virtual bool SetValue(const char* text);

  // Prints current and everything below it without declaration, indentation or line breaks;
  // the result is kept until the next Print. Empty without a current node.
  virtual const std::string& Print();
  // The same into out, replacing what it held; out's storage is reused when it is large enough.
  virtual void Print(std::string& out);

  // What reading records from the parsed document may still allocate (LSXDecodeBudget.h). Every
  // Parse and ParseInPlace starts it over for the text's length; a built document has no
  // limit. A text whose parse tree would pass its bound is not parsed: the document holds its
  // envelope only (root, wrapper with its sender and id, message element) and a budget that
  // refuses every record, so that a reader fails and the budget says why.
  lsx::DecodeBudget& Budget() { return budget; }
  // Whether the last Parse or ParseInPlace failed because memory for the tree could not be had.
  bool OutOfMemory() const { return outOfMemory; }

  // Destroys a document created with new.
  virtual void Release();
  virtual ~LSXDocument();

 private:
  using Node = rapidxml::xml_node<char>;
  using Attribute = rapidxml::xml_attribute<char>;

  // Frees the tree and the pool and sets every cursor to none.
  void Reset();
  // Parses text, which lies in the pool or in caller memory, into the (empty) tree.
  bool ParseText(char* text);
  // The parent of node as the cursor sees it: none at the top level.
  Node* ParentOf(Node* node);
  // A copy of source in the pool, terminator included; size becomes its length.
  char* CopyString(const char* source, std::size_t& size);

  std::string text;                       // the last result of Print
  lsx::DecodeBudget budget;               // what reading records may allocate
  bool outOfMemory = false;               // the last parse failed for lack of memory
  rapidxml::xml_document<char> document;  // the tree and its memory pool
  Node* parent = nullptr;                 // parent of current; none at the top level
  Node* current = nullptr;                // the node cursor
  Attribute* attribute = nullptr;         // the attribute cursor
};

}  // namespace Velmar
