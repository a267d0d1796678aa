#include "src/screenBattle.h"

#include <algorithm>
#include <cmath>

#include "art/ostrelArt.h"
#include "battle/battle_end.h"
#include "battle/commands.h"
#include "battle/enemy_moves.h"
#include "battle/field.h"
#include "battle/orbs.h"
#include "battle/turn_flow.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "core/act_map.h"
#include "core/card_pick.h"
#include "core/card_view.h"
#include "core/deck.h"
#include "core/main_quest.h"
#include "core/packs.h"
#include "core/pause_window.h"
#include "core/records.h"
#include "core/rule_text.h"
#include "core/relics.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "core/stats.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "platform/clock.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/rng.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikSounds.h"
#include "framework/value_json.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/tween.h"
#include "src/battleChests.h"
#include "src/battleHand.h"
#include "src/battlePotions.h"
#include "src/injectScrGUI.h"

namespace vm {

using battle::UnitId;
namespace tw = platform::tween;

namespace {

constexpr double kDeckX = 30;  // units from the screen's edges to the pile buttons

double U(double design) { return design * scaleGraphics; }

std::string numbersFont() {
  const std::string& f = language().fontNumbers();
  return f.empty() ? mainFont() : f;
}

std::string num(double v) { return formatNumber(v); }

// The colour of a floating text of each kind.
Colour textColour(battle::TextKind k) {
  using battle::TextKind;
  switch (k) {
    case TextKind::Damage:
    case TextKind::Miss:
    case TextKind::Interrupted:
      return {1, 0, 0};
    case TextKind::Poison:
    case TextKind::Heal:
    case TextKind::Revive:
    case TextKind::HpMax:
      return {0, 1, 0};
    case TextKind::Harm:
    case TextKind::HarmIgnored:
      return {1, 0, 1};
    case TextKind::CorpseExplosion:
      return {1, 1, 0};
    default:
      return {1, 1, 1};
  }
}

// The reward actions of the leave button draw on the controls layer; what
// they change of the run shows on the top bar.
class BattleQuestFace final : public LayerQuestFace {
 public:
  BattleQuestFace(platform::GroupRef layer, TopBar* bar) : LayerQuestFace(std::move(layer)), bar_(bar) {
    goldCounter = [bar] {
      if (bar && bar->moneyico)
        return std::pair<double, double>{static_cast<double>(bar->moneyico->x), static_cast<double>(bar->moneyico->y)};
      return std::pair<double, double>{0, 0};
    };
    deckButton = [bar] {
      if (bar && bar->book)
        return std::pair<double, double>{static_cast<double>(bar->book->x), static_cast<double>(bar->book->y)};
      return std::pair<double, double>{contentW / 2, 0};
    };
  }
  void refreshRelics() override {
    if (bar_) bar_->refreshRelics();
  }
  void moneyRefresh() override {
    if (bar_) bar_->moneyRefresh();
  }
  void hpRefresh() override {
    if (bar_) bar_->hpRefresh();
  }
  void deckSizeRefresh() override {
    if (bar_) bar_->bookRefresh();
  }
  void potionsRefresh() override {
    if (bar_) bar_->refreshPotions();
  }

