/*
 * Builds the strip along the top of a screen layer and keeps its numbers, relic icons and potion
 * slots in line with the run. addTopBar creates one TopBar per layer in a shared map and lays out
 * the bars from left to right through addChainedBar; the refresh methods then rewrite single
 * pieces from login_obj(). Buttons made by controlOf go dead while a window is open on the layer.
 * Several button actions find their bar again through topBarOf when pressed, so they do not depend
 * on the bar that existed when they were made.
 */
#include "core/top_bar.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/data_relics.h"
#include "content/keys.h"
#include "core/card_pick.h"
#include "core/face_window.h"
#include "core/main.h"
#include "core/pause_window.h"
#include "core/question.h"
#include "core/records.h"
#include "core/relics.h"
#include "core/scenes.h"
#include "core/stats.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "platform/text.h"

namespace vm {

namespace {

double S() { return scaleGraphics; }

// The map owns the bar but only watches the layer, so an entry does not keep a closed screen
// alive.
struct BarEntry {
  std::weak_ptr<const platform::DisplayObject> layer;
  std::unique_ptr<TopBar> bar;
};
// The key is a bare address, which a new group may receive after the old one is freed. The weak
// pointer in the entry tells whether the layer is still the one registered.
std::map<const platform::Group*, BarEntry>& bars() {
  static std::map<const platform::Group*, BarEntry> m;
  return m;
}

// Rounds down, so 12.9 shows as 12.
std::string digitsOf(double v) { return std::to_string(static_cast<long long>(std::floor(v))); }

platform::ImageRef scaledImage(const platform::GroupRef& parent, const std::string& path, double scale, double x,
                               double y) {
  auto img = platform::newImage(parent, path);
  // Null when no picture could be made; refreshPotions uses this to choose a substitute.
  if (!img) return nullptr;
  img->setScale(scale);
  img->x = x;
  img->y = y;
  return img;
}

OutlinedTextRef barText(const platform::GroupRef& parent, const std::string& text, double x, double y, double size,
                        double anchorX, const std::string& font = mainFont()) {
  auto t = newOutlinedText(parent, text, x, y, font, size, Colour{1, 1, 1}, Colour::grey(0), 1);
  t->setAttr([anchorX](platform::Text& c) { c.anchorX = anchorX; });
  return t;
}

}  // namespace

// The pointer is good only until addTopBar builds this layer again or drops its entry. Look it up
// anew instead of keeping it.
TopBar* topBarOf(const platform::Group& facemc) {
  auto& m = bars();
  auto it = m.find(&facemc);
  if (it == m.end() || it->second.layer.expired()) return nullptr;
  return it->second.bar.get();
}

double topBarBottom() {
  double bottom = 0;
  for (const auto& [layer, e] : bars()) {
    auto l = e.layer.lock();
    // Layers that still exist but are removed or off the stage do not count. With no visible strip
    // the result is 0.
    if (!l || l->isRemoved() || !l->onStage()) continue;
    bottom = std::max(bottom, e.bar->bottomEdge());
  }
  return bottom;
}

bool TopBar::windowOpen() const {
  auto f = face.lock();
  return f && windowSlot(*f).open();
}

BtnRef TopBar::controlOf(const platform::ObjRef& obj, double w, double h) {
  auto b = newBtn(obj);
  b->w = w;
  b->h = h;
  // Held weakly, since the layer's own objects carry this button and a strong reference could keep
  // the layer alive through itself.
  std::weak_ptr<platform::Group> weak = face;
  // Asked again each time, so the button follows a window opening or closing. A layer that is gone
  // or removed counts as disabled too.
  b->disabledFn = [weak]() -> Value {
    auto f = weak.lock();
    return !f || f->isRemoved() || windowSlot(*f).open() != nullptr;
  };
  buttons->push_back(b);
  return b;
}

// nextX_ is the left edge of the next bar, so bars stand in the order of the calls. At a scale of
// 1, a bar 48 wide starting at 32 is centred at 56, and the next starts at 56 + 24 + 4 = 84.
BarRef TopBar::addChainedBar(double tw) {
  auto f = face.lock();
  if (!f) return nullptr;
  double s = S();
  nextX_ += tw / 2;
  // The chains hang from above the screen's edge down to the bar.
  add_chains_pair(f, "gui/chain4", nextX_, -4 * s, tw - 14 * s, topY + 4 * s);
  BarRef bar = add_bar("black_bar3", tw);
  f->insert(bar);
  bar->x = nextX_;
  bar->y = topY;
  nextX_ += tw / 2 + 4 * s;
  rowBars_.push_back(bar);
  return bar;
}

// The lowest edge of the bars, the pause group and the relic icons, so it moves up when the relic
// row is hidden. Removed or invisible objects are left out.
double TopBar::bottomEdge() const {
  auto f = face.lock();
  if (!f || f->isRemoved()) return 0;
  double bottom = 0;
  auto take = [&](const platform::DisplayObject* o) {
    if (o && !o->isRemoved() && o->isVisible) bottom = std::max(bottom, o->contentBounds().yMax);
  };
  for (const auto& b : rowBars_) take(b.lock().get());
  take(pauseGroup_.get());
  for (const RelicIcon& icon : relicIcons) take(icon.mc.get());
  return bottom;
}

// The text is placed in the layer, not in the bar, so x is a layer coordinate. The new text is
// handed back through txt, which stays as it was if the layer is gone.
void TopBar::addBarText(const BarRef& bar, OutlinedTextRef& txt, const std::string& text, double x, double anchor) {
  auto f = face.lock();
  if (!f) return;
  txt = barText(f, text, x, bar->y, 12 * S(), anchor);
}

void TopBar::moneyRefresh() {
  if (!moneyTxt || moneyTxt->isRemoved()) return;
  moneyTxt->setText(digitsOf(login_obj()->num(k::money)));
}

void TopBar::hpRefresh() {
  if (!hpTxt || hpTxt->isRemoved()) return;
  Table& run = *login_obj();
  // Corrects the run itself, not only the text: 90 of 75 is stored as 75.
  if (run.num(k::hp) > run.num(k::hpmax)) run.set(k::hp, run.num(k::hpmax));
  hpTxt->setText(digitsOf(run.num(k::hp)) + "/" + digitsOf(run.num(k::hpmax)));
}

void TopBar::mpRefresh() {
  if (!mpTxt || mpTxt->isRemoved()) return;
  ConstTableRef game = std::const_pointer_cast<const Table>(login_obj())->tbl(k::game);
  // Current energy lives in the run's game table and the maximum in the run itself. Without a game
  // table it shows 0.
  double energy = game ? game->num(k::energy) : 0;
  mpTxt->setText(digitsOf(energy) + "/" + digitsOf(login_obj()->num(k::energymax)));
}

void TopBar::bookRefresh() {
  if (!bookTxt || bookTxt->isRemoved()) return;
  ConstTableRef deck = std::const_pointer_cast<const Table>(login_obj())->tbl(k::deck);
  bookTxt->setText(std::to_string(deck ? deck->size() : 0));
}

std::optional<bool> TopBar::pause_switch(std::optional<bool> force) { return pauseSwitch(*this, force); }

void TopBar::refreshGUI() {
  if (!pauseGroup_ || pauseGroup_->isRemoved()) return;
  double s = S();
  // Only the pause group hangs from the right edge, so it has to move when the content width
  // changes; the other bars are laid out from the left.
  pauseGroup_->x = contentW - 22 * s;
  pauseGroup_->y = 0;
  if (pauseBtn && pauseBtn->obj) {
    pauseBtn->obj->setScale(s / 2);
  }
}

// Searches from the end, so the latest icon wins if a tag occurs twice. The pointer goes stale
// with the next refreshRelics, which empties the list.
TopBar::RelicIcon* TopBar::getRelicMC(const std::string& tag) {
  for (auto it = relicIcons.rbegin(); it != relicIcons.rend(); ++it)
    if (it->tag == tag && it->mc && !it->mc->isRemoved()) return &*it;
  return nullptr;
}

void TopBar::refreshRelicsIndicators(std::shared_ptr<const RuleUnit>) {
  for (auto& icon : relicIcons)
    if (icon.imc && !icon.imc->isRemoved() && icon.refresh) icon.refresh();
}

void TopBar::blinkRelicByAttr(const std::string&, const std::string&) {}

void TopBar::clearRelicLines() {
  // The lines are emptied, not removed, so that showRelicLines can fill them again.
  if (nameLine && !nameLine->isRemoved()) nameLine->setText("");
  if (ruleLine && !ruleLine->isRemoved()) ruleLine->setText("");
}

namespace {
std::string relicShownName(const Table& robj) {
  std::string name = getRelicName(robj);
  if (robj.find(k::lbl) && !robj.str(k::lbl).empty()) name += " (" + get_txt(robj.str(k::lbl)) + ")";
  return name;
}
}  // namespace

void TopBar::showRelicLines(const RelicIcon& icon) {
  if (!icon.robj || !nameLine || nameLine->isRemoved()) return;
  double ix = icon.mc->x;
  auto place = [&](const OutlinedTextRef& t, const std::string& text) {
    t->setText(text);
    double w = t->getWidth();
    // Keeps the centred line on the screen: a text 200 wide over an icon at 20 is centred at 100.
    // For a line wider than the screen the outer min wins, so its right end stays visible.
    t->x = std::min(std::max(ix, w / 2), contentW - w / 2);
  };
  place(nameLine, relicShownName(*icon.robj));
  std::string rule = getRelicDesc(*icon.robj).text;
  place(ruleLine, rule);
  if (build().options_mobile) addHint(rule);
}

void TopBar::tapRelic(const std::string& tag) {
  RelicIcon* icon = getRelicMC(tag);
  if (!icon || !icon->robj) return;
  showRelicLines(*icon);
  const Table& r = *icon->robj;
  auto f = face.lock();
  if (!f) return;
  // Only a relic with a condition and with neither a login nor a quest field can be given up. The
  // test is whether the fields exist, not what they hold.
  if (r.find(k::condition) && !r.find(k::login) && !r.find(k::quest)) {
    std::string name = relicShownName(r);
    std::string ask = get_txt("removing_by_name");
    const std::string placeholder = "NAME";
    // Replaces the first placeholder only. A translation without one is shown unchanged.
    if (auto p = ask.find(placeholder); p != std::string::npos) ask.replace(p, placeholder.size(), name);
    std::vector<std::string> txt = {get_txt("confirming"), ask, getRelicDesc(r).text};
    std::weak_ptr<platform::Group> weak = face;
    // The answer comes later, when the icon or even the bar may have been replaced, so the
    // callback carries a weak layer and the tag instead of pointers to them. removeRelic is called
    // even if no bar is found.
    show_wnd_question(f, txt, [weak, tag] {
      auto layer = weak.lock();
      TopBar* bar = layer ? topBarOf(*layer) : nullptr;
      removeRelic(tag, bar);
      if (bar) bar->refreshRelics(nullptr);
    }, [] {});
  } else {
    show_msg(get_txt("removing_not_possible"));
  }
}

void TopBar::refreshRelics(std::shared_ptr<const RuleUnit> hero) {
  auto f = face.lock();
  if (!f || f->isRemoved()) return;
  // The old groups have to be taken off the display before the list is cleared, since the list is
  // how they are found.
  for (auto& icon : relicIcons)
    if (icon.mc && !icon.mc->isRemoved()) icon.mc->removeSelf();
  relicIcons.clear();
  clearRelicLines();
  // Placed after the clearing, so with the setting on the row ends up empty.
  if (settings()->flag(k::hideRelics)) return;
  hero_ = hero;
  double s = S();
  if (!relicRow_ || relicRow_->isRemoved()) relicRow_ = platform::newGroup(f);
  ConstTableRef owned = std::const_pointer_cast<const Table>(login_obj())->tbl(k::relics);
  int j = 0;
  ConstTableRef catalogueRelics = relics();
  if (!catalogueRelics) return;
  // Icons follow the order of the catalogue, not the order in which the relics were gained.
  for (const Value& rv : catalogueRelics->items()) {
    ConstTableRef robj = rv.asTable();
    if (!robj) continue;
    std::string tag = robj->str(k::tag);
    if (!owned || !owned->get(Key(tag)).asBool() || robj->flag(k::hidden)) continue;
    RelicIcon icon;
    icon.tag = tag;
    icon.robj = robj;
    icon.mc = platform::newGroup(relicRow_);
    // j counts only the relics shown, so skipped ones leave no gap: at a scale of 1 the icons
    // stand at 20, 60, 100.
    icon.mc->x = (20 + j * 40) * s;
    icon.mc->y = 56 * s;
    double scin = robj->find(k::scin) ? robj->num(k::scin) : 100;
    icon.pic = scaledImage(icon.mc, "image/arts/item_" + digitsOf(scin) + ".png", s / 2, 0, 0);
    icon.btn = controlOf(icon.mc, 30 * s, 30 * s);
    std::weak_ptr<platform::Group> weakMc = icon.mc;
    std::weak_ptr<platform::Group> weakFace = face;
    auto self = this;
    icon.refresh = [self, weakMc, robj] {
      auto mc = weakMc.lock();
      if (!mc || mc->isRemoved()) return;
      // The icon is looked up by its group because entries of the list can move while it is being
      // filled; a pointer to the entry taken here could go stale.
      TopBar::RelicIcon* ic = nullptr;
      for (auto& i : self->relicIcons)
        if (i.mc == mc) ic = &i;
      if (!ic) return;
      // The old badge goes first, otherwise each refresh would lay another number on top.
      if (ic->imc && !ic->imc->isRemoved()) ic->imc->removeSelf();
      ic->imc = nullptr;
      std::optional<double> value;
      // The hero's statistic takes precedence when a hero is given and the relic names one; a
      // value of 0 or less shows no badge. The run field below is consulted only when this branch
      // does not apply.
      if (self->hero_ && robj->find(k::indicatorHero)) {
        value = self->hero_->stat(Key(robj->str(k::indicatorHero)));
        if (*value <= 0) value.reset();
      } else if (robj->find(k::indicator)) {
        Key field(robj->str(k::indicator));
        Table& run = *login_obj();
        // A missing field is stored as 0, so a refresh can write to the run. At 0 the picture
        // turns grey, and above 0 the grey is taken off again.
        if (!run.find(field)) run.set(field, 0);
        double v = run.num(field);
        if (v > 0) {
          value = v;
          if (ic->pic) ic->pic->removeFillEffect();
        } else if (ic->pic) {
          ic->pic->setFillEffect("grayscale");
        }
      }
      if (!value) return;
      double s = S();
      auto badge = platform::newGroup(mc);
      auto sq = platform::newRoundedRect(badge, 10 * s, 10 * s, 10 * s, 10 * s, 2 * s);
      sq->setFillColor(0, 0, 0, 1.f / 3);
      auto t = platform::newText(badge, digitsOf(*value), 10 * s, 10 * s, "numbers", 10 * s, 0,
                                 platform::TextAlign::Center);
      // Reads the counter that tavernRestRelic raises, so the number changes colour at the same
      // count at which the tavern stops offering the relic's option.
      bool spent = robj->find(k::max) && robj->find(k::rest) &&
                   getRunStat("_" + robj->str(k::rest)) >= robj->num(k::max);
      if (spent)
        t->setFillColor(236 / 255.f, 197 / 255.f, 80 / 255.f);
      else
        t->setFillColor(8 / 9.f, 8 / 9.f, 8 / 9.f);
      ic->imc = badge;
    };
    icon.btn->onOver = [self, tag] {
      if (RelicIcon* ic = self->getRelicMC(tag)) self->showRelicLines(*ic);
    };
    icon.btn->onOut = [self] { self->clearRelicLines(); };
    icon.btn->onAct([self, tag] { self->tapRelic(tag); });
    relicIcons.push_back(std::move(icon));
    ++j;
  }
  // Done only when the list is complete: each refresh searches relicIcons for its own entry and
  // would find nothing before that entry was added.
  for (auto& icon : relicIcons) icon.refresh();
  // Squeeze: a row wider than the screen closes up, in device pixels down
  // to a step of 10, and is centred.
  double l = static_cast<double>(relicIcons.size());
  double step = 40 * s;
  bool lowered = false;
  // At a scale of 1 and a width of 480, 15 icons need 600 and 470 is allowed; the step falls from
  // 40 to 31, which needs 465.
  while (l * step > contentW - 10 * s && step > 10) {
    step -= 1;
    lowered = true;
  }
  if (lowered)
    for (std::size_t i = 0; i < relicIcons.size(); ++i) {
      // Continuing with 15 icons and a step of 31, the first stands at (480 - 434) / 2 = 23 and
      // the last at 457, the same distance from both edges.
      relicIcons[i].mc->x = (contentW - step * (l - 1)) / 2 + static_cast<double>(i) * step;
      relicIcons[i].mc->y = 56 * s;
    }
  // The number comes from getRelicCount, not from the count of icons drawn.
  if (relicCountTxt && !relicCountTxt->isRemoved()) relicCountTxt->setText(std::to_string(getRelicCount()));
}

// ---- potions -------------------------------------------------------------------------------

void refreshPotions(TopBar& bar) {
  auto f = bar.face.lock();
  if (!f || !bar.potionsmc || bar.potionsmc->isRemoved()) return;
  double s = S();
  // Slots are rebuilt from nothing on each call, so the old ones are taken away first.
  bar.potionsmc->removeAllChildren();
  bar.potionSlots.clear();
  Table& profile = *save_obj();
  // Makes sure the profile's potion table exists, because the lookup further down uses it without
  // a test.
  if (!profile.tbl(k::potions)) profile.set(k::potions, Table::make());
  ConstTableRef held = std::const_pointer_cast<const Table>(login_obj())->tbl(k::potions);
  int max = static_cast<int>(login_obj()->num(k::potions_max));
  for (int i = 1; i <= max; ++i) {
    auto slot = platform::newGroup(bar.potionsmc);
    // Spreads the slots evenly around potionsX: three slots lie at -24, 0 and +24 and two at -12
    // and +12, times the scale.
    slot->x = bar.potionsX + (i - max / 2.0 - 0.5) * 24 * s;
    slot->y = topY;
    // Potions are counted from 1 here, in step with i. A slot past the end of the list gets an
    // empty tag and is drawn as free.
    std::string tag = held && static_cast<int>(held->size()) >= i ? held->at(static_cast<std::size_t>(i)).asString() : "";
    auto b = newBtn(slot);
    b->w = 20 * s;
    b->h = 20 * s;
    if (!tag.empty()) {
      std::string path = "image/potions/" + get_name_id(tag) + ".png";
      auto pic = scaledImage(slot, path, s / 2, 0, 0);
      if (!pic) pic = scaledImage(slot, "image/potions/_unknow.png", s / 2, 0, 0);
      // A picture larger than its slot is shown at the slot's size.
      if (pic && pic->naturalWidth() > 0) pic->setScale(std::min(s / 2, 22 * s / pic->naturalWidth()));
      // The catalogue is asked first, and the profile's own potion table only when it does not
      // know the tag. With neither record the hint is the bare name.
      ConstTableRef rec = catalogue().findPotion(tag);
      if (!rec) rec = std::const_pointer_cast<const Table>(save_obj())->tbl(k::potions)->tbl(Key(tag));
      std::string hint = get_name(tag);
      if (rec) hint += " (" + getCardDesc(*rec) + ")";
      b->hint = hint;
      if (pic) addOverOutBrightness(b, pic);
    } else {
      scaledImage(slot, "image/potions/_empty.png", s / 2, 0, 0);
      b->hint = get_txt("potion_slot");
    }
    bar.buttons->push_back(b);
    bar.potionSlots.push_back(b);
  }
}

void TopBar::refreshPotions() {
  TableRef held = login_obj()->tbl(k::potions);
  if (!held) {
    login_obj()->set(k::potions, Table::make());
    held = login_obj()->tbl(k::potions);
  }
  // Takes off at most one potion per call when the belt holds more than its limit, and does so
  // before drawing so that the slots show the shortened list.
  if (static_cast<double>(held->size()) > login_obj()->num(k::potions_max)) held->pop();
  // The vm:: is needed because the method hides the free function of the same name.
  vm::refreshPotions(*this);
}

// ---- the run score ----------------------------------------------------------------------

int runScore() {
  // For example, 10 floors, 12 kills, 2 elites1 and 1 boss give 50 + 24 + 20 + 50 = 144.
  double score = 5 * getRunStat("floors") + 2 * getRunStat("kills") + 10 * getRunStat("elites1") +
                 20 * getRunStat("elites2") + 30 * getRunStat("elites3") + 50 * getRunStat("bosses") +
                 20 * getRunStat("skulls");
  return static_cast<int>(std::floor(score));
}

// Adds its bar at the current end of the row, so it belongs after addTopBar, which does not call
// it. The score is taken once here; later gains do not change the text.
void TopBar::showScores() {
  auto f = face.lock();
  if (!f) return;
  double s = S();
  score = runScore();
  std::string text = std::to_string(score);
  // The width grows with the digits: 144 gives 34 + 15 = 49 at a scale of 1.
  double tw = (34 + 5 * static_cast<double>(text.size())) * s;
  BarRef bar = addChainedBar(tw);
  double left = bar->x - tw / 2;
  scaledImage(f, "image/scores1.png", s / 2, left + 12 * s, bar->y);
  scoreTxt = barText(f, text, bar->x + tw / 2 - 2 * s, bar->y, 12 * s, 1);
  scoreBar = controlOf(bar, tw, 24 * s);
  scoreBar->onAct([] { show_end(); });
}

// ---- the strip ------------------------------------------------------------------------------

TopBar& addTopBar(const platform::GroupRef& facemc, const BtnList& buttons, bool energy) {
  auto& m = bars();
  // Drops the bars of layers that no longer exist; erase returns the next entry, so the walk can
  // go on.
  for (auto it = m.begin(); it != m.end();) it = it->second.layer.expired() ? m.erase(it) : std::next(it);
  BarEntry& e = m[facemc.get()];
  e.layer = std::static_pointer_cast<const platform::DisplayObject>(facemc);
  // A second call for the same layer replaces its bar and destroys the earlier one.
  e.bar = std::make_unique<TopBar>();
  TopBar& t = *e.bar;
  t.face = facemc;
  // A list given by the caller is shared, so the strip's buttons join the screen's own.
  t.buttons = buttons ? buttons : newBtnList();
  double s = S();
  // Set before the first bar, because addChainedBar and the potion slots take their height from
  // it.
  topY = 22 * s;
  t.nextX_ = 32 * s;
  Table& run = *login_obj();

  // Gold: three digits wide at the least.
  {
    // 5 gold is laid out like 500, with a width of 24 + 8 * 3 = 48; 1234 gold gets 56.
    double digits = std::max<double>(3, static_cast<double>(digitsOf(run.num(k::money)).size()));
    double tw = (24 + 8 * digits) * s;
    BarRef bar = t.addChainedBar(tw);
    double iconX = bar->x - tw / 2 + 12 * s;
    t.moneyico = scaledImage(facemc, "image/money.png", s / 2, iconX, bar->y);
    t.addBarText(bar, t.moneyTxt, digitsOf(run.num(k::money)), iconX + 10 * s, 0);
  }
  // Hit points: as wide as "max/max" at the build.
  {
    // Measured with the maximum on both sides, so the text still fits when the hit points fall or
    // rise again.
    std::string widest = digitsOf(run.num(k::hpmax)) + "/" + digitsOf(run.num(k::hpmax));
    double w = 0, h = 0;
    platform::measureText(widest, mainFont(), 12 * s, w, h);
    double tw = 24 * s + w;
    BarRef bar = t.addChainedBar(tw);
    double iconX = bar->x - tw / 2 + 12 * s;
    scaledImage(facemc, "image/hp.png", s / 2, iconX, bar->y);
    t.addBarText(bar, t.hpTxt, "", iconX + 10 * s, 0);
    t.hpRefresh();
  }
  if (energy) {
    double tw = 50 * s;
    BarRef bar = t.addChainedBar(tw);
    double iconX = bar->x - tw / 2 + 12 * s;
    scaledImage(facemc, "image/mini/energy.png", s / 2, iconX, bar->y);
    // The question marks stay until mpRefresh runs, which is left to the caller.
    t.addBarText(bar, t.mpTxt, "???", iconX + 10 * s, 0);
  }
  // The deck: the whole run deck in a view-only window.
  {
    double tw = 44 * s;
    t.book = t.addChainedBar(tw);
    scaledImage(facemc, "image/deck.png", s / 18, t.book->x - tw / 2 + 12 * s, t.book->y);
    t.addBarText(t.book, t.bookTxt, "", t.book->x + 6 * s, 0.5);
    t.bookRefresh();
    BtnRef b = t.controlOf(t.book, tw, 24 * s);
    addOverOutBrightness(b, t.book);
    std::weak_ptr<platform::Group> weak = facemc;
    // Both the bar and the deck are fetched at the press, so the window shows the deck as it is
    // then.
    b->onAct([weak] {
      auto f = weak.lock();
      TopBar* bar = f ? topBarOf(*f) : nullptr;
      if (!bar) return;
      showCardPick(f, bar->buttons, bar->book->x, bar->book->y, login_obj()->tbl(k::deck), 1, false);
    });
  }
  // The relic bar: shows and hides the row.
  {
    double tw = 40 * s;
    BarRef bar = t.addChainedBar(tw);
    scaledImage(facemc, "image/arts/item_102.png", s / 4, bar->x - tw / 2 + 12 * s, bar->y);
    t.addBarText(bar, t.relicCountTxt, std::to_string(getRelicCount()), bar->x + 6 * s, 0.5);
    t.relicBar = t.controlOf(bar, tw, 24 * s);
    t.relicBar->hint = get_txt("items");
    std::weak_ptr<platform::Group> weak = facemc;
    t.relicBar->onAct([weak] {
      auto f = weak.lock();
      TopBar* bar = f ? topBarOf(*f) : nullptr;
      if (!bar) return;
      Table& set = *settings();
      // The setting is switched before the row is touched, because refreshRelics reads it and
      // would draw nothing while it was still on.
      set.set(k::hideRelics, !set.flag(k::hideRelics));
      if (set.flag(k::hideRelics)) {
        for (auto& icon : bar->relicIcons)
          if (icon.mc && !icon.mc->isRemoved()) icon.mc->removeSelf();
        bar->relicIcons.clear();
      } else {
        bar->refreshRelics(nullptr);
      }
      // Runs after the icons have changed, so a handler that asks for the bottom edge gets the new
      // one.
      if (bar->regroup) bar->regroup();
      saveAt(SaveMoment::PauseSettings);
    });
  }
  // The potions.
  {
    double tw = 74 * s;
    BarRef bar = t.addChainedBar(tw);
    // The slots are centred on this bar. Three of them, 24 apart, take 72 of its 74 units.
    t.potionsX = bar->x;
    t.potionsmc = platform::newGroup(facemc);
  }
  // The pause button in the top-right corner.
  {
    // Chains and button share one group, so refreshGUI can move them together.
    t.pauseGroup_ = platform::newGroup(facemc);
    t.pauseGroup_->x = contentW - 22 * s;
    add_chains_pair(t.pauseGroup_, "gui/chain4", 0, -4 * s, 26 * s, 12 * s);
    auto g = platform::newGroup(t.pauseGroup_);
    g->y = 22 * s;
    auto img = platform::newImage(g, "image/gui/btn_pause.png");
    g->setScale(s / 2);
    t.pauseBtn = t.controlOf(g, 40 * s, 40 * s);
    t.pauseBtn->hint = get_txt("pause");
    if (img) addOverOutBrightness(t.pauseBtn, img);
    std::weak_ptr<platform::Group> weak = facemc;
    t.pauseBtn->onAct([weak] {
      auto f = weak.lock();
      if (TopBar* bar = f ? topBarOf(*f) : nullptr) bar->pause_switch();
    });
  }
  // The relic row's two lines.
  t.nameLine = barText(facemc, "", contentW / 2, 80 * s, 12 * s, 0.5);
  t.nameLine->setTextColor(237 / 255.f, 198 / 255.f, 80 / 255.f);
  t.ruleLine = barText(facemc, "", contentW / 2, 96 * s, 10 * s, 0.5);

  // These come last: the first clears the two lines and writes the relic count, and the second
  // needs potionsmc and potionsX. Called earlier, the potion refresh would return without drawing.
  t.refreshRelics(nullptr);
  t.refreshPotions();
  return t;
}

}  // namespace vm
