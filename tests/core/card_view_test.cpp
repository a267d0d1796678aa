// The card view: what it draws, the record fields it writes and reads,
// the fitted title and rule text of every card of the catalogue in English
// and in a CJK language, the keyword panels and the shared-card badges.
#include "core/card_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "content/card_obj.h"
#include "framework/value_json.h"
#include "view_fixture.h"

using namespace vm;

namespace {

// Lower-case letters become Chinese characters (three bytes each, about
// twice as wide) and the blanks between such words go; capitals, digits,
// placeholders and signs stay.
std::string asChinese(const std::string& en) {
  static const char* const chars[] = {"造", "成", "点", "伤", "害", "获", "得", "格", "挡", "抽", "张", "牌",
                                      "回", "合", "结", "束", "时", "敌", "人", "层", "虚", "弱", "力", "量",
                                      "能", "源"};
  std::string out;
  bool lastLetter = false;
  for (std::size_t i = 0; i < en.size(); ++i) {
    char c = en[i];
    if (c >= 'a' && c <= 'z') {
      out += chars[c - 'a'];
      lastLetter = true;
    } else if (c == ' ' && lastLetter && i + 1 < en.size() && en[i + 1] >= 'a' && en[i + 1] <= 'z') {
      continue;
    } else {
      out += c;
      lastLetter = false;
    }
  }
  return out;
}

class CardView : public vmtest::ViewFixture {
 protected:
  TableRef record(const std::string& json) { return parseJson(json)->asTable(); }
  CardMcRef view(const TableRef& rec, std::shared_ptr<const RuleUnit> hero = nullptr,
                 std::optional<std::string> cls = std::nullopt) {
    return createCardMC(facemc, rec, std::move(hero), std::move(cls));
  }
  // A hero record for the frame colours (the packs' list is read-only).
  void addHero(const std::string& cls, std::optional<double> hue) {
    Table::SharedWrite w("test hero");
    TableRef h = Table::record({{k::tag, "Test " + cls}, {k::class_, cls}});
    if (hue) h->set(k::hue, *hue);
    heroes()->push(h);
    added.push_back(h);
  }
  void TearDown() override {
    Table::SharedWrite w("test hero");
    for (const auto& h : added)
      for (std::size_t i = heroes()->size(); i >= 1; --i)
        if (heroes()->at(i).tablePtr() == h.get()) heroes()->removeAt(i);
    save_obj()->clear();
    ViewFixture::TearDown();
  }
  std::vector<TableRef> added;
};

TEST_F(CardView, TheCostShownAndTheRecordFieldsWritten) {
  struct Case {
    const char* card;
    const char* cost;      // the cost picture shown
    const char* energy;    // the record's energy afterwards (JSON)
    const char* title;
  } cases[] = {
      {R"({"tag":"Strike","ctype":1,"energy":12})", "9", "9", "Strike"},
      {R"({"tag":"Strike","ctype":1,"energy":"12"})", "9", "9", "Strike"},
      {R"({"tag":"Strike","ctype":1,"energy":2,"energyTemp":0})", "0", "2", "Strike"},
      {R"({"tag":"Strike","ctype":1,"energy":2,"energyTillUse":1})", "1", "2", "Strike"},
      {R"({"tag":"Strike","ctype":1,"energy":2,"energyTemp":14})", "9", "2", "Strike"},
      {R"({"tag":"Strike","ctype":1,"energy":"x"})", "x", "\"x\"", "Strike"},
      {R"({"tag":"Strike","ctype":1,"energy":1,"playable":"unplayable"})", "_", "1", "Strike"},
      {R"({"tag":"Strike","ctype":1,"energy":1,"lvl":2})", "1", "1", "Strike+"},
      {R"({"tag":"Strike","ctype":1,"energy":1,"lvl":"2"})", "1", "1", "Strike"},
      {R"({"tag":"Strike","ctype":1})", "", "null", "Strike"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    TableRef rec = record(c.card);
    auto v = view(rec);
    EXPECT_EQ(v->costShown, c.cost);
    EXPECT_EQ(v->costMark != nullptr, std::string(c.cost) != "");
    EXPECT_EQ(dumpJson(rec->get(k::energy)), c.energy);
    EXPECT_EQ(v->ntxt->text, c.title);
    EXPECT_TRUE(rec->get(k::lvl).isNumber());
    bool upgraded = std::string(c.title).ends_with("+");
    EXPECT_EQ(v->c.g > 0.8f && v->c.r < 0.3f, upgraded);  // green when upgraded, white otherwise
  }
}

TEST_F(CardView, TheHerosPowersRewriteTheCardsTheyAffect) {
  TableRef stacks = Table::make();
  auto hero = std::make_shared<RecordUnit>(stacks);
  TableRef attack = record(R"({"tag":"Strike","ctype":1,"energy":1,"dmg":6})");
  TableRef skill = record(R"({"tag":"Defend","ctype":2,"energy":1,"armor":5})");
  TableRef curse = record(R"({"tag":"Doubt","ctype":5,"playable":"unplayable"})");
  TableRef status = record(R"({"tag":"Wound","ctype":4,"playable":"unplayable"})");
  auto va = view(attack, hero), vs = view(skill, hero), vc = view(curse, hero), vt = view(status, hero);

  // Entangled: every attack shows "_" and keeps its cost.
  stacks->set(k::entangled, 1);
  vs->update();
  va->update();
  EXPECT_EQ(va->costShown, "_");
  EXPECT_EQ(attack->num(k::energy), 1);
  EXPECT_EQ(vs->costShown, "1");
  stacks->set(k::entangled, 0);
  va->update();
  EXPECT_EQ(va->costShown, "1");

  // Corruption: skills cost 0 and exhaust from then on, also after it.
  stacks->set(k::corruption, 1);
  vs->update();
  va->update();
  EXPECT_EQ(skill->num(k::energy), 0);
  EXPECT_TRUE(skill->flag(k::exhaust));
  EXPECT_EQ(attack->num(k::energy), 1);
  stacks->set(k::corruption, 0);
  vs->update();
  EXPECT_EQ(vs->costShown, "0");

  // The blue candle makes curses playable for 1 harm; the red one statuses.
  stacks->set(k::candleblue, 1);
  stacks->set(k::candlered, 1);
  vc->update();
  vt->update();
  EXPECT_FALSE(curse->has(k::playable));
  EXPECT_EQ(curse->num(k::harm), 1);
  EXPECT_TRUE(curse->flag(k::exhaust));
  EXPECT_FALSE(status->has(k::playable));
  EXPECT_FALSE(status->has(k::harm));
  EXPECT_TRUE(status->flag(k::exhaust));

  // Without a hero nothing is rewritten, and a catalogue card is never
  // written at all.
  stacks->set(k::corruption, 1);
  ConstTableRef shipped = catalogue().findCard("Strike");
  std::string before = dumpJson(Value::readOnly(shipped));
  auto vshipped = view(std::const_pointer_cast<Table>(shipped), hero);
  vshipped->update();
  EXPECT_EQ(dumpJson(Value::readOnly(shipped)), before);
}

// Classes of the test's own: every card class of the game has its shipped hero.
TEST_F(CardView, TheFrameColourFollowsHeroPlayerColoursAndTheWindowsClass) {
  addHero("umber", 40);
  addHero("sage", std::nullopt);
  struct Case {
    const char* what;
    const char* card;
    std::optional<std::string> cls;
    const char* profile;
    double hue, sat;
  } cases[] = {
      {"no hero of the class", R"({"tag":"X","class":"ochre","ctype":1})", {}, "{}", 0, 1},
      {"the hero's hue, turned back", R"({"tag":"X","class":"umber","ctype":1})", {}, "{}", -40, 1},
      {"a hero without a hue", R"({"tag":"X","class":"sage","ctype":1})", {}, "{}", 0, 1},
      {"a colourless card in a window of class none", R"({"tag":"X","class":"none","ctype":2})", "none", "{}", 0, 0},
      {"a colourless card in the hand", R"({"tag":"X","class":"none","ctype":2})", {}, "{}", 0, 1},
      {"the player's colour of the type", R"({"tag":"X","class":"umber","ctype":2})", {},
       R"({"custom_ccc_umber_2":{"hue":120}})", 120, 1},
      {"the type colour's saturation", R"({"tag":"X","class":"umber","ctype":2})", {},
       R"({"custom_ccc_umber_2":{"saturate":0.5}})", 0, 0.5},
      {"another type keeps the hero's", R"({"tag":"X","class":"umber","ctype":1})", {},
       R"({"custom_ccc_umber_2":{"hue":120}})", -40, 1},
      {"the skin set's card colour", R"({"tag":"X","class":"umber","ctype":1})", {},
       R"({"custom_scin_umber_set":2,"custom_scin_umber_cards2":{"hue":200,"saturate":1.5}})", 200, 1.5},
      {"the default set is 1", R"({"tag":"X","class":"umber","ctype":1})", {},
       R"({"custom_scin_umber_cards1":{"hue":10}})", 10, 1},
      {"the type colour wins over the skin", R"({"tag":"X","class":"umber","ctype":1})", {},
       R"({"custom_ccc_umber_1":{"hue":90},"custom_scin_umber_cards1":{"hue":10}})", 90, 1},
      {"no player colours without a hero", R"({"tag":"X","class":"ochre","ctype":1})", {},
       R"({"custom_ccc_ochre_1":{"hue":90}})", 0, 1},
      {"class any is the run's class", R"({"tag":"X","class":"any","ctype":1})", {}, "{}", -40, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run->set(k::class_, "umber");
    replaceContents(*save_obj(), *parseJson(c.profile)->asTable());
    auto v = view(record(c.card), nullptr, c.cls);
    EXPECT_DOUBLE_EQ(v->frameHue, c.hue);
    EXPECT_DOUBLE_EQ(v->frameSat, c.sat);
    ASSERT_TRUE(v->frame);
    bool tinted = c.hue != 0 || c.sat != 1;
    EXPECT_EQ(v->frame->fillEffect() != nullptr, tinted);
  }
}

TEST_F(CardView, PicturesComeFromTheIconThenTheClassAndUnsafeNamesShowTheStandIn) {
  struct Case {
    const char* card;
    std::optional<std::string> cls;
    const char* picture;
    bool logged;
  } cases[] = {
      {R"({"tag":"Strike","class":"red","ctype":1})", {}, "image/cards/red/strike.jpg", false},
      {R"({"tag":"Strike","class":"red","ctype":1})", "blue", "image/cards/blue/strike.jpg", false},
      {R"({"tag":"Strike","class":"red","icon":"no_such_icon","ctype":1})", {}, "image/cards/red/strike.jpg", false},
      {R"({"tag":"Strike","class":"red","icon":"../any/strike","ctype":1})", {}, "image/cards/red/strike.jpg", true},
      {R"({"tag":"Strike","class":"../../data","ctype":1})", {}, "image/cards/standin.jpg", true},
      {R"({"tag":"No Such Card","class":"red","ctype":1})", {}, "image/cards/standin.jpg", true},
      {R"({"tag":"Strike","class":"red/x","ctype":1})", {}, "image/cards/standin.jpg", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    lines.clear();
    auto v = view(record(c.card), nullptr, c.cls);
    EXPECT_EQ(v->picturePath, c.picture);
    ASSERT_TRUE(v->picture);
    bool logged = false;
    for (const auto& l : lines) logged = logged || l.starts_with("card view:");
    EXPECT_EQ(logged, c.logged);
  }
  // A hue angle of a forged card tints its picture.
  auto forged = view(record(R"({"tag":"Strike","class":"red","ctype":1,"hue":77})"));
  ASSERT_TRUE(forged->picture->fillEffect());
  EXPECT_DOUBLE_EQ(forged->picture->fillEffect()->get("angle"), 77);
  EXPECT_TRUE(safePictureName("spark_lance"));
  EXPECT_TRUE(safePictureName("\xd0\xbc\xd0\xb5\xd1\x87"));  // a name in Cyrillic
  for (const char* bad : {"", "a.b", "a/b", "a\\b", "a b", "..", "a\nb"}) EXPECT_FALSE(safePictureName(bad)) << bad;
}

TEST_F(CardView, AMissingTypeMarkIsReportedAndTheCardStillShows) {
  std::vector<std::string> bugs;
  setBugSink([&](std::string_view t, std::string_view) { bugs.emplace_back(t); });
  auto v = view(record(R"({"tag":"Strike","class":"red","ctype":9,"energy":1})"));
  setBugSink(nullptr);
  EXPECT_FALSE(v->typeMark);
  EXPECT_EQ(bugs, std::vector<std::string>{"main(3756)missing ctype for card:Strike"});
  EXPECT_TRUE(v->dtxt && v->ntxt && v->frame && v->costMark);
}

// Every card and its upgrade: built without an error, with the title and
// the rule text measured inside their boxes, in English and in Chinese
// (a CJK font, and texts without blanks to break at).
TEST_F(CardView, EveryCardOfTheCatalogueFitsItsFrameInEnglishAndInChinese) {
  auto hero = std::make_shared<RecordUnit>(parseJson(R"({"str":3,"dex":2})")->asTable());
  for (const char* lang : {"en", "zh_cn"}) {
    language().setLanguage(lang);
    platform::setTextLanguage(lang);
    // A Chinese text for every English one, as long as the English and
    // without blanks between its words (the placeholders stay).
    if (std::string(lang) == "zh_cn") {
      for (const auto& [id, en] : language().langObjEn()) language().addCurWord(id, asChinese(en));
    }
    int cards = 0, squeezed = 0, smallest = 100;
    std::string which;
    // The smallest GUI scale is the hardest to fit; English also at 2.
    for (double s : std::string(lang) == "en" ? std::vector<double>{1.0, 2.0} : std::vector<double>{1.0}) {
      for (const Value& c : catalogue().cards->items()) {
        for (bool up : {false, true}) {
          TableRef rec = copyCardForRun(c.asTable());
          if (up && !upgradeCard(*rec)) continue;
          lines.clear();
          auto v = createCardMC(facemc, rec, up ? hero : nullptr, std::nullopt, s);
          SCOPED_TRACE(std::string(lang) + " " + rec->str(k::tag) + (up ? "+" : "") + " at " + std::to_string(s));
          ASSERT_TRUE(v->dtxt);
          EXPECT_FALSE(v->dtxt->text().empty());
          EXPECT_LE(v->dtxt->width(), v->textBoxW() + 0.5);
          EXPECT_LE(v->dtxt->height(), v->textBoxH() + 0.5);
          EXPECT_LE(v->ntxt->getWidth() * v->ntxt->xScale, 74 * s + 0.5);
          // A long name keeps at least 11 of the title's 13 units of height
          // and is narrowed instead, so it still reads on a small card.
          EXPECT_GE(v->ntxt->getSize(), std::floor(11 * s));
          EXPECT_TRUE(v->picture);
          EXPECT_TRUE(v->typeMark);
          for (const auto& l : lines) ADD_FAILURE() << l;
          ++cards;
          if (v->textSqueezed) {
            ++squeezed;
            which += " " + rec->str(k::tag) + (up ? "+" : "") + "@" + formatNumber(s);
          }
          smallest = std::min(smallest, static_cast<int>(v->textSize()));
          v->removeSelf();
        }
      }
    }
    EXPECT_GT(cards, 900);
    if (std::string(lang) == "zh_cn") {
      EXPECT_NE(get_txt("dmg"), "damage");
    }
    RecordProperty(std::string("squeezed_") + lang, squeezed);
    RecordProperty(std::string("smallest_") + lang, smallest);
    std::printf("%s: %d views, %d squeezed below the smallest size:%s; smallest text %d px\n", lang, cards,
                squeezed, which.c_str(), smallest);
  }
}

TEST_F(CardView, KeywordPanelsOneAnIdInOrderBesideTheCard) {
  auto v = view(record(R"({"tag":"Strike","class":"red","ctype":1,"energy":1,"dmg":6})"));
  v->x = 300;
  v->y = 360;
  language().addCurWord("alpha_hint", "Alpha explained.");
  language().addCurWord("gamma_hint", "Gamma explained.");
  v->extra_hints = {"alpha", "beta", "gamma", "alpha"};
  v->showExtraHints();
  EXPECT_EQ(v->extra_hints, (std::vector<std::string>{"beta", "gamma", "alpha"}));
  auto panels = extraHintPanels(*facemc);
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels[0].second, v.get());
  // "beta" has no explanation: gamma is the first panel, alpha the second.
  const auto& group = panels[0].first;
  ASSERT_EQ(group->numChildren(), 2);
  double S = scaleGraphics;
  EXPECT_DOUBLE_EQ(group->child(0)->x, 300 + 116 * v->_scale);
  EXPECT_DOUBLE_EQ(group->child(0)->y, 360 - 52 * S);
  EXPECT_DOUBLE_EQ(group->child(1)->y, 360);
  // Near the right edge the panels go to the left.
  auto right = view(record(R"({"tag":"Strike","class":"red","ctype":1,"energy":1})"));
  right->x = contentW - 50;
  right->y = 360;
  right->extra_hints = {"alpha"};
  right->showExtraHints();
  panels = extraHintPanels(*facemc);
  ASSERT_EQ(panels.size(), 1u);  // one view's panels at a time
  EXPECT_DOUBLE_EQ(panels[0].first->child(0)->x, contentW - 50 - 116 * S);
  right->hideExtraHints();
  EXPECT_TRUE(extraHintPanels(*facemc).empty());
}

TEST_F(CardView, SharedCardsShowAuthorLikesAndMerges) {
  TableRef rec = record(R"({"tag":"Strike","class":"red","ctype":1,"energy":1,"author":"Mira","_likes":12,"_merged":3})");
  rec->set(k::timestamp, static_cast<double>(getSeconds() - 3 * 3600) * 1000);
  auto v = view(rec);
  v->author();
  ASSERT_TRUE(v->atxt && v->lmc && v->tmc);
  EXPECT_EQ(v->atxt->text, "Mira / " + get_time_txt(3 * 3600, true));
  double s = v->_scale;
  EXPECT_NEAR(v->atxt->x + v->atxt->getWidth() / 2, 50 * s, 1);
  EXPECT_DOUBLE_EQ(v->tmc->x - v->lmc->x, 14 * s);
  auto oldLikes = v->lmc;
  auto oldAuthor = v->atxt;
  v->author();  // again: the old badges go
  EXPECT_TRUE(oldLikes->isRemoved());
  EXPECT_TRUE(oldAuthor->isRemoved());
  rec->remove(k::_likes);
  v->author();
  EXPECT_FALSE(v->lmc);
  EXPECT_DOUBLE_EQ(v->tmc->x, -42 * s);
}

TEST_F(CardView, TheGlowStartsAndStops) {
  auto v = view(record(R"({"tag":"Strike","class":"red","ctype":1,"energy":1})"));
  ASSERT_TRUE(v->glow);
  EXPECT_FALSE(v->glow->isEmitting());
  v->emitter(true);
  EXPECT_TRUE(v->glow->isEmitting());
  kit.frames(10);
  EXPECT_GT(v->glow->particleCount(), 0u);
  v->emitter(false);
  EXPECT_FALSE(v->glow->isEmitting());
}

TEST_F(CardView, CardScalesStayWithinBoundsAndAreClampedOnLoad) {
  CardScaleBounds b = cardScaleBounds();
  EXPECT_DOUBLE_EQ(b.lo, kCardScaleLow);
  // Ten resting cards fit side by side; a held card fits the height.
  EXPECT_LE(10 * 104 * scaleGraphics * b.minHi, contentW + 1e-9);
  EXPECT_LE(150 * scaleGraphics * b.maxHi, contentH + 1e-9);
  struct Case {
    const char* stored;
    double min, max;
    bool changed;
  } cases[] = {
      {R"({"cardScaleMin":0.5,"cardScaleMax":1})", 0.5, 1, false},
      {R"({"cardScaleMin":-0.5,"cardScaleMax":-2})", b.lo, b.lo, true},
      {R"({"cardScaleMin":0,"cardScaleMax":40})", b.lo, b.maxHi, true},
      {R"({"cardScaleMin":"big"})", 0.5, 1, true},
      {R"({})", 0.5, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TableRef t = parseJson(c.stored)->asTable();
    EXPECT_EQ(clampCardScales(*t), c.changed);
    EXPECT_DOUBLE_EQ(t->num(k::cardScaleMin), c.min);
    EXPECT_DOUBLE_EQ(t->num(k::cardScaleMax), c.max);
  }
  // The settings file: a mirrored scale comes back clamped.
  ASSERT_TRUE(saveFile("settings.json", R"({"cardScaleMin":-1,"cardScaleMax":0.01})"));
  loadGame();
  EXPECT_DOUBLE_EQ(settings()->num(k::cardScaleMin), b.lo);
  EXPECT_DOUBLE_EQ(settings()->num(k::cardScaleMax), b.lo);
  auto v = view(record(R"({"tag":"Strike","class":"red","ctype":1})"));
  EXPECT_DOUBLE_EQ(v->body->xScale, b.lo);
}

TEST_F(CardView, AHandOfEachClassLooksLikeCards) {
  const std::vector<std::string> classes = {"red", "green", "blue", "violet", "blood", "fire", "voodoo", "mech", "none", "negative"};
  for (const auto& cls : classes) {
    platform::stage()->removeAllChildren();
    auto bg = platform::newRect(platform::stage(), 640, 360, 1280, 720);
    bg->setFillColor(0.15f, 0.13f, 0.18f);
    auto hand = platform::newGroup(platform::stage());
    int n = 0;
    CardMcRef first;
    for (const Value& c : catalogue().cards->items()) {
      if (c.asTable()->str(k::class_) != cls || n >= 10) continue;
      auto v = createCardMC(hand, copyCardForRun(c.asTable()));
      v->x = 640 + (n - 4.5) * 104 * 2 * 0.5;
      v->y = 720 - 88 * 2 * 0.5;
      if (!first) first = v;
      ++n;
    }
    ASSERT_GT(n, 0) << cls;
    // The first card of the row held up, as the hand shows it on hover.
    auto big = createCardMC(hand, first->card_obj->deepCopy());
    big->body->setScale(1);
    big->x = 640;
    big->y = 230;
    kit.frame();
    kit.screenshot(shotPath("hand_" + cls + ".png"));
  }
}

}  // namespace
