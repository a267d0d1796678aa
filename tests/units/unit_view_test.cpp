// The unit view over the shipped art: directions and their mirrored
// drawings, actions and their restarts, the offsets, the overlay parts, the
// colour filters, and the status row with its icons, counts and hints.
#include "units/objUnit.h"

#include <gtest/gtest.h>

#include "art/ostrelArt.h"
#include "battle/stats.h"
#include "framework/buildflags.h"
#include "framework/value_json.h"
#include "support/testkit.h"

using namespace vm;

namespace {

// Holds what the view tests share: a headless stage, the loaded art and one button list that
// status icons add their hover targets to. The kit is declared as the first member, so it exists
// before SetUp runs its frames and is destroyed after the other members.
class UnitViews : public ::testing::Test {
 protected:
  void SetUp() override {
    art::game_art() = std::make_unique<art::OstrelArt>();
    kit.frames(7);  // the staged loader: sheets, offsets, fix-ups
    buttons = newBtnList();
  }
  // The art and the build flags are globals that outlast the fixture. Tests here change
  // options_debug and options_warnings_images, so the flags go back to their defaults and the next
  // test does not inherit them.
  void TearDown() override {
    art::game_art().reset();
    build() = BuildFlags();
    build().derive();
  }
  UnitViewRef view(const std::string& set = "warrior", StatusListRef statuses = nullptr, TableRef rec = nullptr) {
    auto v = UnitView::create(set, 1, rec, buttons, std::move(statuses));
    kit.stage()->insert(v);
    return v;
  }
  // A condition table and the stacks the view shows for it.
  StatusListRef statuses(const std::string& json) {
    auto t = parseJson(json);
    // The table is kept in the fixture so that it outlives this call; a second call in the same
    // test replaces it.
    stats = std::make_unique<battle::StatTable>(t->asTable());
    return StatusList::fromStats(*stats);
  }
  vmtest::Kit kit;
  BtnList buttons;
  std::unique_ptr<battle::StatTable> stats;
};

}  // namespace

TEST_F(UnitViews, EightDirectionsFiveOfThemDrawnAndThreeMirrored) {
  auto v = view();
  ASSERT_TRUE(v->getBody());
  struct Case {
    double dx, dy;
    const char* dir;
    const char* drawn;
    double sign;
  };
  // A mirrored case uses the drawing of the direction with dx negated: (10, 10) is e, its mirror
  // (-10, 10) is s, so e shows idle_s with xScale -1. With dx 0 the mirror is the same direction,
  // so se and nw need drawings of their own.
  for (Case c : {Case{0, 10, "se", "idle_se", 1}, Case{10, 10, "e", "idle_s", -1}, Case{10, 0, "ne", "idle_sw", -1},
                 Case{10, -10, "n", "idle_w", -1}, Case{0, -10, "nw", "idle_nw", 1}, Case{-10, -10, "w", "idle_w", 1},
                 Case{-10, 0, "sw", "idle_sw", 1}, Case{-10, 10, "s", "idle_s", 1}}) {
    v->setDir(c.dx, c.dy);
    EXPECT_EQ(v->dir, c.dir) << c.dx << "," << c.dy;
    // lastSet keeps the direction asked for, while the body's sequence names the drawing used: for
    // (10, 10) they are idle_e and idle_s.
    EXPECT_EQ(v->lastSet, std::string("idle_") + c.dir);
    EXPECT_EQ(v->getBody()->sequence(), c.drawn);
    EXPECT_DOUBLE_EQ(v->getBody()->xScale, c.sign);
    // Placed at the sheet's offset for the drawn animation, raised by 12.
    const art::Offset* o = art::game_art()->find("warrior_" + std::string(c.drawn));
    ASSERT_TRUE(o);
    // Flipping the body flips its horizontal offset with it, so the sign goes into x but not into
    // y.
    EXPECT_DOUBLE_EQ(v->getBody()->x, o->x * c.sign);
    EXPECT_DOUBLE_EQ(v->getBody()->y, o->y - 12);
  }
  // The two opposite directions lie four apart, half of the eight.
  EXPECT_EQ(UnitView::dirIndex(0, 10), 5);
  EXPECT_EQ(UnitView::dirIndex(0, -10), 9);
}

