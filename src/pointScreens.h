// What the screens of the map's points (shop, tavern, mini-games, skull
// gate, forge) share: their registration with the scene switcher, the
// covering background, the black bar buttons, the price label, and the
// control layer's face over the run's top bar, card views and pick windows.
//
//   vm::registerPointScreens();           // the executable, before start-up
//   auto face = std::make_shared<vm::PointFace>(facemc, scene->buttons);
//   face->moneyRefresh();  face->bookRefresh();
//   auto card = vm::addPointCard(group, record, std::nullopt, s);
//   vm::pickCards(face, x, y, deck, false, onPick, onClose);
//
// Every length is a design size times scaleGraphics (U()).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/main_quest.h"
#include "framework/btn.h"
#include "framework/director.h"
#include "framework/tavikWidgets.h"
#include "framework/value.h"
#include "platform/display.h"
#include "platform/text.h"

namespace vm {

// The five screens under their module names (src/screenShop, screenRest,
// screenMini, screenSkulls, screenForge).
void registerPointScreens();
void registerShopScreen();
void registerRestScreen();
void registerMiniScreen();
void registerSkullsScreen();
void registerForgeScreen();

double U();  // scaleGraphics

// What each screen's state object shares: its scene (alive until the
// switcher removes it) and actions that run only while the screen and its
// scene live.
template <class Self>
struct PointScreen : std::enable_shared_from_this<Self> {
  std::weak_ptr<LocalGroup> scene;
  bool alive() const {
    auto sc = scene.lock();
    return sc && !sc->dead;
  }
  std::function<void()> guarded(std::function<void(Self&)> fn) {
    std::weak_ptr<Self> weak = this->shared_from_this();
    return [weak, fn = std::move(fn)] {
      auto self = weak.lock();
      if (self && self->alive()) fn(*self);
    };
  }
};

// The picture at the opacity, scaled to cover the whole screen, centred,
// over a full-screen touch area (so every touch reaches the scene, with or
// without the picture).
struct Background {
  platform::RectRef area;      // the whole screen, invisible, takes touches
  platform::ImageRef picture;  // null when the picture is missing
  double scale = 1;            // the picture's scale
};
Background coverBackground(const platform::GroupRef& parent, const std::string& path, double alpha);

// The layer's window slot holds a window.
bool windowOpen(const platform::Group& facemc);

// A caption on a "black_bar3" bar of width w at (x, y); brightens under the
// pointer, disabled while the layer holds a window (or when disabled()).
struct BarButton {
  platform::GroupRef group;
  BarRef bar;
  platform::TextRef text;
  BtnRef btn;
  void setText(const std::string& t, double width);
};
BarButton addBarButton(const platform::GroupRef& parent, const platform::GroupRef& facemc, const BtnList& buttons,
                       const std::string& text, double x, double y, double w, double size, std::function<void()> act,
                       std::function<bool()> disabled = {});

// A price: the coin picture to the left of the number (fontMain 12).
struct PriceLabel {
  platform::GroupRef group;
  platform::TextRef text;
  void set(int price);
  void colour(float r, float g, float b);
};
PriceLabel addPriceLabel(const platform::GroupRef& parent, int price, double x, double y);

// ---- the control layer over the run's top bar ------------------------------------

class TopBar;

// A point screen's control layer as the run logic and the action
// interpreter see it: the run's top bar (addTopBar) and its refreshes, the gold counter coins fly
// to, the deck button cards fly to and from, the potion row.
class PointFace : public LayerQuestFace {
 public:
  PointFace(const platform::GroupRef& facemc, const BtnList& buttons);
  ~PointFace() override;
  PointFace(const PointFace&) = delete;
  PointFace& operator=(const PointFace&) = delete;

  void refreshRelics() override;
  void moneyRefresh() override;
  void hpRefresh() override;
  void deckSizeRefresh() override { bookRefresh(); }
  void potionsRefresh() override { refreshPotions(); }
  bool openCardPick(CardPick pick) override;
  void bookRefresh();
  void refreshPotions();
  // The deck button and the gold icon in the layer's coordinates.
  std::pair<double, double> deckButtonPos() const;
  std::pair<double, double> goldIconPos() const;
  // Where potion n (from 1) sits in the top bar's row.
  std::pair<double, double> potionSlotPos(int n) const;
  // A bar of width w (content pixels) after the top bar's bars.
  platform::GroupRef addChainedBar(double w);

  const BtnList& buttons() const { return buttons_; }
  // The run's top bar in the layer (null once the layer is gone).
  TopBar* bar() const;

 private:
  BtnList buttons_;
};
using PointFaceRef = std::shared_ptr<PointFace>;

// ---- card views and card picks --------------------------------------------------

// The run's card view (createCardMC) of a record, placed by the caller: s
// is the card scale (a card is 100 x 150 units of s; the body is not
// scaled further). cls overrides the picture's and frame's class.
struct PointCard {
  platform::GroupRef view;
  std::function<void()> restoreTitle;
  std::function<void(float r, float g, float b)> tintTitle;
  std::shared_ptr<DeckCardView> deckView;  // redraws the view after an upgrade
};
PointCard addPointCard(const platform::GroupRef& parent, const TableRef& card,
                       const std::optional<std::string>& cls, double s);

// The run's card-pick window (showCardPick) over the face's layer for one
// card. An empty list shows the toast of "nothing_to_pick_from" and opens
// nothing; a list of one card (for an upgrade: one card it may upgrade) is
// picked at once; an upgrade asks before it is taken.
struct PointPick {
  bool resolved = false;  // picked at once, without a window
  bool open = false;      // a window is open
  // A text option on the window's bottom row that runs act and closes it.
  std::function<void(const std::string& text, std::function<void()> act)> addOption;
  explicit operator bool() const { return resolved || open; }
};
using PickTaken = std::function<void(const TableRef& card, DeckCardView* view)>;
PointPick pickCards(PointFace& face, double sx, double sy, const TableRef& list, bool upgradeable, PickTaken onPick,
                    std::function<void()> onClose = {});

// Whether a deck card may be offered for an upgrade.
bool pickUpgradeable(const Table& card);

}  // namespace vm
