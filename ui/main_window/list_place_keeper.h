#pragma once

// Keeps a vertical ListView where the program put it: at its end while the reader is there, or
// with a chosen row at a chosen place (a jump's target at the top, the first row on screen
// while older rows go in above it). A ListView with rows of varied height only estimates the
// height of rows it has not made yet, and rows keep growing after they are placed (text laid
// out at the final width, pictures arriving); a row that grows above the chosen one pushes it
// down without the view moving. So placing the view once lands it somewhere else a moment
// later. The keeper places it again whenever the content, the view or the kept row changes,
// for as long as nobody else moves the view. Once the view is moved by anyone else (dragging,
// wheel, scroll bar, a program's scroll) it keeps the reader's place instead: the row at the
// view's top edge stays where the move left it while rows around it are made and grow (the
// view itself only makes up for growth of the first row it has made, and rows it makes out of
// sight, a frame or more later, are made above that one), until the next move; a view moved
// back to its end follows the end again.

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QtGlobal>

class QQuickItem;

namespace zz::ui {

// The made item of a ListView's row, or nullptr when the view has not made it.
QQuickItem* list_item_at(QQuickItem* list, int row);
// Lets the view make and place the items its model changes call for, before it is asked
// where a row lies.
void lay_out_list(QQuickItem* list);
// The view's row that shows row `row` of the window's message model, and the model's row a
// view's row shows: the same number, or counted from the other end when the view shows the
// model newest first (NewestFirstRows); -1 out of range.
int view_row(const QQuickItem* list, int row);
int model_row(const QQuickItem* list, int view_row);

class ListPlaceKeeper : public QObject {
  Q_OBJECT

 public:
  // The keeper of `list`, made on first use as the list's child (so it goes with it).
  static ListPlaceKeeper* of(QQuickItem* list);

  // Shows the last row and follows the end from now on. No space is held below it any more.
  void show_end();
  // Puts row `row` with its top edge `top` px below the view's top edge and keeps it there.
  // A row among the last few cannot reach the top edge with only the rows after it below: the
  // view then holds empty space under the newest row, just as much as it takes.
  void hold_row(int row, qreal top);
  // Whether the view follows its end: the program showed the end, or the view was left at it.
  // While it follows, the view is at its end or on its way there (rows arriving at estimated
  // heights and growing are made up for), however far a moment's layout puts it.
  bool following() const { return mode_ == Mode::end; }
  bool holding() const { return mode_ == Mode::row; }

 signals:
  void following_changed();

 private slots:
  void size_changed();
  void position_changed();
  void held_row_moved();

 private:
  // free: nothing to keep (no rows); end: the newest row at the bottom edge; row: a row the
  // program chose at its place; reader: the row at the top edge where the reader left it.
  enum class Mode { free, end, row, reader };

  explicit ListPlaceKeeper(QQuickItem* list);
  void set_mode(Mode mode);
  bool at_end() const;
  void keep_end(bool recheck = true);
  void place_held_row();
  // Takes the row at the view's top edge as the one to keep where it is now.
  void keep_reader_place();
  void place_reader_row();
  // Watches the item of the view's row `index` as the kept row.
  void watch(QQuickItem* row, int index);
  // The kept row's item now, which the view may have made anew after letting go of the one
  // watched; the view makes it again when it has none. False when the row is gone.
  bool follow_held_row();
  void release_row();
  // One more look once the view has laid out what the last placement made.
  void recheck_later();

  QQuickItem* list_;
  Mode mode_ = Mode::end;
  QPointer<QQuickItem> held_;
  QPersistentModelIndex held_index_;
  bool by_index_ = false;  // the kept row is followed by its model index
  qreal held_top_ = 0;
  qreal left_at_ = 0;  // contentY where the view was last placed or seen
  // The space held under the newest row of a view laid out from the bottom up while its
  // history is shorter than the view, so that the history shows at the top.
  qreal end_pad_ = 0;
  // The view's height when its place was last settled: a view laid out from the bottom up
  // moves its content itself when its height changes (its bottom edge stays), which is no move
  // of the reader's.
  qreal seen_height_ = 0;
  bool positioning_ = false;
  bool check_queued_ = false;
};

}  // namespace zz::ui
