// The editor opened from the start screen's options column over the
// shipped catalogue and driven by injected taps and keys: the strip and
// the previews of a first opening, values tapped into the base card, its
// upgrade, a potion and a relic, rows added from the picker and taken
// away, the switches, save and open, and a reopening that shows what was
// saved. Screenshots: editor_open.png, editor_upgraded.png, editor_potion.png,
// editor_relic.png.
#include "src/screenEditor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/packs.h"
#include "framework/value_json.h"
#include "platform/system.h"
#include "screen_fixture.h"
#include "src/startExtras.h"

using namespace vm;

namespace {

// Drives the editor through its real way in and out: open() starts at the start screen, and the
// helpers find strip items by kind and index and values by attribute and text. Taps change the
// record held by `ed->bench`, and the previews are made anew from it, while the files of own
// records are written only by the save button. Adding or removing a row changes the lists behind
// the screen, so the tests look rows and entries up again after such taps and keep only names and
// positions.
class EditorScreenTest : public vmtest::ScreenFixture {
 protected:
  // Prepares the catalogue once for the whole suite and moves it into place, so `c` must not be
  // used after the last line.
  static void SetUpTestSuite() {
    Catalogue c = loadCatalogue({.dir = "", .report = false});
    prepareCatalogue(c, resourcePackReader());
    installCatalogue(std::move(c));
  }
  // Puts an empty catalogue in place, so suites that run later in this process do not see this
  // one's content.
  static void TearDownTestSuite() { installCatalogue(Catalogue()); }

