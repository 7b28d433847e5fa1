#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lsx/LSXDocument.h"

namespace Velmar {
namespace {

// The document is too large for comfortable copies on every test's stack frame; each test
// takes one from here.
class LSXDocumentTest : public ::testing::Test {
 protected:
  std::unique_ptr<LSXDocument> document = std::make_unique<LSXDocument>();
  // Refers to the object owned by document and must be declared after it, since members are
  // initialised in the order of their declaration.
  LSXDocument& doc = *document;
};

// Nested(2) gives "<a><a></a></a>". The closing tag is fixed, so openTag may add attributes but
// has to open an element named a.
std::string Nested(std::size_t depth, const std::string& openTag = "<a>") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += openTag;
  for (std::size_t i = 0; i < depth; ++i) text += "</a>";
  return text;
}

TEST_F(LSXDocumentTest, CursorsAreNoneUntilSomethingIsParsedOrAdded) {
  EXPECT_EQ(doc.GetName(), nullptr);
  EXPECT_EQ(doc.GetValue(), nullptr);
  EXPECT_EQ(doc.GetAttributeName(), nullptr);
  EXPECT_EQ(doc.GetAttributeValue(), nullptr);
  EXPECT_EQ(doc.FindAttributeValue("id"), nullptr);
  EXPECT_FALSE(doc.MoveToRoot());
  EXPECT_FALSE(doc.MoveToAttribute("id"));
  EXPECT_FALSE(doc.MoveToFirstAttribute());
  EXPECT_FALSE(doc.AddAttribute("id", "1"));
  EXPECT_FALSE(doc.SetValue("x"));
  // Printing without a current node gives an empty string, not an error.
  EXPECT_EQ(doc.Print(), "");
}

TEST_F(LSXDocumentTest, WalksElementsAndAttributesByTheCursorRules) {
  ASSERT_TRUE(doc.Parse(
      R"(<LSX><Event sender="S" id="0"><A k="1" j="2">text<B/></A><B n="first"/><C/><B n="second"/></Event></LSX>)"));
  EXPECT_STREQ(doc.GetName(), "LSX");
  ASSERT_TRUE(doc.MoveToChild("Event"));
  EXPECT_STREQ(doc.FindAttributeValue("sender"), "S");
  // FindAttributeValue does more than look: it leaves the attribute cursor on the attribute it
  // found.
  EXPECT_STREQ(doc.GetAttributeName(), "sender");
  EXPECT_FALSE(doc.MoveToChild("event")) << "names are compared with their letter case";
  ASSERT_TRUE(doc.MoveToParent()) << "a failed move leaves the parent to return to";
  EXPECT_STREQ(doc.GetName(), "Event");

  ASSERT_TRUE(doc.MoveToFirstChild());
  EXPECT_STREQ(doc.GetName(), "A");
  EXPECT_STREQ(doc.GetValue(), "text") << "an element's value is its first run of text";
  // Attribute cursor: first, next, past the end, and back to the first from none.
  ASSERT_TRUE(doc.MoveToNextAttribute());
  EXPECT_STREQ(doc.GetAttributeName(), "k");
  ASSERT_TRUE(doc.MoveToNextAttribute());
  EXPECT_STREQ(doc.GetAttributeValue(), "2");
  EXPECT_FALSE(doc.MoveToNextAttribute());
  EXPECT_EQ(doc.GetAttributeValue(), nullptr);
  ASSERT_TRUE(doc.MoveToNextAttribute());
  EXPECT_STREQ(doc.GetAttributeName(), "k");
  // A move of the node cursor resets the attribute cursor.
  ASSERT_TRUE(doc.MoveToNextSibling("B"));
  EXPECT_EQ(doc.GetAttributeName(), nullptr);
  // The B inside A has no attribute n, so this value also shows that the move went to a sibling
  // and not into A.
  EXPECT_STREQ(doc.FindAttributeValue("n"), "first");
  ASSERT_TRUE(doc.MoveToNextSibling("B")) << "elements of other names are skipped";
  EXPECT_STREQ(doc.FindAttributeValue("n"), "second");
  EXPECT_FALSE(doc.MoveToNextSibling("B"));
  EXPECT_EQ(doc.GetName(), nullptr);
  // Running past the last sibling keeps Event as the parent, so a loop over siblings can still
  // climb back out.
  ASSERT_TRUE(doc.MoveToParent());
  EXPECT_STREQ(doc.GetName(), "Event");
  ASSERT_TRUE(doc.MoveToParent());
  EXPECT_STREQ(doc.GetName(), "LSX");
  EXPECT_FALSE(doc.MoveToParent()) << "the root has no parent";
  EXPECT_EQ(doc.GetName(), nullptr);

  // Without a current node, MoveToNext and MoveToNextSibling start again at the root.
  ASSERT_TRUE(doc.MoveToNext());
  EXPECT_STREQ(doc.GetName(), "LSX");
  // LSX has children, but MoveToNext does not descend, and nothing follows the root. The failure
  // leaves no current node again.
  EXPECT_FALSE(doc.MoveToNext());
  // A search from none includes the root itself, so LSX is found. The next call fails from LSX,
  // the one after it from none.
  EXPECT_TRUE(doc.MoveToNextSibling("LSX"));
  EXPECT_FALSE(doc.MoveToNextSibling("Other"));
  EXPECT_FALSE(doc.MoveToNextSibling("Other")) << "from the root, no top-level node of that name";
}

TEST_F(LSXDocumentTest, MoveToChildWithoutACurrentNodeFindsNothing) {
  ASSERT_TRUE(doc.Parse("<LSX><Event/></LSX>"));
  // This miss takes away the current node. The calls below therefore fail even for Event, which
  // exists, until MoveToRoot sets a node again.
  EXPECT_FALSE(doc.MoveToChild("Missing"));
  EXPECT_FALSE(doc.MoveToChild("Event"));
  EXPECT_FALSE(doc.MoveToFirstChild());
  EXPECT_FALSE(doc.MoveToAttribute("id"));
  EXPECT_TRUE(doc.MoveToRoot());
}

TEST_F(LSXDocumentTest, RefusesWhatIsNotADocument) {
  // Covers texts without any root element, text outside the root, tags that are unclosed or do not
  // match, attribute values with missing quotes, and a numeric reference above 0x10FFFF, the last
  // Unicode code point.
  const std::vector<std::string> refused = {
      "",
      "  \r\n\t ",
      "<!-- only a comment -->",
      "<?xml version=\"1.0\"?>",
      "\xEF\xBB\xBF",
      "plain text",
      "<LSX>",
      "<LSX><Event></LSX>",
      "<LSX a=\"1></LSX>",
      "<LSX a=1/>",
      "<LSX/>trailing text",
      "text before<LSX/>",
      "<LSX/",
      "<LSX><!-- unterminated </LSX>",
      "</LSX>",
      "<LSX>&#xFFFFFFF;</LSX>",
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    // Gives the refused text an earlier tree to remove; on an empty document MoveToRoot would fail
    // anyway and prove nothing.
    ASSERT_TRUE(doc.Parse("<Old/>"));
    EXPECT_FALSE(doc.Parse(text.c_str()));
    EXPECT_FALSE(doc.MoveToRoot()) << "a refused text leaves no tree behind";
    EXPECT_EQ(doc.GetName(), nullptr);
  }
  // Stands outside the list because a std::string cannot be made from a null pointer.
  EXPECT_FALSE(doc.Parse(nullptr));
}

TEST_F(LSXDocumentTest, SkipsByteOrderMarkDeclarationCommentsAndDoctype) {
  // Each text holds the same root with id 1, so one pair of checks shows that nothing placed
  // before it becomes the node the cursor starts on.
  const std::vector<std::string> accepted = {
      "\xEF\xBB\xBF<LSX id=\"1\"/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LSX id=\"1\"/>",
      "<!-- before --><LSX id=\"1\"/><!-- after -->",
      "<!DOCTYPE LSX [ <!ELEMENT LSX ANY> ]>\n<LSX id=\"1\"/>",
      "\n  <?pi data?>  <LSX id=\"1\"><![CDATA[ <not/> ]]></LSX>\n",
  };
  for (const std::string& text : accepted) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(doc.Parse(text.c_str()));
    EXPECT_STREQ(doc.GetName(), "LSX");
    EXPECT_STREQ(doc.FindAttributeValue("id"), "1");
  }
}

