/*
 * Turns XML text into nested tables and looks elements up in the result. ParseXmlText takes one
 * tag at a time from nextTag, keeps the open elements on a stack and attaches an element to its
 * parent once it is complete. An element is a table with "name", "properties" and "child", plus
 * "value" if it has text. FromXmlString decodes text and attribute values, and ToXmlString writes
 * escapes it can read back. The lookups search direct children only and treat a null element as
 * having none. Bad nesting and oversized character references throw XmlError.
 */
#include "tavikXML.h"

#include <algorithm>
#include <cstdio>
#include <vector>


namespace vm {

namespace {

// Plain comparisons accept any char value, negative ones included, which the <cctype> functions do
// not.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isTagNameChar(char c) { return isAlnum(c) || c == '_' || c == ':'; }
bool isAttrNameChar(char c) { return isAlnum(c) || c == '_'; }
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allBlank(std::string_view s) {
  for (char c : s)
    if (!isBlank(c)) return false;
  return true;
}

// One pass over the text replacing "&#x<hex>;" (hex) or "&#<digits>;".
std::string numericPass(std::string_view s, bool hex) {
  std::string out;
  out.reserve(s.size());
  const std::string_view lead = hex ? "&#x" : "&#";
  std::size_t pos = 0;
  while (true) {
    std::size_t at = s.find(lead, pos);
    if (at == std::string_view::npos) break;
    std::size_t d = at + lead.size(), e = d;
    while (e < s.size() && (hex ? isHex(s[e]) : isDigit(s[e]))) ++e;
    // Without digits or a closing ';' this is no reference. Only the text up to and including the
    // '&' is copied, so the rest stays literal and is still searched for a later reference.
    if (e == d || e >= s.size() || s[e] != ';') {
      out.append(s.substr(pos, at + 1 - pos));
      pos = at + 1;
      continue;
    }
    unsigned long cp = 0;
    // Stopping once cp passes 255 keeps a long run of digits from overflowing it. For "&#x4F;" cp
    // goes 4, then 4 * 16 + 15 = 79, the letter 'O'.
    for (std::size_t i = d; i < e && cp <= 255; ++i) {
      char c = s[i];
      // Setting bit 0x20 folds upper case to lower, so 'F' and 'f' both give 15.
      unsigned v = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      cp = cp * (hex ? 16 : 10) + v;
    }
    // A reference stands for one byte; the reader does not interpret
    // encodings, so a larger value is malformed text.
    if (cp > 255)
      throw XmlError("XmlParser: character reference above 255: " +
                     std::string(s.substr(at, std::min<std::size_t>(e + 1 - at, 24))));
    out.append(s.substr(pos, at - pos));
    out += static_cast<char>(cp);
    pos = e + 1;
  }
  out.append(s.substr(pos));
  return out;
}

// Inserted text is not searched again, so "to" may contain "from", as "&" to "&amp;" does. "from"
// must not be empty, or pos would never advance.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  if (s.find(from) == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0, at;
  while ((at = s.find(from, pos)) != std::string::npos) {
    out.append(s, pos, at - pos);
    out.append(to);
    pos = at + from.size();
  }
  out.append(s, pos);
  return out;
}

// "child" is always created, even for an element without children, and appendChild relies on that.
// "value" is left out here and set on closing.
TableRef newElement(std::string name, std::string_view attrs) {
  static const Key kName("name"), kProps("properties"), kChild("child");
  TableRef e = Table::make();
  e->set(kName, std::move(name));
  e->set(kProps, XmlReader::ParseArgs(attrs));
  TableRef kids = Table::make();
  kids->readAsArray = true;
  e->set(kChild, kids);
  return e;
}

void appendChild(Table& parent, const TableRef& kid) {
  static const Key kChild("child");
  if (TableRef kids = parent.tbl(kChild)) kids->push(kid);
}

// name and attrs are views into the parsed text and are valid only while that text lives.
struct Tag {
  std::size_t start, end;  // '<' and one past '>'
  bool closing, empty;
  std::string_view name, attrs;
};

// The next tag at or after pos: '<', optional '/', a name, the shortest run
// up to '>', with a '/' right before '>' marking an empty element.
bool nextTag(std::string_view s, std::size_t pos, Tag& t) {
  while (true) {
    std::size_t lt = s.find('<', pos);
    if (lt == std::string_view::npos) return false;
    std::size_t i = lt + 1;
    bool closing = i < s.size() && s[i] == '/';
    if (closing) ++i;
    std::size_t n = i;
    while (n < s.size() && isTagNameChar(s[n])) ++n;
    // A '<' without a name after it, as in "<?" or "<!", is no tag. The search moves on, and the
    // caller sees those characters as part of the text before the next tag.
    if (n == i) {
      pos = lt + 1;
      continue;
    }
    // The first '>' ends the tag even inside quotes, so an attribute value has to write it as
    // "&gt;".
    std::size_t gt = s.find('>', n);
    if (gt == std::string_view::npos) return false;  // no tag can end anywhere later
    bool empty = gt > n && s[gt - 1] == '/';
    // For "<a b='1'/>" the name is "a" and attrs is " b='1'", with the final '/' left out.
    t = {lt, gt + 1, closing, empty, s.substr(i, n - i), s.substr(n, gt - n - (empty ? 1 : 0))};
    return true;
  }
}

}  // namespace

