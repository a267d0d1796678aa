// The unit art set table: 109 rows in table order, their combat rows and
// their presentation values.
#include <initializer_list>
#include <string>

#include "art/ostrelArt.h"

namespace vm::art {
namespace {

// The three values of the radius column in kCombat; each row uses one of them unchanged.
constexpr double kSmall = 16, kStandard = 20, kHuge = 30;
// Base ranges, which some rows adjust in place: minotaur's kMelee * 1.5 is 45, dragon's kMelee * 2
// is 60, elf's kArrow + 20 is 230 and highelf's kArrow + 40 is 250. Changing a base moves those
// rows as well.
constexpr double kMelee = 30, kMagic = 180, kArrow = 210;
// Speeds have no column in kCombat. speedOf picks one of these five by name, so the speed of a new
// row is decided there.
constexpr double kVerySlow = 8, kSlow = 10, kNormal = 12, kFast = 14, kVeryFast = 16;

// These two ids are named because many rows share them, while the other ids are written out in the
// rows. They need not go together: skelet has weapon_meele with monster_def, and medusa has
// monster_stuff with armor_light.
const char* const kMonsterWeapon = "monster_stuff";
const char* const kMonsterArmor = "monster_def";

// One row of kCombat, filled by position, so the field order must match the braces of each row.
// Five numbers stand side by side, and two of them swapped would still compile. giant_rat reads as
// lvl 0, dmg 14, range 30, hp 70, radius 16 and, after the two ids, cost 400. The order differs
// from the arguments of setStats, which takes the speed between range and hp.
struct CombatRow {
  const char* name;
  double lvl, dmg, range, hp, radius;
  // Both ids point at string literals, so a row owns nothing and needs no cleanup.
  const char* weapon;
  const char* armor;
  double cost;
};

// The 98 rows with combat values, in table order.
const CombatRow kCombat[] = {
    {"giant_rat", 0, 14, kMelee, 70, kSmall, kMonsterWeapon, kMonsterArmor, 400},
    {"skelet", 1, 18, kMelee, 90, kStandard, "weapon_meele", kMonsterArmor, 500},
    {"zombe", 1, 16, kMelee, 140, kStandard, kMonsterWeapon, kMonsterArmor, 500},
    {"spider", 2, 22, kMelee, 110, kSmall, kMonsterWeapon, kMonsterArmor, 600},
    {"spiderling", 0, 8, kMelee, 40, kSmall, kMonsterWeapon, kMonsterArmor, 200},
    {"vampire", 4, 40, kMelee, 300, kStandard, "weapon_meele", "armor_light", 1500},
    {"medusa", 4, 35, kArrow, 260, kStandard, kMonsterWeapon, "armor_light", 1600},
    {"garpy", 2, 20, kMelee, 120, kStandard, kMonsterWeapon, kMonsterArmor, 700},
    {"goblin", 0, 10, kMelee, 60, kSmall, "weapon_meele", "armor_light", 250},
    {"goblin_archer", 1, 12, kArrow, 50, kSmall, "weapon_bow", "armor_light", 350},
    {"goblin_shaman", 2, 14, kMagic, 60, kSmall, "staff_green", "armor_mage", 450},
    {"goblin_warrior", 2, 18, kMelee, 110, kSmall, "weapon_meele", "armor_heavy", 500},
    {"tax_collector", 0, 0, kMelee, 60, kStandard, "weapon_meele", "armor_mage", 300},
    {"warrior", 1, 20, kMelee, 160, kStandard, "weapon_meele", "armor_heavy", 600},
    {"paladin", 3, 30, kMelee, 280, kStandard, "weapon_meele", "armor_heavy", 1400},
    {"dwarrior", 2, 26, kMelee, 240, kStandard, "weapon_axe", "armor_heavy", 900},
    {"ranger", 2, 22, kArrow, 120, kStandard, "weapon_bow", "armor_light", 800},
    {"mag_blue", 3, 40, kMagic, 90, kStandard, "staff_blue", "armor_mage", 1200},
    {"mag_red", 3, 45, kMagic, 85, kStandard, "staff_red", "armor_mage", 1300},
    {"mag_black", 4, 55, kMagic, 80, kStandard, "staff_black", "armor_mage", 1750},
    {"gnom", 1, 14, kMelee, 90, kSmall, "weapon_meele", "armor_light", 350},
    {"elf", 2, 24, kArrow + 20, 100, kStandard, "weapon_bow", "armor_light", 900},
    {"mag_evil", 5, 60, kMagic, 120, kStandard, "staff_black", "armor_mage", 2000},
    {"elf_evil", 3, 30, kArrow + 20, 110, kStandard, "weapon_bow", "armor_light", 1100},
    {"warrior_defender", 3, 22, kMelee, 320, kStandard, "weapon_meele", "armor_heavy", 1100},
    {"minotaur", 6, 70, kMelee * 1.5, 900, kHuge, kMonsterWeapon, kMonsterArmor, 2500},
    {"orc_beast", 5, 55, kMelee * 1.5, 700, kHuge, kMonsterWeapon, kMonsterArmor, 2200},
    {"trol", 6, 65, kMelee * 1.5, 1100, kHuge, kMonsterWeapon, kMonsterArmor, 2800},
    {"mag_white", 4, 30, kMagic, 100, kStandard, "staff_white", "armor_mage", 1500},
    {"barbarian", 3, 38, kMelee, 260, kStandard, "weapon_axe", "armor_light", 1100},
    {"bastard", 3, 34, kMelee, 240, kStandard, "weapon_meele", "armor_light", 1000},
    {"highelf", 4, 36, kArrow + 40, 150, kStandard, "weapon_bow", "armor_light", 1600},
    {"orc", 3, 32, kMelee, 300, kStandard, "weapon_axe", "armor_heavy", 1000},
    {"goblin_sniper", 2, 26, kArrow + 40, 60, kSmall, "weapon_bow", "armor_light", 700},
    {"dubolom", 5, 45, kMelee * 1.5, 1000, kHuge, kMonsterWeapon, kMonsterArmor, 2200},
    {"knightarcher", 3, 28, kArrow, 200, kStandard, "weapon_bow", "armor_heavy", 1200},
    {"genie", 6, 60, kMagic, 400, kStandard, kMonsterWeapon, "armor_mage", 2600},
    {"dragon", 15, 150, kMelee * 2, 9000, kHuge, kMonsterWeapon, kMonsterArmor, 5000},
    {"witch", 4, 42, kMagic, 130, kStandard, "staff_black", "armor_mage", 1500},
    {"skeletarcher", 2, 20, kArrow, 80, kStandard, "weapon_bow", kMonsterArmor, 600},
    {"skeletwarrior", 3, 28, kMelee, 180, kStandard, "weapon_meele", kMonsterArmor, 800},
    {"succubus", 5, 50, kMelee, 350, kStandard, kMonsterWeapon, "armor_light", 2000},
    {"ent", 7, 60, kMelee * 2, 1500, kHuge, kMonsterWeapon, kMonsterArmor, 3000},
    {"skeletmage", 3, 36, kMagic, 90, kStandard, "staff_black", "armor_mage", 1000},
    {"airgolem", 8, 70, kMelee * 1.5, 1600, kHuge, kMonsterWeapon, kMonsterArmor, 3500},
    {"golem", 7, 75, kMelee * 1.5, 1800, kHuge, kMonsterWeapon, kMonsterArmor, 3200},
    {"sorcerer", 5, 55, kMagic, 140, kStandard, "staff_red", "armor_mage", 1900},
    {"knight", 4, 40, kMelee, 400, kStandard, "weapon_meele", "armor_heavy", 1700},
    {"ninja", 4, 44, kMelee, 220, kSmall, "weapon_meele", "armor_light", 1500},
    {"divine", 5, 40, kMagic, 260, kSmall, "staff_white", "armor_mage", 1800},
    {"kitana", 5, 48, kMelee, 260, kSmall, "weapon_meele", "armor_light", 1800},
    {"fortune", 4, 34, kMagic, 200, kSmall, "staff_blue", "armor_mage", 1500},
    {"scout", 3, 30, kArrow, 200, kSmall, "weapon_bow", "armor_light", 1200},
    {"mummy", 4, 36, kMelee, 380, kSmall, kMonsterWeapon, kMonsterArmor, 1400},
    {"monkeyqueen", 5, 46, kMelee, 300, kSmall, kMonsterWeapon, "armor_light", 1800},
    {"wizardess", 5, 52, kMagic, 200, kSmall, "staff_blue", "armor_mage", 1900},
    {"oathbreaker", 6, 60, kMelee, 420, kSmall, "weapon_meele", "armor_heavy", 2200},
    {"shiva", 7, 58, kMagic, 400, kSmall, "staff_blue", "armor_mage", 2600},
    {"sila", 6, 64, kMelee, 480, kSmall, kMonsterWeapon, "armor_heavy", 2400},
    {"demon", 8, 80, kMelee, 600, kSmall, kMonsterWeapon, kMonsterArmor, 3000},
    {"airbow", 4, 32, kArrow, 160, kStandard, "weapon_bow", "armor_light", 1400},
    {"airbow_blue", 5, 38, kArrow, 180, kStandard, "weapon_bow", "armor_light", 1600},
    {"airsword", 5, 42, kMelee, 260, kStandard, "weapon_meele", "armor_light", 1600},
    {"sandpriest", 5, 44, kMagic, 220, kStandard, "staff_red", "armor_mage", 1700},
    {"sandspear", 5, 46, kMelee * 1.5, 300, kStandard, "weapon_meele", "armor_light", 1700},
    {"gnome_axe", 2, 24, kMelee, 160, kSmall, "weapon_axe", "armor_heavy", 600},
    {"gnome_sekira", 3, 30, kMelee, 180, kSmall, "weapon_axe", "armor_heavy", 750},
    {"gnome_range", 2, 20, kArrow, 100, kSmall, "weapon_bow", "armor_light", 600},
    {"gnome_mage", 3, 30, kMagic, 90, kSmall, "staff_blue", "armor_mage", 800},
    {"gnome_rifle", 3, 34, kArrow + 20, 110, kSmall, "weapon_rifle", "armor_light", 900},
    {"dragonheads1", 10, 90, kMagic, 3000, kHuge, kMonsterWeapon, kMonsterArmor, 4000},
    {"dragonheads2", 11, 100, kMagic, 3500, kHuge, kMonsterWeapon, kMonsterArmor, 4300},
    {"dragonheads3", 12, 110, kMagic, 4000, kHuge, kMonsterWeapon, kMonsterArmor, 4600},
    {"knightmace", 4, 38, kMelee, 380, kStandard, "weapon_mace", "armor_heavy", 1500},
    {"warrior_mace", 2, 24, kMelee, 200, kStandard, "weapon_mace", "armor_heavy", 800},
    {"veigar", 9, 90, kMagic, 900, kHuge, "staff_black", "armor_mage", 3800},
    {"knightspear", 4, 36, kMelee * 1.5, 360, kStandard, "weapon_meele", "armor_heavy", 1500},
    {"knightsword", 4, 40, kMelee, 380, kStandard, "weapon_meele", "armor_heavy", 1500},
    {"renekton", 8, 80, kMelee * 1.5, 1200, kHuge, kMonsterWeapon, kMonsterArmor, 3400},
    {"pirate", 3, 30, kMelee, 240, kStandard, "weapon_meele", "armor_light", 1000},
    {"goblin_axe", 1, 16, kMelee, 90, kSmall, "weapon_axe", "armor_light", 400},
    {"goblin_elder", 3, 20, kMagic, 100, kSmall, "staff_green", "armor_mage", 700},
    {"goblin_shield", 2, 12, kMelee, 160, kSmall, "weapon_meele", "armor_heavy", 500},
    {"goblin_sword", 1, 16, kMelee, 100, kSmall, "weapon_meele", "armor_light", 400},
    {"mermaid", 4, 34, kMagic, 240, kStandard, kMonsterWeapon, "armor_light", 1500},
    {"angel", 8, 70, kMelee, 800, kStandard, "weapon_meele", "armor_heavy", 3200},
    {"amazon", 4, 40, kMelee * 1.5, 300, kStandard, "weapon_meele", "armor_light", 1500},
    {"bigsmith", 5, 50, kMelee, 600, kHuge, "weapon_mace", "armor_heavy", 2000},
    {"nasus", 9, 85, kMelee * 1.5, 1500, kHuge, kMonsterWeapon, kMonsterArmor, 3800},
    {"azir", 9, 80, kMagic, 1300, kHuge, "staff_red", "armor_mage", 3800},
    {"goblin_swords", 2, 22, kMelee, 110, kSmall, "weapon_meele", "armor_light", 550},
    {"archer", 1, 18, kArrow, 90, kStandard, "weapon_bow", "armor_light", 500},
    {"warrior_hero", 3, 30, kMelee, 300, kStandard, "weapon_meele", "armor_heavy", 1200},
    {"mingmage", 3, 34, kMagic, 100, kStandard, "staff_red", "armor_mage", 1000},
    {"worker", 0, 8, kMelee, 80, kStandard, "weapon_mace", "armor_light", 200},
    {"midsmith", 2, 22, kMelee, 220, kStandard, "weapon_mace", "armor_heavy", 700},
    {"orc_heavy", 4, 40, kMelee, 420, kStandard, "weapon_axe", "armor_heavy", 1500},
    {"dwarriorshadow", 4, 36, kMelee, 320, kStandard, "weapon_axe", "armor_heavy", 1400},
};

// The eleven rows without combat values, then nothing else.
const char* const kPlain[] = {"sheep", "tornado", "fox", "rabbit", "ram", "magic_camouflage",
                              "ram_red", "witch_red", "vampire_red", "elf_grey", "azir_recolor"};

// Compares whole names, so "ram" does not match "ram_red". Because name is a std::string, ==
// compares the text and not the pointers.
bool among(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Tries the lists from top to bottom and returns at the first that holds the name. Keep each name
// in one list only, since a second entry further down would have no effect. hasStats is true for
// the kCombat rows and false for the kPlain ones.
double speedOf(const std::string& n, bool hasStats) {
  // Tested before hasStats, so a name listed here gets 8 with or without combat values.
  if (among(n, {"zombe", "tax_collector", "dubolom", "dragon", "ent"})) return kVerySlow;
  // No kPlain name is in the list above, so all of them stop here with 10: elf_grey gets 10, while
  // elf goes on to 16 below. The names listed here are combat rows with the same speed.
  if (!hasStats ||
      among(n, {"mag_blue", "mag_red",  "mag_black", "gnom",   "mag_evil", "minotaur",    "orc_beast",
                "trol",     "mag_white", "airgolem", "golem",  "sorcerer", "knight",      "ninja",
                "divine",   "kitana",    "fortune",  "scout",  "mummy",    "monkeyqueen", "wizardess",
                "oathbreaker", "shiva",  "sila",     "demon"}))
    return kSlow;
  if (among(n, {"giant_rat", "spider", "spiderling", "medusa", "garpy", "goblin", "goblin_archer", "paladin",
                "ranger", "barbarian", "bastard", "goblin_sniper", "renekton", "goblin_axe", "goblin_elder",
                "mingmage", "worker", "midsmith", "orc_heavy"}))
    return kFast;
  if (among(n, {"elf", "elf_evil", "highelf"})) return kVeryFast;
  // Combat rows in none of the lists, such as warrior and skelet, get 12. A name misspelt in a
  // list above also ends here, without a message, so check the spelling against kCombat.
  return kNormal;
}

// Sets h and the shadow for both combat and plain rows. It chooses by s.id, so the set must
// already carry its table name when this is called.
void presentation(SetObj& s) {
  const std::string& n = s.id;
  // A name takes the first branch that matches, and a row named in none keeps the h it came with.
  // Recoloured rows do not inherit from their model: ram_red has 12 where ram has 20, while
  // azir_recolor gets 68 only because it is listed beside azir.
  if (n == "ram_red") s.h = 12;
  else if (among(n, {"sheep", "fox", "rabbit", "ram"})) s.h = 20;
  else if (among(n, {"giant_rat", "magic_camouflage"})) s.h = 30;
  else if (among(n, {"spider", "spiderling", "gnom"})) s.h = 40;
  else if (among(n, {"minotaur", "orc_beast", "genie", "sandpriest", "sandspear"})) s.h = 60;
  else if (among(n, {"azir", "azir_recolor"})) s.h = 68;
  else if (n == "renekton") s.h = 76;
  else if (among(n, {"trol", "dubolom", "ent", "golem", "veigar"})) s.h = 80;
  else if (n == "dragon") s.h = 140;
  else if (n == "airgolem") s.h = 160;

  // A second chain, independent of the one for h, so a row may appear in one and not in the other:
  // nasus gets a shadow here but no h above, and dragon the reverse. Rows not named keep the
  // shadow they had.
  if (among(n, {"spider", "spiderling", "minotaur", "orc_beast", "trol", "ent", "airgolem", "golem", "veigar",
                "renekton", "nasus", "azir"}))
    s.shadow = "shadow_big";
  else if (among(n, {"genie", "sorcerer", "knight", "sheep", "fox", "rabbit", "ram"}))
    s.shadow = "shadow_small";
  else if (among(n, {"dragonheads1", "dragonheads2", "dragonheads3"}))
    s.shadow = "shadow_huge";
  else if (among(n, {"ninja", "divine", "kitana", "fortune", "scout", "mummy", "monkeyqueen", "wizardess",
                     "oathbreaker", "shiva", "sila", "demon"}))
    s.shadow = "shadow_chi";
}

// The other values of the rows that have them.
void extras(SetObj& s) {
  // One long else-if chain, so a row takes a single branch, the first that names it. A row that
  // needs values from two groups needs a branch of its own or an inner test, as vampire and elf
  // show. Only the goblin test at the end stands outside the chain.
  const std::string& n = s.id;
  if (n == "giant_rat") {
    s.dodge = 35;
    s._rush = true;
    s._animal = true;
  } else if (n == "tax_collector") {
    s._passive = true;
    s._taxman = true;
    s.limit = 1;
    s.limit_per_house = 1;
    s.house = "castle";
  } else if (n == "mag_black") {
    // Kept apart from the other mages below, because its mana of 150 and damage_frame of 11 differ
    // from their 100 and 8, and it alone has the drain life effects and a house limit.
    s.resist = 30;
    s.house = "wizard_guild";
    s.limit = 3;
    s.limit_per_house = 0;
    s.damage_frame = 11;
    s.dmg_cast_self = "magic_drain_life_cast";
    s.dmg_cast_tar = "magic_drain_life_target";
    s.mana = 150;
    s.vamp = 10;
    s.spells = {"plague"};
  } else if (n == "dragon") {
    // Sets _giant itself, since the chain ends here for the dragon and the branch for giants
    // further down is not reached.
    s.regen = 1;
    s.armor = 100;
    s.resist = 100;
    s._giant = true;
  } else if (among(n, {"skelet", "zombe", "skeletarcher", "skeletwarrior", "skeletmage", "mummy"})) {
    s._undead = true;
  } else if (n == "vampire") {
    // Separate from the undead list above because of vamp, so it has to set _undead again.
    s.vamp = 30;
    s._undead = true;
  } else if (among(n, {"spider", "spiderling", "monkeyqueen"})) {
    s._animal = true;
    // Of these three only the spider gets poison; spiderling and monkeyqueen get just the animal
    // flag.
    if (n == "spider") s.poison_power = 5;
  } else if (among(n, {"ranger", "elf", "highelf", "scout"})) {
    s._hunter = true;
    // For ranger, highelf and scout this writes an explicit 0, replacing any dodge the set already
    // had; elf gets 15.
    s.dodge = n == "elf" ? 15 : 0;
  } else if (among(n, {"paladin", "mag_white", "divine", "angel"})) {
    s._holy = true;
    // The other three take only the flag. Assigning the list replaces earlier spells and does not
    // add to them.
    if (n == "mag_white") s.spells = {"heal"};
  } else if (among(n, {"minotaur", "trol", "ent", "airgolem", "golem", "dragonheads1", "dragonheads2",
                       "dragonheads3"})) {
    // The flag is common to the whole group, and the inner tests add what differs: regen 5 for
    // trol, regen 8 for ent and armor 60 for golem. The others get nothing more.
    s._giant = true;
    if (n == "trol") s.regen = 5;
    if (n == "ent") s.regen = 8;
    if (n == "golem") s.armor = 60;
  } else if (among(n, {"mag_blue", "mag_red", "mag_evil", "witch", "skeletmage", "sorcerer", "veigar"})) {
    // Shared by the whole branch. mag_blue, mag_red and witch then each get one spell, and the
    // names without an inner test keep the spells they had.
    s.mana = 100;
    s.damage_frame = 8;
    if (n == "mag_blue") s.spells = {"frost"};
    if (n == "mag_red") s.spells = {"fireball"};
    // The witch keeps the mana of 100 and damage_frame of 8 set just above, and gets her poison on
    // top. witch_red is a plain row and does not pass through extras, so it takes none of this.
    if (n == "witch") {
      s.poison_power = 10;
      s.spells = {"poison"};
      s.dmg_cast_self = "magic_poison_cast";
    }
  } else if (among(n, {"ninja", "kitana"})) {
    s.dodge = 30;
    s.dmg_crit_c = 20;
  } else if (among(n, {"warrior_defender", "knight", "goblin_shield"})) {
    // knight gets 40, warrior_defender and goblin_shield 30.
    s.armor = n == "knight" ? 40 : 30;
  }
  // rfind with position 0 can match only at the start, so this is a prefix test: "goblin" and
  // "goblin_archer" both pass. It is outside the chain so that goblin_shield gets its armor of 30
  // and this flag too. A new row whose name starts with "goblin" is flagged without further work.
  if (n.rfind("goblin", 0) == 0) s._goblin = true;
}

}  // namespace

// Creates one set for each row through iniSet and fills it in place: first the combat rows, then
// the plain ones, and last the atlas links, which need the sets to exist.
void OstrelArt::buildTable() {
  for (const CombatRow& row : kCombat) {
    SetObj& s = iniSet(row.name);
    // The speed is worked out here and slipped in between range and hp. For giant_rat the numbers
    // passed are 0, 14, 30, 14, 70 and 16, then the two ids and the cost of 400.
    setStats(s, row.lvl, row.dmg, row.range, speedOf(row.name, true), row.hp, row.radius, row.weapon, row.armor,
             row.cost);
    presentation(s);
    // Runs last, so where an earlier call writes the same field, the value from extras stays.
    extras(s);
  }
  for (const char* name : kPlain) {
    SetObj& s = iniSet(name);
    // setStats, which carries the speed of a combat row, is not called for plain rows, so the
    // speed is stored directly. They get no extras either.
    s.s = speedOf(name, false);
    presentation(s);
  }
  // Pairs of a recoloured row and the row whose atlas id it takes. The left names are all in
  // kPlain; the right ones may come from either table, as ram is plain and witch a combat row.
  static const std::pair<const char*, const char*> recolours[] = {{"ram_red", "ram"},
                                                                  {"witch_red", "witch"},
                                                                  {"vampire_red", "vampire"},
                                                                  {"elf_grey", "elf"},
                                                                  {"azir_recolor", "azir"}};
  // sets[name] is dereferenced at once, so each left name must have been created by the loops
  // above. Add a new recolour to kPlain as well as to the pairs.
  for (auto [name, atlas] : recolours) sets[name]->atlas_id = atlas;
}

}  // namespace vm::art
