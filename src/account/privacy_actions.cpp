#include "account/privacy_actions.h"

#include <algorithm>
#include <optional>

#include "account/privacy.h"
#include "account/security.h"

namespace zz::account {

void PrivacyActions::refresh_view() {
  ctx_.view.set_privacy_rows(privacy_rows(ctx_.state.privacy_settings));
  ctx_.view.set_read_receipts_on(read_receipts_on(ctx_.state.privacy_settings));
}

void PrivacyActions::open_setting(const std::string& key) {
  ctx_.defer(*this, [key](PrivacyActions& self) { self.open_picker(key); });
}

void PrivacyActions::open_picker(const std::string& key) {
  const PrivacySettingDefinition* setting = find_privacy_setting(key);
  if (!setting) return;
  ctx_.shell.open_picker(model::PickerMode::privacy, std::string(setting->title),
                         privacy_picker_items(*setting, ctx_.state.privacy_settings));
  ctx_.shell.set_picker_context(key);
}

void PrivacyActions::picker_choice(const std::string& key, const std::string& value) {
  // Before the own profile has been loaded the marked choice is only the default, so a
  // choice equal to it is still sent.
  const Json& privacy = ctx_.state.privacy_settings;
  if (privacy.is_object() && privacy_value(privacy, key) == value) {
    ctx_.shell.close_picker();
    return;
  }
  // The row shows the choice before the picker closes: the focus goes back to it, and a
  // reader is told its new value there, not the old one until the service has answered. A
  // refused save shows the value in force again (refresh_view).
  Json shown = privacy.is_object() ? privacy : Json::object();
  shown[key] = value;
  ctx_.view.set_privacy_rows(privacy_rows(shown));
  ctx_.shell.close_picker();
  save_setting(key, Json(value));
}

void PrivacyActions::set_read_receipts(bool on) {
  ctx_.view.set_read_receipts_on(on);
  save_setting("readReceipts", Json(on));
}

void PrivacyActions::save_setting(const std::string& key, const Json& value) {
  std::uint64_t account = ctx_.account_generation();
  ctx_.run(*this, [api = ctx_.api, account, key, value](Post post) {
    auto result = api->request(api::rest::update_user(privacy_save_body(key, value)));
    post([account, key, value, result](PrivacyActions& self) {
      AccountContext& ctx = self.ctx_;
      if (!ctx.current(account)) return;
      if (!result) {
        if (ctx.ends_expired_session(result.error())) return;
        self.refresh_view();
        ctx.shell.show_toast("Не сохранено: " + zz::api::api_error_text(result.error()));
        return;
      }
      if (ctx.state.privacy_settings.is_object()) ctx.state.privacy_settings[key] = value;
      self.refresh_view();
      ctx.shell.show_toast("Настройка сохранена");
    });
  });
}

void PrivacyActions::open_blocked_users() {
  ctx_.state.blocked_rows.clear();
  ctx_.shell.open_picker(model::PickerMode::blocked, "Заблокированные", {});
  ctx_.shell.set_picker_busy(true);
  ctx_.shell.set_picker_hint("Нажмите на человека, чтобы разблокировать.");
  std::uint64_t account = ctx_.account_generation();
  const std::uint64_t opening = ++blocked_openings_;
  ctx_.run(*this, [api = ctx_.api, account, opening](Post post) {
    auto result = api->request(api::rest::blocked_users());
    post([account, opening, result](PrivacyActions& self) {
      AccountContext& ctx = self.ctx_;
      if (!ctx.current(account) || opening != self.blocked_openings_) return;
      if (ctx.shell.picker_mode() != model::PickerMode::blocked) return;
      ctx.shell.set_picker_busy(false);
      // An answer of another shape, or a list of nothing but junk, is told like a failure.
      auto items = zz::api::answer_records(result, blocked_user_items);
      if (!items) {
        if (ctx.ends_expired_session(items.error())) return;
        ctx.shell.set_picker_hint("Не удалось загрузить: " + zz::api::api_error_text(items.error()));
        return;
      }
      ctx.state.blocked_rows = std::move(items.value());
      if (ctx.state.blocked_rows.empty()) ctx.shell.set_picker_hint("Вы никого не заблокировали.");
      ctx.shell.set_picker_items(ctx.state.blocked_rows);
    });
  });
}

void PrivacyActions::blocked_choice(const std::string& user_id) {
  const auto& rows = ctx_.state.blocked_rows;
  auto it = std::find_if(rows.begin(), rows.end(), [&](const model::PickerItem& row) { return row.id == user_id; });
  if (it == rows.end()) return;
  model::PickerItem row = *it;
  // Asked over the list, which goes with the answer.
  ctx_.shell.ask_confirmation("unblock", row.id,
                              "Разблокировать «" + row.title + "»? Этот человек снова сможет писать и звонить вам.",
                              "Разблокировать");
}

void PrivacyActions::confirm_unblock(const std::string& user_id) {
  if (user_id.empty()) return;
  std::uint64_t account = ctx_.account_generation();
  ctx_.run(*this, [api = ctx_.api, account, user_id](Post post) {
    auto result = api->request(api::rest::set_user_blocked(user_id, false));
    post([account, result](PrivacyActions& self) {
      AccountContext& ctx = self.ctx_;
      if (!ctx.current(account)) return;
      if (!result) {
        if (ctx.ends_expired_session(result.error())) return;
        ctx.shell.show_toast("Не удалось разблокировать: " + zz::api::api_error_text(result.error()));
        return;
      }
      ctx.shell.show_toast("Пользователь разблокирован");
      // The person's chat shows whether they are blocked (its header menu offers the other
      // action), so the list is read again as the service now has it.
      ctx.shell.reload_chat_list();
    });
  });
}

void PrivacyActions::session_ended() {
  ctx_.state.privacy_settings = nullptr;
  ctx_.state.blocked_rows.clear();
  ctx_.view.set_privacy_rows({});
  ctx_.view.set_read_receipts_on(true);
}

}  // namespace zz::account
