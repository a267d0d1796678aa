// The card view: every card the player sees (the battle hand, the pick
// window, the card library, rewards, shops, the forge) is one CardMc made
// by createCardMC. It draws the card's back, its picture, a frame in the
// colour of its class, the rarity and type marks, the cost, the title and
// the live rule text, and it can glow, show the badges of a shared card and
// open the panels that explain the keywords of its text.
//
//   auto v = vm::createCardMC(grid, card);                 // outside battle
//   auto v = vm::createCardMC(handmc, card, heroUnit);     // in the hand
//   v->x = 300; v->y = 200;            // the caller places, scales and
//   v->body->setScale(1);              // gives input to the view
//   v->update(&enemyUnit);             // damage as it would land on it
//   v->emitter(true);                  // the glow
//
// Geometry: a card is 100 x 150 design units around the view's origin,
// times the card scale s (the thisScale argument, scaleGraphics by
// default); the body is scaled by the setting cardScaleMin at creation.
// Every picture is drawn at s / 2 of its size, so a card built with s = 2
// shows its pictures at their own size.
//
// The view writes into the record it shows only what a card view keeps
// (a cost above 9 stored as 9, a missing or unreadable `lvl` as 1, the
// defaults of its rule text, and under the hero's powers the rewritten
// costs); it never writes into a read-only (catalogue) record.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/rule_text.h"
#include "core/run_face.h"
#include "framework/tavikWidgets.h"
#include "framework/value.h"
#include "platform/display.h"
#include "platform/emitter.h"
#include "platform/text.h"


namespace vm {

// The card-scale settings stay where a card can be read and a hand still
// fits the window: cardScaleMin (the resting scale of every view) from
// kCardScaleLow up to the scale at which ten resting hand cards stand side
// by side in the window's width, cardScaleMax (a hovered or held card) from
// kCardScaleLow up to the scale at which the card is as tall as the window.
inline constexpr double kCardScaleLow = 0.25;
// The smallest font size of a card's title (design units times the card
// scale; it starts at 13): a longer name is narrowed instead.
inline constexpr double kTitleSmallest = 11;
struct CardScaleBounds {
  double lo = kCardScaleLow, minHi = 0, maxHi = 0;
};
// The bounds for the current window size and GUI scale.
CardScaleBounds cardScaleBounds();
// Brings both settings into their bounds (a number that is no number, or
// none, becomes the default 0.5 / 1); true when one changed.
bool clampCardScales(Table& settings);
// The setting's value as a card view uses it (clamped, never negative).
double cardScaleMin();
double cardScaleMax();

// The first hero record (`heroes`) whose field equals the value, or null.
ConstTableRef getHeroObjByAttr(const Key& attr, const Value& val);

// A picture name part built from record data: letters, digits, "_" and "-"
// (and the bytes of non-ASCII characters); anything else (a dot, a slash,
// a blank, a control character) makes it unsafe.
bool safePictureName(std::string_view name);

class CardMc;
using CardMcRef = std::shared_ptr<CardMc>;

class CardMc : public platform::Group, public DeckCardView {
 public:
  TableRef card_obj;             // the record shown (the caller's)
  platform::GroupRef body;       // every drawn layer
  OutlinedTextRef ntxt;          // the title
  Colour c;                      // the title's resting colour
  platform::TextRef dtxt;        // the rule text (made anew by update)
  std::vector<std::string> extra_hints;  // keyword ids of the last text
  double _scale = 2;             // the card scale s
  OutlinedTextRef atxt;          // author line, while shown
  platform::GroupRef lmc, tmc;   // likes and merges badges, while shown

  // What the view was built with and shows.
  std::shared_ptr<const RuleUnit> hero;  // the unit holding the card (battle)
  std::string cardClass;                 // picture folder and frame colour
  double frameHue = 0, frameSat = 1;
  platform::GroupRef pictureGroup;
  platform::ImageRef picture, frame, rarityMark, typeMark, costMark;
  std::string picturePath;   // the picture shown ("" when none)
  std::string costShown;     // "0".."9", "x" or "_"
  bool textSqueezed = false; // the rule text was narrowed or flattened to fit
  platform::EmitterRef glow;

  // Callers may replace these three (the library's locked cards do).
  std::function<void(CardMc&, const RuleUnit* enemy)> replaceUpdate;
  std::function<void(CardMc&)> replaceTitle;
  std::function<void(CardMc&)> replaceExtraHints;

  // The hero's card rules, then title, cost and rule text again; enemy is
  // the unit whose stacks the damage preview counts (or none).
  void update(const RuleUnit* enemy);
  void update() override { update(nullptr); }
  bool shown() const override { return !isRemoved() && onStage(); }
  // The built-in parts of the three replaceable operations.
  void defaultUpdate(const RuleUnit* enemy);
  void defaultTitle();
  void defaultExtraHints();

  void updateTitleText();
  // Sets the rule text as given (the same fitting as update's own text).
  void setRuleText(const std::string& text);
  void emitter(bool on);
  void author();
  void showExtraHints();
  void hideExtraHints(bool force = false);

  // The fitted sizes (tests and the benchmark read them).
  double titleSize() const;
  double textSize() const;
  // The text box the rule text must stay inside: 74 x 46 x s.
  double textBoxW() const { return 74 * _scale; }
  double textBoxH() const { return 46 * _scale; }

 private:
  friend CardMcRef createCardMC(const platform::GroupRef&, const TableRef&, std::shared_ptr<const RuleUnit>,
                                std::optional<std::string>, std::optional<double>);
  void addPicture();
  void applyHeroRules();
  std::weak_ptr<platform::Group> parent_;
  bool writable_ = true;  // false for a read-only record
};

// Builds the view in tar, fully drawn (one update without an enemy).
// hero: in battle the unit that holds the card; cls: overrides the card's
// class for the picture folder and the frame colour ("none": a grey
// frame); thisScale: the card scale s.
CardMcRef createCardMC(const platform::GroupRef& tar, const TableRef& card,
                       std::shared_ptr<const RuleUnit> hero = nullptr, std::optional<std::string> cls = std::nullopt,
                       std::optional<double> thisScale = std::nullopt);

// The extra-hint panels of a view live in its parent; this finds them
// (tests): every panel group in the parent, with the view it belongs to.
std::vector<std::pair<platform::GroupRef, const CardMc*>> extraHintPanels(const platform::Group& parent);


}  // namespace vm
