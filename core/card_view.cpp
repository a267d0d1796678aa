/*
 * Builds a card as a group of images and texts and redraws its changing parts on demand.
 * createCardMC sets the record, scale and class first, adds the layers from back to front, and
 * ends with an update that fills in title, cost and rule text. An update lets the hero's powers
 * rewrite the record before anything is read from it, then replaces the cost image and the text
 * and refills extra_hints, which the hint panels are later built from. Writes to the record depend
 * on writable_, and sizes and offsets inside the card are multiples of _scale. The hint panels are
 * placed in the card's parent, so they are found again by the mark they carry.
 */
#include "core/card_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "art/ostrelArt.h"
#include "art/tavikShaderMulti.h"
#include "content/card_obj.h"
#include "content/catalogue.h"
#include "content/keys.h"
#include "core/packs.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/log.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/files.h"

namespace vm {

namespace {

// The marks of an extra-hint panel: the view it belongs to.
struct HintPanelMark {
  // A bare address: hideExtraHints compares it with this and extraHintPanels hands it out. It does
  // not keep the view alive.
  const CardMc* owner = nullptr;
};

// Callers rely on both halves: the kind makes the cast to Group valid, and the type test keeps the
// any_cast by value from throwing.
bool isHintPanel(const platform::DisplayObject& o) {
  return o.kind == platform::DisplayObject::Kind::Group && o.user.type() == typeid(HintPanelMark);
}

// A number a field reads as: a number, or a text that is one ("12").
std::optional<double> readsAsNumber(const Value& v) {
  // A number is returned as it is; the finiteness test below covers texts alone.
  if (v.isNumber()) return v.asNumber();
  if (v.isString() && !v.asString().empty()) {
    const std::string& s = v.asString();
    char* end = nullptr;
    // The whole text must be used up: "12" gives 12, while "12a" leaves end on the "a" and gives
    // nothing. A text such as "1e999" overflows to infinity and is refused by isfinite.
    double d = std::strtod(s.c_str(), &end);
    if (end && *end == '\0' && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

bool resourceExists(const std::string& path) { return platform::fileExists(path, platform::Resource); }

// Returns null when no image could be made, so results are tested before use. x and y are taken as
// they come: callers multiply design units by s beforehand.
platform::ImageRef pictureAt(const platform::GroupRef& parent, const std::string& path, double s, double x, double y) {
  auto img = platform::newImage(parent, path);
  if (!img) return nullptr;
  img->setScale(s / 2);
  img->x = x;
  img->y = y;
  return img;
}

// The recoloured picture: baked once per hue, saturation and picture by the
// art library; without one (tests, tools) the same colours as a fill effect.
platform::ImageRef shaderPicture(const platform::GroupRef& parent, const std::string& path, double hue, double sat,
                                 double s, double x, double y) {
  platform::ImageRef img;
  // Hue 0 with saturation 1 changes no colour, so such a picture is loaded directly, with no bake
  // and no effect. The small tolerance absorbs rounding in the two doubles.
  bool plain = std::fabs(hue) < 1e-9 && std::fabs(sat - 1) < 1e-9;
  if (!plain && art::game_art()) {
    img = art::game_art()->newShaderImage(parent, path, hue, sat, true);
  } else {
    img = platform::newImage(parent, path);
    if (img && !plain) {
      // The effect is registered before the fill names it, and its parameters are set once the
      // fill is in place.
      registerTavikMulti();
      img->setFillEffect(kTavikMulti);
      img->setEffectParam("hue.angle", hue);
      img->setEffectParam("saturate.intensity", sat);
    }
  }
  if (!img) return nullptr;
  img->setScale(s / 2);
  img->x = x;
  img->y = y;
  return img;
}

// Hue and saturation of a colour record ({hue, saturate}) over a start.
void applyColour(const Table& rec, double& hue, double& sat) {
  // Both values are reset rather than kept: a record with just saturate also drops the hue the
  // caller had worked out, and an empty record gives the uncoloured picture.
  hue = 0;
  sat = 1;
  if (rec.find(k::hue)) hue = rec.num(k::hue);
  if (rec.find(k::saturate)) sat = rec.num(k::saturate);
}

// The result is the ending of a cost picture's name. Fractions round down and the range is held to
// 0..MAX_COST: 2.7 gives "2" and -1 gives "0". A value that is neither X nor a number gives "",
// which draws no cost mark.
std::string costText(const Value& v) {
  if (isX(v)) return "x";
  auto n = readsAsNumber(v);
  if (!n) return "";
  double c = std::clamp(std::floor(*n), 0.0, static_cast<double>(MAX_COST));
  return std::to_string(static_cast<int>(c));
}

}  // namespace

// ---- the card-scale settings ----------------------------------------------------

CardScaleBounds cardScaleBounds() {
  // A GUI scale of zero or less counts as 1, which keeps the divisions below defined.
  double s = scaleGraphics > 0 ? scaleGraphics : 1;
  double w = contentW / s, h = contentH / s;  // the window in design units
  // A window of 520 by 300 design units gives minHi = 520 / 1040 = 0.5 and maxHi = 300 / 150 = 2.
  // The max with lo matters in small windows: std::clamp needs its upper bound to be no less than
  // its lower one.
  CardScaleBounds b;
  // Ten resting hand cards in slots of 104 design units side by side.
  b.minHi = std::max(b.lo, w / (10 * 104.0));
  // One card (150 design units tall) as tall as the window.
  b.maxHi = std::max(b.lo, h / 150.0);
  return b;
}

bool clampCardScales(Table& settings) {
  const Key& minK = k::cardScaleMin;
  const Key& maxK = k::cardScaleMax;
  CardScaleBounds b = cardScaleBounds();
  bool changed = false;
  auto clampOne = [&](const Key& key, double def, double hi) {
    const Value* v = settings.find(key);
    // A missing setting, one that is no number, NaN and infinity take the default, which is then
    // clamped like a stored value, so a small window can push it below 0.5 or 1.
    double d = v && v->isNumber() && std::isfinite(v->asNumber()) ? v->asNumber() : def;
    double c = std::clamp(d, b.lo, hi);
    // NaN differs from every number, so a stored NaN also counts as changed and is overwritten. A
    // value already within bounds is not written again.
    if (!v || !v->isNumber() || c != v->asNumber()) {
      settings.set(key, c);
      changed = true;
    }
  };
  clampOne(minK, 0.5, b.minHi);
  clampOne(maxK, 1, b.maxHi);
  return changed;
}

// Clamps on reading and leaves the stored setting alone, so the result suits the present window
// even when clampCardScales has not run since its size changed.
double cardScaleMin() {
  CardScaleBounds b = cardScaleBounds();
  const Value* v = settings()->find(k::cardScaleMin);
  double d = v && v->isNumber() && std::isfinite(v->asNumber()) ? v->asNumber() : 0.5;
  return std::clamp(d, b.lo, b.minHi);
}

// Reads like cardScaleMin, with 1 as the default and the height bound as the upper limit.
double cardScaleMax() {
  CardScaleBounds b = cardScaleBounds();
  const Value* v = settings()->find(k::cardScaleMax);
  double d = v && v->isNumber() && std::isfinite(v->asNumber()) ? v->asNumber() : 1;
  return std::clamp(d, b.lo, b.maxHi);
}

ConstTableRef getHeroObjByAttr(const Key& attr, const Value& val) {
  TableRef list = heroes();
  if (!list) return nullptr;
  for (const Value& h : list->items()) {
    // Entries of the list that are no tables are passed over; the scan ends at the first match.
    const Table* t = h.tablePtr();
    if (t && t->get(attr) == val) return h.asTable();
  }
  return nullptr;
}

bool safePictureName(std::string_view name) {
  if (name.empty()) return false;
  // The byte is read as unsigned because a signed char would turn 0x80 and above negative, and the
  // non-ASCII test would then never hold.
  for (unsigned char c : name) {
    if (c >= 0x80) continue;  // a byte of a non-ASCII character
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') continue;
    return false;
  }
  return true;
}

// ---- creation --------------------------------------------------------------------

void CardMc::addPicture() {
  // Tries the picture named by the record's icon, then the one named by class and tag. Needs body,
  // _scale, card_obj and cardClass to be set, since the paths and offsets come from them.
  const Table& card = *card_obj;
  double s = _scale;
  pictureGroup = platform::newGroup(body);
  pictureGroup->x = 0;
  pictureGroup->y = -41 * s;
  std::string icon = card.str(k::icon);
  std::string id = get_name_id(card.str(k::tag));
  // An empty part passes without a log line: it means that there is no path of that kind. Other
  // names come from record data and become part of a file path, so a name with a slash or a dot is
  // logged and not used.
  auto checked = [&](const std::string& part, const char* what) {
    if (part.empty() || safePictureName(part)) return true;
    log("card view: the " + std::string(what) + " \"" + part + "\" of card \"" + card.str(k::tag) +
        "\" is no picture name");
    return false;
  };
  bool iconOk = checked(icon, "icon");
  // When the class is refused the name is not checked, so one bad card logs one line here at most.
  bool classOk = checked(cardClass, "class") && checked(id, "name");
  std::string iconPath = !icon.empty() && iconOk ? "image/cards/" + icon + ".jpg" : "";
  std::string classPath = classOk && !cardClass.empty() && !id.empty()
                              ? "image/cards/" + cardClass + "/" + id + ".jpg"
                              : "";
  // In this build the path goes to the art library without an existence check, and an icon rules
  // out the class picture instead of falling back to it. picturePath keeps the requested path
  // whether or not an image came back.
  if (build().optionsBuild == "html5" && art::game_art()) {
    std::string path = !icon.empty() ? iconPath : classPath;
    if (!path.empty()) {
      picture = art::game_art()->newImage(pictureGroup, path);
      if (picture) picture->setScale(s / 2);
      picturePath = path;
    }
  } else {
    // The icon wins over the class picture. A path that is empty, has no file or yields no image
    // leads on to the next.
    for (const std::string& path : {iconPath, classPath}) {
      if (path.empty() || !resourceExists(path)) continue;
      picture = pictureAt(pictureGroup, path, s, 0, 0);
      if (picture) {
        picturePath = path;
        break;
      }
    }
  }
  if (!picture && build().optionsBuild != "html5") {
    // The stand-in keeps the card readable as a card.
    log("card view: no picture for card \"" + card.str(k::tag) + "\" (" +
        (classPath.empty() ? iconPath : classPath) + ")");
    picture = pictureAt(pictureGroup, "image/cards/standin.jpg", s, 0, 0);
    if (picture) picturePath = "image/cards/standin.jpg";
  }
  // The record's own hue tints the picture alone; the frame gets its colour separately in
  // createCardMC.
  if (picture && card.find(k::hue)) {
    picture->setFillEffect("hue");
    picture->setEffectParam("angle", card.num(k::hue));
  }
}

CardMcRef createCardMC(const platform::GroupRef& tar, const TableRef& card, std::shared_ptr<const RuleUnit> hero,
                       std::optional<std::string> cls, std::optional<double> thisScale) {
  auto v = std::make_shared<CardMc>();
  if (tar) tar->insert(v);
  // The parent holds the view, so the view keeps just a weak reference back; a strong one would
  // form a cycle that never frees either.
  v->parent_ = tar;
  // A null card becomes a fresh empty record, so the code below can read and write card_obj
  // without testing it.
  v->card_obj = card ? card : Table::make();
  v->writable_ = !v->card_obj->frozen();
  v->hero = std::move(hero);
  v->body = platform::newGroup(v);
  v->body->setScale(cardScaleMin());
  v->keepAsPicture = true;  // a card at rest is drawn from one picture
  double s = thisScale.value_or(scaleGraphics);
  // Written as !(s > 0) so that NaN fails it too, along with zero and negative scales.
  if (!(s > 0) || !std::isfinite(s)) s = scaleGraphics;
  v->_scale = s;
  Table& rec = *v->card_obj;

  pictureAt(v->body, "image/cards_back.png", s, 0, 0);
  // Caps a cost stored as a number. A cost stored as a text such as "12" is capped by
  // defaultUpdate, which reads it through readsAsNumber.
  if (v->writable_)
    if (const Value* e = rec.find(k::energy); e && e->isNumber() && e->asNumber() > MAX_COST) rec.set(k::energy, MAX_COST);

  std::string cardClass = cls ? *cls : rec.str(k::class_);
  // A card of class "any" takes the player's class from the login record, for both picture folder
  // and frame colour. addPicture reads the member, so it is set before that call.
  if (cardClass == "any") cardClass = login_obj()->str(k::class_);
  v->cardClass = cardClass;
  v->addPicture();

  // The frame's colour: the hero of the class, a grey frame for a window
  // that shows colourless cards, then the player's own colours.
  double hue = 0, sat = 1;
  ConstTableRef heroRec = getHeroObjByAttr(k::class_, Value(cardClass));
  // The hero record's hue is negated, while the hues of the player's own colours are used with the
  // sign they have.
  if (heroRec && heroRec->find(k::hue)) hue = -heroRec->num(k::hue);
  if (cls && *cls == "none") {
    hue = 0;
    sat = 0;
  }
  if (heroRec) {
    const Table& p = *save_obj();
    std::string ctype = formatNumber(rec.num(k::ctype));
    // For class "abc" and ctype 2 the key is custom_ccc_abc_2. A colour stored for the card type
    // wins, and the skin colour is then not looked at.
    const std::string typeColour = "custom_ccc_" + cardClass + "_" + ctype;
    ConstTableRef ccc = p.tbl(Key(typeColour));
    if (ccc) {
      applyColour(*ccc, hue, sat);
    } else {
      const std::string skinSet = "custom_scin_" + cardClass + "_set";
      // The set number defaults to 1, so without a stored choice class "abc" looks up
      // custom_scin_abc_cards1.
      double set = p.num(Key(skinSet), 1);
      const std::string skinColour = "custom_scin_" + cardClass + "_cards" + formatNumber(set);
      ConstTableRef cc = p.tbl(Key(skinColour));
      if (cc) applyColour(*cc, hue, sat);
    }
  }
  // Kept on the view because each update makes a new cost image, which must be tinted like the
  // frame.
  v->frameHue = hue;
  v->frameSat = sat;
  v->frame = shaderPicture(v->body, "image/cards_front_2.png", hue, sat, s, 0, 0);

  FlameParams fp;
  fp.r = 0.8;
  fp.g = 0.7;
  fp.b = 0.1;
  fp.x = 0;
  fp.y = -5;
  v->glow = add_emitter(v->body, fp);
  if (v->glow) {
    v->glow->setScale(s / 2);
    // The glow starts switched off; emitter(true) turns it on.
    v->glow->stop();
  }

  v->rarityMark = pictureAt(v->body, "image/cards_rarity_" + formatNumber(rec.num(k::rarity)) + ".png", s, 0, 2 * s);
  std::string typePath = "image/cards_ctype" + formatNumber(rec.num(k::ctype)) + ".png";
  // A ctype without a picture is reported and leaves typeMark null; the card is still built.
  v->typeMark = resourceExists(typePath) ? pictureAt(v->body, typePath, s, 0, 67 * s) : nullptr;
  if (!v->typeMark) reportBug("main(3756)missing ctype for card:" + rec.str(k::tag), typePath);

  v->c = Colour{1, 1, 1};
  // The text is a placeholder that the update below replaces. The title object must exist by then,
  // because defaultTitle returns at once without one.
  v->ntxt = newOutlinedText(v->body, "NAME", 0, -2 * s, mainFont(), 13 * s, Colour{1, 1, 1}, Colour::grey(0), 1);
  v->extra_hints.clear();
  if (v->writable_) {
    const Value* l = rec.find(k::lvl);
    // Done before the update: defaultTitle leaves the title untouched when the record has no lvl.
    if (!l || !l->isNumber()) rec.set(k::lvl, 1);
  }
  v->update(nullptr);
  return v;
}

// ---- update ------------------------------------------------------------------------

void CardMc::applyHeroRules() {
  if (!hero || !writable_) return;
  Table& rec = *card_obj;
  int ctype = static_cast<int>(rec.num(k::ctype));
  // These rules write into the record itself, and nothing in this method puts the former values
  // back when the power ends. They run before defaultUpdate reads cost and playable, so the change
  // shows in the same update.
  if (hero->stat(k::corruption) > 0 && ctype == CTYPE_SKILL) {
    rec.set(k::energy, 0);
    rec.set(k::exhaust, true);
  }
  if (hero->stat(k::candleblue) > 0 && ctype == CTYPE_CURSE) {
    // Removing the field lifts an "unplayable" mark, so the card shows a cost again instead of
    // "_".
    rec.remove(k::playable);
    rec.set(k::harm, 1);
    rec.set(k::exhaust, true);
  }
  if (hero->stat(k::candlered) > 0 && ctype == CTYPE_STATUS) {
    rec.remove(k::playable);
    rec.set(k::exhaust, true);
  }
}

void CardMc::update(const RuleUnit* enemy) {
  if (replaceUpdate)
    replaceUpdate(*this, enemy);
  else
    defaultUpdate(enemy);
}

void CardMc::defaultUpdate(const RuleUnit* enemy) {
  Table& rec = *card_obj;
  double s = _scale;
  applyHeroRules();
  updateTitleText();
  // Also turns a text into a number: "12" is stored as MAX_COST.
  if (writable_)
    if (auto n = readsAsNumber(rec.get(k::energy)); n && *n > MAX_COST) rec.set(k::energy, MAX_COST);

  // The first of the three that is present wins, energyTemp before energyTillUse before energy.
  // The test is for nil, so a temporary cost of 0 counts and hides the card's own cost.
  Value shown = rec.get(k::energyTemp);
  if (shown.isNil()) shown = rec.get(k::energyTillUse);
  if (shown.isNil()) shown = rec.get(k::energy);
  std::string cost = costText(shown);
  bool unplayable = rec.str(k::playable) == "unplayable";
  if (hero && hero->stat(k::entangled) > 0 && rec.num(k::ctype) == CTYPE_ATTACK) unplayable = true;
  // "_" picks its own picture and overrides whatever cost was worked out, X included.
  if (unplayable) cost = "_";
  // The cost is part of the picture's name, so the old image is removed and a new one is made.
  if (costMark && !costMark->isRemoved()) costMark->removeSelf();
  costMark = nullptr;
  costShown = cost;
  if (!cost.empty()) {
    costMark = shaderPicture(body, "image/cards_energy_" + cost + ".png", frameHue, frameSat, s, 0, -3 * s);
  }

  // Emptied first so that no keyword of the former text can linger in the hint panels.
  extra_hints.clear();
  // The defaults go in before getCardDesc reads the record. A read-only record is described as it
  // stands.
  if (writable_) writeRuleTextDefaults(rec, hero != nullptr);
  setRuleText(getCardDesc(rec, hero.get(), {}, &extra_hints, enemy));
}

void CardMc::setRuleText(const std::string& text) {
  double s = _scale;
  if (dtxt && !dtxt->isRemoved()) dtxt->removeSelf();
  dtxt = platform::newText(body, text, -37 * s, 10 * s, mainFont(), 9 * s, 74 * s, platform::TextAlign::Left);
  // With the anchor at the top left corner, smaller sizes keep the text's start at the same point
  // of the card.
  dtxt->anchorX = 0;
  dtxt->anchorY = 0;
  dtxt->setFillColor(1, 1, 1);
  // Smaller until the text fits its box: taller than the box, or wider
  // (a word or a line of characters with no place to break it).
  double size = 9 * s;
  // At s = 2 the box is 148 by 92 and the size goes down from 18 in steps of 1, stopping at 5 at
  // the latest. At s = 0.5 it starts at 4.5, so the loop never runs. Half a unit of extra width is
  // tolerated.
  while ((dtxt->height() > textBoxH() || dtxt->width() > textBoxW() + 0.5) && size > 5) {
    size -= 1;
    dtxt->setSize(size);
  }
  // Below the smallest size the text is squeezed into the box rather than
  // running out of the card.
  textSqueezed = dtxt->height() > textBoxH() || dtxt->width() > textBoxW() + 0.5;
  if (dtxt->height() > textBoxH()) dtxt->setHeight(textBoxH());
  if (dtxt->width() > textBoxW()) dtxt->setWidth(textBoxW());
}

double CardMc::textSize() const { return dtxt ? dtxt->size() : 0; }
double CardMc::titleSize() const { return ntxt ? ntxt->getSize() : 0; }

void CardMc::updateTitleText() {
  if (replaceTitle)
    replaceTitle(*this);
  else
    defaultTitle();
}

void CardMc::defaultTitle() {
  if (!card_obj || !ntxt || ntxt->isRemoved()) return;
  const Value* lv = card_obj->find(k::lvl);
  if (!lv) return;
  std::string name = get_name(card_obj->str(k::tag));
  // A level above 1 adds "+" and turns the title green. The colour is stored in c, so later calls
  // keep it.
  if (lv->isNumber() && lv->asNumber() > 1) {
    name += "+";
    c = Colour{50 / 255.f, 230 / 255.f, 50 / 255.f};
  }
  ntxt->setText(name);
  ntxt->setTextColor(c.r, c.g, c.b);
  // Smaller down to a size that still reads on a card of the hand, then
  // narrowed: a long name keeps its height rather than shrinking away.
  double size = ntxt->getSize();
  // At s = 2 the limit is 22 against a starting size of 26; at s = 0.3 the product 3.3 gives way
  // to the floor of 5. The search begins at the current size, so a title made smaller earlier does
  // not grow back here.
  const double smallest = std::max(5.0, std::floor(kTitleSmallest * _scale));
  while (ntxt->getWidth() > 74 * _scale && size > smallest) {
    size -= 1;
    ntxt->setSize(size);
  }
  // A name still too wide at the smallest size is narrowed to the width.
  double w = ntxt->getWidth();
  // At s = 2 a name 185 wide gets 148 / 185 = 0.8. A name that fits gets 1, which undoes an
  // earlier narrowing.
  ntxt->xScale = w > 74 * _scale ? 74 * _scale / w : 1;
}

void CardMc::emitter(bool on) {
  if (!glow || glow->isRemoved()) return;
  if (on) {
    // A glow that is already running is left alone rather than started again.
    if (!glow->isEmitting()) glow->start();
  } else {
    glow->stop();
  }
}

void CardMc::author() {
  // Takes down what an earlier call built and makes it anew, so it can be repeated after the
  // record changes. The pointers are cleared because a field absent from the record leaves its
  // member null.
  double s = _scale;
  if (atxt && !atxt->isRemoved()) atxt->removeSelf();
  if (lmc && !lmc->isRemoved()) lmc->removeSelf();
  if (tmc && !tmc->isRemoved()) tmc->removeSelf();
  atxt = nullptr;
  lmc = tmc = nullptr;
  const Table& rec = *card_obj;
  if (rec.find(k::author)) {
    std::string line = rec.get(k::author).toDisplay();
    if (rec.find(k::timestamp)) {
      // The stamp is in milliseconds and getSeconds in seconds, hence the division. A stamp ahead
      // of the local clock gives a negative age, which is shown as 0.
      double age = static_cast<double>(getSeconds()) - rec.num(k::timestamp) / 1000;
      line += " / " + get_time_txt(std::max(0.0, std::floor(age)), true);
    }
    atxt = newOutlinedText(body, line, 0, 84 * s, mainFont(), 10 * s, Colour{1, 1, 1}, Colour::grey(0), 1);
    // The text is centred on its x, so moving it left by half its width puts its right edge at 50
    // * s, the card's edge.
    atxt->x = 50 * s - atxt->getWidth() / 2;
  }
  auto badge = [&](const Key& key, const std::string& image, double x) {
    auto g = platform::newGroup(body);
    g->x = x;
    g->y = 84 * s;
    pictureAt(g, image, s, 0, 0);
    newOutlinedText(g, rec.get(key).toDisplay(), 0, 0, mainFont(), 10 * s, Colour{1, 1, 1}, Colour::grey(0), 1);
    return g;
  };
  if (rec.find(k::_likes)) lmc = badge(k::_likes, "image/mini/__up.png", -42 * s);
  // The merges badge takes the first place when there are no likes. At s = 2 it stands at -84, or
  // at -56 beside the likes badge.
  if (rec.find(k::_merged)) tmc = badge(k::_merged, "image/mini/_barricade.png", -42 * s + (lmc ? 14 * s : 0));
}

// ---- the extra hints -------------------------------------------------------------

std::vector<std::pair<platform::GroupRef, const CardMc*>> extraHintPanels(const platform::Group& parent) {
  std::vector<std::pair<platform::GroupRef, const CardMc*>> out;
  for (const auto& ch : parent.children())
    if (isHintPanel(*ch))
      out.emplace_back(std::static_pointer_cast<platform::Group>(ch), std::any_cast<HintPanelMark>(ch->user).owner);
  return out;
}

void CardMc::showExtraHints() {
  if (replaceExtraHints)
    replaceExtraHints(*this);
  else
    defaultExtraHints();
}

void CardMc::defaultExtraHints() {
  auto par = parent_.lock();
  if (!par || par->isRemoved()) return;
  // Forced, so panels of other views in the same parent go too and just one card is explained at a
  // time.
  hideExtraHints(true);
  auto panels = platform::newGroup(par);
  panels->user = HintPanelMark{this};
  // Repeated ids: the last occurrence of each stays, in its place.
  std::vector<std::string> kept;
  // The ids a, b, a become b, a. The shortened list is stored back in extra_hints.
  for (std::size_t i = 0; i < extra_hints.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < extra_hints.size(); ++j) later = later || extra_hints[j] == extra_hints[i];
    if (!later) kept.push_back(extra_hints[i]);
  }
  extra_hints = kept;
  if (isRemoved()) return;
  double S = scaleGraphics, s = _scale;
  double markHalf = rarityMark ? rarityMark->contentWidth() / 2 : 0;
  // The panels move to the left side when their place on the right would pass the window's edge.
  bool left = rarityMark && x + 116 * S + markHalf > contentW;
  int n = 0;
  for (const std::string& id : extra_hints) {
    auto hint = get_txt_force(id + "_hint");
    // An id without a hint text is skipped before n is raised, so it leaves no gap in the column.
    if (!hint) continue;
    ++n;
    auto panel = platform::newGroup(panels);
    panel->x = left ? x - 116 * S : x + 116 * s;
    // The first panel sits 52 * S above the card's centre, the second level with it and the third
    // 52 * S below.
    panel->y = y + (n - 2) * 52 * S;
    FrameRef bg = add_bg("bg_3", 114 * S, 50 * S, true);
    panel->insert(bg);
    bg->x = 0;
    bg->y = 0;
    auto title = platform::newText(panel, get_txt(id), 0, -15 * S, mainFont(), 9 * S);
    title->setFillColor(237 / 255.f, 198 / 255.f, 80 / 255.f);
    fitTextFildByW(title, 106 * S);
    auto body = platform::newText(panel, *hint, 2 * S, 7 * S, mainFont(), 8 * S, 106 * S, platform::TextAlign::Center);
    // The explanation keeps inside its panel.
    double size = 8 * S;
    while ((body->height() > 30 * S || body->width() > 106 * S + 0.5) && size > 5) body->setSize(--size);
    // If the text is still too tall at the smallest size, its height is squeezed.
    if (body->height() > 30 * S) body->setHeight(30 * S);
  }
}

void CardMc::hideExtraHints(bool force) {
  auto par = parent_.lock();
  if (!par || par->isRemoved()) return;
  // Runs backwards because a removal shifts the children after it; going forwards would skip the
  // next one.
  for (int i = par->numChildren() - 1; i >= 0; --i) {
    const auto& ch = par->child(i);
    if (!isHintPanel(*ch)) continue;
    if (force || std::any_cast<HintPanelMark>(ch->user).owner == this) ch->removeSelf();
  }
}

}  // namespace vm
