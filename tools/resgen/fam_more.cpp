// The more-games package: its strips, logo, selection glow, spinner, badge,
// fallback icon and two buttons in the kit's plum-and-gold look, and the
// offline copy of the feed (the maker's games at addresses of the reserved
// ".example" domain).
//
// Sizes: the strips are 800 pixels wide (the screen stretches them to its
// width) and shown at scaleGraphics / 2 high, as are the logo, the glow and
// the spinner; the badge is shown at 0.75 x scaleGraphics, the buttons at
// 0.4 x scaleGraphics, the fallback icon at 84 design units.
#include <cmath>
#include <string>
#include <vector>

#include "kit.h"

namespace resgen {
namespace {

const Rgba kInk = rgb(0x15121a);
const Rgba kPanel = rgb(0x2a2230);
const Rgba kPanelDeep = rgb(0x1b1621);
const Rgba kBronze = rgb(0x5c4326);
const Rgba kGold = rgb(0xd4af6a);
const Rgba kGoldLight = rgb(0xf2d79a);
const Rgba kBone = rgb(0xf6efe0);

const std::string kDir = "moreRarezIdoda/image/";

// A horizontal rim band, outer side first (as the frames' rims).
void rim(Canvas& c, int y, int thick, bool outerUp) {
  for (int j = 0; j < thick; ++j) {
    int row = outerUp ? y + j : y + thick - 1 - j;
    double t = thick > 1 ? j / double(thick - 1) : 0;
    Rgba col = j == 0 || j == thick - 1 ? kInk : t < 0.35 ? mix(kGoldLight, kGold, t / 0.35) : mix(kGold, kBronze, (t - 0.35) / 0.65);
    for (int x = 0; x < c.w(); ++x) c.blend(x, row, col);
  }
}

// Rivets along a row.
void rivets(Canvas& c, int y, int step, double r) {
  for (int x = step / 2; x < c.w(); x += step) {
    c.fillCircle(x, y, r + 1, kInk);
    c.fillCircle(x, y, r, shade(kBronze, 1.2));
    c.fillCircle(x - r * 0.3, y - r * 0.3, r * 0.35, kGoldLight);
  }
}

void topStrip() {
  Canvas c(800, 96);
  c.verticalGradient(0, 0, 800, 86, shade(kPanel, 1.15), kPanelDeep);
  // A faint lattice keeps the plate from looking flat.
  for (int x = -96; x < 800; x += 48)
    for (int k = 0; k < 86; ++k) {
      c.blend(x + k, k, rgb(0xffffff, 8));
      c.blend(x + 86 - k, k, rgb(0x000000, 14));
    }
  rim(c, 84, 10, false);
  rivets(c, 89, 64, 2.2);
  savePng(c, kDir + "bgBorderUp.png");
}

void bottomStrip() {
  Canvas c(800, 240);
  c.verticalGradient(0, 10, 800, 230, kPanelDeep, rgb(0x0f0c13));
  // The shelf the slots stand on (100 design units high, centred), a
  // darker trough with a shadowed top and a lit lower lip.
  c.verticalGradient(0, 18, 800, 204, rgb(0x120e16), rgb(0x1e1825));
  c.fillRect(0, 18, 800, 3, rgb(0x000000, 120));
  c.fillRect(0, 221, 800, 2, rgb(0x3a2f44));
  rim(c, 0, 10, true);
  rivets(c, 5, 64, 2.2);
  savePng(c, kDir + "bgBorder.png");
}

// A plum plate of the whole canvas in a gold and bronze rim.
Canvas rimmedPlate(int w, int h, int radius, double light) {
  Canvas c(w, h);
  c.fillRoundRect(0, 0, w, h, radius, kInk);
  c.fillRoundRect(2, 2, w - 4, h - 4, radius - 2, kGold);
  c.fillRoundRect(5, 5, w - 10, h - 10, radius - 4, kBronze);
  c.verticalGradient(8, 8, w - 16, h - 16, shade(kPanel, light), kPanelDeep);
  return c;
}

// The maker's plaque: a gold-rimmed plate with a die, a card and a crown.
void logo() {
  Canvas c = rimmedPlate(200, 72, 18, 1.3);
  const char* icons[] = {"perspective-dice-six-faces-random", "card-joker", "crown"};
  const Rgba tints[] = {rgb(0xe0604f), kBone, kGoldLight};
  for (int i = 0; i < 3; ++i) {
    Canvas ic = icon(icons[i], 44, tints[i]);
    c.draw(ic.outlined(2, kInk), 22 + i * 56, 12);
  }
  savePng(c, kDir + "logoRarezidoda.png");
}

// The selection glow: a soft golden rounded square around a slot.
void selectGlow() {
  const int n = 208;
  Canvas c(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Distance to a rounded square of half side 86 and corner 16.
      double dx = std::max(0.0, std::abs(x + 0.5 - n / 2.0) - 70), dy = std::max(0.0, std::abs(y + 0.5 - n / 2.0) - 70);
      double d = std::sqrt(dx * dx + dy * dy) - 16;
      double a = d < -6 ? 0.10 * std::exp((d + 6) / 10) : d < 0 ? 0.85 : std::exp(-d / 5) * 0.85;
      if (d > -6 && d < 0) a = 0.9;
      Rgba col = d < -6 ? kGold : mix(kGoldLight, kGold, std::min(1.0, std::abs(d) / 8));
      col.a = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255));
      c.set(x, y, col);
    }
  savePng(c, kDir + "bgSelectGames.png");
}