  // Start screen, gear, the column's editor button.
  EditorScreen* open() {
    // The order matters: the column with the editor button is looked up only after the gear was
    // tapped. A step that does not come gives null, which the tests assert on before they use the
    // screen.
    show_start();
    auto st = waitFor("start");
    if (!st) return nullptr;
    StartScreen* start = startScreenOf(*st);
    tap(start->gearBtn);
    StartExtras* x = startExtrasOf(*start);
    if (!x || !x->editor) return nullptr;
    tap(x->editor);
    auto sc = waitFor("editor");
    return sc ? editorScreenOf(*sc) : nullptr;
  }
  void shot(const std::string& name) {
    std::string path = docs + "/" + name;
    // A failed assertion returns from this helper only; the copy is skipped and the calling test
    // goes on.
    ASSERT_TRUE(kit.screenshot(path));
    std::filesystem::copy_file(path, std::string(VM_TEST_DIR) + "/../build-test/tests/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Null means either that the row is not shown or that it does not offer the value, so it serves
  // for checks of absence too. The pointer leads into `ed->rows` and is good only until the rows
  // are rebuilt.
  const EditorScreen::Cell* cell(EditorScreen* ed, const std::string& attr, const std::string& text) {
    const EditorScreen::Row* r = ed->row(attr);
    if (!r) return nullptr;
    for (const auto& c : r->cells)
      if (c.value.text == text) return &c;
    return nullptr;
  }
  // Looks the cell up on each call, so it works after a rebuild of the rows. A missing value fails
  // the test but does not stop it.
  void tapValue(EditorScreen* ed, const std::string& attr, const std::string& text) {
    const EditorScreen::Cell* c = cell(ed, attr, text);
    ASSERT_TRUE(c) << attr << "=" << text;
    tap(c->btn);
  }
  // Turns the strip into words, so one comparison covers both the order and the kinds; an item
  // without a record is a plus button.
  std::vector<std::string> stripPictures(EditorScreen* ed) {
    std::vector<std::string> out;
    for (const auto& item : ed->items) {
      if (!item.record)
        out.push_back("+");
      else
        out.push_back(item.record->kind == OwnKind::Card ? "card" : item.record->kind == OwnKind::Potion ? "potion"
                                                                                                          : "relic");
    }
    return out;
  }
  // Returns a copy, which stays usable when the tap on it changes `ed->items`.
  EditorScreen::StripItem plusOf(EditorScreen* ed, OwnKind kind) {
    for (const auto& item : ed->items)
      if (!item.record && item.plusOf == kind) return item;
    ADD_FAILURE() << "no plus";
    return {};
  }
  // The index counts from 0 within the kind, not along the strip: in the default strip relic 0 is
  // item 6. The lists in `bench.own` count from 1.
  EditorScreen::StripItem recordAt(EditorScreen* ed, OwnKind kind, std::size_t i) {
    for (const auto& item : ed->items)
      if (item.record && *item.record == OwnRef{kind, i}) return item;
    ADD_FAILURE() << "no record";
    return {};
  }
};

}  // namespace

TEST_F(EditorScreenTest, AFirstOpeningShowsTheDefaultsAndWritesTheReferenceFile) {
  EditorScreen* ed = open();
  ASSERT_TRUE(ed);
  // Three cards, one potion and one relic are the defaults, and a plus closes the group of each
  // kind.
  EXPECT_EQ(stripPictures(ed), (std::vector<std::string>{"card", "card", "card", "+", "potion", "+", "relic", "+"}));
  EXPECT_EQ(ed->items[0].btn->hint, "New Attack");
  // Strip items 34 units apart from x 20 at y 26.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ed->items[0].btn->obj->localToContent(0, 0, x0, y0);
  ed->items[1].btn->obj->localToContent(0, 0, x1, y1);
  // The expected numbers are for a scale of 2: 20 becomes 40, 26 becomes 52 and the step of 34
  // becomes 68.
  EXPECT_NEAR(x0, 40, 0.01);
  EXPECT_NEAR(y0, 52, 0.01);
  EXPECT_NEAR(x1 - x0, 68, 0.01);
  // "New Attack" in its base and upgraded views, no frame yet.
  ASSERT_TRUE(ed->baseView && ed->upView);
  EXPECT_EQ(ed->baseView->card_obj->str(k::tag), "New Attack");
  EXPECT_EQ(ed->upView->card_obj->integer(k::lvl), 2);
  EXPECT_FALSE(ed->frame);
  EXPECT_TRUE(loadFile(kPrmsFile));
  // The five basic rows, plain labels; the range row without the ally ranges.
  std::vector<std::string> rows;
  for (const auto& r : ed->rows) {
    rows.push_back(r.attr);
    // The label button is what takes a row away, so the basic rows cannot be removed.
    EXPECT_FALSE(r.labelBtn) << r.attr;
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"class", "rarity", "ctype", "energy", "range"}));
  for (const char* ally : {"ally", "owner", "party"}) EXPECT_FALSE(cell(ed, "range", ally)) << ally;
  ASSERT_TRUE(cell(ed, "range", "enemy"));
  EXPECT_TRUE(cell(ed, "range", "enemy")->value.current);
  EXPECT_FALSE(ed->entries.empty());
  EXPECT_TRUE(ed->entry("exhaust"));
  EXPECT_FALSE(ed->entry("rarity")) << "rows are not offered again";
  kit.frames(2);
  shot("editor_open.png");
}

TEST_F(EditorScreenTest, TappedValuesGoIntoTheBaseCardOrItsUpgrade) {
  EditorScreen* ed = open();
  ASSERT_TRUE(ed);
  // This is the live record, so the edits made by the taps below show through it.
  TableRef attack = ed->bench.shownRecord();
  tapValue(ed, "rarity", "2");
  EXPECT_EQ(attack->get(k::rarity), Value(2));
  EXPECT_EQ(ed->baseView->card_obj->get(k::rarity), Value(2)) << "the view was made anew";
  // Until one of the views is tapped, edits go to the base card and no frame is drawn.
  EXPECT_FALSE(ed->frame);
  // The upgraded view takes the edits now, and glows behind.
  tap(ed->upBtn);
  ASSERT_TRUE(ed->frame);
  EXPECT_NEAR(ed->frame->x, 190 * scaleGraphics, 0.01);
  tapValue(ed, "range", "self");
  // An edit of the upgraded view goes into the onUpgrade table and leaves the base value alone:
  // the base stays at "enemy" while the upgraded card reads "self".
  EXPECT_EQ(attack->str(k::range), "enemy");
  EXPECT_EQ(attack->tbl(k::onUpgrade)->str(k::range), "self");
  EXPECT_EQ(ed->upView->card_obj->str(k::range), "self");
  EXPECT_EQ(ed->baseView->card_obj->str(k::range), "enemy");
  EXPECT_TRUE(cell(ed, "range", "enemy")->value.current) << "the mark moves at the next rebuild of the rows";
  kit.frames(2);
  shot("editor_upgraded.png");
  tap(ed->baseBtn);
  EXPECT_NEAR(ed->frame->x, 70 * scaleGraphics, 0.01);
}