 private:
  TopBar* bar_;
};

// A list of the battle cards' records, in pile order.
TableRef recordsOf(const std::vector<battle::Card>& cards) {
  TableRef t = Table::make();
  t->readAsArray = true;
  for (const battle::Card& c : cards)
    if (c.rec && !c.rec->flag(k::dead)) t->push(c.rec);
  return t;
}

}  // namespace

// ---- the floating texts --------------------------------------------------------------

std::string floatingText(const battle::EvText& t) {
  using battle::TextKind;
  const std::string stat = t.stat ? get_txt(t.stat->str()) : std::string();
  switch (t.kind) {
    case TextKind::Damage:
    case TextKind::Poison:
    case TextKind::Harm:
      return t.number == 0 ? "0" : num(-std::abs(t.number));
    case TextKind::HarmIgnored:
      return get_txt("ignored");
    case TextKind::Heal:
    case TextKind::Revive:
      return get_txt("hp") + " +" + num(t.number);
    case TextKind::HpMax:
      return "+" + num(t.number) + " " + get_txt("hpmax");
    case TextKind::Stack:
      return t.number > 0 ? stat + " +" + num(t.number) : stat + " " + num(t.number);
    case TextKind::Ignored:
      return get_txt("ignored") + ": " + stat;
    case TextKind::Prevented:
      return get_txt("prevented") + ": " + stat;
    case TextKind::Miss:
      return get_txt("miss");
    case TextKind::Interrupted:
      return get_txt("interrupted");
    case TextKind::CorpseExplosion:
      return get_txt("corpseexplosion");
    case TextKind::NoPetSlots:
      return get_txt("petsmax_zero_msg");
  }
  return {};
}

// ---- the scene ---------------------------------------------------------------------------

std::optional<std::uint64_t>& nextBattleSeed() {
  static std::optional<std::uint64_t> seed;
  return seed;
}

BattleScene* battleSceneOf(const LocalGroup& scene) {
  auto* p = std::any_cast<std::shared_ptr<BattleScene>>(&scene.data);
  return p ? p->get() : nullptr;
}

WarriorView* BattleScene::viewOf(UnitId u) const {
  auto it = views.find(u);
  return it == views.end() ? nullptr : it->second.get();
}

bool BattleScene::windowOpen() const { return modalCount() > 0; }

std::pair<double, double> BattleScene::screenPoint(UnitId u, double dx, double dy) const {
  double cx = 0, cy = 0;
  if (WarriorView* v = viewOf(u))
    v->localToContent(dx, dy, cx, cy);
  else if (battle && battle->valid(u))
    gamemc->localToContent(battle->unit(u).x + dx, battle->unit(u).y + dy, cx, cy);
  return {cx, cy};
}

LocalGroupRef newScreenBattle(const Value& prms) {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "battle";
  auto s = std::make_shared<BattleScene>();
  scene->data = s;
  s->scene = scene;
  s->buttons = scene->buttons;
  s->build(prms);
  installBattleHand(*s);
  installBattleChests(*s);
  installBattlePotions(*s);
  return scene;
}

void BattleScene::build(const Value& prms) {
  auto sc = scene.lock();
  const TableRef run = login_obj();
  const Table& opts = *settings();
  if (const Table* p = prms.tablePtr()) mapPoint = const_cast<Table*>(p)->writableRef(p->get(k::map_point));
  if (!mapPoint) mapPoint = Table::make();

  // The layers: the ground, the back effects, the field, the controls, the front effects.
  terrain = platform::newGroup(sc);
  gfxbackmc = newGfxGroup(sc);
  gamemc = platform::newGroup(sc);
  facemc = platform::newGroup(sc);
  gfxmc = newGfxGroup(sc);
  gamemc->x = contentW / 2;
  gamemc->y = contentH / 2;
  gamemc->setScale(scaleGraphics);
  terrain->setScale(scaleGraphics / 2);

  // The battle: the run's deck and hero, then the encounter and the turn flow.
  battle::BattleContext ctx;
  ctx.catalogue = &catalogue();
  ctx.run = run;
  ctx.profile = save_obj().get();
  ctx.settings = settings().get();
  ctx.seed = nextBattleSeed().value_or(freshSeed());
  nextBattleSeed().reset();
  ctx.decisions = this;
  ctx.services = &services;
  ctx.mapPoint = mapPoint;
  if (TableRef hs = heroes())
    for (const Value& h : hs->items())
      if (const Table* t = h.tablePtr(); t && t->str(k::tag) == run->str(k::tag)) ctx.heroRecord = h.asTable();
  // A co-op battle starts with the deck its class won with last time.
  const bool coopPoint = mapPoint->has(k::game);
  if (coopPoint)
    if (TableRef deck = readCoopDeck(run->str(k::class_))) run->set(k::deck, deck);
  battle = std::make_unique<battle::Battle>(std::move(ctx));
  battle::Battle& b = *battle;
  b.fieldW = contentW / scaleGraphics;
  b.fieldH = contentH / scaleGraphics;
  // The real lengths of the figures' animations.
  b.durations.animation = [this](UnitId u, const Key& action) -> std::int64_t {
    if (WarriorView* v = viewOf(u)) {
      if (action == k::attack) v->casted = battle->unit(u).casted;
      return static_cast<std::int64_t>(std::lround(v->animationMs(action.str())));
    }
    return 0;
  };

  // The ground: one terrain and variant for the whole battle (a look only).
  static const char* const kTerrains[] = {"stones", "clay", "grass", "sand"};
  terrainType = kTerrains[presentationRng().upTo(4) - 1];
  terrainVariant = static_cast<int>(presentationRng().range(1, 3));

  statuses = StatusList::fromStats(b.stats);
  buildControls();

  // The hero's look: the run's skin, or the custom set's skin and colours.
  const std::string cls = run->str(k::class_);
  Table& prof = *save_obj();
  std::string skin = run->str(k::scin);
  TableRef filters;
  if (double set = prof.num(Key("custom_scin_" + cls + "_set")); set >= 1 && set <= 3) {
    const std::string n = std::to_string(static_cast<int>(set));
    std::string custom = prof.str(Key("custom_scin_" + cls + "_val" + n));
    if (!custom.empty() && prof.flag(Key("scin_" + custom))) {
      skin = custom;
      if (TableRef f = prof.tbl(Key("custom_scin_" + cls + "_filters" + n)); f && prof.flag(Key("scin_" + skin)))
        filters = f;
    }
  }
  if (skin.empty()) skin = "warrior";
  b.unit(b.hero).art = skin;

  // The other players and the shared log, right after the hero.
  if (coopPoint) {
    TableRef lobby = vell()->tbl(k::lobbyData);
    TableRef players = lobby ? lobby->tbl(k::players) : nullptr;
    coop = CoopSession::open(b, *mapPoint, players.get(), heroes().get(), database("coop"));
  }
  battle::openBattle(b);
  if (coop) coop->start();
  // Every combatant made so far gets its view (later ones come by the log).
  std::vector<battle::BattleEvent> first;
  b.log.drainInto(first);
  for (const auto& e : first) handle(e);
  if (WarriorView* hv = viewOf(b.hero); hv && filters) hv->applyFilters(filters);

  // Keys, input, placement.
  sc->actEscape = [this] {
    if (hand.escape && hand.escape()) return;
    if (popup) {
      closePopup();
      return;
    }
    if (bar) bar->pause_switch();
  };
  sc->actSpace = [this] {
    if (turnBtn && turnBtn->obj->isVisible) endTurnPressed();
  };
  resize();
  regroup(false);
  refreshDeksNumbers();
  refreshEnergy();
  // The black cover over the loading steps.
  cover = platform::newRect(sc, contentW / 2, contentH / 2, contentW + 4, contentH + 4);
  cover->setFillColor(0, 0, 0);
  inject(sc, buttons);
  sc->resize = [this] {
    if (hand.remake) hand.remake();
    resize();
    regroup(false);
  };
  sc->removeAll = [this] { removeAll(); };

  std::weak_ptr<LocalGroup> weak = sc;
  frameHook_ = platform::addFrameHook([weak] {
    if (auto s = weak.lock())
      if (BattleScene* bs = battleSceneOf(*s)) bs->frame();
  });
  (void)opts;
}

// ---- the controls -------------------------------------------------------------------------

void BattleScene::buildControls() {
  const Table& opts = *settings();
  // The run's top bar, with the energy in it under `manaTop`.
  bar = &addTopBar(facemc, buttons, opts.flag(Key("manaTop")));
  bar->refreshHand = [this] {
    if (hand.refresh) hand.refresh();
  };
  bar->remakeCards = [this] {
    if (hand.remake) hand.remake();
  };
  bar->regroup = [this] { regroup(false); };
  bar->resizeScene = [this] {
    resize();
    regroup(false);
  };
  handmc = platform::newGroup(facemc);
  auto pile = [&](PileButton& p, battle::Pile which, const char* hint, Colour over) {
    p.pile = which;
    p.g = platform::newGroup(facemc);
    pixelArtOn();
    p.pic = platform::newImage(p.g, "image/deck.png");
    pixelArtOff();
    if (p.pic) p.pic->setScale(U(40) / std::max(1.0, p.pic->height()));
    p.count = newOutlinedText(p.g, "0", 0, U(6), numbersFont(), U(24) / 2, Colour{}, Colour::grey(0.05f), 2);
    p.btn = newBtn(p.g);
    p.btn->w = U(30);
    p.btn->h = U(40);
    p.btn->hint = get_txt(hint);
    OutlinedText* txt = p.count.get();
    p.btn->onOver = [txt, over] { txt->setTextColor(over.r, over.g, over.b); };
    p.btn->onOut = [txt] { txt->setTextColor(1, 1, 1); };
    p.btn->disabledFn = [this] { return Value(windowOpen()); };
    battle::Pile w = which;
    p.btn->onAct([this, w] { showPile(w); });
    buttons->push_back(p.btn);
  };
  pile(deckBtn, battle::Pile::Deck, "deck_hint", {0.3f, 1, 0.3f});
  pile(drawBtn, battle::Pile::Draw, "draw_hint", {0.4f, 0.6f, 1});
  pile(trashBtn, battle::Pile::Trash, "trash_hint", {1, 0.3f, 0.3f});
  trashBtn.g->setMaskImage("image/masks/bite_4.png");
  trashBtn.g->maskScaleX = trashBtn.g->maskScaleY = 1.2;
  trashBtn.g->isVisible = false;

  turnBtn = addBtn("turn", contentW - U(kDeckX), contentH - U(90), [this] { endTurnPressed(); });

  if (!opts.flag(Key("manaTop"))) {
    energyBtn = platform::newGroup(facemc);
    auto bar = add_bar("black_bar3", U(52));
    energyBtn->insert(bar);
    pixelArtOn();
    auto ico = platform::newImage(energyBtn, "image/mini/energy.png");
    pixelArtOff();
    if (ico) {
      ico->setScale(scaleGraphics / 2);
      ico->x = -U(26) + U(12);
    }
    energyTxt = newOutlinedText(energyBtn, "1/3", U(8), 0, numbersFont(), U(14), Colour{}, Colour::grey(0.05f), 1);
    auto btn = newBtn(energyBtn);
    btn->w = U(52);
    btn->h = bar->h;
    btn->onAct([] {});
    buttons->push_back(btn);
  }
}

BtnRef BattleScene::addBtn(const std::string& txt, double tx, double ty, std::function<void()> act) {
  auto g = platform::newGroup(facemc);
  g->x = tx;
  g->y = ty;
  auto bar = add_bar("black_bar3", U(52));
  g->insert(bar);
  auto label = newOutlinedText(g, get_txt(txt), 0, 0, mainFont(), U(15) / 1.5, Colour{1, 0.93f, 0.75f},
                               Colour::grey(0.05f), 1);
  auto btn = newBtn(g);
  btn->w = U(52);
  btn->h = bar->h;
  btn->dtxt = label;
  btn->body = bar;
  btn->onAct(std::move(act));
  btn->disabledFn = [this] { return Value(windowOpen()); };
  addOverOutBrightness(btn, bar);
  buttons->push_back(btn);
  return btn;
}

void BattleScene::refreshEnergy() {
  if (!battle) return;
  battle::Battle& b = *battle;
  double max = b.run->num(k::energymax, 3) + b.unit(b.hero).energymax + b.stat(b.hero, k::energymax);
  if (energyTxt) energyTxt->setText(num(b.energy) + "/" + num(max));
  if (bar && bar->hasEnergyBar()) {
    // The top bar reads the energy where the battle keeps it in the run.
    TableRef game = b.run->tbl(k::game);
    if (!game) {
      game = Table::make();
      b.run->set(k::game, game);
    }
    game->set(k::energy, b.energy);
    bar->mpRefresh();
  }
}

void BattleScene::showPile(battle::Pile pile) {
  if (!battle || windowOpen()) return;
  const PileButton& p = pile == battle::Pile::Deck ? deckBtn : pile == battle::Pile::Draw ? drawBtn : trashBtn;
  showCardPick(facemc, buttons, p.g->x, p.g->y, recordsOf(battle->piles.of(pile)));
}

void BattleScene::showDecision(const battle::Decision& d) {
  battle::Battle& b = *battle;
  // The options as records, the card-pick window's list.
  TableRef list = Table::make();
  list->readAsArray = true;
  std::vector<TableRef> options;
  for (battle::CardId id : d.cards)
    if (const battle::Card* c = b.piles.find(id)) {
      options.push_back(c->rec);
    } else {
      options.push_back(nullptr);
    }
  for (const TableRef& r : d.records) options.push_back(r);
  for (const TableRef& r : options)
    if (r) list->push(r);
  struct State {
    battle::Picks picks;
    bool answered = false;
  };
  auto st = std::make_shared<State>();
  const battle::DecisionId id = d.id;
  std::weak_ptr<LocalGroup> weak = scene;
  auto finish = [this, weak, st, id, d] {
    if (st->answered) return;
    st->answered = true;
    auto s = weak.lock();
    if (!s || removed_ || !battle) return;
    if (!battle->answer(id, st->picks)) battle->answer(id, battle::fewestPicks(d));
  };
  auto take = [st, options](const TableRef& card, const CardMcRef&) {
    for (std::size_t i = 0; i < options.size(); ++i)
      if (options[i] && options[i] == card) {
        if (std::find(st->picks.begin(), st->picks.end(), static_cast<int>(i)) == st->picks.end())
          st->picks.push_back(static_cast<int>(i));
        return;
      }
  };
  const bool retain = d.kind == battle::DecisionKind::Retain;
  const double sx = retain ? contentW / 2 : static_cast<double>(deckBtn.g->x);
  const double sy = retain ? 0.0 : static_cast<double>(deckBtn.g->y);
  // A choice of nothing (a look at cards) is a view-only window.
  const int amount = std::max(1, d.maxPicks);
  ShowPickResult r = showCardPick(facemc, buttons, sx, sy, list, PickAmount(amount), d.upgrade,
                                  d.maxPicks > 0 ? PickCallback(take) : PickCallback(), finish,
                                  d.minPicks >= amount, PickPrms{});
  if (r.window) {
    r.window->onCloseExt = finish;  // closed from outside (Escape, the pause switch)
    if (!d.title.empty()) r.window->addHint(get_txt(d.title));
  } else {
    finish();
  }
}

void BattleScene::refreshDeksNumbers() {
  if (!battle) return;
  const battle::Piles& p = battle->piles;
  auto live = [](const std::vector<battle::Card>& pile) {
    std::size_t n = 0;
    for (const battle::Card& c : pile) n += !c.rec->flag(k::dead);
    return n;
  };
  deckBtn.count->setText(std::to_string(live(p.deck)));
  drawBtn.count->setText(std::to_string(live(p.draw)));
  trashBtn.count->setText(std::to_string(live(p.trash)));
  const double right = contentW - U(kDeckX);
  if (live(p.trash) == 0) {
    trashBtn.g->isVisible = false;
    drawBtn.g->x = right;
  } else if (!trashBtn.g->isVisible) {
    trashBtn.g->isVisible = true;
    tw::to(drawBtn.g, {{tw::Prop::X, right}}, tw::Params(500, tw::Easing::OutQuad));
    tw::to(trashBtn.g, {{tw::Prop::X, right - U(44)}}, tw::Params(500, tw::Easing::OutQuad));
  }
}

void BattleScene::endTurnPressed() {
  if (!battle || battle->ended) return;
  battle::endTurn(*battle);
}

// ---- placement --------------------------------------------------------------------------------

battle::FieldAreas BattleScene::areas() const {
  const double endY = turnBtn ? static_cast<double>(turnBtn->obj->y) : contentH - U(90);
  battle::FieldAreas a = battle::fieldAreas(contentW, contentH, scaleGraphics, settings()->flag(k::hideRelics), endY);
  a.height = [this](UnitId u) {
    WarriorView* v = viewOf(u);
    return v ? v->h : 50.0;
  };
  return a;
}

void BattleScene::regroup(bool walking) {
  if (!battle) return;
  battle::FieldAreas a = areas();
  eymin = a.enemies.y0;
  eymax = a.enemies.y1;
  battle::regroup(*battle, a, walking);
  // The debug build shows the two areas.
  if (debugAreas) {
    debugAreas->removeSelf();
    debugAreas = nullptr;
  }
  if (vm::build().options_debug) {
    debugAreas = platform::newGroup(facemc);
    debugAreas->toBack();
    const std::pair<const battle::Area*, Colour> shown[] = {{&a.enemies, Colour{1, 0, 0}}, {&a.players, Colour{0, 0, 1}}};
    for (const auto& [area, c] : shown) {
      auto r = platform::newRect(debugAreas, area->cx(), area->cy(), area->x1 - area->x0, area->y1 - area->y0);
      r->setFillColor(c.r, c.g, c.b);
      r->alpha = 0.2;
    }
  }
  const double buttonY = (turnBtn ? static_cast<double>(turnBtn->obj->y) : contentH - U(90)) / scaleGraphics;
  for (auto& [id, v] : views) {
    const battle::Unit& u = battle->unit(id);
    if (!u.onField) continue;
    if (!walking || !u.walking) {
      v->x = u.x;
      v->y = u.y;
    }
    v->adjustXY(buttonY);
  }
  for (auto& [id, v] : views) {
    const battle::Unit& u = battle->unit(id);
    if (!u.onField && u.owner != battle::kNoUnit) {
      v->x = u.x;
      v->y = u.y;
    }
  }
}

void BattleScene::resize() {
  const Table& opts = *settings();
  double y = contentH - U(90);
  if (energyBtn) {
    y = std::min(contentH - U(172) * opts.num(Key("cardScaleMin"), 0.5) - U(10), contentH - U(90));
    energyBtn->x = U(kDeckX);
    energyBtn->y = y;
  }
  deckBtn.g->x = U(kDeckX) - U(6);
  deckBtn.g->y = contentH - U(40);
  drawBtn.g->x = contentW - U(kDeckX);
  drawBtn.g->y = contentH - U(40);
  trashBtn.g->x = contentW - U(kDeckX) - U(44);
  trashBtn.g->y = contentH - U(40);
  if (turnBtn) {
    turnBtn->obj->x = contentW - U(kDeckX);
    turnBtn->obj->y = y;
  }
  gamemc->x = 0;
  gamemc->y = 0;
  gamemc->setScale(scaleGraphics);
  terrain->setScale(scaleGraphics / 2);
  if (battle) {
    battle->fieldW = contentW / scaleGraphics;
    battle->fieldH = contentH / scaleGraphics;
  }
  layGround();
}

// The ground: a picture made once per terrain, variant and screen size and
// kept in the temporary folder; without one the tiles are laid, saved and
// the saved picture replaces them.
void BattleScene::layGround() {
  cleanGroup(terrain);
  const double gs = terrain->xScale;
  const int imax = static_cast<int>(std::ceil(contentW / (256 * gs / 2)));
  const int jmax = static_cast<int>(std::ceil(contentH / (32 * gs / 2)));
  groundCache = "tiles_" + terrainType + std::to_string(imax) + "x" + std::to_string(jmax) + "x" +
                std::to_string(terrainVariant) + ".jpg";
  if (platform::fileExists(groundCache, platform::Temporary)) {
    loadGround();
    if (terrain->numChildren() > 0) return;
  }
  pixelArtOn();
  for (int j = -1; j <= jmax; ++j)
    for (int i = -2; i <= imax; ++i) {
      int n = static_cast<int>(presentationRng().range(1, 10));
      if (presentationRng().unit() < 0.5) n = 1;
      auto tile = platform::newImage(terrain, "image/terrain/full/" + terrainType + std::to_string(n) + ".png");
      if (!tile) continue;
      tile->setScale(0.5);
      tile->setFillColor(0.75f, 0.75f, 0.75f);
      tile->x = 128.0 * i + 64.0 * ((j % 2 + 2) % 2);
      tile->y = 32.0 * j;
    }
  pixelArtOff();
  groundPending += 2;
  std::weak_ptr<LocalGroup> weak = scene;
  auto save = [weak] {
    auto s = weak.lock();
    BattleScene* bs = s ? battleSceneOf(*s) : nullptr;
    if (!bs || bs->removed_) return;
    platform::render();
    platform::captureArea(bs->terrain, 0, 0, static_cast<int>(contentW), static_cast<int>(contentH), bs->groundCache,
                          platform::Temporary, 70);
    --bs->groundPending;
  };
  auto load = [weak] {
    auto s = weak.lock();
    BattleScene* bs = s ? battleSceneOf(*s) : nullptr;
    if (!bs || bs->removed_) return;
    --bs->groundPending;
    bs->loadGround();
  };
  // The two waits of 100 ms are counted on the frame clock (no timers that
  // could outlive the scene).
  const double start = platform::getTimer();
  auto step = std::make_shared<int>(0);
  platform::addAnimator([weak, start, step, save, load](double now) {
    auto s = weak.lock();
    if (!s || s->isRemoved()) return false;
    if (*step == 0 && now - start >= 100) {
      save();
      *step = 1;
    }
    if (*step == 1 && now - start >= 200) {
      load();
      return false;
    }
    return true;
  });
}

void BattleScene::loadGround() {
  auto img = platform::newImage(nullptr, groundCache, platform::Temporary);
  if (!img) return;
  cleanGroup(terrain);
  terrain->insert(img);
  img->anchorX = 0;
  img->anchorY = 0;
  img->x = 0;
  img->y = 0;
  img->setScale(1 / std::max(terrain->xScale.value(), 1e-6));
}

// ---- combatants ----------------------------------------------------------------------------------

std::string BattleScene::nameOf(UnitId u) const {
  const battle::Unit& x = battle->unit(u);
  std::string name = x.record->str(k::tag);
  if (settings()->boolean(k::relicNames, true) && !x.art.empty())
    if (auto t = get_txt_force(x.art, true)) name = *t;
  if (std::string nick = save_obj()->str(Key("hero_nick_" + x.record->str(k::tag))); !nick.empty()) name = nick;
  return name;
}

void BattleScene::makeView(UnitId u) {
  battle::Battle& b = *battle;
  const battle::Unit& x = b.unit(u);
  if (views.count(u)) return;
  const bool orb = !x.onField && x.owner != battle::kNoUnit;
  std::string art = x.art.empty() ? x.record->str(k::scin) : x.art;
  if (art.empty()) art = "warrior";
  auto v = WarriorView::create(art, x.side, x.record, buttons, statuses,
                               orb ? WarriorView::Kind::Orb : WarriorView::Kind::Combatant);
  v->unitId = u;
  views[u] = v;
  if (orb) {
    gamemc->insert(v);
    if (WarriorView* owner = viewOf(x.owner)) owner->toFront();  // the owner above its orbs
    v->x = x.x;
    v->y = x.y;
    v->setDir(10, 0);
    v->setAct("idle");
    v->setStacks(x.stacks);
    v->refreshStatuses();
    return;
  }
  gamemc->insert(v);
  // A figure whose top would stand above 66 design pixels below the top edge moves down.
  double top = (x.y - v->h - 16) * scaleGraphics;
  double x0 = x.x, y0 = x.y;
  if (top < U(66)) y0 += (U(66) - top) / scaleGraphics;
  v->x = x0;
  v->y = y0;
  v->setName(nameOf(u));
  v->setHP(b.hp(u), b.hpmax(u));
  v->setStacks(x.stacks);
  v->refreshStatuses();
  if (x.walking) {
    v->walking = true;
    v->setAct("go");
  }
  v->setDir(x.side == battle::kPlayerSide ? 10 : -10, 10);
  if (!x.walking) v->setAct("idle");
  if (v->btn) {
    WarriorView* raw = v.get();
    v->btn->disabledFn = [this] {
      return Value(windowOpen() || popup != nullptr || (battle && battle->ended));
    };
    v->btn->onOver = [this, raw, u] {
      raw->stsmc->toFront();
      raw->showName(true);
      if (hand.hover && battle->unit(u).side != battle::kPlayerSide) hand.hover(u);
    };
    v->btn->onOut = [this, raw] {
      raw->showName(false);
      if (hand.hover) hand.hover(std::nullopt);
    };
    v->btn->onAct([this, u] {
      if (hand.tapUnit && hand.tapUnit(u)) return;
      if (vm::build().options_mobile || vm::build().options_cheats) showPopupUnitInfo(u);
    });
    buttons->push_back(v->btn);
  }
}

void BattleScene::showEffect(UnitId u, const std::string& id) {
  auto& art = art::game_art();
  if (!art || !battle->valid(u)) return;
  auto [sx, sy] = screenPoint(u);
  auto it = art->byids.find(id);
  GfxGroupRef layer = it != art->byids.end() && it->second->back ? gfxbackmc : gfxmc;
  const double scale = scaleGraphics / 2;
  platform::SpriteRef s = layer->addGfx(sx, sy, id, scale);
  if (!s) return;
  if (id == "blood_spray1" || id == "blood_spray2") {
    if (sx < contentW / 2) {
      s->xScale = -s->xScale;
      s->translate(-25 * scaleGraphics, -10 * scaleGraphics);
    } else {
      s->translate(25 * scaleGraphics, -10 * scaleGraphics);
    }
  }
}

void BattleScene::showText(const battle::EvText& t) {
  WarriorView* v = viewOf(t.unit);
  if (!v) return;
  double dy = t.kind == battle::TextKind::NoPetSlots ? -30 : -v->h;
  auto [sx, sy] = screenPoint(t.unit, 0, dy);
  auto txt = gfxmc->addMiniTxt(sx, sy, floatingText(t));
  Colour c = textColour(t.kind);
  txt->setTextColor(c.r, c.g, c.b);
}

void BattleScene::handle(const battle::BattleEvent& ev) {
  using namespace battle;
  Battle& b = *battle;
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, EvUnit>) {
          if (e.joined) {
            makeView(e.unit);
          } else if (auto it = views.find(e.unit); it != views.end()) {
            // An escaped enemy or a departed orb: gone from the field.
            WarriorViewRef v = it->second;
            views.erase(it);
            tweened_.push_back(v);
            tw::to(v, {{tw::Prop::Alpha, 0}}, tw::Params(300, tw::Easing::Linear, [](platform::DisplayObject& o) {
                     o.removeSelf();
                   }));
          }
        } else if constexpr (std::is_same_v<T, EvAction>) {
          WarriorView* v = viewOf(e.unit);
          if (!v) return;
          const Unit& u = b.unit(e.unit);
          const std::string act = e.action.str();
          if (act == "death") {
            v->setAct("death");
            v->dead = true;
            v->walking = false;
            if (u.onField || u.owner == kNoUnit) {
              v->clear();
              // The figure's own frames fade it; its shadow goes with it.
              if (v->shadow) {
                tweened_.push_back(v->shadow);
                tw::to(v->shadow, {{tw::Prop::Alpha, 0}}, tw::Params(std::max(300.0, v->animationMs("death"))));
              }
            } else {  // an orb fades out after 3 s over 1 s
              if (v->sctxt) v->sctxt->isVisible = false;
              tw::to(v->shared_from_this(), {{tw::Prop::Alpha, 0}}, tw::Params(1000, tw::Easing::Linear, {}, 3000));
            }
          } else if (act == "go") {
            if (!u.onField && u.owner != kNoUnit) {  // an orb pushed out walks away and fades
              double ox = b.unit(u.owner).x;
              double dir = v->x >= ox ? 1 : -1;
              v->setDir(dir * 10, 0);
              v->setAct("go");
              if (v->sctxt) v->sctxt->isVisible = false;
              tw::to(v->shared_from_this(), {{tw::Prop::X, v->x + dir * 150}}, tw::Params(4500));
              tw::to(v->shared_from_this(), {{tw::Prop::Alpha, 0}}, tw::Params(1500, tw::Easing::Linear, {}, 500));
              v->stuned = 1;
            } else {
              v->walking = true;
              v->setAct("go");
              if (u.escaped) v->stuned = 1;
            }
          } else {
            if (act == "attack") v->casted = u.casted;
            v->setAct(act);
          }
        } else if constexpr (std::is_same_v<T, EvDamage> || std::is_same_v<T, EvHp>) {
          UnitId id;
          if constexpr (std::is_same_v<T, EvDamage>)
            id = e.target;
          else
            id = e.unit;
          statDirty_.push_back(id);
        } else if constexpr (std::is_same_v<T, EvStack>) {
          statDirty_.push_back(e.unit);
        } else if constexpr (std::is_same_v<T, EvText>) {
          showText(e);
        } else if constexpr (std::is_same_v<T, EvEffect>) {
          showEffect(e.unit, e.effect.str());
        } else if constexpr (std::is_same_v<T, EvBanner>) {
          std::string sub;
          if (e.subtitle) sub = get_txt(e.subtitle->str()) + " #" + std::to_string(e.number);
          addCenterMsg(get_txt(e.title.str()), sub);
          if (bar) bar->refreshRelicsIndicators(heroUnit());
        } else if constexpr (std::is_same_v<T, EvToast>) {
          if (e.text) show_msg(get_txt(*e.text));
        } else if constexpr (std::is_same_v<T, EvSound>) {
          sound_play(e.id.str());
        } else if constexpr (std::is_same_v<T, EvCoopCard>) {
          showCoopCard(e);
        } else if constexpr (std::is_same_v<T, EvCard>) {
          b.dirty.piles = true;
        } else if constexpr (std::is_same_v<T, EvEnd>) {
          onEnd(e.victory);
        }
      },
      ev);
}

