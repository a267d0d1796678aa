// Effect and decor sheets: spells, hits, heals, level-up and targeting
// marks (gfx_all, gfx_hh, stuff2, stuff3) and scenery (decor, decor_2,
// decor_4), every animation drawn frame by frame from a few procedural
// styles in the game's palette, plus the family "art" that makes all unit
// and effect art and writes its manifest.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kit.h"
#include "sheetpack.h"
#include "unitart.h"

namespace resgen {
namespace {

// Draws effect and scenery animations from code and packs them into sprite sheets. A table gives
// each sheet its list of animations, and one drawing function turns an animation and a frame
// number into a picture, with the style choosing the shapes and the colour tinting most of them.
// Randomness is seeded from the animation's id, so every frame of it sees the same scatter and
// only time moves things. The frames go to the sheet writer while the output paths collect in one
// manifest list, which the family's entry point saves last, after the unit art and the effects are
// done.
enum class Style { Burst, Nova, Implode, Sparkle, Rise, Drip, Spray, Spikes, Bubble, Column, Sword, Slash, Coins,
                   Ring, Mark, Cloud, Flame, Bolt, Swirl, IceGrow, IceMelt, Icon, Glow, Smoke };

// One animation of a sheet. The id does double duty: it is the prefix of the frame names and the
// seed of the random scatter, so renaming an animation also changes how it looks. The icon name is
// read by the Icon and Glow styles alone and stays empty for the rest.
struct Fx {
  std::string id;
  Style style;
  int frames;
  int size;  // frame box (square, or w x 1.6w for columns)
  unsigned colour;
  std::string iconName = {};
};

// Quadratic ease-out on 0..1: fast at first, then settling. Halfway through the time, 0.5 gives 1
// - 0.25 = 0.75 of the way, and both ends map to themselves.
double ease(double t) { return 1 - (1 - t) * (1 - t); }

// 32-bit FNV-1a over the id's bytes. The result is never 0, because the xorshift in rnd would stay
// at 0 for good.
std::uint32_t seedOf(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
  return h ? h : 1;
}

// One xorshift32 step that advances the caller's state in place. The result lies in 0..0.9999, in
// steps of 1/10000, so 1.0 itself never comes out.
double rnd(std::uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return (s % 10000) / 10000.0;
}

// Paints frame i on a fresh canvas. The seed restarts for every frame, so particle k gets the same
// random values in all of them. That holds as long as a style draws its random numbers in the same
// order and count whatever t is; a draw skipped on some frames would make the later particles
// jump.
Canvas frameOf(const Fx& fx, int i) {
  // Time runs from 0 on the first frame to exactly 1 on the last, so with 8 frames the step is
  // 1/7. A single-frame picture takes t = 0, which also avoids a division by zero.
  double t = fx.frames > 1 ? i / double(fx.frames - 1) : 0;
  // Column and Sword get a tall box: a size of 64 gives 64 x 115, as 115.2 is cut to a whole
  // number.
  int W = fx.size, H = fx.style == Style::Column || fx.style == Style::Sword ? int(fx.size * 1.8) : fx.size;
  Canvas c(W, H);
  Rgba col = rgb(fx.colour), light = shade(col, 1.6), dark = shade(col, 0.5);
  double cx = W / 2.0, cy = H / 2.0, R = W / 2.0 - 2;
  std::uint32_t s = seedOf(fx.id);
  // Scales the colour's own alpha instead of replacing it. The clamp keeps the product within a
  // byte whatever a style's formula yields.
  auto fade = [&](Rgba k, double a) {
    k.a = static_cast<std::uint8_t>(std::clamp(a, 0.0, 1.0) * k.a);
    return k;
  };
  switch (fx.style) {
    case Style::Burst: {
      double r = R * (0.2 + 0.8 * ease(t));
      c.fillCircle(cx, cy, r, fade(col, 0.55 * (1 - t)));
      c.fillCircle(cx, cy, r * 0.55, fade(light, 0.9 * (1 - t)));
      for (int k = 0; k < 10; ++k) {
        // Ten rays 36 degrees apart, each pushed on by up to 0.3 radians so that the star looks
        // uneven. The push is the same in every frame, so the rays lengthen without flickering.
        double a = k * M_PI / 5 + rnd(s) * 0.3;
        c.line(cx + std::cos(a) * r * 0.4, cy + std::sin(a) * r * 0.4, cx + std::cos(a) * r * 1.05,
               cy + std::sin(a) * r * 1.05, 2.5, fade(light, 1 - t));
      }
      break;
    }
    case Style::Nova:
    case Style::Ring: {
      double r = R * (0.15 + 0.85 * ease(t));
      // Nova's band thins as it spreads: at size 128, R is 62 and the width falls from 23.7 to 2.
      // Ring keeps a width of 3.
      double w = fx.style == Style::Nova ? R * 0.35 * (1 - t) + 2 : 3;
      // The circle is made of 48 short chords of 7.5 degrees. Squeezing y to 0.55 makes it look as
      // if it lay on the ground.
      for (int k = 0; k < 48; ++k) {
        double a0 = k * M_PI / 24, a1 = a0 + M_PI / 24;
        c.line(cx + std::cos(a0) * r, cy + std::sin(a0) * r * 0.55, cx + std::cos(a1) * r, cy + std::sin(a1) * r * 0.55,
               w, fade(col, 1 - t * 0.9));
      }
      if (fx.style == Style::Nova) c.fillEllipse(cx, cy, r * 0.6, r * 0.33, fade(light, 0.5 * (1 - t)));
      break;
    }
    case Style::Implode: {
      // The dots close in from the full radius to 15% of it, turning by one radian and growing
      // from 2 to 5, while the core swells to meet them.
      double r = R * (1 - 0.85 * ease(t));
      for (int k = 0; k < 12; ++k) {
        double a = k * M_PI / 6 + t;
        c.fillCircle(cx + std::cos(a) * r, cy + std::sin(a) * r, 2 + 3 * t, fade(light, 0.4 + 0.6 * t));
      }
      c.fillCircle(cx, cy, R * 0.3 * t + 2, fade(col, 0.8));
      break;
    }
    case Style::Sparkle:
    case Style::Rise: {
      for (int k = 0; k < 14; ++k) {
        // Particles start between 60% and 95% of the height and climb 35% to 65% of it by the last
        // frame, where their alpha reaches 0.
        double x = cx + (rnd(s) - 0.5) * W * 0.8, y0 = H * (0.6 + rnd(s) * 0.35);
        double y = y0 - t * H * (0.35 + rnd(s) * 0.3);
        double a = (1 - t) * (0.6 + 0.4 * rnd(s));
        // Rise draws plus signs from two crossed bars, Sparkle draws dots. Sparkle takes one more
        // random number per particle, so the same id would scatter differently under the two
        // styles.
        if (fx.style == Style::Rise) {
          c.fillRect(int(x - 1), int(y - 4), 3, 9, fade(col, a));
          c.fillRect(int(x - 4), int(y - 1), 9, 3, fade(col, a));
        } else {
          c.fillCircle(x, y, 1.5 + 2 * rnd(s), fade(light, a));
        }
      }
      c.fillEllipse(cx, H * 0.8, R * 0.8, R * 0.25, fade(col, 0.35 * (1 - t)));
      break;
    }
    case Style::Drip: {
      for (int k = 0; k < 5; ++k) {
        double x = cx + (rnd(s) - 0.5) * W * 0.5, y = H * 0.2 + t * H * (0.5 + rnd(s) * 0.3);
        c.fillCircle(x, y, 3 + rnd(s) * 2, fade(col, 1 - t * 0.6));
        c.fillPolygon({{x - 2.5, y}, {x + 2.5, y}, {x, y - 7}}, fade(col, 1 - t * 0.6));
      }
      break;
    }
    case Style::Spray: {
      for (int k = 0; k < 16; ++k) {
        // y grows downwards, so the negative angles point up: the drops leave in a fan from 27 to
        // 153 degrees above the horizontal.
        double a = -M_PI * (0.15 + 0.7 * rnd(s)), v = 0.3 + 0.7 * rnd(s);
        double d = ease(t) * R * v;
        // The t * t term acts as gravity, bending the paths down late in the animation while ease
        // slows the outward flight.
        double x = cx + std::cos(a) * d, y = cy + std::sin(a) * d + t * t * R * 0.6;
        c.fillCircle(x, y, 1.5 + 2.5 * (1 - t) * rnd(s) + 1, fade(col, 1 - t * 0.8));
      }
      break;
    }
    case Style::Spikes: {
      for (int k = 0; k < 7; ++k) {
        // The spikes shoot up and sink back before the end: the sine peaks at t = 0.31 and is back
        // at about 0 from t = 0.625. With 6 frames the last two, at 0.8 and 1, show them flat.
        double x = W * (0.15 + 0.7 * k / 6.0), hgt = H * 0.55 * std::sin(std::min(1.0, t * 1.6) * M_PI) * (0.6 + 0.4 * rnd(s));
        c.fillPolygon({{x - 4, H * 0.85}, {x + 4, H * 0.85}, {x, H * 0.85 - hgt}}, shade(col, 0.9 + 0.2 * rnd(s)));
      }
      break;
    }
    case Style::Bubble: {
      // The pulse stays between 0.8 and 1.0, so the bubble does not outgrow R, and it ends where
      // it began so that the animation can loop.
      double pulse = 0.9 + 0.1 * std::sin(t * M_PI * 2);
      c.fillCircle(cx, cy, R * pulse, fade(col, 0.25));
      for (int k = 0; k < 64; ++k) {
        double a0 = k * M_PI / 32, a1 = a0 + M_PI / 32;
        c.line(cx + std::cos(a0) * R * pulse, cy + std::sin(a0) * R * pulse, cx + std::cos(a1) * R * pulse,
               cy + std::sin(a1) * R * pulse, 2.5, fade(light, 0.85));
      }
      c.fillEllipse(cx - R * 0.35, cy - R * 0.4, R * 0.2, R * 0.1, fade(rgb(0xffffff), 0.6));
      break;
    }
    case Style::Column: {
      // The light is dark at both ends of the animation and strongest in the middle.
      double a = std::sin(t * M_PI);
      c.verticalGradient(int(cx - W * 0.22), 0, int(W * 0.44), H, fade(col, 0), fade(col, 0.7 * a));
      c.fillRect(int(cx - W * 0.08), 0, int(W * 0.16), H, fade(light, 0.6 * a));
      for (int k = 0; k < 10; ++k) {
        // The fraction wraps, so a speck that leaves at the top comes back in at the bottom. Over
        // the animation it climbs one full height and ends where it started.
        double x = cx + (rnd(s) - 0.5) * W * 0.6, y = H * (1 - std::fmod(rnd(s) + t, 1.0));
        c.fillCircle(x, y, 2, fade(light, a));
      }
      c.fillEllipse(cx, H - 8, W * 0.4, 7, fade(col, 0.6 * a));
      break;
    }
    case Style::Sword: {
      // y is the sword's point. It falls from above the box to 55% of the height and arrives at t
      // = 1/1.4, about 0.71, which is when the glow below it begins to spread. The sword has fixed
      // colours, so the animation's colour tints just that glow.
      double y = -H * 0.4 + ease(std::min(1.0, t * 1.4)) * H * 0.95;
      c.line(cx, y - H * 0.4, cx, y, 6, rgb(0xd8dce8));
      c.line(cx - 10, y - H * 0.4, cx + 10, y - H * 0.4, 4, rgb(0xc09040));
      c.line(cx, y - H * 0.5, cx, y - H * 0.4, 4, rgb(0x6a4a2a));
      if (t > 0.7) c.fillEllipse(cx, H * 0.6, W * 0.4 * (t - 0.5) * 2, 6, fade(light, 1.5 - t));
      break;
    }
    case Style::Slash: {
      // The arc is eight pieces of 0.12 radians, sweeping 2.2 radians in all. Width and alpha grow
      // along it, so the leading end is thick and bright and the tail thin and faint.
      double a0 = -2.4 + t * 2.2;
      for (int k = 0; k < 8; ++k) {
        double a = a0 + k * 0.12, b = a + 0.12;
        c.line(cx + std::cos(a) * R * 0.85, cy + std::sin(a) * R * 0.85, cx + std::cos(b) * R * 0.85,
               cy + std::sin(b) * R * 0.85, 1 + k * 0.6, fade(light, (k + 1) / 8.0 * (1 - t * 0.7)));
      }
      break;
    }
    case Style::Coins: {
      for (int k = 0; k < 6; ++k) {
        double a = -M_PI * (0.2 + 0.6 * rnd(s));
        double x = cx + std::cos(a) * R * t, y = cy + std::sin(a) * R * t + t * t * R * 0.5;
        // The changing horizontal radius, 1 to 5, makes the coin seem to spin, and adding k puts
        // the coins out of step. The colours are fixed, so the table's colour has no effect here.
        c.fillEllipse(x, y, 4 * std::abs(std::cos(t * 6 + k)) + 1, 4, rgb(0xf0c830));
        c.fillEllipse(x, y, 2 * std::abs(std::cos(t * 6 + k)) + 0.5, 2, rgb(0xfff0a0));
      }
      break;
    }
    case Style::Mark: {
      double p = 0.85 + 0.15 * std::sin(t * M_PI * 2);
      for (int k = 0; k < 4; ++k) {
        // The four arrowheads point outwards and make a quarter turn in all. Each ends where its
        // neighbour began, so the last frame matches the first and the loop closes.
        double a = k * M_PI / 2 + t * M_PI / 2;
        double x = cx + std::cos(a) * R * p * 0.8, y = cy + std::sin(a) * R * p * 0.45;
        c.fillPolygon({{x, y}, {x - std::cos(a) * 8 - std::sin(a) * 5, y - std::sin(a) * 5 + std::cos(a) * 3},
                       {x - std::cos(a) * 8 + std::sin(a) * 5, y + std::sin(a) * 5 - std::cos(a) * 3}},
                      col);
      }
      break;
    }
    case Style::Cloud: {
      for (int k = 0; k < 6; ++k)
        c.fillCircle(W * (0.2 + 0.12 * k), H * (0.45 + 0.08 * std::sin(k * 2.1)), R * (0.3 + 0.08 * (k % 3)),
                     shade(col, 0.8 + 0.06 * k));
      // The cloud itself stands still; a flash appears on every fourth frame, which is i = 1 and i
      // = 5 of 8.
      if (i % 4 == 1) c.line(cx, H * 0.6, cx - 6, H * 0.8, 3, rgb(0xfff080));
      break;
    }
    case Style::Flame: {
      for (int k = 0; k < 5; ++k) {
        // Each tongue flickers between 20% and 50% of the height, with k shifting its phase so
        // that they do not move together.
        double x = cx + (k - 2) * W * 0.1, hgt = H * (0.35 + 0.15 * std::sin(t * 9 + k * 1.7));
        c.fillPolygon({{x - W * 0.1, H * 0.9}, {x + W * 0.1, H * 0.9}, {x + std::sin(t * 7 + k) * 3, H * 0.9 - hgt}},
                      fade(k % 2 ? col : light, 0.85));
      }
      break;
    }
    case Style::Bolt: {
      double x = cx;
      for (int k = 0; k < 6; ++k) {
        double nx = cx + (rnd(s) - 0.5) * W * 0.5;
        c.line(x, H * k / 6.0, nx, H * (k + 1) / 6.0, 3, fade(light, 1 - t * 0.8));
        // The next segment starts where this one ended, which keeps the zigzag in one piece. After
        // the loop x is the foot of the bolt, where the impact glow goes.
        x = nx;
      }
      c.fillCircle(x, H * 0.95, R * 0.3 * (1 - t), fade(col, 0.8));
      break;
    }
    case Style::Swirl: {
      for (int k = 0; k < 24; ++k) {
        // A spiral of 24 dots, half a radian apart and further out with k, turning by 6 radians, a
        // little less than a full circle.
        double a = k * 0.5 + t * 6, r = R * k / 24.0;
        c.fillCircle(cx + std::cos(a) * r, cy + std::sin(a) * r * 0.6, 2 + k * 0.12, fade(k % 2 ? col : light, 1 - t * 0.5));
      }
      break;
    }
    case Style::IceGrow:
    case Style::IceMelt: {
      // Melting is the same curve run backwards, from full height to none. The shards of the two
      // ice animations still stand in different places, since their ids give different seeds.
      double g = fx.style == Style::IceGrow ? ease(t) : 1 - ease(t);
      for (int k = 0; k < 7; ++k) {
        double x = W * (0.2 + 0.6 * rnd(s)), hgt = H * (0.3 + 0.4 * rnd(s)) * g, w = 4 + 5 * rnd(s);
        c.fillPolygon({{x - w, H * 0.9}, {x + w, H * 0.9}, {x + w * 0.3, H * 0.9 - hgt}}, fade(col, 0.85));
        c.line(x, H * 0.9, x + w * 0.3, H * 0.9 - hgt, 1.2, fade(rgb(0xffffff), 0.8));
      }
      break;
    }
    case Style::Icon:
    case Style::Glow: {
      // Icon ignores t, so a higher frame count just repeats the picture. Glow lets the alpha
      // swing between 0.5 and 1.
      Canvas ic = icon(fx.iconName, int(W * 0.8), col);
      ic = ic.outlined(1, dark);
      double a = fx.style == Style::Glow ? 0.75 + 0.25 * std::sin(t * M_PI * 2) : 1;
      // Centred by the outlined canvas's own size, so the sum holds whatever size the icon comes
      // out at.
      c.draw(ic, (W - ic.w()) / 2, (H - ic.h()) / 2, a);
      if (fx.style == Style::Glow) c.fillCircle(cx, cy * 0.9, R * 0.3, fade(rgb(0xfff0a0), 0.35 * a));
      break;
    }
    case Style::Smoke: {
      for (int k = 0; k < 8; ++k) {
        double x = cx + (rnd(s) - 0.5) * W * 0.6, y = cy + (rnd(s) - 0.5) * H * 0.4 - t * H * 0.2;
        c.fillCircle(x, y, R * (0.2 + 0.3 * t) * (0.6 + 0.4 * rnd(s)), fade(col, 0.6 * (1 - t)));
      }
      break;
    }
  }
  return c;
}

// The table of animations, in the order their frames are passed on. Ids must differ within a
// sheet, because they become frame names. An unknown sheet name gives an empty list and no error,
// so a new sheet needs a branch here as well as its name in makeEffects.
std::vector<Fx> sheetFx(const std::string& sheet) {
  using S = Style;
  if (sheet == "gfx_all")
    return {
        {"blast", S::Burst, 8, 96, 0x80c0ff},
        {"nova_in", S::Implode, 8, 96, 0xb080ff},
        {"nova_out", S::Nova, 8, 128, 0xb080ff},
        {"nova", S::Nova, 8, 112, 0x9070ff},
        {"drain_life", S::Swirl, 8, 80, 0xc02838},
        {"sword_fall", S::Sword, 8, 64, 0xffffff},
        {"levelup", S::Column, 10, 64, 0xf0d060},
        {"magic_drain_life_cast", S::Implode, 8, 80, 0xd03040},
        {"magic_drain_life_target", S::Swirl, 8, 80, 0xa02030},
        {"magic_poison_cast", S::Smoke, 8, 80, 0x60d040},
        {"magic_wither_cast_front", S::Swirl, 8, 72, 0x806040},
        {"magic_shieldOfLight_target_back", S::Bubble, 6, 96, 0xf0e090},
        {"magic_shieldOfLight_target_front", S::Sparkle, 6, 96, 0xfff0b0},
        {"magic_teleport_target", S::Column, 8, 64, 0x80a0ff},
        {"magic_resurection_target_back", S::Ring, 8, 96, 0xfff0c0},
        {"magic_resurection_target_front", S::Column, 8, 64, 0xfff0c0},
        {"magic_control_undead_target_effect", S::Swirl, 6, 64, 0x60ff90},
        {"magic_blessing_hero_front", S::Sparkle, 8, 80, 0xf0e0a0},
        {"exp_blue", S::Burst, 7, 72, 0x60a0ff},
        {"exp_red", S::Burst, 7, 72, 0xff5030},
        {"exp_green", S::Burst, 7, 72, 0x60e060},
        {"blood_drop", S::Drip, 7, 56, 0xb01020},
        {"heal_weak", S::Rise, 8, 64, 0x60e080},
        {"heal", S::Rise, 8, 80, 0x40ff70},
        {"spikes3", S::Spikes, 6, 64, 0xa0a0a8},
        {"blood_spray1", S::Spray, 7, 64, 0xb01020},
        {"blood_spray2", S::Spray, 7, 72, 0x901018},
        {"hit", S::Burst, 5, 48, 0xffffff},
        {"slash", S::Slash, 6, 72, 0xffffff},
        {"fire", S::Flame, 8, 64, 0xff8020},
        {"lightning", S::Bolt, 6, 56, 0xa0d0ff},
        {"poison", S::Smoke, 7, 64, 0x80e040},
        {"frost", S::IceGrow, 7, 64, 0xa0e0ff},
        {"shield_up", S::Bubble, 6, 64, 0x80b0ff},
    };
  if (sheet == "gfx_hh")
    return {
        {"hit_heavy", S::Burst, 6, 72, 0xffd080},
        {"claw", S::Slash, 6, 64, 0xff6040},
        {"bite", S::Spikes, 5, 56, 0xf0f0f0},
        {"stun", S::Swirl, 8, 48, 0xfff060},
        {"buff", S::Rise, 8, 64, 0xffc040},
        {"debuff", S::Drip, 7, 56, 0x8040c0},
        {"exp_yellow", S::Burst, 7, 72, 0xffe040},
        {"exp_purple", S::Burst, 7, 72, 0xb060ff},
        {"smoke", S::Smoke, 8, 72, 0x909090},
        {"curse", S::Implode, 8, 64, 0x602080},
    };
  if (sheet == "stuff2")
    return {
        {"money", S::Coins, 10, 64, 0xf0c830},
        {"wave", S::Ring, 8, 96, 0x80c0ff},
        {"attack_over", S::Mark, 6, 72, 0xff4030},
        {"attack_off", S::Mark, 6, 72, 0x909090},
        {"build_crash_small", S::Smoke, 8, 64, 0x8a7a6a},
        {"target", S::Ring, 6, 64, 0xf0d060},
    };
  if (sheet == "decor")
    return {
        {"storm_cloud", S::Cloud, 8, 96, 0x505868},
        {"castle_rov", S::Ring, 6, 96, 0x4a6a8a},
        {"green5", S::Icon, 4, 64, 0x4a8a3a, "pine-tree"},
        {"tree_green5", S::Icon, 4, 72, 0x3a7a30, "oak"},
        {"torch", S::Flame, 6, 32, 0xff9030},
        {"campfire", S::Flame, 8, 48, 0xff7020},
    };
  // Scenery that stands still has one frame; the lit temple alone pulses over 8.
  if (sheet == "decor_2")
    return {
        {"chest_box", S::Icon, 1, 64, 0x9a6a3a, "locked-chest"},
        {"chest_closed", S::Icon, 1, 64, 0x8a5a3a, "chest"},
        {"chest_elite", S::Icon, 1, 64, 0xb0b0c0, "locked-chest"},
        {"chest_gold", S::Icon, 1, 64, 0xf0c830, "locked-chest"},
        {"chest_iron", S::Icon, 1, 64, 0x8a8a98, "chest"},
        {"chest_open", S::Icon, 1, 64, 0x9a6a3a, "open-chest"},
        {"chest_wood", S::Icon, 1, 64, 0x7a5030, "chest"},
        {"column", S::Icon, 1, 64, 0xb0a890, "ionic-column"},
        {"column_broken", S::Icon, 1, 64, 0x9a9078, "broken-pottery"},
        {"crate", S::Icon, 1, 48, 0x8a6a40, "wooden-crate"},
        {"crypta_gate", S::Icon, 1, 80, 0x6a6a78, "crypt-entrance"},
        {"crypta_stone", S::Icon, 1, 56, 0x7a7a80, "stone-block"},
        {"crypta_temple_1", S::Icon, 1, 96, 0x8a8070, "greek-temple"},
        {"crypta_temple_2", S::Icon, 1, 96, 0x6a6070, "greek-temple"},
        {"crypta_temple_2_on", S::Glow, 8, 96, 0x9a90c0, "greek-temple"},
        {"grave", S::Icon, 1, 48, 0x8a8a90, "tombstone"},
        {"skull_pile", S::Icon, 1, 48, 0xe0dcc8, "skull-crossed-bones"},
    };
  if (sheet == "decor_4")
    return {
        {"portal", S::Swirl, 8, 96, 0x8060ff},
        {"lamp", S::Glow, 6, 48, 0xf0d060, "lantern-flame"},
        {"banner", S::Icon, 4, 64, 0xa03030, "flying-flag"},
        {"well", S::Icon, 1, 64, 0x8a8a90, "well"},
    };
  return {};
}

// The two big effect sheets are stored at half resolution (soft glows lose
// nothing) so that the loader's effect frame stays short.
void makeSheet(const std::string& sheet, std::vector<std::string>& manifest) {
  const int k = sheet == "gfx_all" || sheet == "gfx_hh" ? 2 : 1;
  std::vector<SheetFrame> frames;
  for (const Fx& fx : sheetFx(sheet))
    for (int i = 0; i < fx.frames; ++i) {
      char num[16];
      // Frame names count from 1 with four digits, as in "heal/0001".
      std::snprintf(num, sizeof num, "%04d", i + 1);
      Canvas full = frameOf(fx, i);
      if (k > 1) {
        // Whole-number division drops an odd pixel: a 64 x 115 column becomes 32 x 57.
        Canvas half(full.w() / k, full.h() / k);
        half.drawScaled(full, 0, 0, half.w(), half.h());
        frames.push_back({fx.id + "/" + num, std::move(half)});
      } else {
        frames.push_back({fx.id + "/" + num, std::move(full)});
      }
    }
  // The scale k goes along to the writer, because the halved frames no longer have the size given
  // in the table.
  writeSheet(std::move(frames), "image/" + sheet, 2, k);
  manifest.push_back("image/" + sheet + ".png");
  manifest.push_back("image/" + sheet + ".json");
}

// The ice sheet: "ice_off/ice_off0001".."0016" (melting) then
// "ice_on/ice0001".."0016" (freezing).
void makeIce(std::vector<std::string>& manifest) {
  std::vector<SheetFrame> frames;
  Fx off{"ice_off", Style::IceMelt, 16, 72, 0xa0e0ff}, on{"ice_on", Style::IceGrow, 16, 72, 0xa0e0ff};
  for (int i = 0; i < 16; ++i) {
    char num[16];
    std::snprintf(num, sizeof num, "%04d", i + 1);
    // These names repeat a prefix before the number, unlike the plain id/number names of
    // makeSheet, which is why this sheet has its own function. Melting and freezing frames
    // alternate in the list.
    frames.push_back({std::string("ice_off/ice_off") + num, frameOf(off, i)});
    frames.push_back({std::string("ice_on/ice") + num, frameOf(on, i)});
  }
  writeSheet(std::move(frames), "image/stuff3");
  manifest.push_back("image/stuff3.png");
  manifest.push_back("image/stuff3.json");
}

}  // namespace

// Appends two paths per sheet, picture first and then its JSON, and leaves what the caller has
// already put in the list.
void makeEffects(std::vector<std::string>& manifest) {
  for (const char* s : {"gfx_all", "gfx_hh", "stuff2", "decor", "decor_2", "decor_4"}) makeSheet(s, manifest);
  makeIce(manifest);
}

namespace {
void art() {
  const char* only = std::getenv("RESGEN_UNIT");  // one atlas only, for quick looks
  std::vector<std::string> manifest;
  makeUnits(manifest, only ? only : "");
  // A run for one atlas ends here, so its short list does not replace the full manifest. Any set
  // value counts, even an empty one, since the test is on the pointer.
  if (only) return;
  makeEffects(manifest);
  std::string text = "# Unit, effect and decor art and the art tables (written by resgen art).\n";
  for (const auto& p : manifest) text += p + "\n";
  saveText(text, "tests/manifest/art.txt");
}
}  // namespace

RESGEN_FAMILY("art", art);

}  // namespace resgen
