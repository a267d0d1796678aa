// The XML reader: a small, forgiving subset of XML turned into element
// records (xml_obj), and lookups of children by name or attribute.
//
// An element is a Table with `name` (text), `value` (its own non-blank text
// pieces, entity-decoded and joined; absent when there are none),
// `properties` (attribute name to text) and `child` (the child elements in
// document order). These four keys are also its JSON form.
//
// Malformed text (a closing tag with nothing open, a mismatched closing tag,
// an element left open, a numeric character reference above 255, elements
// nested deeper than kMaxXmlDepth) throws XmlError; the game's own XML
// resources are well formed, and the more-games feed catches it. Parsing
// takes time in proportion to the text and never recurses.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "tavikHelper.h"
#include "value.h"

namespace vm {

struct XmlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The deepest nesting of elements the reader takes (as deep as the game's
// JSON goes).
inline constexpr std::size_t kMaxXmlDepth = 512;

class XmlReader {
 public:
  // The first top-level element, or null when the text holds none.
  TableRef ParseXmlText(std::string_view text) const;
  // Reads the whole file and parses it; a file that cannot be opened logs
  // the system's reason and gives null. Parse errors are thrown.
  TableRef loadFile(std::string_view path, Dir dir = Dir::Resource) const;
  // Decodes &#xHH; and &#NN; (each to one byte; a value above 255 throws
  // XmlError), then &quot; &apos; &gt; &lt; &amp; in that order.
  static std::string FromXmlString(std::string_view text);
  // The attributes of a tag's text after its name: name="v" or name='v'.
  static TableRef ParseArgs(std::string_view text);
  // & < > " as entities, then every byte that is not printable ASCII, tab
  // or space as &#xHH;.
  static std::string ToXmlString(std::string_view text);
  // Null-safe lookups among the children of an element.
  static TableRef get_xml_by_cname(const TableRef& elem, std::string_view name);
  static TableRef get_xml_by_attr(const TableRef& elem, std::string_view attr, std::string_view value);
};

// The reader the start-up creates (the global `xml`).
XmlReader& xml();

// Global lookups over an element.
TableRef get_xml_by_cname(const TableRef& elem, std::string_view name);
TableRef get_xml_by_attr(const TableRef& elem, std::string_view attr, std::string_view value);
TableRef get_list_by_attr(const TableRef& elem, std::string_view attr, std::string_view value);
// The first child whose attribute, split on sep, has value as one piece; the
// split list is kept on the child as the property "<attr>_arr".
TableRef get_xml_contains_attr(const TableRef& elem, std::string_view attr, std::string_view value,
                               std::string_view sep);

}  // namespace vm
