// The leaderboard window: how replies are merged, sorted, filtered and
// checked, the join counter's fallback to the device's own runs, the name
// cut, and the header and cell buttons tapped through the pointer layer.
#include "src/injectScores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scores.h"
#include "framework/globals.h"
#include "framework/tavikWidgets.h"
#include "framework/value_json.h"
#include "screen_fixture.h"
#include "src/injectScrGUI.h"
#include "support/dbserver.h"

using namespace vm;

namespace {

vmtest::DbServer& server() { return vmtest::DbServer::shared(); }

class Board : public vmtest::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    save_obj()->set("customName", "Ada");
    host = std::make_shared<LocalGroup>();
    kit.stage()->insert(host);
    inject(host, host->buttons);
    panel = add_bg_title("bg_3", 400 * scaleGraphics, 222 * scaleGraphics, "Scores");
    host->insert(panel);
    panel->x = 640;
    panel->y = 360;
    board = injectScores(panel, panel->w, panel->h, host->buttons);
    settings()->set("db_db", server().base());
  }
  // A reply of records given as JSON text.
  void reply(const std::string& json, const std::string& prm = "score", std::optional<RecordFilter> sort = {},
             std::optional<std::string> join = {}) {
    board->handleScoresText(json, prm, sort, join);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& r : board->shown) out.push_back(r.name);
    return out;
  }
  std::vector<int> ranks() const {
    std::vector<int> out;
    for (auto& r : board->shown) out.push_back(r.rank);
    return out;
  }
  // Posts records into a list of the test database and waits.
  void store(const DbPath& path, const std::vector<std::string>& jsons) {
    auto db = database("db");
    for (const auto& j : jsons) db->post(path, *parseJson(j), {}, [](const DbResult&) {});
    http::pollUntilIdle(10000);
  }

  LocalGroupRef host;
  FrameRef panel;
  ScoresWindowRef board;
};

TEST_F(Board, RepliesMergeSortAndFilterAsATable) {
  struct Step {
    const char* what;
    std::string json;
    std::optional<std::string> join;
    std::vector<std::string> want;
  };
  const Step steps[] = {
      {"an object reply, sorted by score", R"({"k1":{"nick":"Bo","score":40},"k2":{"nick":"Cy","score":90}})",
       "joined", {"Cy", "Bo"}},
      {"the second joined reply extends and sorts again (a record in both: twice)",
       R"({"k2":{"nick":"Cy","score":90},"k3":{"nick":"Di","score":65}})", "joined", {"Cy", "Cy", "Di", "Bo"}},
      {"a plain reply replaces the list", R"([{"nick":"Ed","score":5},{"nick":"Fa","score":7}])", std::nullopt,
       {"Fa", "Ed"}},
      {"a joined reply after a plain one replaces it too", R"({"k9":{"nick":"Gu","score":1}})", "joined", {"Gu"}},
      {"null changes nothing", "null", "joined", {"Gu"}},
      {"text that is no JSON changes nothing", "<html>", "joined", {"Gu"}},
      {"members that are not records are skipped; a missing or empty name takes no rank",
       R"({"a":{"nick":"Ha","score":3},"b":7,"c":"x","d":{"score":99},"e":{"nick":"","score":50},"f":{"nick":12,"score":80}})",
       std::nullopt, {"Ha"}},
      {"a score that is no number sorts as 0",
       R"([{"nick":"Ia","score":"999"},{"nick":"Jo","score":2},{"nick":"Ka"}])", std::nullopt, {"Jo", "Ia", "Ka"}},
  };
  for (const Step& s : steps) {
    reply(s.json, "score", std::nullopt, s.join);
    EXPECT_EQ(names(), s.want) << s.what;
    std::vector<int> want;
    for (std::size_t i = 1; i <= s.want.size(); ++i) want.push_back(static_cast<int>(i));
    EXPECT_EQ(ranks(), want) << s.what;
  }
  // Every kept record got its key (or its position) as uid.
  ASSERT_TRUE(board->list);
  EXPECT_EQ(board->list->at(1).get("uid").asNumber(), 2);

  // A record filter keeps only the hero class asked for.
  board->dropJoined();
  reply(R"({"a":{"nick":"La","score":3,"class":"red"},"b":{"nick":"Mo","score":9,"class":"green"}})", "score",
        RecordFilter{Key("class"), Value("red")}, "joined");
  EXPECT_EQ(names(), std::vector<std::string>{"La"});
}