TEST_F(LSXDocumentTest, ExpandsReferencesAndPassesBytesAbove127) {
  ASSERT_TRUE(
      doc.Parse("<M a=\"&amp;&lt;&gt;&quot;&apos;\" b='&#65;&#x263A;' c=\"caf\xC3\xA9\">"
                "  x &amp; y </M>"));
  EXPECT_STREQ(doc.FindAttributeValue("a"), "&<>\"'");
  // The decimal reference 65 is "A"; the hexadecimal 263A becomes its three UTF-8 bytes E2 98 BA.
  EXPECT_STREQ(doc.FindAttributeValue("b"), "A\xE2\x98\xBA");
  EXPECT_STREQ(doc.FindAttributeValue("c"), "caf\xC3\xA9");
  EXPECT_STREQ(doc.GetValue(), "  x & y ") << "text keeps its blanks";
}

TEST_F(LSXDocumentTest, RefusesNestingBeyondTheLimitWhereverTheParserWouldDescend) {
  const std::size_t limit = LSXDocument::kMaxNestingDepth;
  EXPECT_TRUE(doc.Parse(Nested(limit).c_str()));
  EXPECT_FALSE(doc.Parse(Nested(limit + 1).c_str()));
  EXPECT_FALSE(doc.Parse(Nested(100000).c_str()));
  // The parser takes "<" and "/>" inside quoted attribute values as text, so they must not
  // count as closing tags either.
  EXPECT_FALSE(doc.Parse(Nested(limit + 1, "<a x=\"</a></a>\" y='/>'>").c_str()));
  // Comments, CDATA, declarations and self-closed elements do not nest.
  std::string flat = "<LSX>";
  for (int i = 0; i < 1000; ++i) flat += "<!--<a>--><![CDATA[<a>]]><?p <a>?><a/>";
  flat += "</LSX>";
  EXPECT_TRUE(doc.Parse(flat.c_str()));
  // The check counts depth, not elements: each closing tag goes up a level again.
  std::string wide = "<LSX>";
  for (std::size_t i = 0; i < 4 * limit; ++i) wide += "<a><b>x</b></a>";
  wide += "</LSX>";
  EXPECT_TRUE(doc.Parse(wide.c_str()));
}

