/*
 * Shows queued tutorial steps one after another: step picks the first one without a mark, redraw
 * builds its window and glow, and a tap reaches done, which marks the step in the profile and
 * calls step again. Steps need their ids from restep, which setScene also runs, before step is
 * called, because marks and body texts are looked up by id. The scene and the controls are held
 * weakly, so the queue keeps neither alive.
 */
#include "core/scrTutorial.h"

#include <algorithm>

#include "content/keys.h"
#include "framework/globals.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikScale.h"
#include "framework/tavikText.h"
#include "framework/tavikWidgets.h"
#include "platform/events.h"

namespace vm {

// An unknown key gets an empty entry when looked up with [], and locking that gives null, the same
// as for a control that is gone.
std::map<std::string, std::weak_ptr<Btn>>& links() {
  static std::map<std::string, std::weak_ptr<Btn>> m;
  return m;
}

Tutorials& tutorials() {
  static Tutorials t;
  return t;
}

namespace {
std::string markOf(const std::string& step) { return "tutorial_" + step; }
}  // namespace

bool tutorialMarked(const std::string& step) {
  ConstTableRef unlocks = std::const_pointer_cast<const Table>(save_obj())->tbl(k::unlocks);
  return unlocks && unlocks->get(Key(markOf(step))).truthy();
}

BtnRef iniBtn(LocalGroup& scene, const platform::ObjRef& obj, std::optional<double> w, std::optional<double> h,
              platform::ObjRef body, bool over) {
  auto b = newBtn(obj);
  b->w = w ? *w : obj->contentWidth();
  b->h = h ? *h : obj->contentHeight();
  if (over) addOverOutBrightness(b, body ? body : obj);
  scene.buttons->push_back(b);
  return b;
}

void Tutorials::restep() {
  int j = 1;
  const std::string* last = nullptr;
  for (auto& s : list) {
    // Titles a, a, b, a become a_1, a_2, b_1, a_1.
    j = last && *last == s->title ? j + 1 : 1;
    s->step = s->title + "_" + std::to_string(j);
    last = &s->title;
  }
}

void Tutorials::setScene(const LocalGroupRef& scene) {
  scene_ = scene;
  restep();
}

// The frame handler is not removed here; it finds no current step on its next run and takes itself
// off.
void Tutorials::clear() {
  removeWindow();
  removeGlow();
  list.clear();
  current_ = nullptr;
}

void Tutorials::step() {
  current_ = list.empty() ? nullptr : list.front();
  while (current_ && tutorialMarked(current_->step)) {
    TutorialStepRef skipped = current_;
    if (skipped->callback) skipped->callback(*skipped);
    // Searched for instead of taken from the front, because the callback may have changed the
    // list.
    auto it = std::find(list.begin(), list.end(), skipped);
    if (it != list.end()) list.erase(it);
    current_ = list.empty() ? nullptr : list.front();
  }
  redraw();
}

void Tutorials::removeWindow() {
  if (window_ && !window_->isRemoved()) window_->removeSelf();
  window_ = nullptr;
  windowBtn_ = nullptr;
}

void Tutorials::removeGlow() {
  if (glow_ && !glow_->isRemoved()) glow_->removeSelf();
  glow_ = nullptr;
  // Without this the control would go on completing steps after its glow is gone.
  if (auto b = lit_.lock()) b->actTut = nullptr;
  lit_.reset();
}

// The window is rebuilt on each call, while a glow still on screen is kept. With no current step
// or no live scene, only the old window is removed.
void Tutorials::redraw() {
  removeWindow();
  double S = scaleGraphics, s = S / 2;
  auto scene = scene_.lock();
  if (!current_ || !scene || scene->isRemoved()) return;
  window_ = platform::newGroup(scene);
  window_->x = contentW / 2;
  window_->y = 200 * s + 75 * s;
  FrameRef frame = add_bg_title("bg_3", 400 * s, 150 * s, get_txt(current_->title));
  window_->insert(frame);
  frame->x = 0;
  frame->y = 0;
  auto avatar = platform::newImage(window_, "image/face_5.png");
  double aw = 0;
  if (avatar) {
    avatar->setScale(s / 2);
    aw = avatar->contentWidth();
    avatar->x = 200 * s - 3 * s - aw / 2;
    avatar->y = 75 * s - 3 * s - avatar->contentHeight() / 2;
  }
  // The text gets the width the avatar leaves; when the image cannot be made, aw is 0 and the text
  // has the room to itself.
  double textW = 400 * s - aw - 12 * s;
  std::string body = get_txt("tutorial_vlm_" + current_->step);
  double size = 22 * s;
  auto text = tavikText().newText(body, textW, size, false, true);
  // The text keeps inside the frame.
  while (text->h > 120 * s && size > 8) {
    // The text is made anew at each smaller size. The lower bound of 8 ends the loop even if the
    // text is still too tall.
    size -= 1;
    text = tavikText().newText(body, textW, size, false, true);
  }
  window_->insert(text);
  // The avatar's width cancels out: with textW = 400 * s - aw - 12 * s this comes to -190 * s,
  // whatever the image measures.
  text->x = 4 * s - aw / 2 - textW / 2;
  text->y = -text->h / 2 + 6 * s;

  if (current_->high) {
    if (!glow_ || glow_->isRemoved()) {
      glow_ = platform::newGroup(scene);
      // Parked far outside the screen until follow has found the control's position.
      glow_->x = -1000;
      glow_->y = -1000;
      for (double speed : {50.0, -20.0}) {
        auto g = platform::newImage(glow_, "image/glow_3.png");
        if (!g) continue;
        g->setScale(s);
        anirotation(g, speed);
      }
      // A control that is not linked yet is no obstacle: follow looks it up again on each frame
      // and attaches the action then.
      if (auto b = links()[*current_->high].lock()) {
        b->actTut = [this] {
          Tutorials* self = this;  // the call takes this action off the control
          self->removeGlow();
          self->done();
        };
        lit_ = b;
      }
      follow();
    }
  }
  // A step with a target and without glow gets no window button, so only the control itself can
  // complete it by a tap.
  if (!current_->high || current_->glow) {
    windowBtn_ = iniBtn(*scene, window_, 400 * s, 150 * s, frame);
    windowBtn_->onAct([this] { done(); });
  }
}

void Tutorials::follow() {
  // A nonzero id means the handler is already running; a second one would move the same glow twice
  // a frame.
  if (follower_) return;
  follower_ = platform::events::add("enterFrame", [this](platform::Event&) {
    if (!current_ || !glow_ || glow_->isRemoved()) {
      platform::events::remove("enterFrame", follower_);
      follower_ = 0;
      return false;
    }
    if (!current_->high) return false;
    auto b = links()[*current_->high].lock();
    // While the control is missing or off stage the glow stays where it was and the handler keeps
    // waiting for it.
    if (!b || !b->obj || b->obj->isRemoved() || !b->obj->onStage()) return false;
    double cx = 0, cy = 0;
    b->obj->localToContent(0, 0, cx, cy);
    double lx = cx, ly = cy;
    // The position goes through screen coordinates, because the control and the glow may sit in
    // different groups.
    if (auto* p = glow_->parent()) p->contentToLocal(cx, cy, lx, ly);
    glow_->x = lx;
    glow_->y = ly;
    // A rebuilt screen can link a new button under the same key; the action then moves from the
    // old one to it.
    if (lit_.lock() != b) {
      if (auto old = lit_.lock()) old->actTut = nullptr;
      b->actTut = [this] {
        Tutorials* self = this;  // the call takes this action off the control
        self->removeGlow();
        self->done();
      };
      lit_ = b;
    }
    return false;
  });
}

void Tutorials::done(const std::optional<std::string>& title) {
  if (title && (!current_ || current_->title != *title)) return;
  if (current_) {
    TutorialStepRef cur = current_;
    if (cur->callback) cur->callback(*cur);
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (*it == cur) {
        // A reverse iterator's base() points one element further on, so next() is needed to erase
        // the element that was found.
        list.erase(std::next(it).base());
        break;
      }
    removeWindow();
    TableRef unlocks = save_obj()->tbl(k::unlocks);
    if (!unlocks) {
      save_obj()->set(k::unlocks, Table::make());
      unlocks = save_obj()->tbl(k::unlocks);
    }
    unlocks->set(Key(markOf(cur->step)), 1);
    // Cleared before step runs, which then chooses the next step from the shortened list.
    current_ = nullptr;
    removeGlow();
  }
  step();
}

}  // namespace vm