TEST_F(Board, ColumnFiltersNumberTheShownRowsAndAReplyClearsThem) {
  reply(R"([{"nick":"Ada","build":"android","tag":"Shiva","score":50},
            {"nick":"Bo","build":"linux","tag":"Shiva","score":40},
            {"nick":"Ada","build":"android","tag":"Other","score":30},
            {"nick":"Cy","build":"android","tag":"Shiva","score":20}])");
  board->refresh(ScoreColumn::Build, "android");
  EXPECT_EQ(names(), (std::vector<std::string>{"Ada", "Ada", "Cy"}));
  EXPECT_EQ(ranks(), (std::vector<int>{1, 2, 3}));
  board->refresh(ScoreColumn::Name, "Ada");  // another column: switches
  EXPECT_EQ(names(), (std::vector<std::string>{"Ada", "Ada"}));
  board->refresh(ScoreColumn::Name, "Bo");  // the same column: clears
  EXPECT_EQ(names().size(), 4u);
  board->refresh(ScoreColumn::Hero, "Shiva");
  EXPECT_EQ(names(), (std::vector<std::string>{"Ada", "Bo", "Cy"}));
  reply(R"([{"nick":"Ada","build":"android","score":1},{"nick":"Bo","build":"ios","score":2}])");
  EXPECT_EQ(names(), (std::vector<std::string>{"Bo", "Ada"}));
  EXPECT_FALSE(board->attr);

  // Through the pointer layer: a tap on a name filters by it.
  reply(R"([{"nick":"Ada","build":"linux","score":50},{"nick":"Bo","build":"linux","score":40},
            {"nick":"Ada","build":"linux","score":30}])");
  tap(board->shown[1].nameBtn);
  EXPECT_EQ(names(), (std::vector<std::string>{"Bo"}));
  // The build icon of a known build is a button; a build that is no safe
  // word never reaches a picture path and is no button.
  reply(R"([{"nick":"Ada","build":"linux","score":50},{"nick":"Bo","build":"../../secret","score":40},
            {"nick":"Cy","build":7,"score":30}])");
  EXPECT_TRUE(board->shown[0].buildBtn);
  EXPECT_FALSE(board->shown[1].buildBtn);
  EXPECT_FALSE(board->shown[2].buildBtn);
  tap(board->shown[0].buildBtn);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ada"}));
}

TEST_F(Board, NamesAreCutOnCharacterBoundariesAndTheOwnNameIsGreen) {
  struct Case {
    std::string nick, shown;
  };
  const Case cases[] = {
      {"abcdefghijkl", "abcdefghijkl"},
      {"abcdefghijklm", "abcdefghijkl..."},
      {"abcdefghijk\xc3\xa9", "abcdefghijk..."},  // 13 bytes: the two-byte letter is not split
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe5\x90\x8d", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae..."},
  };
  for (const Case& c : cases) EXPECT_EQ(scoreNameShown(c.nick), c.shown) << c.nick;

  // The window read the player's name when it was made.
  save_obj()->set("customName", "Adalbertina-of-the-Fen");
  auto other = injectScores(panel, panel->w, panel->h, host->buttons);
  other->handleScoresText(R"([{"nick":"Adalbertina-of-the-Fen","score":5},{"nick":"Adalbertina-of","score":4}])",
                          "score");
  ASSERT_EQ(other->shown.size(), 2u);
  EXPECT_EQ(other->shown[0].name, "Adalbertina-...");
  EXPECT_TRUE(other->shown[0].own);
  EXPECT_FALSE(other->shown[1].own);
}

