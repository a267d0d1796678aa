/*
 * Feeds short literal documents to the XML reader and compares the trees, decoded texts and error
 * messages that come back. An element becomes a table with a "name", a "properties" table, a
 * 1-based "child" list and, where it has text, a "value". Malformed input throws XmlError, which
 * the helpers below turn into plain text so that one comparison covers both outcomes. The later
 * tests cover the nesting limit, long text, the JSON form of a tree and the lookup functions.
 */
#include "framework/tavikXML.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/log.h"
#include "framework/value_json.h"

using namespace vm;

namespace {
// Puts ";" after each name, the last one too, so three children read as "b;c;d;" and an element
// without children gives an empty string.
std::string childNames(const TableRef& e) {
  std::string out;
  for (auto& c : e->tbl("child")->items()) out += c.get("name").asString() + ";";
  return out;
}
// Gives "no error" whenever nothing is thrown. The parsed tree is dropped, so text without any
// element also counts as "no error".
std::string parseError(std::string_view text) {
  try {
    xml().ParseXmlText(text);
  } catch (const XmlError& e) {
    return e.what();
  }
  return "no error";
}
// The size test has to come first: with a shorter s the unsigned subtraction would wrap around and
// compare() would throw.
bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
}  // namespace

TEST(XmlReader, TreeValuesAndTopLevelRules) {
  // The declaration and the comment before the root are skipped, and the second top-level element
  // is left out of the result: only the first one is returned.
  TableRef root = xml().ParseXmlText(
      "<?xml version=\"1.0\"?>\n<!-- a comment -->\n"
      "<games kind=\"more\">\n  Hello <b x='1'/>\n  world \n<c></c><d/></games>\n<second/>");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->str("name"), "games");
  EXPECT_EQ(root->tbl("properties")->str("kind"), "more");
  // The two text pieces keep their inner blanks but not the blank lines.
  EXPECT_EQ(root->str("value"), "\n  Hello \n  world \n");
  EXPECT_EQ(childNames(root), "b;c;d;");
  // Blank pieces between children are dropped; others keep their blanks.
  EXPECT_EQ(xml().ParseXmlText("<a>one<b/>\n\n  <c/>two\n</a>")->str("value"), "onetwo\n");
  // Self-closing and open/close give the same record.
  TableRef pair = xml().ParseXmlText("<r><a x='1'/><a x='1'></a></r>");
  // The two children are separate tables, so their JSON texts are compared rather than the
  // references. List positions start at 1.
  EXPECT_EQ(dumpJson(pair->tbl("child")->at(1)), dumpJson(pair->tbl("child")->at(2)));
  // Without text the key is absent, which is not the same as an empty "value".
  EXPECT_FALSE(pair->tbl("child")->at(1).asTable()->has("value"));

  // Text without an element is no error: the result is a null reference, so callers must test it
  // before use.
  EXPECT_FALSE(xml().ParseXmlText("just text, no element"));
  EXPECT_FALSE(xml().ParseXmlText(""));
  // A "<" that starts no tag stays text.
  TableRef t = xml().ParseXmlText("<a>1 < 2 <!x></a>");
  EXPECT_EQ(t->str("value"), "1 < 2 <!x>");
}

TEST(XmlReader, EntitiesDecodeInTheirOrder) {
  // The last case holds what is left untouched: an unknown name, references without digits, and
  // one that lacks its closing semicolon.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"&#38;lt;", "<"},          // a numeric & forms a named entity behind it
      {"&amp;lt;", "&lt;"},       // &amp; is expanded last
      {"&#65;&#x42;", "AB"},
      {"&quot;&apos;&gt;&lt;", "\"'><"},
      {"&#233;", "\xE9"},         // up to 255: one byte
      {"&#xff;&#0255;", "\xFF\xFF"},
      {"&nbsp; &#; &#x; &#x41", "&nbsp; &#; &#x; &#x41"},
  };
  for (auto& c : cases) EXPECT_EQ(XmlReader::FromXmlString(c.in), c.out) << c.in;
}

TEST(XmlReader, Attributes) {
  // Blanks around "=" make b drop out, and missing quotes do the same to d, without an error.
  // Single quotes let c hold double ones, and the "xml:" prefix is cut from lang.
  TableRef p = XmlReader::ParseArgs(
      " a=\"1\" b = \"skipped\" c='say \"hi\"' xml:lang=\"en\" d=unquoted e=\"x\ny\" a=\"2\" f=\"&lt;&amp;\"");
  EXPECT_EQ(p->str("a"), "2");  // a later one replaces
  EXPECT_FALSE(p->has("b"));
  EXPECT_EQ(p->str("c"), "say \"hi\"");
  EXPECT_EQ(p->str("lang"), "en");
  EXPECT_FALSE(p->has("d"));
  EXPECT_EQ(p->str("e"), "x\ny");
  EXPECT_EQ(p->str("f"), "<&");
  // Each byte above ASCII gets a reference of its own, so a two-byte UTF-8 letter becomes two
  // references, each within the 255 the decoder accepts. A line break is escaped while a tab is
  // kept.
  EXPECT_EQ(XmlReader::ToXmlString("a&<>\"\n\xC3\xA9\tz"), "a&amp;&lt;&gt;&quot;&#xA;&#xC3;&#xA9;\tz");
}

