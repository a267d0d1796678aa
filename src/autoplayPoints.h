// The autoplay's players of the map's point screens: the shop buys one
// thing the gold pays for and leaves, the tavern heals (or upgrades a card
// when the hero is nearly whole), the forge leaves at once, the mini-games
// turn the wheel or flip their cards and leave, the skull gate is touched
// until it goes on. installAutoplayPlayers() adds them.
#pragma once

namespace vm {

void installPointPlayers();

}  // namespace vm
