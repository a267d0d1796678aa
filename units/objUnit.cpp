/*
 * Builds an animated figure from an art set and keeps its running animation and its row of status
 * icons up to date. Making a view does not start an animation; that happens when setAct or setDir
 * runs chooseAnimation. Stack values take a separate path: setStack and setStacks just store
 * numbers, and refreshStatuses turns them into icons, which iconOf makes on first need and keeps
 * for reuse. The status list, the stack array and the icon map share one index, so the list's
 * order must not change while a view uses it.
 */
#include "units/objUnit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "art/artDisplay.h"
#include "art/tavikShaderMulti.h"
#include "battle/stats.h"
#include "content/keys.h"
#include "core/rule_text.h"
#include "framework/buildflags.h"
#include "framework/log.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "platform/files.h"

namespace vm {

namespace {

// Nine slots for eight directions: straight up lies on the seam of the angle, where dirIndex can
// give 1 or 9, so both ends hold "nw".
const char* const kSides[] = {"nw", "w", "sw", "s", "se", "e", "ne", "n", "nw"};
const char* const kParts[] = {"hair", "scin", "extra1", "extra2", "extra3"};

// Returns a reference into the set, so what makeSprites writes through it stays with the set. A
// name not tested here falls through to extra3.
std::optional<bool>& partFlag(art::SetObj& set, const std::string& part) {
  if (part == "hair") return set._sprite_hair;
  if (part == "scin") return set._sprite_scin;
  if (part == "extra1") return set._sprite_extra1;
  if (part == "extra2") return set._sprite_extra2;
  return set._sprite_extra3;
}

StatusEntry builtInEntry(const std::string& name) {
  StatusEntry e;
  e.name = name;
  e.icon = statusIconPath(name);
  return e;
}

}  // namespace

std::string statusIconPath(const std::string& name) {
  static const std::string noico = "image/mini/__noico.png";
  if (!build().options_warnings_images) return noico;
  std::string path = "image/mini/_" + (name == "nextCards" ? std::string("book") : name) + ".png";
  return platform::fileExists(path, platform::Resource) ? path : noico;
}

// ---- the list of stacks shown --------------------------------------------------

std::shared_ptr<const StatusList> StatusList::fromStats(const battle::StatTable& stats) {
  auto l = std::make_shared<StatusList>();
  for (battle::StatId s = 0; s < stats.size(); ++s) {
    const battle::ConditionInfo* c = stats.condition(s);
    const std::string name = stats.name(s).str();
    // Stopping instead of skipping keeps an entry's position equal to its stat id. Ids 0 to 2 pass
    // without a condition as the built-in stacks.
    if (!c && s >= 3) break;  // the plain counters come after the conditions
    StatusEntry e = builtInEntry(name);
    if (c && c->record) {
      // A borrowed pointer: the record has to outlive the list and the views that hold it.
      e.record = c->record;
      e.hidden = c->record->flag(k::hidden);
      const Value* number = c->record->find(k::number);
      // A `number` that is missing or not a boolean leaves the count visible; it takes an explicit
      // false to hide it.
      e.showNumber = !(number && number->isBool() && !number->asBool());
      e.stance = c->record->has(k::stance) && c->record->flag(k::stance);
    }
    l->entries.push_back(std::move(e));
  }
  return l;
}

std::shared_ptr<const StatusList> StatusList::builtIn() {
  static const std::shared_ptr<const StatusList> l = [] {
    auto x = std::make_shared<StatusList>();
    for (const char* n : {"armor", "dex", "nextCards"}) x->entries.push_back(builtInEntry(n));
    return x;
  }();
  return l;
}

std::size_t StatusList::indexOf(std::string_view name) const {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == name) return i;
  return entries.size();
}

// ---- construction ------------------------------------------------------------------

std::shared_ptr<UnitView> UnitView::create(const std::string& gType, int gid, TableRef unitObj,
                                           const BtnList& buttons, StatusListRef statuses) {
  auto v = std::make_shared<UnitView>();
  v->init(gType, gid, std::move(unitObj), buttons, std::move(statuses));
  return v;
}

