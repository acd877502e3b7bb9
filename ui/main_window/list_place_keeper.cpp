#include "main_window/list_place_keeper.h"

#include <QMetaObject>
#include <QQuickItem>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "main_window/newest_first_rows.h"

namespace zz::ui {

namespace {

// The view's own properties and functions, reached by name: the ListView type is not public
// C++ API.
qreal real_property(const QQuickItem* list, const char* name) { return list->property(name).toReal(); }

int row_count(const QQuickItem* list) { return list->property("count").toInt(); }

// The view lays its rows out from the bottom up (ListView.BottomToTop, which has the value of
// Qt's BottomToTop direction): its first row, the newest message, is at the bottom.
bool newest_first(const QQuickItem* list) { return list->property("verticalLayoutDirection").toInt() == 3; }

// The row of the newest message: the first of a view laid out from the bottom, else the last.
int newest_row(const QQuickItem* list) { return newest_first(list) ? 0 : row_count(list) - 1; }

// ListView.PositionMode: the row's top edge at the view's top edge is Beginning in a view laid
// out from the top, End in one laid out from the bottom.
constexpr int kBeginning = 0;
constexpr int kEnd = 2;

// Sets a property only when it changes, so that an unchanged placement signals nothing.
void set_real(QQuickItem* list, const char* name, qreal value) {
  if (std::abs(real_property(list, name) - value) > 0.01) list->setProperty(name, value);
}

}  // namespace

QQuickItem* list_item_at(QQuickItem* list, int row) {
  QQuickItem* item = nullptr;
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
  return item;
}

void lay_out_list(QQuickItem* list) { QMetaObject::invokeMethod(list, "forceLayout"); }

int view_row(const QQuickItem* list, int row) {
  const auto* reversed = qobject_cast<const NewestFirstRows*>(list->property("model").value<QObject*>());
  if (reversed) return reversed->source_row(row);
  return row >= 0 && row < row_count(list) ? row : -1;
}

// Mirroring is its own inverse.
int model_row(const QQuickItem* list, int view_row) { return zz::ui::view_row(list, view_row); }

ListPlaceKeeper* ListPlaceKeeper::of(QQuickItem* list) {
  if (!list) return nullptr;
  if (auto* existing = list->findChild<ListPlaceKeeper*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
  return new ListPlaceKeeper(list);
}

ListPlaceKeeper::ListPlaceKeeper(QQuickItem* list) : QObject(list), list_(list) {
  connect(list, SIGNAL(contentHeightChanged()), this, SLOT(size_changed()));
  connect(list, SIGNAL(originYChanged()), this, SLOT(size_changed()));
  connect(list, SIGNAL(heightChanged()), this, SLOT(size_changed()));
  connect(list, SIGNAL(contentYChanged()), this, SLOT(position_changed()));
  left_at_ = real_property(list, "contentY");
  seen_height_ = list->height();
  if (at_end()) mode_ = Mode::end;
  else keep_reader_place();
}

void ListPlaceKeeper::set_mode(Mode mode) {
  const bool was_following = following();
  mode_ = mode;
  if (following() != was_following) emit following_changed();
}

bool ListPlaceKeeper::at_end() const {
  // A view that holds empty space below its newest row keeps a row above it where it was
  // put (a jump's target): it is not at its end, and following would move that row away.
  if (real_property(list_, "bottomMargin") > end_pad_ + 0.5) return false;
  const qreal top = real_property(list_, "contentY") - real_property(list_, "originY");
  const qreal end = real_property(list_, "contentHeight") - list_->height();
  // Half a pixel covers fractional row heights.
  return top >= end - 0.5;
}

void ListPlaceKeeper::show_end() {
  release_row();
  end_pad_ = 0;
  list_->setProperty("bottomMargin", 0);
  set_mode(Mode::end);
  keep_end();
}

void ListPlaceKeeper::hold_row(int row, qreal top) {
  release_row();
  set_mode(Mode::free);
  end_pad_ = 0;
  if (row < 0 || row >= row_count(list_)) return;
  // Rows above an uncreated row count at an estimated height, so a place worked out from
  // contentHeight misses; the view itself puts the row at its top, which creates the row's
  // item at its real place, and the offset is then taken from that item.
  positioning_ = true;
  lay_out_list(list_);
  QMetaObject::invokeMethod(list_, "positionViewAtIndex", Q_ARG(int, row),
                            Q_ARG(int, newest_first(list_) ? kEnd : kBeginning));
  lay_out_list(list_);
  QQuickItem* item = list_item_at(list_, row);
  positioning_ = false;
  left_at_ = real_property(list_, "contentY");
  if (!item) return;
  held_top_ = top;
  set_mode(Mode::row);
  watch(item, row);
  place_held_row();
  lay_out_list(list_);
  recheck_later();
}

void ListPlaceKeeper::place_held_row() {
  if (!follow_held_row()) {
    // The row went (another chat's rows, say): nothing is kept any longer.
    set_mode(Mode::free);
    return;
  }
  positioning_ = true;
  const qreal wanted = std::max<qreal>(real_property(list_, "originY"), held_->y() - held_top_);
  // The space below the newest row is as much as the kept row needs to reach its place, and
  // changes as the rows below it grow or new ones come. The newest row is measured as made
  // (the content height counts rows not made at an estimate); a row not made is further
  // below than a view's height, and nothing needs holding.
  QQuickItem* last = list_item_at(list_, newest_row(list_));
  const qreal hold = last ? std::max<qreal>(0, wanted + list_->height() - (last->y() + last->height())) : 0;
  set_real(list_, "bottomMargin", hold);
  set_real(list_, "contentY", wanted);
  left_at_ = real_property(list_, "contentY");
  positioning_ = false;
}

void ListPlaceKeeper::watch(QQuickItem* row, int index) {
  held_ = row;
  // The row itself is followed through the model's changes: the view lets go of a row's item
  // once it lies far enough out of sight (a row held at the top is pushed up there when the
  // rows below it grow) and makes a new one when it comes back, at a place worked out from
  // its neighbours, which need not be where the old one was.
  auto* model = qobject_cast<QAbstractItemModel*>(list_->property("model").value<QObject*>());
  held_index_ = model ? QPersistentModelIndex(model->index(index, 0)) : QPersistentModelIndex();
  by_index_ = held_index_.isValid();
  // The view moves the item when rows above it change height; it moves it while it lays its
  // rows out, so the placement waits until that pass is over.
  connect(row, &QQuickItem::yChanged, this, &ListPlaceKeeper::held_row_moved);
  connect(row, &QQuickItem::heightChanged, this, &ListPlaceKeeper::held_row_moved);
}

void ListPlaceKeeper::keep_reader_place() {
  release_row();
  set_mode(Mode::free);
  const qreal top = real_property(list_, "contentY");
  // The first row whose top edge is on screen: a row cut by the view's top edge that grows
  // grows upwards, out of sight, and the rows being read stay. A row taller than the view
  // that covers all of it is kept itself. The view may not have made the rows of a move when
  // the move is reported (it makes them as it is moved); they are looked for down the view.
  QQuickItem* cut = nullptr;
  int cut_row = -1;
  // Down the view 4 px at a time, or past a row found cut.
  for (qreal y = top; y < top + list_->height();) {
    int row = -1;
    QMetaObject::invokeMethod(list_, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 1), Q_ARG(qreal, y));
    QQuickItem* item = row < 0 ? nullptr : list_item_at(list_, row);
    if (!item) {
      y += 4;
      continue;
    }
    if (item->y() < top - 0.5) {
      if (!cut) {
        cut = item;
        cut_row = row;
      }
      // On to the row below this one.
      y = std::max(y, item->y() + item->height() - 4) + 4;
      continue;
    }
    cut = item;
    cut_row = row;
    break;
  }
  if (!cut) return;
  held_top_ = cut->y() - top;
  set_mode(Mode::reader);
  watch(cut, cut_row);
}

void ListPlaceKeeper::place_reader_row() {
  // While the reader drags or the view flicks, the reader moves it: each step of the move
  // takes the place anew.
  if (list_->property("moving").toBool() || list_->property("dragging").toBool()) return;
  if (!follow_held_row()) {
    set_mode(Mode::free);
    return;
  }
  const qreal origin = real_property(list_, "originY");
  qreal wanted = held_->y() - held_top_;
  // Not past the newest row when the rows below shrank (the view's own end counts rows it has
  // not made at an estimate, so the newest row is measured when it is made).
  if (QQuickItem* last = list_item_at(list_, newest_row(list_))) {
    const qreal end = last->y() + last->height() + real_property(list_, "bottomMargin") - list_->height();
    wanted = std::min(wanted, end);
  }
  wanted = std::max(wanted, origin);
  positioning_ = true;
  set_real(list_, "contentY", wanted);
  left_at_ = real_property(list_, "contentY");
  positioning_ = false;
}

void ListPlaceKeeper::release_row() {
  if (held_) disconnect(held_, nullptr, this, nullptr);
  held_ = nullptr;
  held_index_ = QPersistentModelIndex();
  by_index_ = false;
}

bool ListPlaceKeeper::follow_held_row() {
  // A model the keeper cannot follow a row through leaves only the item to go by.
  if (!by_index_) return held_ != nullptr;
  // The row left the model (another chat's rows, say).
  if (!held_index_.isValid()) return false;
  // The index moves with the model at once; the view numbers its items anew only when it
  // takes in the model's changes, in its next layout. A row that came before the kept one and
  // is not taken in yet would have the keeper find the kept row's new number on the item
  // above it, and put that one at the kept place.
  lay_out_list(list_);
  const int row = held_index_.row();
  QQuickItem* item = list_item_at(list_, row);
  if (!item) {
    // The view let go of the row's item: it makes it again where the row is to be shown.
    positioning_ = true;
    QMetaObject::invokeMethod(list_, "positionViewAtIndex", Q_ARG(int, row),
                              Q_ARG(int, newest_first(list_) ? kEnd : kBeginning));
    lay_out_list(list_);
    positioning_ = false;
    item = list_item_at(list_, row);
  }
  if (!item) return false;
  if (item != held_) {
    const QPersistentModelIndex index = held_index_;
    if (held_) disconnect(held_, nullptr, this, nullptr);
    watch(item, row);
    held_index_ = index;
  }
  return true;
}

void ListPlaceKeeper::size_changed() {
  // A move by the reader makes the view add rows (and so change size) before it reports the
  // move itself: a view that is no longer where it was left was moved by someone else.
  if (!positioning_ && std::abs(real_property(list_, "contentY") - left_at_) > 0.5) position_changed();
  // The view's own move for a new height comes before the new height is reported; a later
  // move is somebody else's.
  seen_height_ = list_->height();
  if (positioning_) return;
  if (mode_ == Mode::end) keep_end();
  if (mode_ == Mode::row) place_held_row();
  if (mode_ == Mode::reader) recheck_later();
}

void ListPlaceKeeper::position_changed() {
  // Moves made here keep the place; any other move follows the reader: away from the end
  // keeps the reader's place, back at the end follows the end again.
  if (positioning_) return;
  if (newest_first(list_) && std::abs(list_->height() - seen_height_) > 0.5) {
    // A view laid out from the bottom up keeps its bottom edge when its height changes and
    // moves its content for it, before it lays its rows out for the new height. At the end
    // that is the place kept; anywhere else the top edge stays, as in a view laid out from the
    // top: the move is taken back at once, before the view lets go of the rows it would no
    // longer show (the kept one among them).
    seen_height_ = list_->height();
    if (mode_ == Mode::end) {
      left_at_ = real_property(list_, "contentY");
      keep_end();
      return;
    }
    positioning_ = true;
    set_real(list_, "contentY", left_at_);
    positioning_ = false;
    recheck_later();
    return;
  }
  left_at_ = real_property(list_, "contentY");
  if (at_end()) {
    release_row();
    set_mode(Mode::end);
  } else {
    keep_reader_place();
  }
}

void ListPlaceKeeper::held_row_moved() {
  if ((mode_ == Mode::row || mode_ == Mode::reader) && !positioning_) recheck_later();
}

void ListPlaceKeeper::keep_end(bool recheck) {
  if (positioning_ || mode_ != Mode::end) return;
  // A row dragged by the reader stays under the pointer.
  if (list_->property("dragging").toBool()) return;
  positioning_ = true;
  if (newest_first(list_)) {
    // Laid out from the bottom up, a history shorter than the view would sit at its bottom
    // edge: space under the newest row keeps it at the top, as in a view laid out from the
    // top. The history is known to be short once its oldest row is made (while the view is
    // still making its rows from the bottom, the content is only as high as they are).
    const bool all_made = list_item_at(list_, row_count(list_) - 1) != nullptr;
    end_pad_ = all_made ? std::max<qreal>(0, list_->height() - real_property(list_, "contentHeight")) : 0;
    set_real(list_, "bottomMargin", end_pad_);
    QQuickItem* newest = list_item_at(list_, newest_row(list_));
    if (end_pad_ > 0)
      set_real(list_, "contentY", real_property(list_, "originY"));
    else if (newest)
      set_real(list_, "contentY", newest->y() + newest->height() - list_->height());
    else
      QMetaObject::invokeMethod(list_, "positionViewAtBeginning");
  } else {
    QMetaObject::invokeMethod(list_, "positionViewAtEnd");
  }
  left_at_ = real_property(list_, "contentY");
  positioning_ = false;
  // Placing the view makes the rows around the end, whose real heights can differ from the
  // estimate it placed them by; one more look once they are laid out settles it.
  if (recheck) recheck_later();
}

void ListPlaceKeeper::recheck_later() {
  if (check_queued_) return;
  check_queued_ = true;
  QTimer::singleShot(0, this, [this] {
    check_queued_ = false;
    seen_height_ = list_->height();
    if (mode_ == Mode::end && !at_end()) keep_end(false);
    if (mode_ == Mode::row) place_held_row();
    if (mode_ == Mode::reader) place_reader_row();
  });
}

}  // namespace zz::ui