// A player's hand card in a co-op battle, on every device: the card at the
// screen's centre (with its player's class), which after a second rises 50,
// shrinks to a quarter and fades out over 500 ms.
void BattleScene::showCoopCard(const battle::EvCoopCard& e) {
  battle::Battle& b = *battle;
  if (!e.card || !b.valid(e.source)) return;
  std::optional<std::string> cls;
  if (const Value* c = b.unit(e.source).record->find(k::class_); c && c->isString()) cls = c->asString();
  CardMcRef v = createCardMC(facemc, e.card->deepCopy(), nullptr, cls);
  if (!v) return;
  v->x = contentW / 2;
  v->y = contentH / 2;
  tweened_.push_back(v);
  tw::to(v, {{tw::Prop::Alpha, 0}, {tw::Prop::Y, contentH / 2 - 50}, {tw::Prop::XScale, 0.25}, {tw::Prop::YScale, 0.25}},
         tw::Params(500, tw::Easing::OutQuad, [](platform::DisplayObject& o) { o.removeSelf(); }, 1000));
  coopCards.push_back(v);
}

// A walking figure moves 30 * s field units a frame toward its target and
// stands when it is there.
void BattleScene::walkView(WarriorView& v, const battle::Unit& u) {
  const double tx = u.walking ? u.tx : u.x, ty = u.walking ? u.ty : u.y;
  const double dx = tx - v.x, dy = ty - v.y;
  const double d = std::sqrt(dx * dx + dy * dy);
  const double step = std::max(0.5, v.s * 30);
  if (d <= step) {
    v.x = tx;
    v.y = ty;
    if (v.walking && !u.walking && !u.escaped) {
      v.walking = false;
      v.setAct("idle");
      v.setDir(u.side == battle::kPlayerSide ? 10 : -10, 10);
    }
    return;
  }
  if (!v.walking) {  // placed by the rules without a walk: stand there
    v.x = tx;
    v.y = ty;
    return;
  }
  if (v.act != "go") v.setAct("go");
  v.setDir(dx, dy);
  v.x = v.x + dx / d * step;
  v.y = v.y + dy / d * step;
}

