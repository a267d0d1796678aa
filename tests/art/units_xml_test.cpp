// The shipped unit and relic art table reads with the game's XML reader:
// one unit element per set of the table, and the relic art entries.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "art/ostrelArt.h"
#include "framework/tavikLang.h"
#include "framework/tavikXML.h"

TEST(UnitsXml, ListsEverySetAndTheRelicArts) {
  vm::XmlReader xml;
  vm::TableRef root = xml.loadFile("data/units.xml");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->str("name"), "data");
  vm::TableRef units = vm::get_xml_by_cname(root, "units");
  vm::TableRef arts = vm::get_xml_by_cname(root, "arts");
  ASSERT_TRUE(units);
  ASSERT_TRUE(arts);
  vm::art::OstrelArt art;
  std::set<std::string> listed;
  for (const vm::Value& child : units->tbl("child")->items()) {
    vm::ConstTableRef props = child.asTable()->tbl("properties");
    std::string id = props->str("id");
    const vm::art::SetObj* s = art.set(id);
    ASSERT_TRUE(s) << id;
    EXPECT_EQ(props->str("atlas_id"), s->atlas_id) << id;
    EXPECT_FALSE(props->str("name").empty()) << id;
    listed.insert(id);
  }
  EXPECT_EQ(listed.size(), art.list.size());
  for (const vm::Value& child : arts->tbl("child")->items()) {
    vm::ConstTableRef props = child.asTable()->tbl("properties");
    EXPECT_FALSE(props->str("type").empty());
    EXPECT_FALSE(props->str("tag").empty());
  }
}

// With the relic-names option on (the default) the screens show the text of
// the art's name id; an art name without a text would show as a bare id.
TEST(UnitsXml, EveryRelicArtNameHasAnEnglishText) {
  vm::setupLanguages("en");
  vm::XmlReader xml;
  vm::TableRef arts = vm::get_xml_by_cname(xml.loadFile("data/units.xml"), "arts");
  ASSERT_TRUE(arts);
  ASSERT_FALSE(arts->tbl("child")->items().empty());
  for (const vm::Value& child : arts->tbl("child")->items()) {
    std::string tag = child.asTable()->tbl("properties")->str("tag");
    std::optional<std::string> text = vm::get_txt_force(vm::get_name_id(tag), true);
    EXPECT_TRUE(text) << tag;
    if (text) EXPECT_EQ(*text, tag);
  }
  vm::resetLanguage();
}