TEST_F(LSXDocumentTest, ParseCopiesTheTextAndReplacesTheEarlierTree) {
  std::string text = "<LSX><Event sender=\"S\"/></LSX>";
  ASSERT_TRUE(doc.Parse(text.c_str()));
  // Same length, so the bytes are overwritten where they are, and a pointer kept into the text
  // would now read "x".
  text.assign(text.size(), 'x');
  ASSERT_TRUE(doc.MoveToChild("Event"));
  EXPECT_STREQ(doc.FindAttributeValue("sender"), "S") << "the tree must not refer to the text";

  // A document larger than the pool's first block, then a small one: each parse starts afresh.
  std::string large = "<LSX>";
  for (int i = 0; i < 5000; ++i) large += "<Item n=\"" + std::to_string(i) + "\"/>";
  large += "</LSX>";
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(doc.Parse(large.c_str()));
    ASSERT_TRUE(doc.Parse("<Small/>"));
    EXPECT_STREQ(doc.GetName(), "Small");
    // An Item found here would be a remnant of the large tree.
    EXPECT_FALSE(doc.MoveToChild("Item"));
  }
}

TEST_F(LSXDocumentTest, ParseInPlaceCutsTheCallersText) {
  // A writable array is needed, as parsing in place changes the text; a pointer to the literal
  // would not do.
  char text[] = "<LSX><Response sender=\"S\" id=\"7\"/></LSX>";
  ASSERT_TRUE(doc.ParseInPlace(text));
  ASSERT_TRUE(doc.MoveToChild("Response"));
  const char* id = doc.FindAttributeValue("id");
  EXPECT_STREQ(id, "7");
  // Because values point into the caller's array, it has to outlive every use of the tree.
  EXPECT_TRUE(id >= text && id < text + sizeof text) << "the value is cut in place";
  // The failed parse must also drop the tree built from the first array.
  char bad[] = "<LSX>";
  EXPECT_FALSE(doc.ParseInPlace(bad));
  EXPECT_FALSE(doc.MoveToRoot());
}

TEST_F(LSXDocumentTest, BuildsFromCopiesAndPrintsWithoutIndenting) {
  std::string name = "LSX";
  ASSERT_TRUE(doc.AddChild(name.c_str()));
  // This string and value below are changed after being handed over; the full print further down
  // shows that the document kept copies.
  name = "XXX";
  // AddChild makes the new element current, so Request goes inside LSX and the following attribute
  // belongs to Request.
  ASSERT_TRUE(doc.AddChild("Request"));
  std::string value = "UlmarSDK";
  ASSERT_TRUE(doc.AddAttribute("recipient", value.c_str()));
  value = "overwritten";
  EXPECT_STREQ(doc.GetAttributeName(), "recipient");
  ASSERT_TRUE(doc.AddChild("Text", "a<b"));
  // Back from Text to Request, so that Empty becomes a sibling of Text and not its child.
  ASSERT_TRUE(doc.MoveToParent());
  ASSERT_TRUE(doc.AddChild("Empty"));
  ASSERT_TRUE(doc.SetValue(""));
  EXPECT_FALSE(doc.AddChild(nullptr));
  EXPECT_FALSE(doc.AddChild("x", nullptr));
  EXPECT_FALSE(doc.AddAttribute("x", nullptr));
  EXPECT_FALSE(doc.SetValue(nullptr));
  // Also shows that the four refused null calls left Empty as the current node and added nothing
  // to it.
  EXPECT_EQ(doc.Print(), "<Empty/>") << "Print covers the current node only";
  ASSERT_TRUE(doc.MoveToRoot());
  EXPECT_EQ(doc.Print(),
            "<LSX><Request recipient=\"UlmarSDK\"><Text>a&lt;b</Text><Empty/></Request></LSX>");

  // A second top-level element goes next to the first.
  doc.MoveToParent();
  // With no current node, AddChild works at the top level. The failed MoveToParent after it clears
  // the node again, so the sibling search starts at LSX and reaches Second.
  ASSERT_TRUE(doc.AddChild("Second"));
  EXPECT_FALSE(doc.MoveToParent());
  ASSERT_TRUE(doc.MoveToNextSibling("Second"));
}