void BattleScene::syncViews() {
  battle::Battle& b = *battle;
  std::sort(statDirty_.begin(), statDirty_.end());
  statDirty_.erase(std::unique(statDirty_.begin(), statDirty_.end()), statDirty_.end());
  for (UnitId id : statDirty_) {
    WarriorView* v = viewOf(id);
    if (!v) continue;
    const battle::Unit& u = b.unit(id);
    if (v->kind == WarriorView::Kind::Combatant && !v->cleared()) v->setHP(b.hp(id), b.hpmax(id));
    if (id == b.hero && bar) bar->hpRefresh();
    if (!v->cleared() && v->setStacks(u.stacks)) v->refreshStatuses();
  }
  statDirty_.clear();
  const double buttonY = (turnBtn ? static_cast<double>(turnBtn->obj->y) : contentH - U(90)) / scaleGraphics;
  for (auto& [id, vr] : views) {
    WarriorView& v = *vr;
    const battle::Unit& u = b.unit(id);
    if (v.kind == WarriorView::Kind::Orb) {
      if (v.stuned == 0 && !v.dead) {
        v.x = u.x;
        v.y = u.y;
        if (auto label = battle::orbLabel(b, id)) {
          using LC = battle::LabelColour;
          float r = label->colour == LC::Orange ? 1 : label->colour == LC::Red ? 1 : 0;
          float g = label->colour == LC::Orange ? 0.6f : label->colour == LC::Red ? 0.15f : 0.5f;
          float bl = label->colour == LC::Blue ? 1 : label->colour == LC::Orange ? 0.3f : 0.1f;
          v.setLabel(num(label->number), r, g, bl);
        } else {
          v.setLabel("", 1, 1, 1);
        }
      }
    } else if (!v.dead) {
      walkView(v, u);
      if (u.escaped) {  // walking off the field
        v.x = v.x + v.s * 30;
      }
      v.adjustXY(buttonY);
      if (u.side != battle::kPlayerSide) {
        battle::Intent in = battle::intentOf(b, id);
        std::vector<std::string> icons;
        std::string text;
        if (in.shown) {
          for (const Key& i : in.icons) icons.push_back(i.str());
          if (!in.unknown) text = in.damageText();
        }
        v.setIntent(icons, text);
      }
    }
    // An animation that has ended goes back to idle; an idle one starts
    // again now and then (always for a floating figure).
    if (!v.dead && !v.walking && v.stuned == 0 && !v.spritePlaying()) {
      if (v.act != "idle")
        v.setAct("idle");
      else if ((v.set && v.set->levitating) || presentationRng().unit() < 0.1)
        v.setAct("idle");
    }
  }
}

