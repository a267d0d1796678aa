// The leaderboard window: a score table drawn into a panel of its host (the
// end screen's score panel, the start screen's scores window). It fetches
// lists of leaderboard entries from the leaderboard database (or the
// device's own list "scores_local.json"), merges and sorts them and draws
// them as rows that can be filtered by name, build or hero.
//
//   auto board = vm::injectScores(panel, scene->buttons, vm::DbPath{"scores"});
//   board->fetchScores("score");                         // the 100 best
//   board->dropJoined();
//   board->fetchQuery(q, "score", std::nullopt, "myown"); // the player's own
//   board->showOwnOnEmpty("myown");                      // else the device's
//   scene->onScroll = [board](double d) { board->scroll(d); };
//
// Columns (x from the panel's centre, in design units): rank -180 (the
// header "☆" fetches the best scores, once), name -170 (a tap filters by
// the name; the player's own in light green; longer than 12 bytes: the
// first 12 bytes, never a part of a character, and "..."), build -60 (its
// icon "gfx/builds/<build>.png", a tap filters by it), hero -20 (the head
// of the hero of that tag, a tap filters by it), hit points 10 (the header
// picture fetches by `hpmax`), cards 40 (by `cards`), relics 70, floors
// 100, kills 140, score 180. Rows are 16 units apart under the header,
// which lies 18 units below the panel's top edge.
//
// What a reply brings is checked before it is drawn: members that are not
// records are skipped; a name, build or hero that is not a text counts as
// missing (a row without a name is not drawn); numbers that are not numbers
// show as empty cells and sort as 0; a build that is not a short word of
// letters, digits, "_" and "-" reaches no picture path and shows as text.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/btn.h"
#include "framework/firebase.h"
#include "framework/value.h"
#include "platform/display.h"

namespace vm {

// Keeps only the records whose field `attr` equals `val`.
struct RecordFilter {
  Key attr;
  Value val;
};

// Columns a tap can filter by.
enum class ScoreColumn { Name = 1, Build = 2, Hero = 3 };

class ScoresWindow : public std::enable_shared_from_this<ScoresWindow> {
 public:
  // ---- what is kept -----------------------------------------------------------
  platform::GroupRef scorestxts;  // the table: the header row, then the clipped rows
  platform::GroupRef rows;        // the rows (moves when scrolled)
  TableRef list;                  // the kept records, sorted; null before the first reply
  std::optional<std::string> joined;  // the join key of the kept list
  std::optional<ScoreColumn> attr;    // the column filter
  std::string val;
  // Queries of a join key still waiting for their reply.
  std::map<std::string, int> waiting;
  using EmptyCallback = std::function<void(const std::string& prm, const std::optional<RecordFilter>& sort)>;
  std::map<std::string, EmptyCallback> emptyCallbacks;

  // One drawn row, for the screens and the tests.
  struct Row {
    int rank = 0;
    TableRef record;
    std::string name;  // as shown (cut)
    bool own = false;
    BtnRef nameBtn, buildBtn, heroBtn;  // null where the cell is no button
  };
  std::vector<Row> shown;
  BtnRef starBtn, hpBtn, cardsBtn;  // the header's buttons
  platform::TextRef loadingTxt;     // while a fetch waits

  // ---- the operations -----------------------------------------------------------
  void dropJoined();
  // The reply of a query: an object whose members are records, or an array
  // of records. Nothing (JSON null, not JSON) changes nothing.
  void handleScoresData(const Value& decoded, const std::string& prm, const std::optional<RecordFilter>& sort = {},
                        const std::optional<std::string>& joinKey = {});
  void handleScoresText(const std::string& response, const std::string& prm,
                        const std::optional<RecordFilter>& sort = {},
                        const std::optional<std::string>& joinKey = {});
  // The device's own list, when the file exists.
  void showOwn(const std::string& prm, const std::optional<RecordFilter>& sort = {});
  void showOwnOnEmpty(const std::string& joinKey);
  void fetchQuery(const DbQuery& query, const std::string& prm, const std::optional<RecordFilter>& sort = {},
                  const std::optional<std::string>& joinKey = {});
  void fetchScores(const std::string& prm);
  // Sets (or, for the column already filtered, clears) the filter and
  // draws the kept list again from the top.
  void refresh(std::optional<ScoreColumn> column = std::nullopt, const std::string& value = "");
  // The wheel: moves the rows by -d x the scale / 2.
  void scroll(double d);

  // The panel's table geometry, in the panel's coordinates.
  double bandTop = 0, bandBottom = 0;

 private:
  friend std::shared_ptr<ScoresWindow> injectScores(const platform::GroupRef&, double, double, const BtnList&,
                                                    DbPath);
  void showLoading();
  // The text in place of `loading` when the database is not set or does
  // not answer (kOnlineNeeded, kOnlineSilent).
  void showTrouble(const char* textId);
  void drawRow(const TableRef& rec);
  BtnRef cellButton(const platform::ObjRef& obj, double w, std::function<void()> act);
  std::weak_ptr<platform::Group> panel_;
  BtnList buttons_;
  DbPath path_;
  std::optional<std::string> player_;  // read once, when the window is made
  platform::GroupRef clip_;
  int counter_ = 1;
};
using ScoresWindowRef = std::shared_ptr<ScoresWindow>;

// Draws the header into the panel (w x h content pixels, centred on its
// origin) and gives back the window; its buttons join `buttons`.
ScoresWindowRef injectScores(const platform::GroupRef& panel, double w, double h, const BtnList& buttons,
                             DbPath path = DbPath{"scores"});

// The name as a row shows it: longer than 12 bytes, its first 12 bytes
// (backed off to the start of a character) and "...".
std::string scoreNameShown(const std::string& name);
// A build id that may name a picture: 1 to 24 letters, digits, "_", "-".
bool safeBuildId(const std::string& build);

}  // namespace vm