std::string XmlReader::FromXmlString(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string s = numericPass(text, true);
  s = numericPass(s, false);
  s = replaceAll(std::move(s), "&quot;", "\"");
  s = replaceAll(std::move(s), "&apos;", "'");
  s = replaceAll(std::move(s), "&gt;", ">");
  s = replaceAll(std::move(s), "&lt;", "<");
  // "&amp;" goes last: "&amp;lt;" must end as "&lt;", and decoding it earlier would turn it into
  // "<".
  s = replaceAll(std::move(s), "&amp;", "&");
  return s;
}

// Picks out each name followed directly by '=' and a quote; the value runs to the next quote of
// the same kind. Anything else is skipped, so a name without a value, or with a blank before '=',
// adds no property. A ':' is no name character here: x:id="7" is stored under "id".
TableRef XmlReader::ParseArgs(std::string_view s) {
  TableRef props = Table::make();
  std::size_t i = 0;
  while (i < s.size()) {
    if (!isAttrNameChar(s[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && isAttrNameChar(s[j])) ++j;
    if (j + 1 < s.size() && s[j] == '=' && (s[j + 1] == '"' || s[j + 1] == '\'')) {
      std::size_t close = s.find(s[j + 1], j + 2);
      if (close != std::string_view::npos) {
        props->set(Key(s.substr(i, j - i)), FromXmlString(s.substr(j + 2, close - j - 2)));
        i = close + 1;
        continue;
      }
    }
    i = j;
  }
  return props;
}

std::string XmlReader::ToXmlString(std::string_view text) {
  // '&' goes first, or the '&' of the escapes added below would be escaped again.
  std::string s = replaceAll(std::string(text), "&", "&amp;");
  s = replaceAll(std::move(s), "<", "&lt;");
  s = replaceAll(std::move(s), ">", "&gt;");
  s = replaceAll(std::move(s), "\"", "&quot;");
  std::string out;
  out.reserve(s.size());
  // Bytes outside printable ASCII, except tab, become one reference each, so a line feed is
  // written "&#xA;" and a multi-byte character takes several. The unsigned type keeps high bytes
  // in 128..255 for "%X"; the longest result, "&#xFF;", fits buf with its terminator.
  for (unsigned char c : s) {
    if ((c >= 0x20 && c < 0x7F) || c == '\t') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "&#x%X;", c);
      out += buf;
    }
  }
  return out;
}

TableRef XmlReader::ParseXmlText(std::string_view s) const {
  // An open element gathers its text pieces and takes them as its value
  // when it closes, so a long text costs its length once.
  struct Open {
    TableRef elem;
    std::string value;
    bool hasValue = false;
  };
  static const Key kValue("value");
  // An element without text gets no "value" at all, rather than an empty one.
  auto close = [](Open& o) {
    if (o.hasValue) o.elem->set(kValue, std::move(o.value));
  };
  auto addText = [](Open& o, std::string_view raw) {
    o.value += FromXmlString(raw);
    o.hasValue = true;
  };
  std::vector<Open> stack;
  // Its own text is never stored, since close is not called for it; a prolog before the first
  // element is therefore ignored.
  stack.push_back(Open{newElement("", ""), {}, false});  // the unnamed document element
  std::size_t pos = 0;
  Tag t;
  while (nextTag(s, pos, t)) {
    std::string_view text = s.substr(pos, t.start - pos);
    // Blankness is tested before decoding, so indentation between tags is dropped while "&#x20;"
    // counts as text. Pieces around a child are joined: "a<b/>c" gives the value "ac".
    if (!allBlank(text)) addText(stack.back(), text);
    if (t.empty) {
      appendChild(*stack.back().elem, newElement(std::string(t.name), t.attrs));
    } else if (!t.closing) {
      // The document element is also on the stack, so exactly kMaxXmlDepth elements may be open at
      // once.
      if (stack.size() > kMaxXmlDepth)
        throw XmlError("XmlParser: nested deeper than " + std::to_string(kMaxXmlDepth) + " levels at " +
                       std::string(t.name));
      stack.push_back(Open{newElement(std::string(t.name), t.attrs), {}, false});
    } else {
      Open top = std::move(stack.back());
      stack.pop_back();
      // An empty stack means the document element was just popped, so the tag had no opening
      // partner.
      if (stack.empty())
        throw XmlError("XmlParser: nothing to close with " + std::string(t.name));
      std::string openName = top.elem->str("name");
      if (openName != t.name)
        throw XmlError("XmlParser: trying to close " + openName + " with " + std::string(t.name));
      close(top);
      // Attaching on close keeps siblings in document order, because a sibling can only open after
      // this one has closed.
      appendChild(*stack.back().elem, top.elem);
    }
    pos = t.end;
  }
  std::string_view rest = s.substr(pos);
  if (!allBlank(rest)) addText(stack.back(), rest);
  if (stack.size() > 1) throw XmlError("XmlParser: unclosed " + stack.back().elem->str("name"));
  TableRef kids = stack.front().elem->tbl("child");
  if (!kids || kids->size() == 0) return nullptr;
  // Only the element at position 1 is returned; further top-level elements are dropped, and a text
  // without elements gives null above.
  return kids->writableRef(kids->at(1));
}