void BattleScene::frame() {
  if (removed_ || !battle) return;
  battle::Battle& b = *battle;
  ++framesRun;
  if (groundPending <= 0) b.tick();
  if (coop) {
    const double now = platform::getTimer();
    coop->frame(lastFrameMs_ < 0 ? 0 : now - lastFrameMs_);
    lastFrameMs_ = now;
  }
  b.log.drainInto(events);
  for (const auto& e : events) handle(e);
  if (removed_) return;
  if (b.dirty.layout) {
    b.dirty.layout = false;
    regroup(true);
  }
  syncViews();
  if (b.dirty.piles) {
    b.dirty.piles = false;
    refreshDeksNumbers();
  }
  if (b.dirty.energy) {
    b.dirty.energy = false;
    refreshEnergy();
  }
  if (bar) {
    if (b.dirty.gold) bar->moneyRefresh();
    if (b.dirty.relics) bar->refreshRelics(heroUnit());
    b.dirty.gold = b.dirty.relics = false;
  }
  if (b.dirty.potions) {
    b.dirty.potions = false;
    if (potions)
      potions();
    else if (bar)
      bar->refreshPotions();
  }
  if (b.dirty.hand || b.dirty.handValues) {
    bool whole = b.dirty.hand;
    b.dirty.hand = b.dirty.handValues = false;
    if (hand.refresh) hand.refresh();
    (void)whole;
  }
  if (turnBtn) turnBtn->obj->isVisible = b.flow.endTurnShown && !b.ended && b.flow.loadingLeft == 0;
  if (!loaded_ && b.flow.loadingLeft == 0 && groundPending <= 0) loadingDone();
  gfxmc->turn();
  gfxbackmc->turn();
  // The cover fades once the loading steps are done.
  if (cover && !coverFading_ && b.flow.loadingLeft == 0 && groundPending <= 0) {
    coverFading_ = true;
    cover->toFront();
    tw::to(cover, {{tw::Prop::Alpha, 0}}, tw::Params(200, tw::Easing::Linear, [this](platform::DisplayObject& o) {
             o.removeSelf();
             cover = nullptr;
           }));
  } else if (cover && !coverFading_) {
    cover->toFront();
  }
}