// A shared_ptr must already own the object, because shared_from_this supplies the parent of the
// children made here; a constructor could not do this. A null unitObj becomes an empty table, so
// obj_ can be read without a null test.
void UnitView::init(const std::string& type, int side, TableRef unitObj, const BtnList& buttons,
                    StatusListRef statuses) {
  gType = type;
  gid = side;
  obj_ = unitObj ? std::move(unitObj) : Table::make();
  buttons_ = buttons;
  statuses_ = statuses ? std::move(statuses) : StatusList::builtIn();
  auto& art = art::game_art();
  set = art ? art->set(gType) : nullptr;
  auto self = std::static_pointer_cast<platform::Group>(shared_from_this());
  if (set && !set->shadow.empty()) shadow = platform::newImage(self, "image/unitsShadow/" + set->shadow + ".png");
  h = set ? set->h : 50;
  if (h <= 0) h = 50;
  // An art speed of 10 gives 10 / 300, which is 1 field unit a frame at 30 * s.
  s = (set ? set->s : 10) / 300.0;
  filters = Table::make();
  stsmc = platform::newGroup(self);
  stsmc->x = 0;
  stsmc->y = 28;
  stsmc->keepAsPicture = true;  // the status row drawn from one picture while its stacks stay
  // setStacks indexes this array up to statuses_->size() without a check, so it must start at that
  // length; setStack can lengthen it but not shorten it.
  stacks_.assign(statuses_->size(), 0.0);
  makeSprites();
}

void UnitView::makeSprites() {
  auto& art = art::game_art();
  if (!set || !art) return;
  pixelArtOn();
  // The image is tested again after loading; if it is still missing, base_ stays null and
  // chooseAnimation does nothing.
  if (!set->image) art->loadDataByObj(set);
  if (set->image) {
    auto self = std::static_pointer_cast<platform::Group>(shared_from_this());
    base_ = art::newUnitSprite(self, *set);
    if (base_) {
      parts_.emplace_back("base", base_);
      platform::SheetRef sheet = art::sheetOf(*set->image);
      for (const char* p : kParts) {
        std::optional<bool>& known = partFlag(*set, p);
        std::string path = "image/units/" + set->atlas_id + "_" + p + ".png";
        // The file is looked up while the flag is unset, and the answer is kept in the set. A
        // sheet that fails to load turns the flag to false, so the part is not tried again.
        if (!known) known = platform::fileExists(path, platform::Resource);
        if (!*known || !sheet) continue;
        // The overlay is cut with the base sheet's frame data, so its picture must have the same
        // frame layout.
        auto partSheet = platform::newImageSheet(path, sheet->data, platform::Resource);
        if (!partSheet) {
          known = false;
          continue;
        }
        parts_.emplace_back(p, platform::newSprite(self, partSheet, art::toSequences(set->sequences)));
      }
    }
  }
  pixelArtOff();
}

// ---- directions and actions --------------------------------------------------------

int UnitView::dirIndex(double dx, double dy) {
  // The angle is counted from screen-down in eighths of a turn and rounded to the nearest: (0, 1)
  // gives 0 and index 5, "se"; (10, 10) gives 1 and index 6, "e"; (-1, 0) gives -2 and index 3,
  // "sw".
  double a = std::atan2(dx, dy) / (std::numbers::pi / 4);
  return static_cast<int>(std::floor(a + 0.5)) + 5;
}

void UnitView::setDir(double dx, double dy) {
  int i = std::clamp(dirIndex(dx, dy), 1, 9);
  dir = kSides[i - 1];
  chooseAnimation();
}

void UnitView::setAct(const std::string& action) {
  // The request is dropped, not queued: act keeps its old value, so the action has to be set again
  // once stuned is back to 0.
  if (stuned > 0) return;
  act = action;
  chooseAnimation();
}

bool UnitView::spritePlaying() const { return base_ && base_->isPlaying(); }

std::vector<std::pair<std::string, platform::SpriteRef>> UnitView::getSprites() const {
  std::vector<std::pair<std::string, platform::SpriteRef>> out;
  for (const char* id : {"base", "scin", "hair", "extra1", "extra2", "extra3"})
    for (const auto& p : parts_)
      if (p.first == id) out.push_back(p);
  return out;
}