TEST_F(EditorScreenTest, PickerRowsSwitchesAndLabels) {
  EditorScreen* ed = open();
  ASSERT_TRUE(ed);
  TableRef attack = ed->bench.shownRecord();
  const EditorScreen::Entry* e = ed->entry("exhaust");
  ASSERT_TRUE(e);
  // Copied out now, because the tap takes this entry out of the picker and `e` must not be used
  // afterwards.
  double ex = e->txt->x, ey = e->txt->y;
  // Takes a neighbour that is not "exhaust": the first entry, or the second when "exhaust" comes
  // first.
  const EditorScreen::Entry* other = ed->entries.size() > 1 && ed->entries[0].attr != "exhaust" ? &ed->entries[0]
                                                                                                : &ed->entries[1];
  std::string otherAttr = other->attr;
  double ox = other->txt->x;
  tap(e->btn);
  ASSERT_TRUE(ed->row("exhaust"));
  EXPECT_TRUE(ed->row("exhaust")->labelBtn);
  EXPECT_FALSE(ed->entry("exhaust"));
  ASSERT_TRUE(ed->entry(otherAttr));
  EXPECT_EQ(ed->entry(otherAttr)->txt->x, ox) << "the other entries keep their places";
  tapValue(ed, "exhaust", "false");
  // A stored false differs from a missing key: the value tap writes the bool, and only the label
  // removes the key.
  ASSERT_TRUE(attack->get(k::exhaust).isBool());
  EXPECT_FALSE(attack->get(k::exhaust).asBool());
  // The label takes the key and the row away and gives the entry back.
  tap(ed->row("exhaust")->labelBtn);
  EXPECT_FALSE(ed->row("exhaust"));
  EXPECT_FALSE(attack->has(k::exhaust));
  ASSERT_TRUE(ed->entry("exhaust"));
  EXPECT_EQ(ed->entry("exhaust")->txt->x, ex);
  EXPECT_EQ(ed->entry("exhaust")->txt->y, ey);
  // All four switches off: an empty picker; on again: the lists are back.
  std::size_t all = ed->entries.size();
  for (const BtnRef& sw : ed->switches) tap(sw);
  EXPECT_TRUE(ed->entries.empty());
  EXPECT_EQ(ed->switches[0]->obj->alpha, 0.5);
  tap(ed->switches[1]);
  ASSERT_FALSE(ed->entries.empty());
  // A switch's index is the number of its list, so with only switch 1 on the entries must carry
  // list 1.
  for (const auto& en : ed->entries) EXPECT_EQ(en.list, 1u) << en.attr;
  // Switch 1 is left out because it is on already, and another tap would turn it off.
  for (std::size_t i : {0, 2, 3}) tap(ed->switches[i]);
  EXPECT_EQ(ed->entries.size(), all);
  EXPECT_EQ(ed->switches[0]->hint, "simple");
  // The lists run below the screen; the wheel brings the last line up,
  // and the entries' buttons go with it.
  auto lastY = [&] {
    // Measured in content coordinates because scrolling moves the whole picker; the entry's own y
    // would not show it.
    double x = 0, y = 0;
    ed->entries.back().txt->localToContent(0, 0, x, y);
    return y;
  };
  // If the lists fitted on the screen, the wheel checks below would prove nothing.
  ASSERT_GT(lastY(), contentH);
  for (int i = 0; i < 100; ++i) kit.wheel(1000, 400, 40);
  EXPECT_LT(lastY(), contentH);
  EXPECT_GT(lastY(), contentH - 40 * scaleGraphics) << "no further than the last line";
  std::string lastAttr = ed->entries.back().attr;
  tap(ed->entries.back().btn);
  EXPECT_TRUE(ed->row(lastAttr));
  for (int i = 0; i < 100; ++i) kit.wheel(1000, 400, -40);
  EXPECT_EQ(ed->picker->y, 0);
}