TEST_F(Board, JoinedQueriesFallBackToTheDevicesRunsOnlyWhenAllCameBackEmpty) {
  // The device's own runs, of two classes.
  appendLocalScore(*Table::record({{"nick", "Ada"}, {"score", 12}, {"class", "red"}}));
  appendLocalScore(*Table::record({{"nick", "Ada"}, {"score", 30}, {"class", "green"}}));
  appendLocalScore(*Table::record({{"nick", "Ada"}, {"score", 44}, {"class", "red"}}));
  RecordFilter red{Key("class"), Value("red")};
  DbQuery byClass;
  byClass.orderBy = "class";
  byClass.equalTo = Value("red");
  byClass.limitToLast = 300;
  DbQuery best;
  best.orderBy = "score";
  best.limitToLast = 300;

  struct Case {
    const char* what;
    std::string first, second;  // database modes of the two queries ("" up)
    bool stored;                // the database holds a red record
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"both fail: the device's red runs, best first", "__status500", "__drop", false, {"Ada", "Ada"}},
      {"both empty", "", "", false, {"Ada", "Ada"}},
      {"one brings records, the other fails", "", "__html", true, {"Zed"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    DbPath path{"t_board" + std::to_string(++round), "scores"};
    if (c.stored) {
      store(path, {R"({"nick":"Zed","score":70,"class":"red"})"});
    }
    auto win = injectScores(panel, panel->w, panel->h, host->buttons, path);
    win->dropJoined();
    settings()->set("db_db", server().base(c.first));
    win->fetchQuery(byClass, "score", red, "joined");
    settings()->set("db_db", server().base(c.second));
    win->fetchQuery(best, "score", red, "joined");
    win->showOwnOnEmpty("joined");
    EXPECT_TRUE(win->loadingTxt) << c.what;
    EXPECT_EQ(win->waiting["joined"], 2) << c.what;
    http::pollUntilIdle(10000);
    std::vector<std::string> got;
    for (auto& r : win->shown) got.push_back(r.name);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(win->waiting["joined"], 0) << c.what;
    if (c.want.size() == 2 && c.want[0] == "Ada") {
      EXPECT_EQ(win->shown[0].record->num("score"), 44) << c.what;
      EXPECT_EQ(win->shown[1].record->num("score"), 12) << c.what;
    }
  }
  // Without the local file a failed fetch says, in place of "loading",
  // that the services do not answer; without an address, that they are needed.
  removeFile(kLocalScoresFile);
  for (const auto& [base, text] : {std::pair<std::string, const char*>{server().base("__status401"), kOnlineSilent},
                                   {"", kOnlineNeeded}}) {
    auto win = injectScores(panel, panel->w, panel->h, host->buttons, DbPath{"t_board_none"});
    if (base.empty())
      settings()->remove("db_db");
    else
      settings()->set("db_db", base);
    win->showOwnOnEmpty("joined");
    win->fetchQuery(best, "score", std::nullopt, "joined");
    http::pollUntilIdle(10000);
    EXPECT_TRUE(win->shown.empty()) << text;
    ASSERT_TRUE(win->loadingTxt) << text;
    EXPECT_FALSE(win->loadingTxt->isRemoved()) << text;
    EXPECT_EQ(win->loadingTxt->text(), get_txt(text));
  }
}

TEST_F(Board, HeaderButtonsFetchByTheirColumn) {
  DbPath path{"t_board_header"};
  store(path, {R"({"nick":"Bo","score":40,"hpmax":90,"cards":10})", R"({"nick":"Cy","score":90,"hpmax":60,"cards":30})"});
  board = injectScores(panel, panel->w, panel->h, host->buttons, path);
  server().takeLog();
  tap(board->starBtn);
  http::pollUntilIdle(10000);
  kit.frames(2);
  EXPECT_EQ(names(), (std::vector<std::string>{"Cy", "Bo"}));
  EXPECT_TRUE(board->starBtn->disabled);  // once for the window's life
  if (board->cardsBtn) {
    tap(board->cardsBtn);
    http::pollUntilIdle(10000);
    kit.frames(2);
    EXPECT_EQ(names(), (std::vector<std::string>{"Cy", "Bo"}));
  }
  board->fetchScores("hpmax");
  http::pollUntilIdle(10000);
  EXPECT_EQ(names(), (std::vector<std::string>{"Bo", "Cy"}));
  TableRef log = server().takeLog();
  ASSERT_GE(log->size(), 1u);
  EXPECT_NE(log->at(1).get("url").asString().find("t_board_header.json?orderBy=%22score%22&limitToLast=100"),
            std::string::npos);
  // The wheel moves the rows; a redraw puts them back at the top.
  board->scroll(40);
  EXPECT_NE(static_cast<double>(board->rows->y), 0);
  board->refresh();
  EXPECT_EQ(static_cast<double>(board->rows->y), 0);
}

}  // namespace
