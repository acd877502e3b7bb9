// Every node of the accessible tree below an interface, depth first, as a screen reader
// walking the window meets them.
#pragma once

#include <QAccessible>
#include <vector>

namespace zz::test {

inline void accessible_nodes(QAccessibleInterface* a, std::vector<QAccessibleInterface*>& out, int depth = 0) {
  if (!a || depth > 80) return;
  for (int i = 0; i < a->childCount(); ++i) {
    QAccessibleInterface* c = a->child(i);
    if (!c) continue;
    out.push_back(c);
    accessible_nodes(c, out, depth + 1);
  }
}

}  // namespace zz::test
