/*
 * Shows the three skulls and turns touches into the steps of the gate. build() opens the gate once
 * and lays the skulls out as a row or a circle by its answer. touch() asks gateTouch() what comes
 * next; with the fourth act open, the first touch also starts a frame hook that draws the skulls
 * together. state.stage guards that movement, and stopGather() has to remove the hook when the
 * scene goes.
 */
#include "src/screenSkulls.h"

#include <cmath>

#include "content/keys.h"
#include "core/records.h"
#include "core/scenes.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/rng.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "platform/app.h"
#include "platform/tween.h"
#include "src/injectScrGUI.h"
#include "src/pointScreens.h"

namespace vm {

namespace {

// In the order of the gate's held flags: entry 0 colours the sparks of skull1.png.
const std::array<platform::Color, 3> kSkullColours = {platform::Color{25 / 255.f, 161 / 255.f, 224 / 255.f, 1},
                                                      platform::Color{224 / 255.f, 88 / 255.f, 25 / 255.f, 1},
                                                      platform::Color{62 / 255.f, 224 / 255.f, 25 / 255.f, 1}};

struct Skulls : PointScreen<Skulls> {
  platform::GroupRef gamemc, facemc, group;
  SkullsScene state;
  Value callback;
  // 0 stands for no hook.
  platform::HookId gather = 0;
  bool helped = false;


  // May be called with no hook running, and twice in a row.
  void stopGather() {
    if (gather) platform::removeFrameHook(gather);
    gather = 0;
  }

  void startGather() {
    stopGather();
    state.stage = 1;
    std::weak_ptr<Skulls> weak = shared_from_this();
    // The hook must know its own id to remove itself, but the id exists only after addFrameHook()
    // returns. The shared cell is captured first and filled afterwards.
    auto id = std::make_shared<platform::HookId>(0);
    *id = platform::addFrameHook([weak, id] {
      auto self = weak.lock();
      // The screen is gone without stopGather() having run, so the hook takes itself out.
      if (!self) {
        platform::removeFrameHook(*id);
        return;
      }
      self->gatherFrame();
    });
    gather = *id;
  }

  void gatherFrame() {
    // After the gathering the hook still runs but ends here, until stopGather() removes it.
    if (state.stage != 1) return;
    if (!state.gate.circle) {
      stopGather();  // the row has no targets
      return;
    }
    bool arrived = false;
    for (std::size_t i = 0; i < 3; ++i) {
      auto& s = state.skulls[i];
      auto [tx, ty] = state.targets[i];
      double dx = tx - s->x, dy = ty - s->y;
      // A step covers a sixteenth of what is left, so the target is approached but not reached;
      // below 2 units it counts as arrived. From 40 to 24 units out, with U() = 1, the gap goes
      // 16, 15, 14.06 and falls under 2 after 33 frames.
      if (std::hypot(dx, dy) < 2) {
        s->x = tx;
        s->y = ty;
        arrived = true;
      } else {
        s->x += dx / 16;
        s->y += dy / 16;
      }
    }
    // One arrival ends the movement for all three; the others are set on their targets below.
    if (!arrived) return;
    for (std::size_t i = 0; i < 3; ++i) {
      state.skulls[i]->x = state.targets[i].first;
      state.skulls[i]->y = state.targets[i].second;
    }
    state.stage = 2;
    platform::tween::to(group, {{platform::tween::Prop::Rotation, 180}},
                        platform::tween::Params(5000, platform::tween::Easing::InOutQuad));
    // Set as soon as the turn is started: the tween goes on by itself for five seconds, so stage 3
    // does not wait for its end.
    state.stage = 3;
  }

  void touch() {
    bool over = login_obj()->boolean(k::dead);
    switch (gateTouch(!state.done, callback.isFunction(), over)) {
      case GateStep::Map: show_map(); return;
      case GateStep::Continue:
        // From now on gateTouch() is told that this is no longer the first touch.
        state.done = true;
        newOutlinedText(facemc, get_txt("continue"), contentW / 2, contentH - 20 * U(), mainFont(), 12 * U(), Colour{},
                        Colour::grey(0));
        if (state.gate.act4) startGather();
        return;
      case GateStep::Callback: callback.call(); return;
      case GateStep::End: show_end(); return;
    }
  }

  void helpTouch() {
    // Counted before the test, so the first kHelpSpotTouches touches do nothing and the next one
    // asks for the skulls.
    if (++state.helpTouches <= kHelpSpotTouches) return;
    // The skulls are given once; the spot does nothing after that.
    if (helped) return;
    helped = true;
    if (skullHelp()) show_map();
  }

