#include <gtest/gtest.h>

#include <QSignalSpy>

#include "main_window/message_menu_target.h"

using zz::ui::MessageMenuEntry;
using zz::ui::MessageMenuTarget;
using zz::ui::RowListModel;

namespace {

// Entry presence as a string in menu order: R reactions, r reply, L link, C copy, E edit,
// F forward, P pin, S save file, d delete for me, D delete for all; '-' absent.
QString pattern(const std::array<bool, zz::ui::kMessageMenuEntryCount>& e) {
  static const char letters[] = "RrLCEFPSdD";
  QString out;
  for (int i = 0; i < zz::ui::kMessageMenuEntryCount; ++i)
    out += e[i] ? QLatin1Char(letters[i]) : QLatin1Char('-');
  return out;
}

}  // namespace

TEST(MessageMenuConditions, EntriesPerRow) {
  struct Case {
    const char* what;
    QVariantMap row;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"own confirmed text with a link",
       {{"kind", "text"}, {"link", "https://example.org"}, {"has_text", true},
        {"can_edit", true}, {"can_delete", true}},
       "RrLCEFP-dD"},
      {"service line with text", {{"kind", "system"}, {"has_text", true}}, "---C------"},
      // Nothing that would send the echo's local id: no reply, no deletion, no reaction.
      {"pending local echo", {{"kind", "text"}, {"sending", true}, {"has_text", true}},
       "---C------"},
      {"pending own text with a link",
       {{"kind", "text"}, {"sending", true}, {"has_text", true}, {"link", "https://example.org"}},
       "--LC------"},
      {"pending under the other field name", {{"kind", "text"}, {"is_pending", true}},
       "----------"},
      {"photo", {{"kind", "image"}}, "Rr---FPSd-"},
      {"voice", {{"kind", "voice"}}, "Rr---FPSd-"},
      {"video note", {{"kind", "video_note"}}, "Rr---FPSd-"},
      {"sticker gets no save entry", {{"kind", "sticker"}}, "Rr---FP-d-"},
      {"kind compared exactly", {{"kind", "System"}}, "Rr---FP-d-"},
      {"delete for all under the other field name", {{"kind", "text"}, {"can_delete_for_all", true}},
       "Rr---FP-dD"},
      {"empty row", {}, "Rr---FP-d-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pattern(zz::ui::message_menu_entries(c.row)),
              QString::fromLatin1(c.expected));
  }
}

// The menu follows the message it was opened for, by id: rows inserted above it, its own
// change, and finally its removal. Once the message is gone the entries are those of the
// empty row, but the id used for the action stays the captured one.
TEST(MessageMenuTarget, FollowsCapturedMessageById) {
  RowListModel model;
  model.set_rows({{{"id", "m1"}, {"kind", "text"}, {"has_text", true}},
                  {{"id", "m2"}, {"kind", "image"}, {"can_delete", true}}},
                 "id");
  MessageMenuTarget target;
  QSignalSpy row_changed(&target, &MessageMenuTarget::rowChanged);
  target.capture(&model, 1);
  EXPECT_EQ(target.message_id(), "m2");
  EXPECT_TRUE(target.row_present());
  EXPECT_TRUE(target.shows_save_file());
  EXPECT_TRUE(target.shows_delete_for_all());

  // Older history arrives above: the row moves down, the menu still shows m2.
  model.insert_row(0, {{"id", "m0"}, {"kind", "system"}});
  EXPECT_EQ(target.row().value("id").toString(), "m2");
  EXPECT_TRUE(target.shows_save_file());

  // The message is edited into a service line (any change of its row counts).
  model.replace_row(2, {{"id", "m2"}, {"kind", "system"}, {"has_text", true}});
  EXPECT_FALSE(target.shows_reply());
  EXPECT_TRUE(target.shows_copy());

  // It disappears: empty-row entries, captured id kept for the action.
  const int before = row_changed.count();
  model.remove_row(2);
  EXPECT_GT(row_changed.count(), before);
  EXPECT_FALSE(target.row_present());
  EXPECT_EQ(target.message_id(), "m2");
  EXPECT_TRUE(target.shows_reply());
  EXPECT_FALSE(target.shows_copy());
  EXPECT_FALSE(target.shows_delete_for_all());

  // Another message now sits at the old place; the menu does not take it over.
  model.insert_row(2, {{"id", "m3"}, {"kind", "text"}, {"can_edit", true}});
  EXPECT_FALSE(target.row_present());
  EXPECT_FALSE(target.shows_edit());
  EXPECT_EQ(target.message_id(), "m2");
}

TEST(MessageMenuTarget, ModelDestroyedWhileOpen) {
  MessageMenuTarget target;
  {
    RowListModel model;
    model.set_rows({{{"id", "m1"}, {"kind", "text"}, {"has_text", true}}});
    target.capture(&model, 0);
    EXPECT_TRUE(target.shows_copy());
  }
  EXPECT_FALSE(target.row_present());
  EXPECT_EQ(target.message_id(), "m1");
  EXPECT_FALSE(target.shows_copy());
}

// The target tells once that its message left the model (the menu closes on it), never for
// another row's removal or a change of its own row; and whether
// the open chat has the message pinned, as the pinned list and the capture change.
TEST(MessageMenuTarget, TellsWhenItsMessageGoesAndWhetherItIsPinned) {
  RowListModel model;
  model.set_rows({{{"id", "m1"}, {"kind", "text"}}, {{"id", "m2"}, {"kind", "text"}}, {{"id", "m3"}, {"kind", "text"}}},
                 "id");
  MessageMenuTarget target;
  QSignalSpy gone(&target, &MessageMenuTarget::gone);
  QSignalSpy pinned_changed(&target, &MessageMenuTarget::pinnedChanged);
  target.set_pinned_ids({"m3"});
  EXPECT_FALSE(target.pinned());
  target.capture(&model, 1);
  EXPECT_FALSE(target.pinned());
  target.set_pinned_ids({"m3", "m2"});
  EXPECT_TRUE(target.pinned());
  EXPECT_GT(pinned_changed.count(), 0);

  model.remove_row(2);
  model.replace_row(1, {{"id", "m2"}, {"kind", "text"}, {"edited", true}});
  EXPECT_EQ(gone.count(), 0);
  model.remove_row(1);
  EXPECT_EQ(gone.count(), 1);
  model.insert_row(1, {{"id", "m4"}, {"kind", "text"}});
  model.set_rows({}, "id");
  EXPECT_EQ(gone.count(), 1);

  target.set_pinned_ids({});
  EXPECT_FALSE(target.pinned());
}
