/*
 * Answers the hero screen's questions from the hero tables and the profile: where the heads hang,
 * who is unlocked and what the panel shows. Unlock marks and statistics are read straight from the
 * profile's tables, a missing table or entry counting as unset or 0. takeRunFile works differently
 * from the rest: it replaces the global run, so login_obj() holds the file's run once it reports
 * Live or Dead.
 */
#include "core/hero_select.h"

#include <algorithm>
#include <cmath>

#include "content/catalogue.h"
#include "content/keys.h"
#include "core/hero_levels.h"
#include "core/records.h"
#include "core/stats.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/value_json.h"

namespace vm {

namespace {

bool unlockMark(const Table& profile, const std::string& key) {
  ConstTableRef unlocks = profile.tbl(k::unlocks);
  return unlocks && unlocks->flag(Key(key));
}

// A new table is attached to the profile at once, so marks set through the returned reference land
// in it.
TableRef unlocksOf(Table& profile) {
  TableRef unlocks = profile.tbl(k::unlocks);
  if (!unlocks) {
    unlocks = Table::make();
    profile.set(k::unlocks, unlocks);
  }
  return unlocks;
}

}  // namespace

bool heroShown(const Table& hero, const Table& profile) {
  return hero.str(k::state) != "hidden" || profile.flag(k::show_hidden_heroes);
}

bool heroUnlocked(const Table& hero, const Table& profile) {
  return unlockMark(profile, "hero_" + hero.str(k::class_));
}

// At W 480 and GUI scale 2, five heads get (480 - 100) / 5 / 40 = 1.9, so scale 1; they hang at x
// 160, 200, 240, 280 and 320, y 30.
HeroRow heroRow(const ConstTableRef& heroes, bool showHidden, double W, double guiScale) {
  HeroRow row;
  if (!heroes) return row;
  std::vector<std::size_t> shown;
  // Positions are those of the full list, from 1, so a head still points at its own hero when
  // hidden ones are left out.
  for (std::size_t i = 1; i <= heroes->size(); ++i) {
    const Table* h = heroes->at(i).tablePtr();
    if (h && (h->str(k::state) != "hidden" || showHidden)) shown.push_back(i);
  }
  double n = static_cast<double>(shown.size());
  // An empty row leaves here, before the division by n.
  if (shown.empty()) return row;
  // The largest whole-number scale at which the row fits, never above the
  // GUI scale; a screen too narrow for any still shows the heads at 1.
  double t = std::min(std::floor((W - 50 * guiScale) / n / 40), guiScale);
  row.scale = std::max(t, std::min(1.0, guiScale));
  for (std::size_t j = 0; j < shown.size(); ++j) {
    double pos = static_cast<double>(j + 1);
    row.heads.push_back({shown[j], W / 2 + 40 * (pos - n / 2 - 0.5) * row.scale, 30 * row.scale});
  }
  return row;
}

UnlockResult unlockHero(Table& profile, const Table& hero) {
  double diamonds = profile.num(k::diamonds, 0);
  if (diamonds < kHeroPrice) return UnlockResult::NotEnoughDiamonds;
  profile.set(k::diamonds, diamonds - kHeroPrice);
  TableRef unlocks = unlocksOf(profile);
  unlocks->set(Key("hero_" + hero.str(k::class_)), true);
  unlocks->set(Key("scin_" + hero.str(k::scin)), true);
  return UnlockResult::Unlocked;
}

std::string notEnoughText(const std::string& what) {
  static const std::string kVal = "VAL";
  std::string text = get_txt("not_enought_val");
  // A text without VAL is shown as it stands.
  if (auto at = text.find(kVal); at != std::string::npos) text.replace(at, kVal.size(), get_txt(what));
  return text;
}

std::string notEnoughDiamondsText() { return notEnoughText("diamonds"); }

std::string damagedRunFileName(const std::string& heroClass) { return runFileName(heroClass) + ".damaged"; }

RunFileState takeRunFile(const std::string& heroClass) {
  std::string name = runFileName(heroClass);
  std::optional<std::string> text = loadFile(name);
  // loadRun has made the file's run the global one by the time dead is read from login_obj().
  if (loadRun(heroClass)) return login_obj()->flag(k::dead) ? RunFileState::Dead : RunFileState::Live;
  if (!text) return RunFileState::None;
  // Neither the file nor its backup reads as a run: keep its bytes beside
  // it before a new run's save replaces it.
  saveFile(damagedRunFileName(heroClass), *text);
  log(name + ": damaged, kept as " + damagedRunFileName(heroClass));
  return RunFileState::Damaged;
}

std::string continueHint(const Table& run) {
  ConstTableRef deck = run.tbl(k::deck);
  ConstTableRef map = run.tbl(k::map);
  std::string hint = get_txt("cards") + ": " + std::to_string(deck ? deck->size() : 0) + ", " + get_txt("act") +
                     ": " + formatNumber(map ? map->num(k::lvl, 1) : 1);
  if (run.flag(k::daily) && run.has(k::_ordinaldate))
    hint += ", " + get_txt("daily") + ": " + run.get(k::_ordinaldate).toDisplay();
  return hint;
}

std::string heroName(const Table& hero, const Table& profile) {
  Key nick("hero_nick_" + hero.str(k::tag));
  if (profile.has(nick)) return profile.get(nick).toDisplay();
  return get_txt("hero_" + get_name_id(hero.str(k::tag)));
}

HeroFigures heroFigures(const Table& hero, const Table& profile, const Catalogue& c) {
  HeroFigures f;
  std::string cls = hero.str(k::class_);
  ConstTableRef stats = profile.tbl(k::stats);
  auto stat = [&](const std::string& id) { return stats ? stats->num(Key(id), 0) : 0.0; };
  f.level = static_cast<int>(stat(cls + "_lvl"));
  f.exp = stat(cls + "_exp");
  f.nextXp = get_lvl_xp(f.level + 1);
  f.wins = stat("wins" + cls);
  ConstTableRef unlocks = profile.tbl(k::unlocks);
  std::size_t met = 0;
  if (c.cards)
    for (const Value& v : c.cards->items()) {
      const Table* card = v.tablePtr();
      if (!card || card->str(k::class_) != cls) continue;
      ++f.cards;
      std::int64_t type = card->integer(k::ctype, 0);
      // Cards of another type still count in cards, but not in byType, whose entry 0 stays unused.
      if (type >= 1 && type <= 3) ++f.byType[type];
      // Only the mark 2 counts as met; a missing mark reads as 0.
      if (unlocks && unlocks->num(Key("card_" + get_name_id(card->str(k::tag))), 0) == 2) ++met;
    }
  // Rounded down: 1 met card of 200 gives 0, which differs from no value, the state before the
  // first card is met.
  if (met > 0 && f.cards > 0) f.cardShare = static_cast<int>(std::floor(100.0 * double(met) / double(f.cards)));
  return f;
}

}  // namespace vm