TEST_F(EditorScreenTest, PotionsAndRelicsTakeTheirValuesAndEscapeDropsTheEdits) {
  EditorScreen* ed = open();
  ASSERT_TRUE(ed);
  tap(plusOf(ed, OwnKind::Potion).btn);
  // The plus is looked up again, since the first tap put a potion before it and changed the strip.
  tap(plusOf(ed, OwnKind::Potion).btn);
  EXPECT_EQ(stripPictures(ed), (std::vector<std::string>{"card", "card", "card", "+", "potion", "potion", "potion",
                                                          "+", "relic", "+"}));
  EXPECT_EQ(ed->bench.own.mypotions->at(3).tablePtr()->str(k::tag), "Potion 3");
  EXPECT_EQ(ed->bench.shownRecord()->str(k::tag), "New Attack") << "the shown record stays";
  // Index 1 counts from 0 and so means the second potion, "Potion 2".
  tap(recordAt(ed, OwnKind::Potion, 1).btn);
  EXPECT_FALSE(ed->baseView);
  ASSERT_TRUE(ed->nameTxt && ed->ruleTxt);
  EXPECT_EQ(ed->nameTxt->text(), get_name("Potion 2"));
  EXPECT_FALSE(ed->row("ctype")) << "potions have no type or cost row";
  EXPECT_FALSE(ed->row("energy"));
  // Kept to compare the objects, since a new text could read the same as the old one.
  platform::TextRef before = ed->ruleTxt;
  tapValue(ed, "range", "self");
  EXPECT_EQ(ed->bench.shownRecord()->str(k::range), "self");
  EXPECT_NE(ed->ruleTxt, before) << "the preview was made anew";
  EXPECT_EQ(ed->ruleTxt->text(), getCardDesc(*ed->bench.shownRecord()));
  kit.frames(2);
  shot("editor_potion.png");

  tap(recordAt(ed, OwnKind::Relic, 0).btn);
  TableRef relic = ed->bench.shownRecord();
  ASSERT_TRUE(ed->row("event"));
  EXPECT_TRUE(ed->row("event")->labelBtn);
  EXPECT_FALSE(ed->entry("event")) << "the event row left the picker";
  tapValue(ed, "range", "enemy");
  // A relic keeps its range in the `play` table of its condition, where a card or potion has it on
  // the record itself.
  EXPECT_EQ(relic->tbl(k::condition)->tbl(k::play)->str(k::range), "enemy");
  // Still used after the value tap below, which changes the record but leaves the rows standing.
  const EditorScreen::Row* ev = ed->row("event");
  ASSERT_GE(ev->cells.size(), 2u);
  // The long event row goes on in further lines left of the picker.
  double right = 0, bottom = 0;
  for (const auto& c : ev->cells) {
    // A text's x is its middle, so half the width leads to its edge. The row's right edges and the
    // entries' left edges are held against the same border at 400.
    right = std::max(right, c.txt->x + c.txt->width() / 2);
    bottom = std::max(bottom, static_cast<double>(c.txt->y));
  }
  EXPECT_LE(right, 400 * scaleGraphics);
  EXPECT_GT(bottom, ev->label->y);
  for (const auto& e : ed->entries) EXPECT_GE(e.txt->x - e.txt->width() / 2, 400 * scaleGraphics) << e.attr;
  // Events are shown by their number, counted from 1, and the hint carries the name: cell 1 reads
  // "2".
  EXPECT_EQ(ev->cells[1].txt->text(), "2");
  EXPECT_EQ(ev->cells[1].btn->hint, ev->cells[1].value.text);
  tap(ev->cells[1].btn);
  EXPECT_EQ(relic->tbl(k::condition)->str(k::event), ev->cells[1].value.text);
  EXPECT_EQ(ed->ruleTxt->text(), getRelicDesc(*relic).text);
  kit.frames(2);
  shot("editor_relic.png");
  // Leaving without saving drops the edits.
  kit.key("escape");
  ASSERT_TRUE(waitFor("start"));
  // The two added potions would be in this file if leaving had saved them.
  EXPECT_FALSE(loadFile(kMyPotionsFile));
}

