// The XML reader's files part: reading a whole file and parsing it.
#include "tavikXML.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log.h"

namespace vm {

TableRef XmlReader::loadFile(std::string_view path, Dir dir) const {
  auto full = pathFor(path, dir);
  if (!full) {
    log("xml loadFile " + std::string(path) + ": not a file of this folder");
    return nullptr;
  }
  std::FILE* f = std::fopen(full->c_str(), "rb");
  if (!f) {
    log("xml loadFile " + *full + ": " + std::strerror(errno));
    return nullptr;
  }
  std::string text;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return ParseXmlText(text);
}

}  // namespace vm