// ---- banners -------------------------------------------------------------------------------------

void BattleScene::addCenterMsg(const std::string& title, const std::string& subtitle) {
  auto g = platform::newGroup(facemc);
  g->x = contentW / 2;
  g->y = contentH / 2 + U(30);
  auto band = platform::newRect(g, 0, 0, contentW, U(50));
  band->setFillColor(0, 0, 0);
  band->alpha = 0.4;
  const bool two = !subtitle.empty();
  newOutlinedText(g, title, 0, two ? -U(12) : 0, mainFont(), U(24) / 1.5, Colour{1, 0.93f, 0.75f}, Colour::grey(0.05f), 2);
  if (two) newOutlinedText(g, subtitle, 0, U(12), mainFont(), U(16) / 1.5, Colour{}, Colour::grey(0.05f), 1);
  tweened_.push_back(g);
  const double mid = contentH / 2, up = mid - U(20);
  std::weak_ptr<platform::Group> wg = g;
  tw::to(g, {{tw::Prop::Y, mid}}, tw::Params(500, tw::Easing::OutQuad, [up](platform::DisplayObject& o) {
           auto self = o.shared_from_this();
           tw::to(self, {{tw::Prop::Y, up}, {tw::Prop::Alpha, 0}},
                  tw::Params(400, tw::Easing::InQuad, [](platform::DisplayObject& d) { d.removeSelf(); }, 500));
         }));
}