TEST_F(EditorScreenTest, SaveLeaveAndReopenShowsTheSavedRecords) {
  EditorScreen* ed = open();
  ASSERT_TRUE(ed);
  tap(plusOf(ed, OwnKind::Relic).btn);
  tap(plusOf(ed, OwnKind::Card).btn);
  // Adding records leaves the shown one in place, so the 3 goes into the first card, which is also
  // the one shown after reopening.
  tapValue(ed, "rarity", "3");
  tap(ed->saveBtn);
  EXPECT_TRUE(toasted("saves at " + documentsDir()));
  for (const char* f : {kMyCardsFile, kMyPotionsFile, kMyRelicsFile}) EXPECT_TRUE(loadFile(f)) << f;
  tap(ed->openBtn);
  EXPECT_EQ(platform::sys::lastOpenedUrl(), platform::sys::fileAddress(documentsDir()));
  tap(ed->exitBtn);
  ASSERT_TRUE(waitFor("start"));
  // The old pointer belongs to the screen that was left, so the new one has to replace it before
  // further checks.
  ed = open();
  ASSERT_TRUE(ed);
  EXPECT_EQ(stripPictures(ed), (std::vector<std::string>{"card", "card", "card", "card", "+", "potion", "+", "relic",
                                                          "relic", "+"}));
  EXPECT_EQ(ed->bench.shownRecord()->get(k::rarity), Value(3));
  EXPECT_EQ(ed->bench.own.myitems->at(2).tablePtr()->str(k::tag), "Relic 2");
  EXPECT_EQ(ed->bench.own.mycards->at(1).tablePtr()->integer(k::lvl), 1) << "what the view filled in is kept";
}

TEST_F(EditorScreenTest, BrokenOwnFilesGiveTheDefaultsAndAnEmptyCardListShowsNothing) {
  // Three different cases: a valid empty list stays empty, text that does not parse gives the
  // default potion, and the relic list loses the 7, which is no table, but keeps "Odd".
  ASSERT_TRUE(saveFile(kMyCardsFile, "[]"));
  ASSERT_TRUE(saveFile(kMyPotionsFile, "{\"broken\":"));
  ASSERT_TRUE(saveFile(kMyRelicsFile, "[7, {\"tag\":\"Odd\",\"scin\":\"../x\"}]"));
  EditorScreen* ed = open();
  ASSERT_TRUE(ed);
  EXPECT_EQ(stripPictures(ed), (std::vector<std::string>{"+", "potion", "+", "relic", "+"}));
  // The opening shows a card or nothing: the potion and the relic in the strip do not step in for
  // it.
  EXPECT_FALSE(ed->bench.shown);
  EXPECT_TRUE(ed->rows.empty());
  EXPECT_FALSE(ed->baseView);
  tap(recordAt(ed, OwnKind::Relic, 0).btn);
  EXPECT_EQ(ed->nameTxt->text(), get_name("Odd"));
  // No condition: value taps change nothing.
  tapValue(ed, "range", "self");
  // Without a condition there is no place for a relic's range, so the tap must neither create one
  // nor write the range onto the record.
  EXPECT_FALSE(ed->bench.shownRecord()->has(k::condition));
  EXPECT_FALSE(ed->bench.shownRecord()->has(k::range));
}
