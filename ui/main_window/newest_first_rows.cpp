#include "main_window/newest_first_rows.h"

#include <QElapsedTimer>
#include <QTimer>

namespace zz::ui {

NewestFirstRows::NewestFirstRows(QObject* parent) : QAbstractListModel(parent) {}

void NewestFirstRows::set_source(RowListModel* source) {
  if (source == source_) return;
  const int before = count();
  beginResetModel();
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    // Each announcement is made while the source still has its old rows, so the mirrored
    // places are counted from the old row count; each completion follows once it has the new.
    connect(source_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int last) {
      const int at = rowCount() - first;
      beginInsertRows(QModelIndex(), at, at + last - first);
    });
    connect(source_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
      // Before the view hears of them: it may make rows at once (to place itself).
      if (rowCount() == last - first + 1) rows_arrived();
      endInsertRows();
      emit countChanged();
    });
    connect(source_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
      beginRemoveRows(QModelIndex(), mirrored(last), mirrored(first));
    });
    connect(source_, &QAbstractItemModel::rowsRemoved, this, [this] {
      endRemoveRows();
      emit countChanged();
    });
    // Rows first..last put before source row `to`: mirrored, they go after the mirror of
    // `to`, that is before the row after it.
    connect(source_, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
              beginMoveRows(QModelIndex(), mirrored(last), mirrored(first), QModelIndex(), rowCount() - to);
            });
    connect(source_, &QAbstractItemModel::rowsMoved, this, [this] { endMoveRows(); });
    connect(source_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source_, &QAbstractItemModel::modelReset, this, [this] {
      if (rowCount() > 0) rows_arrived();
      endResetModel();
      emit countChanged();
    });
    connect(source_, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { emit layoutAboutToBeChanged(); });
    connect(source_, &QAbstractItemModel::layoutChanged, this, [this] { emit layoutChanged(); });
    connect(source_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top_left, const QModelIndex& bottom_right, const QList<int>& roles) {
              emit dataChanged(index(mirrored(bottom_right.row())), index(mirrored(top_left.row())), roles);
            });
    // The source going away empties this model (the pointer to it is already cleared).
    connect(source_, &QObject::destroyed, this, [this] {
      beginResetModel();
      source_ = nullptr;
      endResetModel();
      emit sourceChanged();
      emit countChanged();
    });
  }
  if (count() > 0) rows_arrived();
  endResetModel();
  emit sourceChanged();
  if (count() != before) emit countChanged();
}

void NewestFirstRows::set_window(QQuickWindow* window) {
  if (window == window_) return;
  // A turn queued on the old window would never run here: the rows waiting for it follow the
  // new window's frames, or show at once when there is no window to wait for.
  if (window_) disconnect(window_, &QQuickWindow::afterAnimating, this, nullptr);
  window_ = window;
  arriving_ = false;
  turn_queued_ = false;
  if (!waiting_.empty()) {
    if (window_) {
      after_next_frame();
    } else {
      for (const QPointer<QObject>& row : waiting_) {
        if (row) row->setProperty("content_waits", false);
      }
      waiting_.clear();
    }
  }
  emit windowChanged();
}

void NewestFirstRows::rows_arrived() {
  if (!window_ || arriving_) return;
  arriving_ = true;
  after_next_frame();
}

void NewestFirstRows::show_content_later(QObject* row) {
  waiting_.emplace_back(row);
  after_next_frame();
}

void NewestFirstRows::after_next_frame() {
  if (turn_queued_ || !window_) return;
  turn_queued_ = true;
  // The signal after the frame's polish, where the view makes its rows; the turn runs once
  // the frame is done.
  connect(
      window_, &QQuickWindow::afterAnimating, this,
      [this] {
        arriving_ = false;
        QTimer::singleShot(0, this, [this] {
          turn_queued_ = false;
          show_waiting_contents();
        });
      },
      Qt::SingleShotConnection);
  window_->requestUpdate();
}

void NewestFirstRows::show_waiting_contents() {
  // A bubble takes about a millisecond to make on a quiet machine: a turn leaves the rest of
  // a 60 Hz frame to the frame itself.
  constexpr qint64 kTurnNs = 6'000'000;
  QElapsedTimer turn;
  turn.start();
  while (!waiting_.empty() && turn.nsecsElapsed() < kTurnNs) {
    QPointer<QObject> row = waiting_.front();
    waiting_.pop_front();
    if (row) row->setProperty("content_waits", false);
  }
  if (!waiting_.empty()) after_next_frame();
}

int NewestFirstRows::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !source_ ? 0 : source_->rowCount();
}

QVariant NewestFirstRows::data(const QModelIndex& index, int role) const {
  if (!source_ || !index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  return source_->data(source_->index(mirrored(index.row())), role);
}

QHash<int, QByteArray> NewestFirstRows::roleNames() const {
  return source_ ? source_->roleNames() : QHash<int, QByteArray>{};
}

int NewestFirstRows::source_row(int row) const { return row < 0 || row >= rowCount() ? -1 : mirrored(row); }

}  // namespace zz::ui