TEST_F(LSXDocumentTest, PrintsQuotesAndReferencesByTheirRules) {
  struct Case {
    const char* value;
    const char* printed;
  };
  const Case cases[] = {
      {"plain", "<M a=\"plain\">plain</M>"},
      {"say \"hi\"", "<M a='say \"hi\"'>say &quot;hi&quot;</M>"},
      {"it's", "<M a=\"it's\">it&apos;s</M>"},
      {"both \" and '", "<M a='both \" and &apos;'>both &quot; and &apos;</M>"},
      {"a&b<c>d", "<M a=\"a&amp;b&lt;c&gt;d\">a&amp;b&lt;c&gt;d</M>"},
      // Side by side, repeated, first and last.
      {"<&<\"'>&", "<M a='&lt;&amp;&lt;\"&apos;&gt;&amp;'>&lt;&amp;&lt;&quot;&apos;&gt;&amp;</M>"},
      {"caf\xC3\xA9", "<M a=\"caf\xC3\xA9\">caf\xC3\xA9</M>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto built = std::make_unique<LSXDocument>();
    ASSERT_TRUE(built->AddChild("M", c.value));
    ASSERT_TRUE(built->AddAttribute("a", c.value));
    const std::string printed = built->Print();
    EXPECT_EQ(printed, c.printed);
    // And the printed text reads back unchanged.
    ASSERT_TRUE(doc.Parse(printed.c_str()));
    EXPECT_STREQ(doc.FindAttributeValue("a"), c.value);
    EXPECT_STREQ(doc.GetValue(), c.value);
  }
}

TEST_F(LSXDocumentTest, PrintsIntoAReusedBufferWhateverItHeldBefore) {
  const std::string large(70000, 'L');  // more than the pool block inside the object
  const std::string request = "<LSX><Request recipient=\"UlmarSDK\"/></LSX>";
  std::string escaped;
  for (int i = 0; i < 70000; ++i) escaped += "&amp;";
  struct Step {
    const char* what;
    std::string parse;  // a text to parse first; empty: go on with the tree
    std::string add;    // a value to add as a Text element inside the root's first child
    std::string expected;
  };
  const Step steps[] = {
      {"parsed", request, "", request},
      {"printed again", "", "", request},
      // Each '&' prints as five characters: far longer than the tree suggests, and than a
      // pool block.
      {"grown by escapes", "", std::string(70000, '&'),
       "<LSX><Request recipient=\"UlmarSDK\"><Text>" + escaped + "</Text></Request></LSX>"},
      {"large", "<A>" + large + "</A>", "", "<A>" + large + "</A>"},
      {"small after large", "<B x=\"1\"/>", "", "<B x=\"1\"/>"},
  };
  std::string buffer(3000, 'z');  // longer than some of the texts
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (!step.parse.empty()) {
      ASSERT_TRUE(doc.Parse(step.parse.c_str()));
    }
    if (!step.add.empty()) {
      ASSERT_TRUE(doc.MoveToRoot() && doc.MoveToFirstChild());
      ASSERT_TRUE(doc.AddChild("Text", step.add.c_str()));
    }
    ASSERT_TRUE(doc.MoveToRoot());
    doc.Print(buffer);
    EXPECT_EQ(buffer, step.expected);
    EXPECT_EQ(doc.Print(), step.expected);
    doc.Print(buffer);
    EXPECT_EQ(buffer, step.expected);
  }
  // Without a current node nothing is printed, and nothing is left of the text before.
  EXPECT_FALSE(doc.MoveToChild("none"));
  doc.Print(buffer);
  EXPECT_EQ(buffer, "");
}

}  // namespace
}  // namespace Velmar