// ---- the unit info window ---------------------------------------------------------------------------

void BattleScene::closePopup() {
  if (!popup) return;
  ModalRef p = popup;
  popup = nullptr;
  p->close();
}

void BattleScene::showPopupUnitInfo(UnitId u) {
  closePopup();
  WarriorView* v = viewOf(u);
  if (!v || !battle) return;
  battle::Battle& b = *battle;
  const battle::Unit& x = b.unit(u);
  popup = openModal(0);
  ModalRef w = popup;
  const double ww = contentW - U(120), wh = contentH - U(100);
  auto frame = add_bg_title("bg_3", ww, wh, v->getNick());
  w->group->insert(frame);
  frame->x = contentW / 2;
  frame->y = contentH / 2 + U(40);
  const double top = -wh / 2, left = -ww / 2;
  // The creature, faint and big behind the text.
  std::string pic = "image/unitsIco/" + v->gType + ".png";
  if (!platform::fileExists(pic, platform::Resource)) pic = "image/unitsIco/_noico.png";
  pixelArtOn();
  auto bg = platform::newImage(frame, pic);
  pixelArtOff();
  if (bg) {
    bg->alpha = 0.2;
    double s = 4 * scaleGraphics;
    while (bg->height() * s > wh && s > 0.1) s *= 0.9;
    bg->setScale(s);
  }
  // The description.
  std::string desc = get_txt(v->gType + "_hint");
  if (desc == v->gType + "_hint") {
    if (auto t = get_txt_force(get_name_id("hero_" + x.record->str(k::tag) + "_hint"), true))
      desc = *t;
    else if (auto t2 = get_txt_force("hero_" + v->gType + "_hint", true))
      desc = *t2;
    else
      desc.clear();
  }
  auto d = platform::newText(frame, desc, 0, top + U(20), mainFont(), U(10), ww - U(10), platform::TextAlign::Center);
  d->anchorY = 0;
  int line = 0;
  auto addLine = [&](const std::string& text, const std::string& iconPath) {
    const double y = top + U(50) + U(18) * line;
    pixelArtOn();
    auto ico = platform::newImage(frame, iconPath);
    pixelArtOff();
    if (ico) {
      ico->setScale(scaleGraphics / 2);
      ico->x = left + U(20);
      ico->y = y;
    }
    auto t = platform::newText(frame, text, left + U(34), y, mainFont(), U(10), 0, platform::TextAlign::Left);
    t->anchorX = 0;
    ++line;
  };
  bool any = false;
  for (const Key& flag : x.intends) {
    const std::string f = flag.str();
    addLine(get_txt(f), "image/moves/" + std::string(f == "dmg" ? "dmg1" : f) + ".png");
    any = true;
  }
  if (!any && x.hasIntends) addLine(get_txt("unknow"), "image/moves/unknow.png");
  for (const battle::ConditionInfo& c : b.stats.conditions()) {
    const double val = x.stat(c.stat);
    if (val == 0 || (c.record && c.record->flag(k::hidden))) continue;
    const std::string tag = c.tag.str();
    const Value* nb = c.record ? c.record->find(k::number) : nullptr;
    std::string text = (nb && nb->isBool() && !nb->asBool()) ? get_txt(tag) : num(val) + " " + get_txt(tag);
    if (auto hint = get_txt_force(tag + "_hint", true)) {
      std::string h = *hint;
      if (auto at = h.find("VAL"); at != std::string::npos)
        h.replace(at, 3, getConditionDesc(tag, Value(val), c.record, 0, true));
      text += " - " + h;
    } else {
      text += " - " + getConditionDesc(tag, Value(val), c.record);
    }
    addLine(text, statusIconPath(tag));
  }
  // Any tap closes it.
  auto closer = newBtn(frame);
  closer->w = ww;
  closer->h = wh;
  closer->onAct([this] { closePopup(); });
  w->buttons->push_back(closer);
  auto coverBtn = newBtn(w->cover);
  coverBtn->w = contentW;
  coverBtn->h = contentH;
  coverBtn->onAct([this] { closePopup(); });
  w->buttons->push_back(coverBtn);
  w->actEscape = [this] { closePopup(); };
  w->onClose = [this, w] {
    if (popup == w) popup = nullptr;
  };
}

// ---- choices of the battle -------------------------------------------------------------------------

