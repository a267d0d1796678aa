// A card forged and shared by one profile, seen by another on another
// machine, over the game's own services as their command starts them: the
// merge and the browse go through the forge screen by injected taps and
// typing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/keys.h"
#include "core/records.h"
#include "core/shared_cards.h"
#include "framework/firebase.h"
#include "platform/http.h"
#include "src/forgeBrowser.h"
#include "src/point_screens.h"
#include "src/screenForge.h"
#include "support/dbserver.h"
#include "support/services.h"

using namespace vm;

namespace {

class SharedCardsOverServices : public vmtest::PointScreens {
 protected:
  void SetUp() override {
    PointScreens::SetUp();
    installForgeBrowser();
    installSharedCards();
    services = std::make_unique<vmtest::Services>(data, std::vector<std::string>{docs, otherDocs});
    loadGame();  // the addresses the command wrote
    ASSERT_EQ(settings()->str("db_forge"), services->address("db_forge"));
    startRun();
    save_obj()->set(k::customName, "Ada");
    save_obj()->set(k::hammers, 100);
    // Two cards of the hero's class that may be shared (rarity 1 or more) lead the deck.
    const std::string cls = run->str(k::class_);
    TableRef deck = run->tbl(k::deck);
    int added = 0;
    for (const Value& c : catalogue().cards->items()) {
      const Table* t = c.tablePtr();
      if (!t || t->str(k::class_) != cls || t->num(k::rarity) < 1 || !t->get(k::energy).isNumber() || added == 2)
        continue;
      deck->insert(1, Value(t->deepCopy()));
      ++added;
    }
    ASSERT_EQ(added, 2);
  }
  void TearDown() override {
    forgeBrowser() = nullptr;
    for (const char* key : {"db_db", "db_forge", "db_coop", "db_bugs", "cloudServer", "timeServer", "moreGamesFeed"})
      settings()->remove(key);
    services.reset();
    PointScreens::TearDown();
  }
  ForgeScene& open() {
    scene = enter([] { show_forge(); });
    EXPECT_EQ(sceneName(), "forge");
    return *forgeScene(*scene);
  }
  void settle(int frames = 10) {
    for (int i = 0; i < frames; ++i) {
      http::pollUntilIdle(5000);
      kit.frame();
    }
  }
  std::string data = vmtest::freshDir("shared-cards-services");
  std::string otherDocs = vmtest::freshDir("shared-cards-other");
  std::unique_ptr<vmtest::Services> services;
  LocalGroupRef scene;
};

}  // namespace

TEST_F(SharedCardsOverServices, ACardForgedByOneProfileIsSeenByAnother) {
  // Ada merges the two cards, names the result and builds it: it is shared.
  ForgeScene& s = open();
  tap(s.merge);
  ASSERT_TRUE(s.work);
  for (std::size_t slot = 0; slot < 2; ++slot) {
    tap(s.slots[slot]);
    pickInWindow(0);
    kit.frames(5);
  }
  ASSERT_TRUE(s.result);
  tap(s.preview);
  for (int i = 0; i < 20; ++i) kit.key("backspace");
  kit.type("Twin Ember");
  kit.key("enter");
  ASSERT_EQ(s.work->name(), "Twin Ember");
  tap(s.buildButton);
  answer(true);
  ASSERT_TRUE(waitFor("map"));
  settle();
  Value shared = vmtest::syncRequest(*database("forge"), "GET", DbPath{"cards", "Twin Ember"});
  ASSERT_TRUE(shared.isTable());
  EXPECT_EQ(shared.asTable()->str(k::author), "Ada");
  const int rarity = static_cast<int>(shared.asTable()->num(k::rarity));
  ASSERT_GE(rarity, 1);

  // Bea, on another machine pointed at the same services, browses the forge.
  setDocumentsDir(otherDocs);
  loadGame();
  save_obj()->set(k::customName, "Bea");
  save_obj()->set(k::hammers, 100);
  ForgeScene& other = open();
  tap(other.build);
  ForgeBrowserState* b = forgeBrowserOf(*scene);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->filters.size(), 4u);  // her own, then rarity 1, 2, 3
  tap(b->filters[static_cast<std::size_t>(rarity)]);
  settle();
  kit.frames(40);
  auto pick = pickWindow();
  ASSERT_TRUE(pick);
  bool seen = false;
  for (const auto& v : pick->views) seen = seen || v->card_obj->str(k::tag) == "Twin Ember";
  EXPECT_TRUE(seen);
  shot("online_shared_card.png");
}
