// The co-op lobby (scene "lobby", module "src/screenLobby"): the meeting
// place of co-op battles, reached only in builds with options_multiplayer
// (the main menu's co-op button) and from a finished co-op battle.
//
//   vm::show_lobby();
//
// On entry the player is registered on the co-op database (setting
// "db_coop"; its user id is kept in the profile as `lobbyId`) and stamped
// present; the top row picks the hero, the strip at the bottom shows who
// was online in the last five minutes, the list shows the open games (or
// only the player's own). A player creates a game for a squad (the plus
// button), joins one by its squad bar, marks itself ready, leaves, and the
// host starts: it writes the battle record games/<gameId> and the game's
// state "battle", which every player's poll finds; each then opens its
// battle on a fresh run of its hero, which never writes a run file.
// Back and Escape leave for the menu, taking the player's games and its
// presence stamp off the database.
//
// Lobby state that outlives the screen: vell.lobbyData {players (user id ->
// user record, every one fetched), gameId} and vell.lobbyStatus (0
// registering, 1 free, 2 host of a game, 3 guest of a game).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/director.h"
#include "framework/firebase.h"
#include "framework/tavikWidgets.h"
#include "platform/timer.h"

namespace vm {

inline constexpr const char* kLobbyModule = "src/screenLobby";

// The squads the create window offers, in its order (left column, then the
// right); a squad the catalogue lacks gives its place to the next elite
// squad of the catalogue that is not offered yet.
extern const std::vector<std::string> kLobbySquads;

// One listed game.
struct LobbyRow {
  std::string gameId;
  TableRef game;
  platform::GroupRef group, playersStrip;
  BtnRef leave, start, join, ready;
  platform::ImageRef startImage;
  std::vector<platform::TextRef> texts;  // host, players, ver, then the age when known
  int counted = 0;                       // players drawn by the players strip
};

// What the scene keeps (its `data`), for the tests.
struct LobbyScreen {
  std::weak_ptr<LocalGroup> scene;
  platform::GroupRef list, facemc, heroRow, online;
  BtnRef back, refresh, create;
  std::map<std::string, BtnRef> heroButtons;   // by hero tag
  platform::RectRef heroFrame;
  std::vector<std::shared_ptr<LobbyRow>> rows;
  std::vector<platform::GroupRef> onlineTiles;
  TableRef myUserEntry;  // the own user record once fetched
  TableRef games_list;   // the games of the last list read (checked), by id
  bool loading = false;  // a list read is in flight
  bool listRead = false;
  platform::timer::TimerId timerUpdateState = 0, timerUpdatePlayers = 0;
  // The create window while it is open.
  std::vector<BtnRef> squadButtons;
  std::vector<std::vector<std::string>> squadTags;
  platform::RectRef squadSelection;
  TableRef pickedEnemies;
};

LocalGroupRef newScreenLobby(const Value& prms);
// The scene's state, or null for another scene.
LobbyScreen* lobbyScreenOf(const LocalGroup& scene);

// The lobby's operations on the shown lobby (nothing when another scene
// is shown).
// GET users/<userId>/: a record is kept in vell.lobbyData.players (the own
// one also as myUserEntry), then callback(record).
void lobbyGetUserObj(const std::string& userId, std::function<void(const TableRef&)> callback = {});
// The presence stamp: PUT users/<lobbyId>/timestamp with the server time.
void lobbyRenewMe();
// Sets a field of the own record here and on the database; on success
// callback(answer) and a presence stamp. Refused with a toast before the
// player is registered and its record known.
void lobbyUpdateMe(const std::string& attr, const Value& val, std::function<void(const Value&)> callback = {});

// vell.lobbyData, made when missing.
TableRef lobbyData();
int lobbyStatus();

}  // namespace vm
