// The running program against the service double: an own profile whose name is written right to
// left and whose about text is 300 characters without a space, a link first, opened from the
// window's avatar, edited through «Изменить профиль» and saved without a change, twice. The
// panel shows the name isolated and the about text broken; the form, a reader of its fields and
// the service get the texts as the user wrote them.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <string>

#include "support/running_program.h"

namespace {

using zz::test::QmlHarness;
using zz::test::RunningProgram;
using zz::test::ServiceDouble;

const std::string kName = "שלום עולם";
const std::string kAbout = [] {
  std::string about = "https://zazi.test/users/demo/my-projects-";  // 41 characters
  for (int i = 0; i < 300 - 41; ++i) about += "я";
  return about;
}();

// The node a reader is given of a form field.
QAccessibleInterface* field_node(const RunningProgram& p, const char* field) {
  QQuickItem* item = p.find(field);
  if (!item) return nullptr;
  for (const auto& i : QmlHarness::walk(item))
    if (i.object_name == QLatin1String("input")) return QAccessible::queryAccessibleInterface(i.item);
  return nullptr;
}

// The bodies of POST /api/users/update the double received, oldest first.
std::vector<nlohmann::json> saves(const RunningProgram& p) {
  std::vector<nlohmann::json> out;
  for (const auto& r : p.service->requests())
    if (r.value("method", "") == "POST" && r.value("path", "") == "/api/users/update")
      out.push_back(nlohmann::json::parse(r.value("body", "null")));
  return out;
}

}  // namespace

TEST(OwnProfileTextsEndToEnd, AnUnchangedSaveSendsWhatTheUserWrote) {
  RunningProgram p;
  p.start("demo@zazi.test", [](ServiceDouble& service) {
    const auto tokens = service.control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
    ASSERT_EQ(tokens.status, 200) << tokens.error;
    const auto set = service.request("POST", "/api/users/update", {{"username", kName}, {"bio", kAbout}},
                                     tokens.body.value("accessToken", ""));
    ASSERT_EQ(set.status, 200) << set.error;
  });
  ASSERT_FALSE(HasFatalFailure());
  p.clear_requests();
  const QString name = QString::fromStdString(kName);
  const QString about = QString::fromStdString(kAbout);
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    p.click("own_profile_button");
    ASSERT_TRUE(p.wait([&] { return p.find("profile_about_row") != nullptr && !p.flag("profile_loading"); }));
    // The panel shows its own forms of them.
    EXPECT_NE(p.shown_text("profile_title"), name);
    EXPECT_NE(p.find("profile_about_row")->property("value").toString(), about);
    if (save == 1) {
      EXPECT_TRUE(p.save_screenshots(QStringLiteral("own_profile_right_to_left")));
    }
    p.click("edit_profile_button");
    ASSERT_TRUE(p.wait([&] { return p.find("edit_form_card") != nullptr; }));
    EXPECT_EQ(p.find("edit_form_name_field")->property("text").toString().toStdString(), kName);
    EXPECT_EQ(p.find("edit_form_about_field")->property("text").toString().toStdString(), kAbout);
    QAccessibleInterface* name_node = field_node(p, "edit_form_name_field");
    QAccessibleInterface* about_node = field_node(p, "edit_form_about_field");
    ASSERT_NE(name_node, nullptr);
    ASSERT_NE(about_node, nullptr);
    EXPECT_EQ(name_node->text(QAccessible::Value).toStdString(), kName);
    EXPECT_EQ(about_node->text(QAccessible::Value).toStdString(), kAbout);
    if (save == 1) {
      EXPECT_TRUE(p.save_screenshots(QStringLiteral("own_profile_form_right_to_left")));
    }
    p.click("edit_form_save");
    ASSERT_TRUE(p.wait([&] { return !p.flag("edit_form_open") || !p.text("edit_form_error").isEmpty(); }));
    EXPECT_EQ(p.text("edit_form_error").toStdString(), "");
    ASSERT_TRUE(p.wait([&] { return saves(p).size() == static_cast<std::size_t>(save); }));
    EXPECT_EQ(saves(p).back(), (nlohmann::json{{"username", kName}, {"bio", kAbout}}));
    ASSERT_TRUE(p.wait([&] { return p.text("toast_text") == "Профиль сохранён"; }));
    // The save reopens the panel; it is closed for the next round to open it again.
    ASSERT_TRUE(p.wait([&] { return p.find("profile_about_row") != nullptr && !p.flag("profile_loading"); }));
    p.click("profile_close_button");
    ASSERT_TRUE(p.wait([&] { return !p.flag("profile_panel_open") && !p.find("profile_card"); }));
  }
}
