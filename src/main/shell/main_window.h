#pragma once

// The logic's view of the main window: its root properties by name, and the few window
// operations the shell needs. The program backs it with the QML root; tests record.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zz {

using PropertyValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;
// One row of a list model: its values by role name.
using WindowRow = std::vector<std::pair<std::string, PropertyValue>>;

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Root properties of the window component, by their names in the window's registry
  // (ui/main_window/root_properties.tsv: "toast_text", "connected", ...). A name the
  // registry does not hold is refused with a trace line, never added on the fly.
  virtual void set_property(std::string_view name, const PropertyValue& value) = 0;
  virtual PropertyValue property(std::string_view name) const = 0;
  // Replaces the rows of a list-model property; rows keep their identity by key_role.
  virtual void set_rows(std::string_view name, const std::vector<WindowRow>& rows, std::string_view key_role) = 0;
  // The native window exists, is the active (foreground) window and is visible.
  virtual bool is_active() const = 0;
  // Shows, restores and raises the window; false when the toolkit failed to show it.
  virtual bool show() = 0;
  virtual void hide() = 0;
  // Asks the desktop to draw attention to the window until the user activates it.
  virtual void alert() = 0;
};

// Typed helpers over the property map.
inline void set_text(MainWindow& w, std::string_view name, std::string value) {
  w.set_property(name, PropertyValue(std::move(value)));
}
inline void set_flag(MainWindow& w, std::string_view name, bool value) {
  w.set_property(name, PropertyValue(value));
}
inline void set_int(MainWindow& w, std::string_view name, std::int64_t value) {
  w.set_property(name, PropertyValue(value));
}
// Numbers of any kind as a double; 0 for anything else.
inline double number_property(const MainWindow& w, std::string_view name) {
  PropertyValue v = w.property(name);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  return 0.0;
}

}  // namespace zz