TEST_F(UnitViews, AnAttackStartsAgainAnIdleKeepsPlayingAndAStunnedOrDeadFigureIgnoresActions) {
  auto v = view();
  v->setDir(-10, 10);
  v->setAct("attack");
  EXPECT_EQ(v->getBody()->sequence(), "attack_s");
  // The attack has to be past its first frame here, or the check that a second attack returns to
  // frame 1 would prove nothing.
  kit.frames(12);
  int frame = v->getBody()->frame();
  EXPECT_GT(frame, 1);
  v->setAct("attack");
  EXPECT_EQ(v->getBody()->frame(), 1);
  v->setAct("idle");
  kit.frames(3);
  frame = v->getBody()->frame();
  v->setAct("idle");  // still running: left alone
  EXPECT_EQ(v->getBody()->frame(), frame);
  // The refused act leaves no trace: act still holds the idle set before the stun.
  v->stuned = 1;
  v->setAct("go");
  EXPECT_EQ(v->act, "idle");
  v->stuned = 0;
  // The death act comes before the flag, because a figure marked dead ignores new acts. The idle
  // asked for afterwards therefore leaves death_s on the body.
  v->setAct("death");
  v->dead = true;
  v->setAct("idle");
  EXPECT_EQ(v->getBody()->sequence(), "death_s");
  EXPECT_GT(v->animationMs("death"), 0);
}

TEST_F(UnitViews, TheSpecialAttackPlaysWhenTheSetHasOneAndTheActIsFlagged) {
  auto v = view("golem");
  ASSERT_TRUE(v->set && v->set->super_attack);
  v->setDir(-10, 10);
  // The flag is good for one attack: starting super_attack_s clears it, so the next attack plays
  // the ordinary drawing.
  v->casted = true;
  v->setAct("attack");
  EXPECT_EQ(v->getBody()->sequence(), "super_attack_s");
  EXPECT_FALSE(v->casted);
  v->setAct("attack");
  EXPECT_EQ(v->getBody()->sequence(), "attack_s");
  auto w = view("warrior");
  w->casted = true;
  w->setAct("attack");
  // This view was given no direction, so just the prefix is compared; super_attack_ would fail it,
  // as the match must be at position 0.
  EXPECT_EQ(w->getBody()->sequence().rfind("attack_", 0), 0u);
}

TEST_F(UnitViews, OverlayPartsAreLookedForOncePerSetAndAMissingSetDrawsNothing) {
  art::SetObj* set = art::game_art()->set("warrior");
  ASSERT_TRUE(set);
  // An empty optional means the part was not looked for yet. The set is shared and may have been
  // searched already, so it is emptied to make the new view search again; afterwards it holds a
  // value that is itself false, which records the absence.
  set->_sprite_hair.reset();
  auto v = view();
  ASSERT_TRUE(set->_sprite_hair.has_value());
  EXPECT_FALSE(*set->_sprite_hair);  // our sheets have no overlay parts
  EXPECT_EQ(v->getSprites().size(), 1u);
  EXPECT_EQ(v->getSprites()[0].first, "base");
  // A view of an unknown set is still a usable object: it has no body, accepts acts and reports a
  // height of 50.
  auto none = view("no_such_set");
  EXPECT_FALSE(none->getBody());
  EXPECT_FALSE(none->spritePlaying());
  none->setAct("attack");  // nothing to draw it with
  EXPECT_DOUBLE_EQ(none->h, 50);
}

TEST_F(UnitViews, ColourFiltersGoOnThePartsTheyName) {
  auto v = view();
  // prm1 and prm2 join into the effect's parameter name, so this entry sets hue.angle to 90. The
  // empty hair list names a part these sheets do not have.
  auto f = parseJson(R"({"base": [{"prm1": "hue", "prm2": "angle", "val": 90}], "hair": []})")->asTable();
  v->applyFilters(f);
  ASSERT_TRUE(v->getBody()->fillEffect());
  EXPECT_DOUBLE_EQ(v->getBody()->fillEffect()->get("hue.angle"), 90);
  EXPECT_EQ(v->filters, f);
  v->removeFilters();
  EXPECT_FALSE(v->getBody()->fillEffect());
  EXPECT_EQ(v->filters->size(), 0u);
}