  void build(const LocalGroupRef& sc, const Value& prms) {
    scene = sc;
    // Stays empty when the parameters hold no number for it, and openSkullGate() is given that
    // emptiness.
    std::optional<int> wins;
    if (const Table* p = prms.tablePtr()) {
      if (p->get(k::winsByClass).isNumber()) wins = static_cast<int>(p->integer(k::winsByClass));
      callback = p->get(k::callback);
    }
    Background bg = coverBackground(sc, "image/background/wizardguild.jpg", 0.4);
    state.background = bg.area;
    gamemc = platform::newGroup(sc);
    facemc = platform::newGroup(sc);

    state.gate = openSkullGate(wins);
    group = platform::newGroup(gamemc);
    group->x = contentW / 2;
    group->y = contentH / 2;
    state.group = group;
    for (std::size_t n = 0; n < 3; ++n) {
      int i = static_cast<int>(n) + 1;
      auto g = platform::newGroup(group);
      auto pic = platform::newImage(g, "image/map/skull" + std::to_string(i) + ".png");
      if (pic) pic->setScale(U() / 2);
      if (state.gate.circle) {
        // The skulls stand at 30, 150 and 270 degrees. As y grows downward, 270 is the top, and a
        // + 90 turns that skull by 360 degrees, upright; the others face outward likewise.
        double a = i * 120.0 - 90, rad = a * M_PI / 180;
        g->x = 40 * U() * std::cos(rad);
        g->y = 40 * U() * std::sin(rad);
        g->rotation = a + 90;
        state.targets[n] = {24 * U() * std::cos(rad), 24 * U() * std::sin(rad)};
        if (state.gate.held[n]) {
          const platform::Color& c = kSkullColours[n];
          for (bool left : {false, true}) {
            auto em = platform::newEmitter(g, skullSparks(c.r, c.g, c.b, left));
            if (!em) continue;
            em->x = (left ? -4 : 4) * U();
            em->y = 1 * U();
            em->seed(presentationRng().next());
            em->start();
            state.sparks.push_back(em);
          }
        }
      } else {
        // Places -18, 0 and 18 units from the middle.
        g->x = (static_cast<double>(n) - 1) * 18 * U();
        if (!state.gate.lit[n] && pic) pic->setFillEffect("grayscale");
      }
      state.skulls[n] = g;
    }
    if (state.gate.unlockedNow) show_msg(get_txt("act4_is_unlocked"));
    // Follows openSkullGate(), so what the gate changed is there to be saved.
    saveAt(SaveMoment::SkullsOpened);
    if (!state.gate.act4) show_msg(get_txt("act4_is_locked"));

    if (state.gate.helpSpot) {
      // A fixed spot of the picture: 342 right of and 222 up from its centre.
      double bs = bg.scale;
      auto spot = platform::newRoundedRect(sc, contentW / 2 + 342 * bs, contentH / 2 - 222 * bs, 60 * bs, 60 * bs, 30 * bs);
      spot->setFillColor(1, 0, 0);
      spot->alpha = 0.01;
      std::weak_ptr<Skulls> weak = shared_from_this();
      spot->addTouchListener([weak](platform::Event&) {
        auto self = weak.lock();
        if (self && self->alive()) self->helpTouch();
        return true;
      });
      state.helpSpot = spot;
    }
    {
      std::weak_ptr<Skulls> weak = shared_from_this();
      bg.area->addTouchListener([weak](platform::Event& e) {
        // One press sends several events; taking the first alone keeps it from counting as two
        // steps.
        if (e.phase != "began") return true;
        auto self = weak.lock();
        if (self && self->alive()) self->touch();
        return true;
      });
    }
  }
};

LocalGroupRef buildSkulls(const Value& prms) {
  auto scene = std::make_shared<LocalGroup>();
  scene->name = "skulls";
  auto skulls = std::make_shared<Skulls>();
  skulls->build(scene, prms);
  scene->data = skulls;
  std::weak_ptr<Skulls> weak = skulls;
  // The frame hook is registered with the platform, not with the scene, so tearing down the
  // pictures would not stop it.
  scene->removeAll = [weak] {
    if (auto s = weak.lock()) s->stopGather();
  };
  inject(scene, scene->buttons);
  return scene;
}

}  // namespace

platform::EmitterDef skullSparks(float r, float g, float b, bool left) {
  platform::EmitterDef d;
  d.maxParticles = 256;
  d.duration = -1;
  d.lifespan = 0.7237;
  d.startSize = 4;
  d.startSizeVariance = 4;
  d.finishSize = 4;
  d.finishSizeVariance = 4;
  d.angle = 0;
  d.angleVariance = 0;
  d.speed = 0;
  d.speedVariance = 30;
  // The preset's radial spread and spin, in the emitter's terms: a
  // scattered source and turning particles.
  d.sourceVarianceX = 72.63 / 8;
  d.sourceVarianceY = 72.63 / 8;
  d.rotationStartVariance = 153.95;
  d.rotationEndVariance = 153.95;
  // The y axis is flipped: the preset's gravity points up the screen.
  d.gravityX = left ? -150 : 150;
  d.gravityY = -50;
  // Each side's sparks swirl away from the other's.
  d.tangentialAcceleration = left ? 180 : -180;
  d.tangentialAccelVariance = 180;
  d.additive = true;
  d.startColor = {r, g, b, 1};
  d.startColorVariance = {0, 0, 0, 1};
  // Sparks fade out towards twice their colour, capped at 1: 25, 161, 224 of 255 ends as about
  // 0.2, 1, 1 with alpha 0.
  d.finishColor = {std::min(1.f, 2 * r), std::min(1.f, 2 * g), std::min(1.f, 2 * b), 0};
  d.texture = "image/particles/pixel.png";
  return d;
}

// Null for a scene of another kind, whose data holds another type.
SkullsScene* skullsScene(const LocalGroup& scene) {
  auto s = std::any_cast<std::shared_ptr<Skulls>>(&scene.data);
  return s && *s ? &(*s)->state : nullptr;
}

void registerSkullsScreen() {
  director().registerScreen("src/screenSkulls", [](const Value& prms) { return buildSkulls(prms); });
}

}  // namespace vm