TEST(XmlReader, MalformedTextThrowsNamedErrors) {
  // b is still the innermost open element when </a> arrives, so the message names b first and the
  // closing tag second.
  EXPECT_TRUE(endsWith(parseError("<a><b></a>"), "trying to close b with a"));
  EXPECT_TRUE(endsWith(parseError("</x>"), "nothing to close with x"));
  EXPECT_TRUE(endsWith(parseError("<root><open>text</root>"), "trying to close open with root"));
  // Here the text ends with two elements open, and the error names the inner one.
  EXPECT_TRUE(endsWith(parseError("<root><open>"), "unclosed open"));
  // A numeric reference stands for one byte: a larger one is malformed, in
  // a text and in an attribute alike.
  for (std::string bad : {"<a>&#300;</a>", "<a>&#x100;</a>", "<a>&#x263A;</a>", "<a>&#xD800;</a>",
                          "<a>&#99999999999999999999;</a>", "<a t=\"&#256;\"/>"}) {
    SCOPED_TRACE(bad);
    // The twenty-digit case is larger than a 64-bit number can hold, so it shows that a huge
    // reference is refused and does not wrap round to a small byte.
    EXPECT_NE(parseError(bad).find("character reference above 255"), std::string::npos);
  }
  EXPECT_THROW(XmlReader::FromXmlString("x&#x1F600;"), XmlError);
}

TEST(XmlReader, NestingDeeperThanTheLimitIsRefused) {
  // Depth 2 gives "<e><e></e></e>", or just "<e><e>" when not closed.
  auto nested = [](std::size_t depth, bool closed) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "<e>";
    if (closed)
      for (std::size_t i = 0; i < depth; ++i) s += "</e>";
    return s;
  };
  // The limit itself is still allowed: 512 open levels fail only for being unclosed. At 200000 the
  // depth error wins over the unclosed one, so the check is made while tags are being opened, not
  // at the end.
  struct Case {
    std::size_t depth;
    bool closed;
    std::string error;  // how the message ends; empty: it parses
  } cases[] = {
      {kMaxXmlDepth, true, ""},
      {kMaxXmlDepth + 1, true, "nested deeper than 512 levels at e"},
      {200000, false, "nested deeper than 512 levels at e"},  // refused before it grows
      {kMaxXmlDepth, false, "unclosed e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    std::string err = parseError(nested(c.depth, c.closed));
    if (c.error.empty()) {
      EXPECT_EQ(err, "no error");
    } else {
      EXPECT_TRUE(endsWith(err, c.error)) << err;
    }
  }
  TableRef deep = xml().ParseXmlText(nested(kMaxXmlDepth, true));
  std::size_t depth = 0;
  // Follows the first child down to the innermost element. That one must still have a "child"
  // table, though an empty one, because size() is called on it to end the walk.
  for (vm::ConstTableRef e = deep; e; e = e->tbl("child")->size() ? e->tbl("child")->at(1).asTable() : nullptr)
    ++depth;
  EXPECT_EQ(depth, kMaxXmlDepth);
}

// Every piece carries an entity, so decoding and joining are both tested across 20000
// interruptions by a child.
TEST(XmlReader, TextPiecesAroundManyChildrenJoinInOrder) {
  std::string text = "<a>", want;
  for (int i = 0; i < 20000; ++i) {
    std::string piece = "p" + std::to_string(i) + "&amp;";
    text += piece + "<b/>";
    want += "p" + std::to_string(i) + "&";
  }
  text += "end</a>";
  TableRef a = xml().ParseXmlText(text);
  EXPECT_EQ(a->str("value"), want + "end");
  EXPECT_EQ(a->tbl("child")->size(), 20000u);
}

TEST(XmlReader, TreeSurvivesItsJsonForm) {
  TableRef root = xml().ParseXmlText("<g a=\"1\"><x b=\"2\">t</x><y/></g>");
  std::string json = dumpJson(root);
  auto back = parseJson(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(dumpJson(*back), json);
  EXPECT_EQ(back->asTable()->tbl("child")->at(1).get("value"), Value("t"));
}

TEST(XmlReader, LookupsAndMissingFiles) {
  TableRef root = xml().ParseXmlText(
      "<arts><art type=\"7\" tag=\"Bone Charm\" lbl=\"red,blue\"/><arts2/>"
      "<art type=\"8\" tag=\"Ember\" lbl=\"green,blue\"/></arts>");
  EXPECT_EQ(get_xml_by_cname(root, "arts2")->str("name"), "arts2");
  EXPECT_FALSE(get_xml_by_cname(root, "nope"));
  EXPECT_FALSE(xml().get_xml_by_cname(nullptr, "arts"));
  EXPECT_FALSE(xml().get_xml_by_attr(nullptr, "type", "7"));
  EXPECT_EQ(get_xml_by_attr(root, "type", "8")->tbl("properties")->str("tag"), "Ember");
  EXPECT_EQ(get_list_by_attr(root, "lbl", "green,blue")->size(), 1u);
  // The attribute is split at the separator and whole parts are compared, so "gre" does not find
  // "green". Both art elements hold "blue"; the first in child order is returned.
  TableRef hit = get_xml_contains_attr(root, "lbl", "blue", ",");
  EXPECT_EQ(hit->tbl("properties")->str("tag"), "Bone Charm");
  EXPECT_EQ(hit->tbl("properties")->tbl("lbl_arr")->size(), 2u);  // kept for later calls
  EXPECT_EQ(get_xml_contains_attr(root, "lbl", "green", ",")->tbl("properties")->str("tag"), "Ember");
  EXPECT_FALSE(get_xml_contains_attr(root, "lbl", "gre", ","));

  std::vector<std::string> lines;
  // The sink captures a local vector by reference, so the former sink is put back before the first
  // ASSERT, which could leave the test early.
  LogSink old = setLogSink([&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_FALSE(xml().loadFile("data/no_such_file.xml"));
  setLogSink(old);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("No such file"), std::string::npos);
}