// Once dead is set nothing new starts, so a death animation must be chosen before that flag goes
// up.
void UnitView::chooseAnimation() {
  if (!base_ || dead) return;
  std::string name = act + "_" + dir;
  if (act == "attack" && set && set->super_attack && casted) {
    name = "super_attack_" + dir;
    // The flag is spent on this one choice; ask animationMs for the special attack's length before
    // the attack is set.
    casted = false;
  }
  // Repeating a running "go" or "idle" leaves it alone, so setDir may be called often without
  // jerking the walk back to frame 1. A repeated attack does restart, with its parts together.
  if (name == lastSet) {
    if (act == "attack" || !base_->isPlaying())
      for (auto& p : parts_) {
        p.second->setFrame(1);
        p.second->play();
      }
    return;
  }
  lastSet = name;
  // n, ne and e are drawn as w, sw and s mirrored.
  std::string drawn = name;
  double sign = 1;
  auto swap = [&](const std::string& from, const std::string& to) {
    // The underscore is part of the match, so "go_ne" is not taken for an "_e" name. "go_e"
    // becomes "go_s" with sign -1, while lastSet keeps the unmirrored name "go_e".
    const std::string tail = "_" + from;
    if (drawn.size() > tail.size() && drawn.compare(drawn.size() - tail.size(), tail.size(), tail) == 0) {
      drawn = drawn.substr(0, drawn.size() - tail.size()) + "_" + to;
      sign = -1;
      return true;
    }
    return false;
  };
  swap("n", "w") || swap("ne", "sw") || swap("e", "s");
  double ox = 0, oy = 6;
  if (auto& art = art::game_art())
    if (const art::Offset* o = art->find(set->atlas_id + "_" + drawn)) {
      // The offset is stored for the drawn direction, so its x flips along with the picture.
      ox = o->x * sign;
      oy = o->y;
    }
  for (auto& p : parts_) {
    platform::Sprite& s = *p.second;
    s.x = ox;
    s.y = oy - 12;
    s.xScale = sign * zScale;
    s.yScale = zScale;
    s.setSequence(drawn);
    s.play();
  }
}

double UnitView::animationMs(const std::string& action) const {
  if (!set) return 0;
  std::string d = dir;
  if (d == "n") d = "w";
  else if (d == "ne") d = "sw";
  else if (d == "e") d = "s";
  std::string name = action + "_" + d;
  if (action == "attack" && set->super_attack && casted) name = "super_attack_" + d;
  const art::SequenceData* seq = set->sequence(name);
  // A sequence without a direction serves as fallback: facing "e", "death" is looked up as
  // "death_s" and then as "death".
  if (!seq) seq = set->sequence(action);
  return seq ? seq->time : 0;
}

void UnitView::applyFilters(const TableRef& filterSet) {
  SpriteParts parts;
  for (const auto& p : getSprites()) parts.emplace_back(p.first, p.second);
  applyFilterSet(parts, filterSet);
  filters = filterSet ? filterSet : Table::make();
}

void UnitView::removeFilters() {
  SpriteParts parts;
  for (const auto& p : getSprites()) parts.emplace_back(p.first, p.second);
  removeFilterSet(parts);
  filters = Table::make();
}

// ---- status icons ---------------------------------------------------------------------

void UnitView::setStack(std::size_t index, double value) {
  if (index >= stacks_.size()) stacks_.resize(index + 1, 0.0);
  stacks_[index] = value;
}

// Values beyond the status list are ignored, and stacks without a value drop to 0: stacks {2, 0,
// 1} given {2, 0} become {2, 0, 0}, and the result is true.
bool UnitView::setStacks(const std::vector<double>& values) {
  bool changed = false;
  std::size_t n = std::min(values.size(), statuses_->size());
  for (std::size_t i = 0; i < n; ++i)
    if (stacks_[i] != values[i]) {
      stacks_[i] = values[i];
      changed = true;
    }
  for (std::size_t i = n; i < stacks_.size(); ++i)
    if (stacks_[i] != 0) {
      stacks_[i] = 0;
      changed = true;
    }
  return changed;
}