// The spinner: eight beads brightening round the ring.
void spinner() {
  Canvas c(64, 64);
  for (int i = 0; i < 8; ++i) {
    double a = i * M_PI / 4 - M_PI / 2;
    double t = i / 7.0;
    double x = 32 + std::cos(a) * 22, y = 32 + std::sin(a) * 22;
    c.fillCircle(x, y, 6.5, kInk);
    c.fillCircle(x, y, 5, mix(kBronze, kGoldLight, t));
  }
  savePng(c, kDir + "icoLoading.png");
}

// The "new" badge: a red burst with a gold rim and a sparkle.
void newBadge() {
  Canvas c(40, 40);
  auto burst = [&](double r0, double r1, Rgba col) {
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 24; ++i) {
      double a = i * M_PI / 12 - M_PI / 2, r = i % 2 ? r0 : r1;
      pts.push_back({20 + std::cos(a) * r, 20 + std::sin(a) * r});
    }
    c.fillPolygon(pts, col);
  };
  burst(16.5, 19.5, kInk);
  burst(15, 18, kGoldLight);
  burst(12.5, 15.5, rgb(0xc0392b));
  c.fillEllipse(20, 14, 9, 5, rgb(0xe0604f));
  Canvas sp = icon("sparkles", 20, kBone);
  c.draw(sp.outlined(1, kInk), 9, 9);
  savePng(c, kDir + "new.png");
}

// The icon of a game whose own icon could not be fetched.
void fallbackIcon() {
  Canvas c = rimmedPlate(100, 100, 16, 1.4);
  Canvas ic = icon("gamepad", 64, kGoldLight);
  c.draw(ic.outlined(2, kInk), 16, 18);
  savePng(c, kDir + "tavik_100x100.png");
}

// A plate button with a gold rim (the label is drawn over it).
void plateButton(const std::string& path, int w, int h, Rgba plate) {
  Canvas c(w, h);
  int r = h / 3;
  c.fillRoundRect(0, 0, w, h, r, kInk);
  c.fillRoundRect(2, 2, w - 4, h - 4, r - 1, kGold);
  c.fillRoundRect(2, 2, w - 4, h / 3, r - 1, kGoldLight);
  c.fillRoundRect(6, 6, w - 12, h - 12, r - 4, kInk);
  c.verticalGradient(8, 8, w - 16, h - 16, shade(plate, 1.25), shade(plate, 0.7));
  c.fillRoundRect(12, 10, w - 24, (h - 20) / 3, 6, rgb(0xffffff, 36));
  savePng(c, path);
}

