#pragma once

// A person's drag of a scroll bar's thumb past the bar's far end (within the window), in
// steps, with the left button held: the view the bar scrolls ends at its last row.

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>

#include "support/qml_harness.h"

namespace zz::test {

// False when the bar has no thumb to take.
inline bool drag_thumb_to_end(QQuickWindow* window, QQuickItem* bar) {
  QQuickItem* grip = nullptr;
  for (const ItemInfo& i : QmlHarness::walk(bar))
    if (i.visible && i.object_name == QLatin1String("scroll_bar_thumb_touch")) grip = i.item;
  if (!grip) return false;
  const QPoint from = grip->mapToScene(QPointF(grip->width() / 2, grip->height() / 2)).toPoint();
  QPoint to = bar->mapToScene(QPointF(bar->width() / 2, bar->height() + 40)).toPoint();
  to.setY(std::min(to.y(), window->height() - 1));
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 4; ++step) QTest::mouseMove(window, from + (to - from) * step / 4);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
  return true;
}

}  // namespace zz::test