// The index must lie inside the status list. An icon is made once, so its button enters the
// screen's list once; the returned reference stays valid when the map grows.
UnitView::Icon& UnitView::iconOf(std::size_t index) {
  auto it = icons_.find(index);
  if (it != icons_.end()) return it->second;
  Icon& ic = icons_[index];
  const StatusEntry& e = statuses_->entries[index];
  ic.g = platform::newGroup(stsmc);
  pixelArtOn();
  ic.img = platform::newImage(ic.g, e.icon);
  pixelArtOff();
  if (ic.img) ic.img->setScale(0.5);
  ic.txt = newOutlinedText(ic.g, "", 6, 4, language().fontNumbers().empty() ? mainFont() : language().fontNumbers(),
                           12, Colour{0.35f, 1, 0.35f}, Colour::grey(0), 1);
  ic.txt->setScale(0.5);
  ic.btn = newBtn(ic.g);
  ic.btn->w = 10 * scaleGraphics;
  ic.btn->h = 10 * scaleGraphics;
  ic.btn->hint = iconHint(index);
  // The view owns the button and the button owns this hook, so strong pointers here would keep
  // both alive for good. The hint is rebuilt on hover because the stack may have changed since.
  std::weak_ptr<UnitView> weak = std::static_pointer_cast<UnitView>(shared_from_this());
  std::weak_ptr<Btn> wb = ic.btn;
  ic.btn->onOver = [weak, wb, index] {
    auto v = weak.lock();
    auto b = wb.lock();
    if (v && b) b->hint = v->iconHint(index);
  };
  if (buttons_) buttons_->push_back(ic.btn);
  return ic;
}

std::string UnitView::iconHint(std::size_t index) const {
  if (index >= statuses_->size()) return {};
  const StatusEntry& e = statuses_->entries[index];
  double v = stack(index);
  if (v != 0 && e.record) return getConditionDesc(e.name, Value(v), e.record);
  return get_txt(e.name) + " - " + get_txt(e.name + "_hint");
}

void UnitView::refreshStatuses() {
  statusesCleared_ = false;
  const std::string tag = obj_->str(k::tag);
  const bool debug = build().options_debug;
  std::vector<std::size_t> shown, stances;
  for (std::size_t i = 0; i < stacks_.size() && i < statuses_->size(); ++i) {
    const double v = stacks_[i];
    const StatusEntry& e = statuses_->entries[i];
    bool visible = v != 0 && (!e.record || !e.hidden || debug || (e.name == "pain" && tag == "Demon") ||
                              (e.name == "petsmax" && tag == "Shiva"));
    if (!visible) {
      if (auto it = icons_.find(i); it != icons_.end()) it->second.g->isVisible = false;
      continue;
    }
    (e.stance ? stances : shown).push_back(i);
  }
  // Stances come first; within both groups the order of the status list is kept.
  stances.insert(stances.end(), shown.begin(), shown.end());
  const std::size_t n = stances.size();
  for (std::size_t j = 0; j < n; ++j) {
    std::size_t i = stances[j];
    Icon& ic = iconOf(i);
    const StatusEntry& e = statuses_->entries[i];
    ic.g->isVisible = true;
    ic.txt->isVisible = e.showNumber;
    if (e.showNumber) {
      std::string t = getPrettyNumber(stacks_[i]);
      if (ic.txt->text != t) ic.txt->setText(t);
    }
    double jj = static_cast<double>(j);
    // Up to four icons fill fixed places from the left at -30, -10, 10 and 30. From five on, rows
    // hold six, from -50 to 50: with eight icons, j = 7 lands at x -30, y 20.
    ic.g->x = n < 5 ? (jj - 1.5) * 20 : (static_cast<double>(j % 6) - 2.5) * 20;
    ic.g->y = std::floor(jj / 6) * 20;
  }
}

// Icons are hidden, not destroyed, and the stacks keep their values, so refreshStatuses can bring
// them back.
void UnitView::clearStatuses() {
  statusesCleared_ = true;
  for (auto& [i, ic] : icons_) ic.g->isVisible = false;
}

std::vector<UnitView::ShownIcon> UnitView::shownIcons() const {
  std::vector<std::pair<std::size_t, const Icon*>> vis;
  for (const auto& [i, ic] : icons_)
    if (ic.g->isVisible) vis.emplace_back(i, &ic);
  std::vector<ShownIcon> out;
  for (const auto& [i, ic] : vis)
    out.push_back({statuses_->entries[i].name, ic->g->x, ic->g->y, ic->txt->isVisible ? ic->txt->text : ""});
  // The icon map has no order of its own, so placement order is recovered from the positions, row
  // by row and then left to right.
  std::sort(out.begin(), out.end(), [](const ShownIcon& a, const ShownIcon& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  return out;
}

}  // namespace vm