// The offline copy of the feed.
const char* kFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<moregames>
  <games>
    <game name="Lanternfall" img="https://rarezidoda.example/moreigames/icons/lanternfall.png"
          url="https://rarezidoda.example/store/ios/lanternfall" androidurl="https://rarezidoda.example/store/android/lanternfall"
          linux="https://rarezidoda.example/store/lanternfall" win32="https://rarezidoda.example/store/lanternfall"
          mac="https://rarezidoda.example/store/lanternfall" html5="https://rarezidoda.example/play/lanternfall"
          steam="https://rarezidoda.example/steam/lanternfall" tar="new">
      <descShort>A puzzle descent through flooded lantern mines.</descShort>
      <descShort_fr>Une descente en énigmes dans des mines de lanternes inondées.</descShort_fr>
      <descAddX>
        <l>Light every lantern before the water rises</l>
        <l>Ninety hand-made mine shafts</l>
        <l>A tide that learns how you play</l>
        <l>A quiet score for piano and rain</l>
      </descAddX>
    </game>
    <game name="Tidewright" img="https://rarezidoda.example/moreigames/icons/tidewright.png"
          url="https://rarezidoda.example/store/ios/tidewright" androidurl="https://rarezidoda.example/store/android/tidewright"
          linux="https://rarezidoda.example/store/tidewright" win32="https://rarezidoda.example/store/tidewright"
          mac="https://rarezidoda.example/store/tidewright" steam="https://rarezidoda.example/steam/tidewright">
      <descShort>Build a harbour town between two tides.</descShort>
      <descBody_en>Every twelve hours the sea takes back half of your town. Raise quays, stilts and sea walls, trade with the boats the tide brings in, and keep the lighthouse burning through the storm season.</descBody_en>
      <descAddX>
        <l>Two tides a day reshape the shore</l>
        <l>Trade with twelve seafaring guilds</l>
      </descAddX>
    </game>
    <game name="Mossback Tactics" img="https://rarezidoda.example/moreigames/icons/mossback.png"
          url="https://rarezidoda.example/store/ios/mossback" androidurl="https://rarezidoda.example/store/android/mossback"
          amazonurl="https://rarezidoda.example/store/amazon/mossback"
          linux="https://rarezidoda.example/store/mossback" win32="https://rarezidoda.example/store/mossback">
      <descShort>Turn-based skirmishes of tortoise knights.</descShort>
      <descAddX>
        <l>Shell walls, lance charges and slow, slow retreats</l>
        <l>Forty battles across the Mossback marshes</l>
        <l>Raise your knights from hatchlings to legends</l>
        <l>A hot-seat mode for two commanders</l>
        <l>No timers: think as long as a tortoise likes</l>
      </descAddX>
    </game>
    <game name="Hollow Crown Solitaire" img="https://rarezidoda.example/moreigames/icons/hollowcrown.png"
          url="https://rarezidoda.example/store/ios/hollowcrown" androidurl="https://rarezidoda.example/store/android/hollowcrown"
          linux="https://rarezidoda.example/store/hollowcrown" html5="https://rarezidoda.example/play/hollowcrown">
      <descShort>Patience games for a king without a kingdom.</descShort>
      <descAddX>
        <l>Twenty-four solitaire rules, old and new</l>
        <l>Win back a province with every cleared deck</l>
        <l>Daily deals shared by every player</l>
      </descAddX>
    </game>
    <game name="Emberwick" img="https://rarezidoda.example/moreigames/icons/emberwick.png"
          url="https://rarezidoda.example/store/ios/emberwick" androidurl="https://rarezidoda.example/store/android/emberwick"
          linux="https://rarezidoda.example/store/emberwick" win32="https://rarezidoda.example/store/emberwick"
          steam="https://rarezidoda.example/steam/emberwick">
      <descShort>A candle-maker's roguelike of wax &amp; wicks.</descShort>
      <descAddX>
        <l>Pour, dip and carve candles that fight the dark</l>
        <l>Every run a new workshop and a new night</l>
        <l>Over a hundred scents, some of them dangerous</l>
      </descAddX>
    </game>
    <game name="Vellmoor" img="https://rarezidoda.example/moreigames/icons/vellmoor.png"
          url="https://rarezidoda.example/store/ios/vellmoor" androidurl="https://rarezidoda.example/store/android/vellmoor"
          linux="https://rarezidoda.example/store/vellmoor" win32="https://rarezidoda.example/store/vellmoor">
      <descShort>A deck-building climb through the moor.</descShort>
    </game>
  </games>
</moregames>
)";

// Our own services' copy of the feed (tools/services/serve.sh serves it
// from the time service): the same games, their icons at the service's
// address ("{services}" becomes it) and drawn here, one picture per game.
struct FeedIcon {
  const char* slug;
  const char* picture;
  Rgba plate, tint;
};
const FeedIcon kFeedIcons[] = {
    {"lanternfall", "lantern-flame", rgb(0x2a3550), rgb(0xf2c45a)},
    {"tidewright", "lighthouse", rgb(0x1f4a5a), rgb(0xe8f0f2)},
    {"mossback", "turtle-shell", rgb(0x2f4a26), rgb(0xa8d46a)},
    {"hollowcrown", "crown", rgb(0x4a2630), kGoldLight},
    {"emberwick", "candle-flame", rgb(0x4a2a1a), rgb(0xff9a4a)},
    {"vellmoor", "crenel-crown", kPanel, kBone},
};

void servicesFeed() {
  const std::string dir = "tools/services/feed/";
  for (const FeedIcon& f : kFeedIcons) {
    Canvas c(128, 128);
    c.fillRoundRect(0, 0, 128, 128, 20, kInk);
    c.fillRoundRect(3, 3, 122, 122, 18, kGold);
    c.fillRoundRect(7, 7, 114, 114, 15, kBronze);
    c.verticalGradient(10, 10, 108, 108, shade(f.plate, 1.35), shade(f.plate, 0.75));
    Canvas ic = icon(f.picture, 84, f.tint);
    c.draw(ic.outlined(3, kInk), 22, 20);
    savePng(c, dir + "icons/" + f.slug + ".png");
  }
  std::string feed = kFeed;
  const std::string from = "https://rarezidoda.example/moreigames/icons/";
  for (std::size_t at; (at = feed.find(from)) != std::string::npos;) feed.replace(at, from.size(), "{services}/moreigames/icons/");
  saveText(feed, dir + "moregames.xml");
}

void makeMore() {
  topStrip();
  bottomStrip();
  logo();
  selectGlow();
  spinner();
  newBadge();
  fallbackIcon();
  plateButton(kDir + "btnBack.png", 150, 64, rgb(0x7a2f3a));
  plateButton(kDir + "btnGetIt.png", 200, 84, rgb(0x2f7a3a));
  saveText(kFeed, "moreRarezIdoda/moregames.xml");
  servicesFeed();
}

}  // namespace

RESGEN_FAMILY("more", makeMore);

}  // namespace resgen