TEST_F(UnitViews, TheStatusRowPlacesOneToFourInALineThenRowsOfSix) {
  auto list = statuses(R"({"a":{},"b":{},"c":{},"d":{},"e":{},"f":{},"g":{}})");
  auto v = view("warrior", list);
  struct Case {
    int shown;
    std::vector<std::pair<double, double>> at;
  };
  // Up to four icons start at x -30, more than four at -50, with 20 between neighbours. A row
  // holds six, so the seventh icon (index 6) goes back to x -50 and down to y 20.
  for (const Case& c : {Case{1, {{-30, 0}}}, Case{4, {{-30, 0}, {-10, 0}, {10, 0}, {30, 0}}},
                        Case{5, {{-50, 0}, {-30, 0}, {-10, 0}, {10, 0}, {30, 0}}},
                        Case{7, {{-50, 0}, {-30, 0}, {-10, 0}, {10, 0}, {30, 0}, {50, 0}, {-50, 20}}}}) {
    // Stacks are given as one number per entry of the list, found through indexOf; an entry left
    // at 0 shows no icon.
    std::vector<double> stacks(list->size(), 0.0);
    for (int i = 0; i < c.shown; ++i) stacks[list->indexOf(std::string(1, static_cast<char>('a' + i)))] = 1;
    v->setStacks(stacks);
    v->refreshStatuses();
    auto shown = v->shownIcons();
    ASSERT_EQ(shown.size(), c.at.size()) << c.shown;
    for (std::size_t j = 0; j < shown.size(); ++j) {
      EXPECT_DOUBLE_EQ(shown[j].x, c.at[j].first) << c.shown << " icon " << j;
      EXPECT_DOUBLE_EQ(shown[j].y, c.at[j].second) << c.shown << " icon " << j;
    }
  }
}

TEST_F(UnitViews, StancesComeFirstHiddenStacksStayHiddenAndCountsAreShort) {
  auto list = statuses(R"({"weak":{"debuff":true},"calm":{"stance":"calm"},"pain":{"hidden":true},
      "petsmax":{"hidden":true},"secret":{"hidden":true},"silent":{"number":false}})");
  struct Case {
    std::string tag;
    bool debug;
    std::vector<std::string> names;
  };
  // The stance leads although weak is written before it in the table. A hidden stack appears when
  // the unit's tag calls for it, pain for Demon and petsmax for Shiva, while secret needs the
  // debug option, which shows the hidden ones together.
  for (const Case& c : {Case{"", false, {"calm", "armor", "weak", "silent"}},
                        Case{"Demon", false, {"calm", "armor", "weak", "pain", "silent"}},
                        Case{"Shiva", false, {"calm", "armor", "weak", "petsmax", "silent"}},
                        Case{"", true, {"calm", "armor", "weak", "pain", "petsmax", "secret", "silent"}}}) {
    build().options_debug = c.debug;
    TableRef rec = Table::make();
    rec->set("tag", c.tag);
    auto v = view("warrior", list, rec);
    std::vector<double> stacks(list->size(), 0.0);
    for (const char* n : {"armor", "weak", "calm", "pain", "petsmax", "secret", "silent"})
      stacks[list->indexOf(n)] = 2;
    // A count of 1500 is cut to whole thousands, 1k and not 2k. The stack of silent is 2 as well,
    // but its number flag is false, so its icon has no count.
    stacks[list->indexOf("armor")] = 1500;
    v->setStacks(stacks);
    v->refreshStatuses();
    auto shown = v->shownIcons();
    std::vector<std::string> names;
    for (auto& s : shown) names.push_back(s.name);
    EXPECT_EQ(names, c.names) << c.tag << " debug " << c.debug;
    for (auto& s : shown) {
      const char* want = s.name == "armor" ? "1k" : s.name == "silent" ? "" : "2";
      EXPECT_EQ(s.count, want) << s.name;
    }
    v->clearStatuses();
    EXPECT_TRUE(v->shownIcons().empty());
  }
}

TEST_F(UnitViews, IconsTakeTheirPictureOrTheGenericOneAndHintWhatTheyDo) {
  EXPECT_EQ(statusIconPath("weak"), "image/mini/_weak.png");
  EXPECT_EQ(statusIconPath("nextCards"), "image/mini/_book.png");
  EXPECT_EQ(statusIconPath("no_such_stack"), "image/mini/__noico.png");
  // With the pictures switched off, even a stack that has its own picture gets the generic one.
  build().options_warnings_images = false;
  EXPECT_EQ(statusIconPath("weak"), "image/mini/__noico.png");
  build().options_warnings_images = true;

  auto list = statuses(R"({"weak":{"debuff":true}})");
  auto v = view("warrior", list);
  std::size_t weak = list->indexOf("weak");
  // Counted after the view is made, so that the growth by one comes from the icon alone.
  std::size_t before = buttons->size();
  v->setStack(weak, 2);
  v->refreshStatuses();
  ASSERT_EQ(buttons->size(), before + 1);  // its hover target joined the list
  EXPECT_FALSE(v->iconHint(weak).empty());
  // The list also knows stacks the JSON does not name, such as dex here, and their hints can be
  // asked for without an icon on show.
  EXPECT_NE(v->iconHint(weak), v->iconHint(list->indexOf("dex")));
  BtnRef b = buttons->back();
  EXPECT_DOUBLE_EQ(*b->w, 10 * 2.0);
  b->onOver();
  EXPECT_EQ(*b->hint, v->iconHint(weak));
}
