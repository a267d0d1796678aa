// Display objects: transforms through parents, bounds, hit testing, child
// order and removal.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/display.h"
#include "support/testkit.h"

using namespace vm::platform;

namespace {

TEST(Display, LocalToContentThroughNestedTransforms) {
  vmtest::Kit kit;
  struct Case {
    double gx, gy, gxs, gys, grot;  // outer group
    double cx, cy, cxs, cys, crot;  // inner group
    double px, py;                  // point in the inner group's space
    double ex, ey;                  // expected content position
  };
  const Case cases[] = {
      {0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 5, 7, 5, 7},
      {100, 50, 1, 1, 0, 10, 20, 1, 1, 0, 5, 5, 115, 75},
      {100, 100, 2, 2, 0, 10, 0, 1, 1, 0, 5, 0, 130, 100},
      {100, 100, -1, 1, 0, 10, 0, 1, 1, 0, 5, 3, 85, 103},   // mirrored outer
      {0, 0, 1, 1, 90, 10, 0, 1, 1, 0, 0, 0, 0, 10},         // turned 90 (clockwise on screen)
      {200, 200, 1, 1, 180, 0, 0, 3, 1, 0, 10, 10, 170, 190},
      {0, 0, 1, 1, 0, 50, 50, 1, 1, -90, 10, 0, 50, 40},
  };
  for (const auto& c : cases) {
    auto g = newGroup(kit.stage());
    g->x = c.gx;
    g->y = c.gy;
    g->xScale = c.gxs;
    g->yScale = c.gys;
    g->rotation = c.grot;
    auto in = newGroup(g);
    in->x = c.cx;
    in->y = c.cy;
    in->xScale = c.cxs;
    in->yScale = c.cys;
    in->rotation = c.crot;
    double ox, oy;
    in->localToContent(c.px, c.py, ox, oy);
    EXPECT_NEAR(ox, c.ex, 1e-9) << c.gx << "," << c.grot << " point " << c.px;
    EXPECT_NEAR(oy, c.ey, 1e-9) << c.gx << "," << c.grot << " point " << c.px;
    double bx, by;
    in->contentToLocal(ox, oy, bx, by);
    EXPECT_NEAR(bx, c.px, 1e-9);
    EXPECT_NEAR(by, c.py, 1e-9);
  }
}

TEST(Display, BoundsFollowAnchorScaleAndParents) {
  vmtest::Kit kit;
  auto g = newGroup(kit.stage());
  g->x = 100;
  g->xScale = 2;
  auto r = newRect(g, 10, 20, 40, 10);  // centred anchor
  Bounds b = r->contentBounds();
  EXPECT_DOUBLE_EQ(b.xMin, 100 + 2 * (10 - 20));
  EXPECT_DOUBLE_EQ(b.xMax, 100 + 2 * (10 + 20));
  EXPECT_DOUBLE_EQ(b.yMin, 15);
  EXPECT_DOUBLE_EQ(b.yMax, 25);
  EXPECT_DOUBLE_EQ(r->contentWidth(), 80);
  r->anchorX = 0;
  r->anchorY = 0;
  b = r->contentBounds();
  EXPECT_DOUBLE_EQ(b.xMin, 120);
  EXPECT_DOUBLE_EQ(b.yMin, 20);
  // A group's size is that of its children.
  newRect(g, -30, 0, 20, 20);
  EXPECT_DOUBLE_EQ(g->width(), 90);  // children from -40 to 50, in the group's own units
  r->setWidth(10);
  EXPECT_DOUBLE_EQ(r->width(), 10);
}

TEST(Display, ChildOrderInsertAtIndexFrontBack) {
  vmtest::Kit kit;
  auto g = newGroup(kit.stage());
  auto a = newRect(g, 0, 0, 1, 1);
  auto b = newRect(g, 0, 0, 1, 1);
  auto c = newRect(nullptr, 0, 0, 1, 1);
  g->insert(0, c);  // at the bottom
  ASSERT_EQ(g->numChildren(), 3);
  EXPECT_EQ(g->child(0), c);
  EXPECT_EQ(g->child(2), b);
  a->toFront();
  EXPECT_EQ(g->child(2), a);
  a->toBack();
  EXPECT_EQ(g->child(0), a);
  // Inserting into another group moves the object.
  auto h = newGroup(kit.stage());
  h->insert(b);
  EXPECT_EQ(g->numChildren(), 2);
  EXPECT_EQ(b->parent(), h.get());
  // A group never goes into itself or its descendants.
  h->insert(h);
  auto inner = newGroup(h);
  inner->insert(h);
  EXPECT_EQ(h->parent(), kit.stage().get());
}

TEST(Display, RemovedHandlesStayValidAndMarked) {
  vmtest::Kit kit;
  auto g = newGroup(kit.stage());
  auto r = newRect(g, 5, 5, 10, 10);
  EXPECT_TRUE(r->onStage());
  g->removeSelf();
  EXPECT_TRUE(g->isRemoved());
  EXPECT_TRUE(r->isRemoved());  // everything inside goes with it
  EXPECT_FALSE(r->onStage());
  EXPECT_EQ(g->parent(), nullptr);
  // Late use of the handles does no harm; a removed object cannot return.
  r->translate(3, 3);
  r->removeSelf();
  kit.stage()->insert(r);
  EXPECT_FALSE(r->onStage());
  EXPECT_EQ(kit.stage()->numChildren(), 0);
  // The stage itself cannot be removed.
  kit.stage()->removeSelf();
  EXPECT_FALSE(kit.stage()->isRemoved());
  EXPECT_TRUE(newRect(kit.stage(), 0, 0, 1, 1)->onStage());
  kit.frame();
}

TEST(Display, HitTestFromTheTopSkipsHiddenAndClipped) {
  vmtest::Kit kit;
  auto bottom = newRect(kit.stage(), 100, 100, 100, 100);
  auto top = newRect(kit.stage(), 120, 100, 100, 100);
  auto hits = hitObjects(110, 100);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0], top);
  EXPECT_EQ(hits[1], bottom);
  top->isVisible = false;
  EXPECT_EQ(hitObjects(110, 100).size(), 1u);
  top->isVisible = true;
  top->alpha = 0;
  EXPECT_EQ(hitObjects(110, 100).size(), 1u);
  top->isHitTestable = true;
  EXPECT_EQ(hitObjects(110, 100).size(), 2u);
  // Turned by 45 degrees: the corner of the old box is outside.
  auto turned = newRect(kit.stage(), 500, 500, 100, 100);
  turned->rotation = 45;
  EXPECT_FALSE(hitObjects(545, 545).size() > 0 && hitObjects(545, 545)[0] == turned);
  EXPECT_EQ(hitObjects(500, 560)[0], turned);  // inside the diamond
  // Mirrored objects keep their area.
  auto mirrored = newRect(kit.stage(), 800, 100, 40, 20);
  mirrored->xScale = -2;
  EXPECT_EQ(hitObjects(839, 100)[0], mirrored);
  EXPECT_TRUE(hitObjects(841, 100).empty());
  // A mask clips hits as it clips drawing.
  auto g = newGroup(kit.stage());
  g->x = 1000;
  g->y = 300;
  auto inside = newRect(g, 0, 0, 200, 200);
  g->setMaskRect(-20, -20, 20, 20);
  EXPECT_EQ(hitObjects(1010, 310)[0], inside);
  EXPECT_TRUE(hitObjects(1050, 300).empty());
  // Polygons hit inside their outline only.
  auto tri = newPolygon(kit.stage(), 300, 600, {{-50, 50}, {50, 50}, {0, -50}});
  EXPECT_EQ(hitObjects(300, 620)[0], tri);
  EXPECT_TRUE(hitObjects(260, 560).empty());
}

}  // namespace
