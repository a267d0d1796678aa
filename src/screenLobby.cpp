/*
 * Runs the co-op lobby by polling a shared database and drawing what it answers. Registration
 * yields the player's own user record, then the games list is read and drawn as rows, whose
 * buttons join, leave, ready up or start. A host's start writes a battle record and then marks the
 * game, and the state poll that sees the mark loads the battle on each side. The player's status,
 * game and known users live in `vell`, the rest in the LobbyScreen. Answers arrive later, so
 * callbacks check that the lobby still lives before they touch it.
 */
#include "src/screenLobby.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "content/catalogue.h"
#include "content/data_enemies.h"
#include "content/keys.h"
#include "core/coop_lobby.h"
#include "core/packs.h"
#include "core/question.h"
#include "core/records.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "core/scores.h"
#include "core/scrTutorial.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/push_id.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "platform/files.h"
#include "platform/text.h"
#include "src/injectScrGUI.h"

namespace vm {

// The length of this list is also the limit on the squads offered, which the create window lays
// out as two columns of three.
const std::vector<std::string> kLobbySquads = {"Jaw Worms", "Cult Slime", "Walkers", "Pastries2", "Byrds", "Heroes Party"};

namespace {

using Lobby = std::shared_ptr<LobbyScreen>;
using WeakLobby = std::weak_ptr<LobbyScreen>;

constexpr double kOnlineWindowMs = 300000;  // the online strip: stamped within 5 minutes
// The waits between an answer and the next request of the same poll, so a slow answer delays the
// poll instead of piling requests up.
constexpr double kStatePollMs = 4000, kPlayersPollMs = 10000;

// ---- the lobby state in `vell` ------------------------------------------------

void setStatus(int n) { vell()->set(k::lobbyStatus, n); }

// The saved user id, or an empty string when none is saved or the saved value does not have the
// form of a database key. Callers test for empty before they build a path from it.
std::string lobbyId() {
  Value v = save_obj()->get(k::lobbyId);
  return v.isString() && isPushId(v.asString()) ? v.asString() : std::string();
}

std::string myGameId() {
  Value v = lobbyData()->get(k::gameId);
  return v.isString() && isPushId(v.asString()) ? v.asString() : std::string();
}

// The user records seen so far, by user id. getUserObj fills the table and refreshPlayers takes
// nicks and heroes from it, since a game's own player entries are read only for the ready mark.
TableRef lobbyPlayers() {
  TableRef data = lobbyData();
  TableRef p = data->tbl(k::players);
  if (!p) {
    p = Table::make();
    data->set(k::players, p);
  }
  return p;
}

// ---- requests ------------------------------------------------------------------

void networkError(const std::string& what, const DbResult& r) {
  log("lobby: Network error! (" + what + ": " + r.error + ")");
}

// One request on the co-op database; without its address the callback
// gets an error at once.
void send(const char* method, const DbPath& path, const Value& body, const DbQuery& q, DbCallback cb) {
  // Without a database the callback runs before send returns. State that the callback changes must
  // therefore be set before the call, as listUpdate does with loading.
  auto db = database("coop");
  if (!db) {
    DbResult r;
    r.isError = true;
    r.error = "no co-op database address (setting db_coop)";
    if (cb) cb(r);
    return;
  }
  // Whatever is not one of the four words tested ends in remove, so a new method needs its own
  // branch before the last one.
  std::string m = method;
  if (m == "GET")
    db->get(path, q, std::move(cb));
  else if (m == "PUT")
    db->put(path, body, q, std::move(cb));
  else if (m == "POST")
    db->post(path, body, q, std::move(cb));
  else if (m == "PATCH")
    db->patch(path, body, q, std::move(cb));
  else
    db->remove(path, q, std::move(cb));
}

// A callback that runs only while the lobby is still the shown, live scene.
DbCallback whileShown(const WeakLobby& weak, std::function<void(const Lobby&, const DbResult&)> fn) {
  // The callback holds the lobby weakly, so a pending request does not keep a closed screen alive.
  // When the lobby is gone or dead, fn does not run at all; work that must happen on every answer
  // cannot be put in it.
  return [weak, fn = std::move(fn)](const DbResult& r) {
    Lobby st = weak.lock();
    if (!st) return;
    auto scene = st->scene.lock();
    if (!scene || scene->dead) return;
    fn(st, r);
  };
}

Value record(std::initializer_list<Table::Field> fields) { return Value(Table::record(fields)); }

bool alive(const Lobby& st) {
  auto scene = st ? st->scene.lock() : nullptr;
  return scene && !scene->dead;
}

// The cast needs the exact type stored in the scene's data, a shared pointer to LobbyScreen; any
// other scene gives null.
Lobby shownLobby() {
  auto scene = director().getCurrHandler();
  if (!scene || scene->dead) return nullptr;
  auto* p = std::any_cast<Lobby>(&scene->data);
  return p ? *p : nullptr;
}

// ---- pictures -------------------------------------------------------------------

platform::ImageRef picture(const platform::GroupRef& parent, const std::string& path, double x, double y,
                           double scale, bool pixelArt = false) {
  if (pixelArt) pixelArtOn();
  auto img = platform::newImage(parent, path);
  // The mode is switched back before the null check, so a failed load does not leave it on for
  // later pictures.
  if (pixelArt) pixelArtOff();
  if (!img) return nullptr;
  img->setScale(scale);
  img->x = x;
  img->y = y;
  return img;
}

// A picture of the width w (pixel art), whatever its file's size.
platform::ImageRef pixelPicture(const platform::GroupRef& parent, const std::string& path, double x, double y,
                                double w) {
  pixelArtOn();
  auto img = platform::newImage(parent, path);
  pixelArtOff();
  if (!img) return nullptr;
  // A file 16 pixels wide drawn at w = 24 gets the scale 1.5. The minimum of 1 keeps a width of
  // zero out of the division.
  img->setScale(w / std::max(1.0, static_cast<double>(img->width())));
  img->x = x;
  img->y = y;
  return img;
}

ConstTableRef heroByTag(const std::string& tag) {
  TableRef list = heroes();
  if (!list || tag.empty()) return nullptr;
  for (const Value& h : list->items())
    if (const Table* t = h.tablePtr(); t && t->str(k::tag) == tag) return h.asTable();
  return nullptr;
}

// The head of the hero named by the tag, when the catalogue has that hero.
platform::ImageRef heroHead(const platform::GroupRef& parent, const std::string& tag, double x, double y, double w) {
  ConstTableRef hero = heroByTag(tag);
  if (!hero) return nullptr;
  std::string scin = hero->str(k::scin);
  // The word becomes part of a file path, so it is tested first; a hero that fails the test simply
  // has no head.
  if (!lobbyFileWord(scin)) return nullptr;
  return pixelPicture(parent, "image/heads/" + scin + ".png", x, y, w);
}

// The squad bar: a "black_bar" with the heads of the enemies 30 apart.
BarRef squadBar(const platform::GroupRef& parent, const TableRef& enemies, double width, double x, double y) {
  double s = scaleGraphics;
  BarRef bar = add_bar("black_bar", width);
  parent->insert(bar);
  bar->x = x;
  bar->y = y;
  std::size_t n = enemies ? enemies->size() : 0;
  // A generator with a fixed seed, made anew for each bar, so redrawing the same squad repeats the
  // same picks.
  Rng pick(7);
  for (std::size_t i = 1; i <= n; ++i) {
    std::string scin;
    if (ConstTableRef e = getEnemyObjByTag(enemies->at(i).asString(), pick)) scin = e->str(k::scin);
    if (!lobbyFileWord(scin) || !platform::fileExists("image/unitsIco/" + scin + ".png", platform::Dir::Resource))
      scin = "warrior";
    // Centres the heads on the bar: three enemies stand at -30, 0 and 30 units, two at -15 and 15.
    double hx = (static_cast<double>(i) - static_cast<double>(n) / 2 - 0.5) * 30 * s;
    pixelPicture(bar, "image/unitsIco/" + scin + ".png", hx, 0, 28 * s);
  }
  return bar;
}

void setShown(const BtnRef& b, bool on) {
  if (b && b->obj) b->obj->isVisible = on;
}

// ---- the lobby's operations ----------------------------------------------------

void listUpdate(const Lobby& st);
void onlineUpdate(const Lobby& st);
void refreshPlayers(const Lobby& st, const std::shared_ptr<LobbyRow>& row);
void updateState(const Lobby& st, const std::shared_ptr<LobbyRow>& row);
void updatePlayers(const Lobby& st, const std::shared_ptr<LobbyRow>& row, std::function<void()> callback);

void redrawHeroFrame(const Lobby& st) {
  if (!st->myUserEntry) return;
  auto it = st->heroButtons.find(st->myUserEntry->str(k::hero));
  // A hero without a button returns here, before the old frame is removed, so the frame stays
  // where it was.
  if (it == st->heroButtons.end()) return;
  auto head = std::dynamic_pointer_cast<platform::Group>(it->second->obj);
  if (!head) return;
  double s = scaleGraphics;
  if (st->heroFrame) st->heroFrame->removeSelf();
  // A red rounded plate over the bar and under the head picture, so that a
  // rim of it shows around the head.
  st->heroFrame = platform::newRoundedRect(nullptr, 0, 0, 29 * s, 28 * s, 5 * s);
  st->heroFrame->setFillColor(0.85f, 0.1f, 0.1f);
  head->insert(std::min(1, static_cast<int>(head->numChildren())), st->heroFrame);
}

// Reads one user record into the shared table. The callback runs only when a usable record
// arrived: a bad id, a network error or a rejected record ends the call without it.
void getUserObj(const Lobby& st, const std::string& userId, std::function<void(const TableRef&)> callback) {
  if (!isPushId(userId)) {
    log("lobby: a user id that is no database key is not asked for");
    return;
  }
  send("GET", {"users", userId}, Value(), {},
       whileShown(st, [userId, callback](const Lobby& st, const DbResult& r) {
         if (r.isError) return networkError("user", r);
         TableRef rec = lobbyUserRecord(r.data, userId);
         if (!rec) return;
         lobbyPlayers()->set(Key(userId), rec);
         // The own record also becomes myUserEntry. Until this first happens the pointer is null,
         // and joining, creating and updating refuse to work.
         if (userId == lobbyId()) {
           st->myUserEntry = rec;
           redrawHeroFrame(st);
         }
         if (callback) callback(rec);
       }));
}

void renewMe(const Lobby& st) {
  std::string me = lobbyId();
  if (me.empty() || !st->myUserEntry) return;
  // The database puts its own clock's time in place of the marker and returns the number. Ages and
  // the online window are then reckoned on one clock, whatever the devices' clocks say.
  send("PUT", {"users", me, "timestamp"}, Firebase::serverTime(), {},
       whileShown(st, [](const Lobby& st, const DbResult& r) {
         if (r.isError) return networkError("presence", r);
         if (!r.data.isNumber() || !st->myUserEntry) return;
         // Must be read before the new stamp is set, or no stamp would ever count as the first.
         bool first = !st->myUserEntry->get(k::timestamp).isNumber();
         st->myUserEntry->set(k::timestamp, r.data);
         // The strip waits for the own stamp: the first one draws it.
         if (first) onlineUpdate(st);
       }));
}

void updateMe(const Lobby& st, const std::string& attr, const Value& val, std::function<void(const Value&)> callback) {
  if (lobbyStatus() < 1) return show_msg("error: status");
  std::string me = lobbyId();
  if (me.empty()) return show_msg("error: lobbyId");
  if (!st->myUserEntry) return show_msg("error: myUserEntry");
  // The local record changes before the request goes out, so it keeps the new value even if the
  // database does not take it.
  st->myUserEntry->set(Key(attr), val);
  TableRef body = Table::make();
  body->set(Key(attr), val);
  send("PATCH", {"users", me}, Value(body), {}, whileShown(st, [callback](const Lobby& st, const DbResult& r) {
         if (r.isError) return networkError("user update", r);
         if (callback) callback(r.data);
         // Each accepted change also renews the presence stamp, so an active player stays in the
         // online strip.
         renewMe(st);
       }));
}

// The own record is in: the version and the build, the online strip.
void registered(const Lobby& st) {
  // The status comes first because updateMe refuses to work below 1. The version and build wait
  // for the user record for the same reason: updateMe also needs myUserEntry.
  setStatus(1);
  getUserObj(st, lobbyId(), [weak = WeakLobby(st)](const TableRef&) {
    Lobby st = weak.lock();
    if (!alive(st)) return;
    updateMe(st, "ver", Value(build().optionsVersion), {});
    updateMe(st, "build", Value(build().optionsBuild), {});
    onlineUpdate(st);
  });
  renewMe(st);
}

void registerMe(const Lobby& st) {
  setStatus(0);
  std::optional<std::string> nick = scorePlayerName();
  TableRef body = Table::make();
  // Without a player name the field is left out. refreshPlayers skips users without a nick, so
  // such a player is neither shown nor counted in a game.
  if (nick) body->set(k::nick, *nick);
  body->set(k::ver, build().optionsVersion);
  // A POST lets the database choose the key and return it as "name"; that key is the player's id
  // from then on.
  send("POST", DbPath{"users"}, Value(body), {}, whileShown(st, [](const Lobby& st, const DbResult& r) {
         const Table* t = r.data.tablePtr();
         std::string id = t ? t->str(k::name) : std::string();
         if (r.isError || !isPushId(id)) {
           if (!r.isError) log("lobby: the database gave no usable user id");
           show_msg("(users)Network error!");
         } else {
           save_obj()->set(k::lobbyId, id);
           // Written out at once so that the next visit finds the id and registration takes the
           // existing record instead of making another.
           saveAt(SaveMoment::LobbyRegistered);
           registered(st);
         }
         // Runs after a failed registration too, so the games can be seen without an own record.
         listUpdate(st);
       }));
}

void registration(const Lobby& st) {
  std::string me = lobbyId();
  // With a saved id there are three outcomes: a record is there and is used, it is gone and a new
  // user is made, or the request fails and registration stops with the status still 0.
  if (me.empty()) return registerMe(st);
  send("GET", {"users", me}, Value(), {}, whileShown(st, [](const Lobby& st, const DbResult& r) {
         if (r.isError) return networkError("user", r);
         if (r.data.isTable()) {
           registered(st);
           listUpdate(st);
         } else {
           registerMe(st);
         }
       }));
}

// ---- the online strip ------------------------------------------------------------

void onlineUpdate(const Lobby& st) {
  if (!st->myUserEntry || !st->myUserEntry->get(k::timestamp).isNumber()) return;
  DbQuery q;
  q.orderBy = "timestamp";
  // With an own stamp of 1000000 the query starts at 700000. It counts back from the player's own
  // stamp, which is why the strip can't be read before that stamp exists.
  q.startAt = Value(std::floor(st->myUserEntry->num(k::timestamp) - kOnlineWindowMs));
  send("GET", DbPath{"users"}, Value(), q, whileShown(st, [](const Lobby& st, const DbResult& r) {
         if (r.isError) return networkError("online players", r);
         const Table* map = r.data.tablePtr();
         if (!map) return;
         // The old tiles go only once a good answer is in, so a network error leaves the last
         // strip standing.
         for (auto& t : st->onlineTiles) t->removeSelf();
         st->onlineTiles.clear();
         double s = scaleGraphics;
         // As many tiles as the width holds.
         auto fits = static_cast<std::size_t>(std::max(0.0, std::floor((contentW / s - 30 + 25) / 50)));
         for (const auto& [key, v] : map->fields()) {
           if (st->onlineTiles.size() >= fits) break;
           TableRef u = lobbyUserRecord(v, key.str());
           if (!u) continue;
           auto tile = vm::newGroup(st->online);
           // Centres run 30, 80, 130 and so on, the number of tiles already placed giving the
           // index. On a width of 480 units the limit above is floor(475 / 50) = 9, so the last
           // centre is 430 and its right edge 454.
           tile->x = (30 + 50 * static_cast<double>(st->onlineTiles.size())) * s;
           tile->y = contentH - 30 * s;
           auto fill = platform::newRect(tile, 0, 0, 48 * s, 36 * s);
           fill->setFillColor(0, 0, 0);
           FrameRef frame = add_bg("bg_3", 48 * s, 36 * s, false);
           tile->insert(frame);
           frame->x = 0;
           frame->y = 0;
           heroHead(tile, u->str(k::hero), -10 * s, -5 * s, 18 * s);
           std::string b = u->str(k::build);
           if (lobbyFileWord(b)) pixelPicture(tile, "gfx/builds/" + b + ".png", 12 * s, -5 * s, 14 * s);
           if (u->has(k::nick)) {
             auto t = platform::newText(tile, u->str(k::nick), 0, 9 * s, mainFont(), 8 * s);
             fitTextFildByW(t, 44 * s);
           }
           st->onlineTiles.push_back(tile);
         }
       }));
}

// ---- the games list -----------------------------------------------------------------

void resetTimers(LobbyScreen& st) {
  // An id of 0 means that no timer is pending. The poll callbacks also set it to 0 when they fire,
  // so a finished timer is not cancelled later.
  if (st.timerUpdateState) platform::timer::cancel(st.timerUpdateState);
  if (st.timerUpdatePlayers) platform::timer::cancel(st.timerUpdatePlayers);
  st.timerUpdateState = st.timerUpdatePlayers = 0;
}

void clearList(LobbyScreen& st) {
  // Takes the rows off the screen, but a pending callback may still hold one. Code that draws into
  // a row after an answer therefore asks onScreen first.
  for (auto& r : st.rows)
    if (r->group) r->group->removeSelf();
  st.rows.clear();
}

bool onScreen(const Lobby& st, const std::shared_ptr<LobbyRow>& row) {
  return alive(st) && std::find(st->rows.begin(), st->rows.end(), row) != st->rows.end();
}

// The empty test matters: a game without a hostID reads as an empty string and would otherwise
// match a player who has no id yet.
bool hosts(const LobbyRow& row) { return !lobbyId().empty() && row.game->str(k::hostID) == lobbyId(); }

TableRef playersOf(const LobbyRow& row) {
  TableRef p = row.game->tbl(k::players);
  // The database does not store empty tables, so a game nobody has joined comes back without a
  // players field.
  if (!p) {
    p = Table::make();
    row.game->set(k::players, p);
  }
  return p;
}

void joinGame(const Lobby& st, const std::string& gameId, std::function<void()> callback) {
  std::string me = lobbyId();
  if (me.empty() || !isPushId(gameId)) return;
  // Writes only the player's own entry, so two players joining at the same time do not overwrite
  // each other.
  send("PUT", {"lobby", gameId, "players", me}, record({{k::ready, 0}}), {},
       whileShown(st, [callback](const Lobby&, const DbResult& r) {
         if (r.isError) networkError("join", r);
         // Runs after a failure as well, since the callers use it to read the list again and show
         // what the database really holds.
         if (callback) callback();
       }));
  renewMe(st);
}

void loadBattle(const Lobby& st, const std::string& gameId) {
  send("GET", {"games", gameId}, Value(), {}, whileShown(st, [gameId](const Lobby& st, const DbResult& r) {
         if (r.isError) return networkError("battle record", r);
         if (!r.data.isTable()) return;
         auto scene = st->scene.lock();
         if (!st->myUserEntry) return;
         // The hero is looked up before anything is torn down; if the catalogue does not know it,
         // the lobby stays open.
         ConstTableRef hero = heroByTag(st->myUserEntry->str(k::hero));
         if (!hero) return;
         scene->dead = true;  // later answers start nothing
         // The answer arrives as const, but the battle needs a table it can change, here to put in
         // a missing or different gameId.
         TableRef game = const_cast<Value&>(r.data).asTable();
         if (game->str(k::gameId) != gameId) game->set(k::gameId, gameId);
         login_restart();
         login_ini(*hero);
         // A co-op battle's run is its own: it never takes the place of the
         // player's run of that class on disk.
         closeRun();
         TableRef me = st->myUserEntry->shallowCopy();
         show_battle(coopMapPoint(game, me));
       }));
}

void updateState(const Lobby& st, const std::shared_ptr<LobbyRow>& row) {
  std::string gameId = row->gameId;
  // The start button is off while the request runs, so a tap can't send a second one.
  setDisabled(row->start, true);
  send("GET", {"lobby", gameId, "state"}, Value(), {},
       whileShown(st, [row, gameId](const Lobby& st, const DbResult& r) {
         setDisabled(row->start, false);
         // An error ends this poll without a new timer. It begins again with the next list read or
         // a tap on start.
         if (r.isError) return networkError("state", r);
         if (r.data.isString() && r.data.asString() == "battle") {
           setDisabled(row->start, true);
           loadBattle(st, gameId);
           return;
         }
         // A guest's tap on start comes here between two polls. Cancelling the waiting timer keeps
         // one chain of requests instead of two.
         if (st->timerUpdateState) platform::timer::cancel(st->timerUpdateState);
         WeakLobby weak = st;
         // The timer holds the row weakly, so a row that was cleared and is held by nothing else
         // ends its own polling.
         std::weak_ptr<LobbyRow> weakRow = row;
         st->timerUpdateState = platform::timer::performWithDelay(kStatePollMs, [weak, weakRow] {
           Lobby st = weak.lock();
           auto row = weakRow.lock();
           if (!alive(st) || !row) return;
           st->timerUpdateState = 0;
           updateState(st, row);
         });
       }));
}

void updatePlayers(const Lobby& st, const std::shared_ptr<LobbyRow>& row, std::function<void()> callback) {
  std::string gameId = row->gameId;
  send("GET", {"lobby", gameId, "players"}, Value(), {},
       whileShown(st, [row, callback](const Lobby& st, const DbResult& r) {
         if (r.isError) return networkError("players", r);
         row->game->set(k::players, lobbyPlayersRecord(r.data));
         refreshPlayers(st, row);
         // The callback belongs to this read alone; the timer below passes an empty one. So start
         // writes its battle record once, not again with every poll.
         if (callback) callback();
         if (st->timerUpdatePlayers) platform::timer::cancel(st->timerUpdatePlayers);
         WeakLobby weak = st;
         std::weak_ptr<LobbyRow> weakRow = row;
         st->timerUpdatePlayers = platform::timer::performWithDelay(kPlayersPollMs, [weak, weakRow] {
           Lobby st = weak.lock();
           auto row = weakRow.lock();
           if (!alive(st) || !row) return;
           st->timerUpdatePlayers = 0;
           updatePlayers(st, row, {});
         });
       }));
}

void refreshPlayers(const Lobby& st, const std::shared_ptr<LobbyRow>& row) {
  if (!onScreen(st, row) || !row->game->has(k::players)) return;
  if (row->playersStrip) row->playersStrip->removeSelf();
  row->playersStrip = vm::newGroup(row->group);
  // Counts only players whose user record is known and has a nick, and is built anew with each
  // redraw. A host's start compares this number with 2, not the raw number of entries.
  row->counted = 0;
  double s = scaleGraphics;
  std::string me = lobbyId();
  TableRef known = lobbyPlayers();
  for (const auto& [key, v] : playersOf(*row)->fields()) {
    const Table* user = known->get(key).tablePtr();
    if (!user || !user->has(k::nick)) continue;
    ++row->counted;
    auto item = vm::newGroup(row->playersStrip);
    // The first player stands at 260, the second at 360.
    item->x = (260 + 100 * static_cast<double>(row->counted - 1)) * s;
    auto nick = platform::newText(item, user->str(k::nick), 0, -12 * s, mainFont(), 10 * s);
    fitTextFildByW(nick, 90 * s);
    heroHead(item, user->str(k::hero), -14 * s, 6 * s, 20 * s);
    // Anything but the number 1 counts as not ready, including a missing field or an entry that is
    // no table.
    int ready = v.tablePtr() && v.tablePtr()->num(k::ready) == 1 ? 1 : 0;
    auto mark = picture(item, "image/gui/ready" + std::to_string(ready) + ".png", 14 * s, 6 * s, s / 2);
    if (key.str() != me) continue;
    lobbyData()->set(k::gameId, row->gameId);
    // Finding the own entry settles which game is the player's, and shows the start and leave
    // buttons that drawRow made hidden.
    setStatus(hosts(*row) ? 2 : 3);
    setShown(row->start, true);
    setShown(row->leave, true);
    if (!mark) continue;
    auto b = newBtn(mark);
    b->w = b->h = 20 * s;
    b->hint = get_txt("ready");
    addOverOutBrightness(b, mark);
    auto list = st->scene.lock()->buttons;
    WeakLobby weak = st;
    std::string gameId = row->gameId;
    std::weak_ptr<Btn> weakBtn = b;
    std::weak_ptr<LobbyRow> weakRow = row;
    b->onAct([weak, weakRow, gameId, me, ready, weakBtn] {
      Lobby st = weak.lock();
      auto row = weakRow.lock();
      if (!alive(st) || !row) return;
      if (auto bb = weakBtn.lock()) setDisabled(bb, true);
      // Flips the value seen when the strip was drawn: 1 - 0 = 1, 1 - 1 = 0. The strip is redrawn
      // after a change, so the next button starts from the new value.
      int next = 1 - ready;
      send("PATCH", {"lobby", gameId, "players", me}, record({{k::ready, next}}), {},
           whileShown(st, [row, me, next, weakBtn](const Lobby& st, const DbResult& r) {
             if (auto bb = weakBtn.lock()) setDisabled(bb, false);
             if (r.isError) {
               networkError("ready", r);
             } else if (Table* p = playersOf(*row)->writable(playersOf(*row)->get(Key(me)))) {
               p->set(k::ready, next);
               refreshPlayers(st, row);
             }
             updatePlayers(st, row, {});
           }));
    });
    list->push_back(b);
    row->ready = b;
  }
}

void join(const Lobby& st, const std::shared_ptr<LobbyRow>& row) {
  // A game takes two players. The raw entries are counted here, so a player whose record is not
  // loaded yet still fills a place.
  if (playersOf(*row)->fieldCount() >= 2) return show_msg("too_much_ppl");
  if (row->game->str(k::state) != "lobby") return show_msg("game_already_started");
  if (lobbyStatus() != 1) return show_msg("you_already_in_some_game");
  if (!st->myUserEntry) return show_msg("dont know you");
  if (st->myUserEntry->str(k::hero).empty()) return show_msg("pick your hero first");
  // Set before the request: the join buttons are disabled unless the status is 1, so a second game
  // can't be joined while the answer is awaited.
  setStatus(3);
  WeakLobby weak = st;
  joinGame(st, row->gameId, [weak] {
    if (Lobby st = weak.lock(); alive(st)) listUpdate(st);
  });
}

void leave(const Lobby& st, const std::shared_ptr<LobbyRow>& row) {
  std::string me = lobbyId();
  if (me.empty()) return;
  // A host removes the whole game, and with it the guest's entry; a guest removes only the own
  // entry.
  DbPath path = hosts(*row) ? DbPath{"lobby", row->gameId} : DbPath{"lobby", row->gameId, "players", me};
  send("DELETE", path, Value(), {}, whileShown(st, [](const Lobby& st, const DbResult& r) {
         if (r.isError) return networkError("leave", r);
         setStatus(1);
         lobbyData()->remove(k::gameId);
         listUpdate(st);
       }));
}

void start(const Lobby& st, const std::shared_ptr<LobbyRow>& row) {
  TableRef enemies = row->game->tbl(k::enemies);
  if (!enemies || enemies->size() == 0) return show_msg("this_game_is_weird");
  // A guest can't begin the battle. The tap only asks for the state now instead of at the next
  // poll.
  if (!hosts(*row)) return updateState(st, row);
  if (row->counted < 2) return show_msg("too_few_ppl");
  // Clears every row before the requests start, so nothing else can be tapped meanwhile. The
  // callbacks below hold this row strongly because the list no longer does.
  clearList(*st);
  WeakLobby weak = st;
  std::string gameId = row->gameId;
  // The players are read again so that the battle is made from the present entries, not from those
  // of the last poll.
  updatePlayers(st, row, [weak, row, gameId] {
    Lobby st = weak.lock();
    if (!alive(st)) return;
    TableRef battle = makeLobbyBattle(*row->game, *playersOf(*row), lobbyId());
    // The battle record must be stored before the state says "battle": the guest's poll loads the
    // record as soon as it sees that word.
    send("PUT", {"games", gameId}, Value(battle), {}, whileShown(st, [row, gameId](const Lobby& st, const DbResult& r) {
           if (r.isError) return networkError("battle record", r);
           send("PATCH", {"lobby", gameId}, record({{k::state, "battle"}}), {},
                whileShown(st, [row](const Lobby& st, const DbResult& r) {
                  if (r.isError) return networkError("state", r);
                  // The host enters the battle through the same state check as the guest.
                  updateState(st, row);
                }));
         }));
  });
}

void drawRow(const Lobby& st, const TableRef& game, std::size_t i) {
  double s = scaleGraphics;
  auto row = std::make_shared<LobbyRow>();
  row->gameId = game->str(k::gameId);
  row->game = game;
  row->group = vm::newGroup(st->list);
  // i counts from 1, so the rows stand at 110, 158, 206 and so on.
  row->group->y = (110 + 48 * static_cast<double>(i - 1)) * s;
  auto scene = st->scene.lock();
  const BtnList& buttons = scene->buttons;
  WeakLobby weak = st;
  std::weak_ptr<LobbyRow> weakRow = row;
  // Wraps a row operation as a button handler with weak pointers. The row owns its buttons, so a
  // strong pointer to the row would form a cycle.
  auto onRow = [weak, weakRow](void (*fn)(const Lobby&, const std::shared_ptr<LobbyRow>&)) {
    return [weak, weakRow, fn] {
      Lobby st = weak.lock();
      auto row = weakRow.lock();
      if (alive(st) && row) fn(st, row);
    };
  };

  // Leave and start, hidden until the player belongs to the game.
  if (auto img = picture(row->group, "image/gui/btn_close.png", 50 * s, 0, s / 4)) {
    row->leave = newBtn(img);
    row->leave->w = row->leave->h = 20 * s;
    row->leave->hint = get_txt("leave");
    addOverOutBrightness(row->leave, img);
    row->leave->onAct(onRow(leave));
    img->isVisible = false;
    buttons->push_back(row->leave);
  }
  const std::string startPicture = hosts(*row) ? "image/gui/btn_next.png" : "image/gui/btn_restore.png";
  row->startImage = picture(row->group, startPicture, contentW - 50 * s, 0, s / 4);
  if (row->startImage) {
    row->start = newBtn(row->startImage);
    row->start->w = row->start->h = 20 * s;
    row->start->hint = get_txt("start");
    addOverOutBrightness(row->start, row->startImage);
    row->start->onAct(onRow(start));
    row->startImage->isVisible = false;
    buttons->push_back(row->start);
  }

  // The squad bar is the join button.
  BarRef bar = squadBar(row->group, game->tbl(k::enemies), 66 * s, 190 * s, 0);
  row->join = newBtn(bar);
  row->join->w = 66 * s;
  row->join->h = std::max(bar->h, 20 * s);
  row->join->hint = get_txt("join");
  row->join->disabledFn = [] { return Value(lobbyStatus() != 1); };
  addOverOutBrightness(row->join, bar);
  row->join->onAct(onRow(join));
  buttons->push_back(row->join);

  std::string me = lobbyId();
  TableRef players = playersOf(*row);
  if (!me.empty() && players->has(Key(me))) {
    lobbyData()->set(k::gameId, row->gameId);
    // A listed player counts as a guest at first. The host is usually listed too, so the host test
    // further down must come later to raise this to status 2.
    setStatus(3);
    setShown(row->start, true);
    setShown(row->leave, true);
  }

  auto text = [&](const std::string& t, double y, double size) {
    auto tx = platform::newText(row->group, t, 64 * s, y * s, mainFont(), size * s);
    tx->anchorX = 0;
    row->texts.push_back(tx);
  };
  text("host: " + game->str(k::hostNick), -12, 12);
  text("players: " + std::to_string(players->fieldCount()), 2, 10);
  text("ver: " + (game->has(k::ver) ? game->str(k::ver) : std::string("old")), 14, 10);
  // The age needs both stamps, since it compares two times of the database's clock. It shares the
  // version's line and is moved right to 120 so the two don't overlap.
  if (st->myUserEntry && st->myUserEntry->get(k::timestamp).isNumber() && game->get(k::timestamp).isNumber()) {
    text(lobbyGameAge(st->myUserEntry->num(k::timestamp), game->num(k::timestamp)), 14, 10);
    row->texts.back()->x = 120 * s;
  }

  if (hosts(*row)) {
    lobbyData()->set(k::gameId, row->gameId);
    setStatus(2);
  }
  if (scene->refreshDebugInfo) scene->refreshDebugInfo();
  // The row has to be in the list before refreshPlayers is called below, because that function
  // ignores rows it does not find there.
  st->rows.push_back(row);

  // Only the player's own game loads its users and polls its state. The strip is drawn at once
  // with the users already known and again as each missing one arrives.
  if (row->gameId == myGameId()) {
    TableRef known = lobbyPlayers();
    for (const auto& [key, v] : players->fields())
      if (!known->has(key))
        getUserObj(st, key.str(), [weak, weakRow](const TableRef&) {
          Lobby st = weak.lock();
          if (auto row = weakRow.lock(); st && row) refreshPlayers(st, row);
        });
    refreshPlayers(st, row);
    updateState(st, row);
  }
}

void listUpdate(const Lobby& st) {
  // One read at a time: a second call while one runs is dropped, which also leaves the timers and
  // rows alone.
  if (st->loading) return;
  resetTimers(*st);
  clearList(*st);
  st->loading = true;
  // Uses a plain callback instead of whileShown, because loading must be cleared even when the
  // scene is already dead.
  send("GET", DbPath{"lobby"}, Value(), {}, [weak = WeakLobby(st)](const DbResult& r) {
    Lobby st = weak.lock();
    if (!st) return;
    st->loading = false;
    if (r.isError) return networkError("games", r);
    if (!alive(st) || r.data.isNil()) return;
    st->games_list = lobbyGamesRecord(r.data);
    st->listRead = true;
    // A remembered game that is no longer in the list is forgotten first, so the search below can
    // find another one.
    if (!myGameId().empty() && !st->games_list->has(Key(myGameId()))) lobbyData()->remove(k::gameId);
    // The game the player hosts or is listed in is its game from this read
    // on, so a player who just joined or created sees that game alone.
    if (myGameId().empty()) {
      std::string me = lobbyId(), found;
      for (const auto& [key, v] : st->games_list->fields()) {
        const Table* g = v.tablePtr();
        if (me.empty() || !g || !g->has(k::hostNick)) continue;
        const Table* p = g->get(k::players).tablePtr();
        if (g->str(k::hostID) == me || (p && p->has(Key(me)))) {
          found = key.str();
          // A hosted game wins and ends the search. A game the player is merely listed in is kept,
          // but a later match may replace it.
          if (g->str(k::hostID) == me) break;
        }
      }
      if (!found.empty()) lobbyData()->set(k::gameId, found);
    }
    std::size_t i = 0;
    for (const TableRef& g : lobbyGamesShown(*st->games_list, myGameId())) drawRow(st, g, ++i);
  });
}

// ---- the create window ----------------------------------------------------------

// The squads offered: the named ones the catalogue has, then elite squads.
std::vector<std::pair<std::string, TableRef>> offeredSquads() {
  std::vector<std::pair<std::string, TableRef>> out;
  std::set<std::string> taken;
  auto offer = [&](const std::string& tag) {
    // The limit covers both sources together: if the catalogue has four of the six named squads,
    // at most two elite squads fill the rest. A tag already taken is not offered twice.
    if (out.size() >= kLobbySquads.size() || taken.count(tag)) return;
    ConstTableRef squad = getEnemySquadByTag(tag);
    if (!squad) return;
    ConstTableRef units = squad->tbl(k::units);
    if (!units || units->size() == 0) return;
    TableRef tags = Table::make();
    tags->readAsArray = true;
    for (const Value& u : units->items())
      if (u.isString()) tags->push(u);
    taken.insert(tag);
    out.push_back({tag, tags});
  };
  for (const auto& tag : kLobbySquads) offer(tag);
  if (ConstTableRef list = elites())
    for (const Value& e : list->items())
      if (const Table* t = e.tablePtr()) offer(t->str(k::tag));
  return out;
}

void createWindow(const Lobby& st) {
  double s = scaleGraphics;
  std::vector<std::string> txt = {get_txt("create"), "", "", "", "", "", "", ""};
  WeakLobby weak = st;
  auto ok = [weak] {
    Lobby st = weak.lock();
    if (!alive(st)) return;
    // Taken out before the reset below, which clears the choice for the next opening whether or
    // not the game is made.
    TableRef picked = st->pickedEnemies;
    st->squadButtons.clear();
    st->pickedEnemies.reset();
    // Tested again here because the status may have changed while the window was open.
    if (lobbyStatus() != 1) return;
    if (!st->myUserEntry) return show_msg("dont know you");
    if (st->myUserEntry->str(k::hero).empty()) return show_msg("pick your hero first");
    if (!picked) return show_msg("pick_enemies_first");
    TableRef game = Table::make();
    game->set(k::hostID, lobbyId());
    game->set(k::hostNick, st->myUserEntry->str(k::nick));
    game->set(k::ver, build().optionsVersion);
    game->set(k::enemies, picked);
    game->set(k::state, "lobby");
    TableRef none = Table::make();
    game->set(k::players, none);
    send("POST", DbPath{"lobby"}, Value(game), {}, whileShown(st, [](const Lobby& st, const DbResult& r) {
           if (r.isError) return networkError("create", r);
           const Table* t = r.data.tablePtr();
           std::string id = t ? t->str(k::name) : std::string();
           if (!isPushId(id)) return log("lobby: the database gave no usable game id");
           lobbyData()->set(k::gameId, id);
           WeakLobby weak = st;
           // The host joins like any other player. Without this entry the host would not be
           // counted and start would still lack a second player.
           joinGame(st, id, [weak] {
             if (Lobby st = weak.lock(); alive(st)) listUpdate(st);
           });
           // The stamp is a request of its own, filled in by the database. Its callback touches no
           // lobby state, so it needs no check that the screen is still there.
           send("PUT", {"lobby", id, "timestamp"}, Firebase::serverTime(), {}, [](const DbResult& r) {
             if (r.isError) networkError("game stamp", r);
           });
         }));
  };
  auto cancel = [weak] {
    if (Lobby st = weak.lock()) {
      st->squadButtons.clear();
      st->pickedEnemies.reset();
    }
  };
  MsgMcRef w = show_wnd_question(st->facemc, txt, ok, cancel);
  if (!w || !w->modal) return;
  st->pickedEnemies.reset();
  st->squadButtons.clear();
  st->squadTags.clear();
  // The window's group has its origin at the window's top left corner.
  double cx = w->w / 2, cy = w->h / 2;
  st->squadSelection = platform::newRoundedRect(w, cx, cy, 76 * s, 32 * s, 6 * s);
  st->squadSelection->setFillColor(0.5f, 0.5f, 0.5f, 2.0f / 3);
  st->squadSelection->isVisible = false;
  auto squads = offeredSquads();
  for (std::size_t i = 0; i < squads.size(); ++i) {
    auto& [tag, tags] = squads[i];
    // The first three squads go left and the next three right, at -40, 0 and 40 from the middle.
    // Index 4 gives x = 44 and y = 0.
    double x = cx + (i < 3 ? -44 : 44) * s, y = cy + (static_cast<double>(i % 3) - 1) * 40 * s;
    // Three enemies give a bar of 100 units, which matches the 30-unit spacing of the heads.
    double width = (10 + 30 * static_cast<double>(tags->size())) * s;
    BarRef bar = squadBar(w, tags, width, x, y);
    auto b = newBtn(bar);
    b->w = std::max(width, 30 * s);
    b->h = std::max(bar->h, 28 * s);
    std::string names;
    for (const Value& t : tags->items()) names += (names.empty() ? "" : ", ") + t.asString();
    b->hint = get_txt("host") + ": " + names + ".";
    addOverOutBrightness(b, bar);
    TableRef picked = tags;
    // Picking only marks the squad and remembers its tags; nothing is sent until the window's ok
    // handler runs.
    b->onAct([weak, picked, x, y] {
      Lobby st = weak.lock();
      if (!st || !st->squadSelection) return;
      st->squadSelection->x = x;
      st->squadSelection->y = y;
      st->squadSelection->isVisible = true;
      st->pickedEnemies = picked;
    });
    // The buttons join the window's own list, not the scene's, so they belong to the open window.
    w->modal->buttons->push_back(b);
    st->squadButtons.push_back(b);
    std::vector<std::string> list;
    for (const Value& t : tags->items()) list.push_back(t.asString());
    st->squadTags.push_back(list);
  }
}

// ---- leaving ------------------------------------------------------------------------

void leaveLobby(const Lobby& st) {
  std::string me = lobbyId();
  // The menu replaces this screen without waiting for the answers, so these callbacks only log
  // errors and hold no lobby.
  auto printOnly = [](const std::string& what) {
    return [what](const DbResult& r) {
      if (r.isError) networkError(what, r);
    };
  };
  // Works from the last list read. It goes through all games, not just the remembered one, so
  // every hosted game and every entry of the player in that list is removed.
  if (st->listRead && st->games_list && !me.empty()) {
    for (const auto& [key, v] : st->games_list->fields()) {
      const Table* g = v.tablePtr();
      if (!g) continue;
      if (g->str(k::hostID) == me) {
        send("DELETE", {"lobby", key.str()}, Value(), {}, printOnly("leave"));
      } else if (const Table* p = g->get(k::players).tablePtr(); p && p->has(Key(me))) {
        send("DELETE", {"lobby", key.str(), "players", me}, Value(), {}, printOnly("leave"));
      }
    }
  }
  lobbyData()->remove(k::gameId);
  // Only the stamp goes, which takes the player out of the online query. The user record stays for
  // the saved id to find next time.
  if (!me.empty()) send("DELETE", {"users", me, "timestamp"}, Value(), {}, printOnly("presence"));
  show_menu();
}

}  // namespace

TableRef lobbyData() {
  TableRef d = vell()->tbl(k::lobbyData);
  // Made on first use and kept in `vell`, not in the screen, so code outside the scene can read it
  // as well.
  if (!d) {
    d = Table::make();
    d->set(k::players, Table::make());
    vell()->set(k::lobbyData, d);
  }
  return d;
}

// 0 means not registered, 1 registered and in no game, 2 hosting a game, 3 joined to one. A value
// never set reads as 0.
int lobbyStatus() { return static_cast<int>(vell()->num(k::lobbyStatus)); }

void lobbyGetUserObj(const std::string& userId, std::function<void(const TableRef&)> callback) {
  // Works only while the lobby is the current, live scene; otherwise nothing is sent and the
  // callback does not run. The next two functions keep the same rule.
  if (Lobby st = shownLobby()) getUserObj(st, userId, std::move(callback));
}
void lobbyRenewMe() {
  if (Lobby st = shownLobby()) renewMe(st);
}
void lobbyUpdateMe(const std::string& attr, const Value& val, std::function<void(const Value&)> callback) {
  if (Lobby st = shownLobby()) updateMe(st, attr, val, std::move(callback));
}

LobbyScreen* lobbyScreenOf(const LocalGroup& scene) {
  auto* p = std::any_cast<Lobby>(&scene.data);
  return p ? p->get() : nullptr;
}

LocalGroupRef newScreenLobby(const Value&) {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "lobby";
  auto st = std::make_shared<LobbyScreen>();
  // The scene owns the screen data and the data points back weakly. The link is set before
  // anything else because each liveness check goes through it.
  st->scene = scene;
  scene->data = st;
  double s = scaleGraphics;
  WeakLobby weak = st;

  // ---- layers ---------------------------------------------------------------------
  if (auto bg = platform::newImage(scene, "image/background/tavern.jpg")) {
    bg->setScale(std::max(contentW / bg->width(), contentH / bg->height()));
    bg->x = contentW / 2;
    bg->y = contentH / 2;
    bg->alpha = 0.4;
  }
  // The groups are made from back to front: the list, then the buttons and windows, then the
  // online strip.
  st->list = vm::newGroup(platform::GroupRef(scene));
  setScrollable(st->list);
  st->facemc = vm::newGroup(platform::GroupRef(scene));
  st->heroRow = vm::newGroup(st->facemc);
  st->online = vm::newGroup(platform::GroupRef(scene));
  lobbyData();

  // ---- the three top buttons ----------------------------------------------------------
  auto topButton = [&](const std::string& path, double fromRight, const std::string& hint, std::function<void()> act) {
    auto img = platform::newImage(st->facemc, path);
    // A missing picture gives an empty reference and no button, which is why the disabling rules
    // below test each one.
    if (!img) return BtnRef();
    img->setScale(32 * s / std::max(1.0, static_cast<double>(img->width())));
    img->x = contentW - fromRight * s;
    img->y = 20 * s;
    auto b = newBtn(img);
    b->w = b->h = 32 * s;
    b->hint = get_txt(hint);
    addOverOutBrightness(b, img);
    b->onAct(std::move(act));
    scene->buttons->push_back(b);
    return b;
  };
  std::weak_ptr<platform::Group> face = st->facemc;
  auto windowOpen = [face] {
    // Asks at the moment of use whether a question window is open, so the buttons that use it are
    // off behind the window.
    auto f = face.lock();
    return f && windowSlot(*f).open() != nullptr;
  };
  st->back = topButton("image/button/cancel.png", 20, "back", [weak] {
    if (Lobby st = weak.lock(); alive(st)) leaveLobby(st);
  });
  st->refresh = topButton("image/button/refresh.png", 60, "refresh", [weak] {
    Lobby st = weak.lock();
    if (!alive(st)) return;
    listUpdate(st);
    renewMe(st);
    onlineUpdate(st);
  });
  if (st->refresh)
    st->refresh->disabledFn = [weak, windowOpen] {
      Lobby st = weak.lock();
      return Value(!st || st->loading || windowOpen());
    };
  st->create = topButton("image/button/plus.png", 100, "create", [weak] {
    if (Lobby st = weak.lock(); alive(st)) createWindow(st);
  });
  if (st->create) st->create->disabledFn = [windowOpen] { return Value(windowOpen()); };
  if (st->back) st->back->disabledFn = [windowOpen] { return Value(windowOpen()); };

  // ---- the hero row ------------------------------------------------------------------
  TableRef list = heroes();
  std::size_t n = list ? list->size() : 0;
  for (std::size_t i = 1; i <= n; ++i) {
    const Table* hero = list->at(i).tablePtr();
    if (!hero) continue;
    std::string tag = hero->str(k::tag), scin = hero->str(k::scin);
    auto head = vm::newGroup(st->heroRow);
    // Centres the row with 40 units between heads: four heroes stand at -60, -20, 20 and 60 from
    // the middle.
    head->x = contentW / 2 + 40 * s * (static_cast<double>(i) - static_cast<double>(n) / 2 - 0.5);
    head->y = 30 * s;
    BarRef bar = add_bar("black_bar", 28 * s);
    head->insert(bar);
    if (lobbyFileWord(scin)) pixelPicture(head, "image/heads/" + scin + ".png", 0, 0, 24 * s);
    auto b = newBtn(head);
    b->w = b->h = 28 * s;
    b->hint = get_txt("select") + ": " + tag;
    b->disabledFn = [windowOpen] { return Value(windowOpen()); };
    addOverOutBrightness(b, head);
    b->onAct([weak, tag] {
      Lobby st = weak.lock();
      if (!alive(st)) return;
      // The frame and the strip follow only after the database took the choice. The tag is stored
      // as is, and the other side finds the head by it in its own catalogue.
      updateMe(st, "hero", Value(tag), [weak](const Value&) {
        Lobby st = weak.lock();
        if (!alive(st)) return;
        redrawHeroFrame(st);
        onlineUpdate(st);
      });
    });
    scene->buttons->push_back(b);
    st->heroButtons[tag] = b;
    links()["select_hero_" + tag] = b;
  }

  scene->actEscape = [weak] {
    if (Lobby st = weak.lock(); alive(st)) leaveLobby(st);
  };
  scene->removeAll = [weak] {
    // Without this a pending poll timer would outlast the scene; its callback would do nothing but
    // still fire.
    if (Lobby st = weak.lock()) resetTimers(*st);
  };

  // ---- registration ----------------------------------------------------------------
  setStatus(0);
  // The status was put back to 0 just before, because `vell` may still hold the value of an
  // earlier visit. The list is read once registration has an outcome.
  registration(st);
  onlineUpdate(st);

  inject(scene, scene->buttons);
  return scene;
}

}  // namespace vm
