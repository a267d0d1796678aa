// The co-op lobby's records and the rules the lobby screen (src/screenLobby)
// applies to them, apart from the screen: what a record read from the co-op
// database may hold, which lobby games are listed and in which order, the
// age of a game, the battle record the host writes when it starts, and the
// map point every player's battle opens with.
//
// Records of the co-op database (below its base address, the setting
// "db_coop"):
//   users/<userId>   {nick, ver, build, hero, timestamp}       a player
//   lobby/<gameId>   {hostID, hostNick, ver, enemies, state, players {userId: {ready}}, timestamp}
//   games/<gameId>   {state, turn, players_l, players {userId: {_p}}, enemies, gameId, hostID}
//
// Everything read from the database goes through the checks here first:
// a field of the wrong type is dropped (a text too long, a number out of
// its range, an enemy list that is no list of tags), and a map keyed by
// ids keeps only the keys that are database keys, so no id read from the
// database or the profile reaches a path unless it is one.
#pragma once

#include <string>
#include <vector>

#include "framework/value.h"

namespace vm {

// The player's own user record fetched, with `userId`; its fields checked.
// Nothing when the answer is no record.
TableRef lobbyUserRecord(const Value& answer, const std::string& userId);

// A lobby game read from the database, its fields checked (`players` a
// map of user ids to {ready 0 or 1}), with `gameId`. Nothing when it is no
// record.
TableRef lobbyGameRecord(const Value& answer, const std::string& gameId);

// The `players` map of a lobby game read on its own (lobby/<id>/players).
TableRef lobbyPlayersRecord(const Value& answer);

// The lobby games read (the answer of GET lobby), each checked, keyed by
// game id; ids that are no database keys are left out.
TableRef lobbyGamesRecord(const Value& answer);

// The games the list shows, in its order: games without `hostNick` are
// left out; with myGameId set, only that game; then by `ver` as a number,
// highest first (none counts as 0), equal versions by `timestamp`, newest
// first (none counts as 0).
std::vector<TableRef> lobbyGamesShown(const Table& games, const std::string& myGameId);

// The version a game was made with, as a number ("1.000" -> 1; none: 0).
double lobbyVersion(const Value& ver);

// The age of a game from the two server stamps: t = floor((own - game) /
// 1000) seconds, shown as floor(t / 60) + "m" when t > 60, else t + "s".
std::string lobbyGameAge(double ownStampMs, double gameStampMs);

// The battle record the host writes at games/<gameId> when it starts:
// {state "starting", turn 1, players_l, players {userId: {_p}} with seats
// 1, 2 ... over `players` in its order, enemies, gameId, hostID}.
TableRef makeLobbyBattle(const Table& game, const Table& players, const std::string& hostId);

// The map point a co-op battle opens with: {ptype "elite", lvl 3, pve,
// game, myUserEntry, party {tag "Stage 1", lvl 3, units = game.enemies}}.
TableRef coopMapPoint(const TableRef& lobbyBattle, const TableRef& myUserEntry);

// A name the lobby may put into a picture's file name (a build id): 1..32
// of a-z, 0-9, "_" and "-".
bool lobbyFileWord(const std::string& word);

}  // namespace vm
