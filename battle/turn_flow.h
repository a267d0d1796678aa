// The battle's clock work: the loading steps (one a frame), the one-shot
// battle start, the per-frame turn driver (ends and starts of turns that
// wait and are retried, the fallen leaving the field, the enemy side acting
// one combatant at a time, upkeep, the verdict), the end of the player's
// turn and the turn banners. Everything runs as tasks of the battle clock;
// the driver answers Idle on frames where it only waits (for windows,
// status work, banners, animations), so fast mode jumps over them.
//
//   Battle b(ctx);      // piles and hero
//   openBattle(b);      // hero stacks, encounter, the rules' hooks, loading
//   b.tick();           // every frame (or runUntilPlayer headless)
//
// The player's end of turn is asked with the end-turn command (or an
// effect: `endTurn`, `stealturn`); the driver acts on it on its next frame,
// once per turn number.
#pragma once

#include <cstdint>

#include "battle/battle.h"

namespace vm::battle {

// Opens the battle: the hero's starting stacks, the encounter (enemies or a
// treasure point's chests), the enemy-move and orb rules, the loading steps
// and the turn driver.
void openBattle(Battle& b);

// Ends the player's turn: the energy is lost (kept under `energysave`),
// `retaincards` opens a choice of hand cards to keep, then turnEnd.
void turnGame(Battle& b);
// Ends the turn of the side on turn, then starts the other's. Each waits,
// retried by the driver every frame: an end while a window is open; a
// start while a window, status work or a banner runs, or a verdict is due.
void turnEnd(Battle& b);
void turnStart(Battle& b);

// Whether the player may act now and nothing waits before it: the player's
// turn, no window, no pending status work, banner or turn change.
bool awaitingPlayer(const Battle& b);
// Frames in fast mode until the player may act, the battle has a verdict,
// or nothing is left to run (false then, and when the frame limit is
// reached).
bool runUntilPlayer(Battle& b, std::int64_t maxFrames = 10'000'000);

}  // namespace vm::battle