void BattleScene::opened(battle::Battle& b, const battle::Decision& d) {
  if (decisionWindow) {
    decisionWindow(d);
    return;
  }
  if (d.kind != battle::DecisionKind::Reward && !removed_) {
    showDecision(d);
    return;
  }
  // No window to ask with: the choice is taken as the rules' least one, a
  // frame later, so that the battle never waits for nobody.
  log("battle: no window for a choice; the fewest picks are taken");
  battle::DecisionId id = d.id;
  battle::Picks picks = battle::fewestPicks(d);
  b.clock.nextFrame([&b, id, picks] { b.answer(id, picks); });
}

// ---- the loading's end ---------------------------------------------------------------------------

std::shared_ptr<const RuleUnit> BattleScene::heroUnit() const {
  if (!battle) return nullptr;
  return std::make_shared<BattleUnit>(*battle, battle->hero);
}

// The first battle of a profile opens the pause window on its tutorial
// pages, its controls hidden; the pages' end closes it again.
void BattleScene::loadingDone() {
  loaded_ = true;
  if (!bar) return;
  bar->refreshRelics(heroUnit());
  if (!save_obj()->flag(k::tutorial1)) {
    bar->pause_switch(true);
    if (PauseWindowRef p = pauseWindowOf(*bar)) {
      p->showTutorial();
      TopBar* b = bar;
      p->pauseHideCtrls([b] { b->pause_switch(false); });
    }
  }
  refreshEnergy();
}

// ---- the end -----------------------------------------------------------------------------------------

void BattleScene::onEnd(bool victory) {
  battle::Battle& b = *battle;
  if (turnBtn) turnBtn->obj->isVisible = false;
  if (!victory && coop) {
    // A co-op defeat goes back to the lobby; the co-op run was never a run file.
    show_lobby();
    return;
  }
  if (!victory) {
    // The run is over: the end screen, and the run file records it.
    show_end();
    saveGame();
    return;
  }
  if (chests) chests(b.outcome.loot);
  if (b.outcome.diamond) {
    auto [hx, hy] = screenPoint(b.hero, 0, viewOf(b.hero) ? -viewOf(b.hero)->h : -50);
    auto g = gfxmc->addGfxImage("image/map/diamond.png", hx, hy, 60, -2);
    g->setScale(1);
  }
  const double lx = contentW - U(30), ly = contentH / 2;
  leaveBtn = addBtn(">>>", lx, ly, [this, lx, ly] { goNext(lx, ly); });
}

void BattleScene::goNext(double tx, double ty) {
  if (!battle) return;
  if (chestsHoldLeave && chestsHoldLeave()) return;
  if (coop) {
    // A won co-op battle keeps its deck for the next one and goes back to the lobby.
    writeCoopDeck(*login_obj());
    show_lobby();
    return;
  }
  battle::Battle& b = *battle;
  int classes = 0;
  if (TableRef hs = heroes())
    for (const Value& h : hs->items())
      if (const Table* t = h.tablePtr(); t && getLoginStat("wins" + t->str(k::class_)) > 0) ++classes;
  battle::Leave route = battle::leaveRoute(b, classes);
  using battle::LeaveTo;
  switch (route.to) {
    case LeaveTo::Reward: {
      ConstTableRef reward = mapPoint->tbl(k::reward);
      questFace_ = std::make_unique<BattleQuestFace>(facemc, bar);
      handle_action(reward, tx, ty, questFace_.get());
      break;
    }
    case LeaveTo::Map:
      show_map();
      break;
    case LeaveTo::Skulls:
      show_skulls(Value(static_cast<double>(route.count)), Value());
      break;
    case LeaveTo::SkullsThenEnd:
      show_skulls(Value(), Value());
      saveGame();
      break;
    case LeaveTo::NextAct: {
      auto follow = std::make_shared<const Function>([](const Args&) -> Value {
        removeRelic(battle::skullThatSticks(runRng()));
        show_msg(get_txt("one_of_the_skulls_stuck"));
        TableRef map = login_obj()->tbl(k::map);
        map_rebuild(static_cast<int>(map ? map->num(k::lvl, 1) : 1));
        show_destiny();
        return Value();
      });
      show_skulls(Value(), Value(follow));
      break;
    }
    case LeaveTo::SkullMissing: {
      if (auto t = get_txt_force("missing_string", true)) {
        std::string text = *t;
        if (auto at = text.find("STRING"); at != std::string::npos) text.replace(at, 6, get_name(route.skull));
        show_msg(text);
      }
      login_obj()->set(k::dead, true);
      show_end();
      saveGame();
      break;
    }
    case LeaveTo::HelpingHand: {
      TableRef ev = Table::make();
      ev->set(k::tag, "Helping Hand");
      ev->set(k::avatar, "maid");
      ev->set(k::msg, get_txt("ascend_helping_hand"));
      TableRef actions = Table::make();
      actions->readAsArray = true;
      std::string skull = route.skull;
      TableRef accept = Table::make();
      accept->set(k::txt, "[Accept]");
      accept->set(k::moneylose, 500);
      accept->set(k::callback, Value(std::make_shared<const Function>([](const Args&) -> Value {
                    auto follow = std::make_shared<const Function>([](const Args&) -> Value {
                      removeRelic(battle::skullThatSticks(runRng()));
                      show_msg(get_txt("one_of_the_skulls_stuck"));
                      TableRef map = login_obj()->tbl(k::map);
                      map_rebuild(static_cast<int>(map ? map->num(k::lvl, 1) : 1));
                      show_destiny();
                      return Value();
                    });
                    show_skulls(Value(), Value(follow));
                    return Value();
                  })));
      TableRef decline = Table::make();
      decline->set(k::txt, "[Decline]");
      decline->set(k::callback, Value(std::make_shared<const Function>([skull](const Args&) -> Value {
                     if (auto t = get_txt_force("missing_string", true)) {
                       std::string text = *t;
                       if (auto at = text.find("STRING"); at != std::string::npos) text.replace(at, 6, get_name(skull));
                       show_msg(text);
                     }
                     login_obj()->set(k::dead, true);
                     show_end();
                     saveGame();
                     return Value();
                   })));
      actions->push(accept);
      actions->push(decline);
      ev->set(k::actions, actions);
      show_event(nullptr, ev);
      break;
    }
  }
}

void BattleScene::removeAll() {
  if (removed_) return;
  removed_ = true;
  closePopup();
  clearCardsLog();
  if (frameHook_) platform::removeFrameHook(frameHook_);
  frameHook_ = 0;
  // Tweens of our objects (banners, the cover, departing figures, pile buttons).
  for (auto& g : tweened_) tw::cancelAll(g.get());
  if (cover) tw::cancelAll(cover.get());
  for (auto& [id, v] : views) tw::cancelAll(v.get());
  for (PileButton* p : {&deckBtn, &drawBtn, &trashBtn})
    if (p->g) tw::cancelAll(p->g.get());
  removeHint();
}

}  // namespace vm