TableRef XmlReader::get_xml_by_cname(const TableRef& elem, std::string_view name) {
  if (!elem) return nullptr;
  TableRef kids = elem->tbl("child");
  if (!kids) return nullptr;
  for (const auto& k : kids->items())
    if (const Table* c = k.tablePtr(); c && c->str("name") == name) return kids->writableRef(k);
  return nullptr;
}

TableRef XmlReader::get_xml_by_attr(const TableRef& elem, std::string_view attr, std::string_view value) {
  if (!elem) return nullptr;
  TableRef kids = elem->tbl("child");
  if (!kids) return nullptr;
  Key a(attr);
  for (const auto& k : kids->items()) {
    const Table* props = k.tablePtr() ? k.tablePtr()->tbl("properties").get() : nullptr;
    // The string test matters because properties can also hold tables, the split lists that
    // get_xml_contains_attr stores.
    if (props && props->get(a).isString() && props->str(a) == value) return kids->writableRef(k);
  }
  return nullptr;
}

XmlReader& xml() {
  static XmlReader reader;
  return reader;
}

TableRef get_xml_by_cname(const TableRef& elem, std::string_view name) {
  return XmlReader::get_xml_by_cname(elem, name);
}

TableRef get_xml_by_attr(const TableRef& elem, std::string_view attr, std::string_view value) {
  return XmlReader::get_xml_by_attr(elem, attr, value);
}

// Collects every matching child in order; with no match or a null elem the result is an empty
// table, not null.
TableRef get_list_by_attr(const TableRef& elem, std::string_view attr, std::string_view value) {
  TableRef out = Table::make();
  TableRef kids = elem ? elem->tbl("child") : nullptr;
  if (!kids) return out;
  Key a(attr);
  for (const auto& k : kids->items()) {
    const Table* props = k.tablePtr() ? k.tablePtr()->tbl("properties").get() : nullptr;
    if (props && props->get(a).isString() && props->str(a) == value) out->push(k);
  }
  return out;
}

// Finds the first child whose attribute, split at sep, has value as one whole piece: "a,b" split
// at "," matches "b" but not "a,b". The pieces are kept in the child's properties under the
// attribute name plus "_arr" and reused. Later calls ignore sep and do not notice a changed
// attribute, so use one separator per attribute.
TableRef get_xml_contains_attr(const TableRef& elem, std::string_view attr, std::string_view value,
                               std::string_view sep) {
  TableRef kids = elem ? elem->tbl("child") : nullptr;
  if (!kids) return nullptr;
  Key a(attr), arr(std::string(attr) + "_arr");
  for (const auto& k : kids->items()) {
    // Write access is needed because the split list is stored in the properties.
    TableRef props = kids->writable(k) ? kids->writable(k)->tbl("properties") : nullptr;
    if (!props) continue;
    TableRef pieces = props->tbl(arr);
    if (!pieces) {
      if (!props->get(a).isString()) continue;
      pieces = Table::make();
      for (auto& p : string_split(props->str(a), sep)) pieces->push(p);
      props->set(arr, pieces);
    }
    if (pieces->containsItem(Value(value))) return kids->writableRef(k);
  }
  return nullptr;
}

}  // namespace vm
