/*
 * Ages the layer's children through a side table of lives keyed by their addresses. addGfxImage
 * and addMiniTxt make a child and fill in its life, while addGfx makes no entry, so its sprite
 * goes when it stops playing. turn() then moves, fades and removes. The adders use
 * shared_from_this, so a layer must be owned by a shared pointer, as newGfxGroup makes it.
 */
#include "src/gfxGroup.h"

#include "art/ostrelArt.h"
#include "framework/tavikHints.h"
#include "framework/tavikScale.h"

namespace vm {

GfxGroupRef newGfxGroup(const platform::GroupRef& parent) {
  auto g = std::make_shared<GfxGroup>();
  if (parent) parent->insert(g);
  return g;
}

GfxLife& GfxGroup::lifeOf(const platform::DisplayObject& child) {
  Entry& e = lives_[&child];
  // A new entry, or one left by a dead child whose address is in use again, starts with a fresh
  // life.
  if (e.obj.lock().get() != &child) {
    e.obj = const_cast<platform::DisplayObject&>(child).weak_from_this();
    e.life = {};
  }
  return e.life;
}

const GfxLife* GfxGroup::findLife(const platform::DisplayObject& child) const {
  auto it = lives_.find(&child);
  if (it == lives_.end() || it->second.obj.lock().get() != &child) return nullptr;
  return &it->second.life;
}

platform::SpriteRef GfxGroup::addGfx(double x, double y, const std::string& id, double scale) {
  auto& art = art::game_art();
  if (!art) return nullptr;
  auto self = std::static_pointer_cast<platform::Group>(shared_from_this());
  platform::SpriteRef s = art->addGfxByID(self, x, y, id, scale);
  return s;
}

platform::GroupRef GfxGroup::addGfxImage(const std::string& path, double x, double y, double ttl,
                                         std::optional<double> tty, std::optional<double> ttr,
                                         std::optional<double> ttscale) {
  auto self = std::static_pointer_cast<platform::Group>(shared_from_this());
  auto g = platform::newGroup(self);
  g->x = x;
  g->y = y;
  g->setScale(scaleGraphics / 3);
  platform::newImage(g, path);
  GfxLife& l = lifeOf(*g);
  l.isPlaying = true;
  l.tta = true;
  l.ttl = ttl;
  l.tty = tty;
  l.ttr = ttr;
  l.ttscale = ttscale;
  return g;
}

OutlinedTextRef GfxGroup::addMiniTxt(double x, double y, const std::string& txt) {
  auto self = std::static_pointer_cast<platform::Group>(shared_from_this());
  auto t = newOutlinedText(self, txt, x, y, mainFont(), 16 * scaleGraphics, Colour{}, Colour::grey(0), 1);
  GfxLife& l = lifeOf(*t);
  l.isPlaying = true;
  l.tta = true;
  // Over the 48 steps before the fade the text climbs 144 pixels, and it goes on rising while it
  // fades.
  l.tty = -3;
  l.ttl = 48;
  return t;
}

void GfxGroup::turn(double) {
  // Backwards, so that removing a child does not shift those still to be visited.
  for (int i = numChildren() - 1; i >= 0; --i) {
    if (i >= numChildren()) continue;
    platform::ObjRef c = child(i);
    auto it = lives_.find(c.get());
    if (it != lives_.end() && it->second.obj.lock() != c) {
      lives_.erase(it);
      it = lives_.end();
    }
    bool playing;
    if (it != lives_.end()) {
      GfxLife& l = it->second.life;
      if (l.ttr) c->rotation += *l.ttr;
      if (l.ttscale) {
        c->xScale *= 1 - *l.ttscale;
        c->yScale *= 1 - *l.ttscale;
      }
      if (l.tta) {
        if (l.tty) c->y += *l.tty;
        // From full opacity the fade takes about 135 steps, since 0.95 to that power falls below
        // 0.001. A text with ttl 48 is thus removed near step 184.
        if (l.ttl < 1) {
          if (c->alpha < 0.001) {
            l.isPlaying = false;
            l.tta = false;
          } else {
            c->alpha *= 0.95;
          }
        } else {
          l.ttl -= 1;
        }
      }
      playing = l.isPlaying;
      // A sprite with a life needs both: it goes when its life ends or when its animation does,
      // whichever is first.
      if (playing && c->kind == platform::DisplayObject::Kind::Sprite)
        playing = static_cast<platform::Sprite&>(*c).isPlaying();
    } else if (c->kind == platform::DisplayObject::Kind::Sprite) {
      playing = static_cast<platform::Sprite&>(*c).isPlaying();
    } else {
      playing = true;  // a child of no life of ours stays until its owner removes it
    }
    if (!playing) {
      // Erased by iterator before the child goes; the life must not be read after this.
      if (it != lives_.end()) lives_.erase(it);
      c->removeSelf();
    }
  }
  // Lives of children taken away by others.
  if (lives_.size() > static_cast<std::size_t>(numChildren()))
    std::erase_if(lives_, [this](const auto& e) { return indexOf(e.first) < 0; });
}

}  // namespace vm
