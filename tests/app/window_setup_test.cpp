#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/window_setup.h"

// The renderer choice must respect whatever the user's environment already holds, an empty
// value included, and choose the software renderer otherwise.
TEST(WindowSetup, SoftwareRendererUnlessTheEnvironmentChoseOne) {
  struct Case {
    const char* before;  // nullptr: variable absent
    std::string after;
  };
  const Case cases[] = {{nullptr, "software"}, {"", ""}, {"opengl", "opengl"}, {"software", "software"}};
  for (const Case& c : cases) {
    if (c.before)
      ::setenv("QT_QUICK_BACKEND", c.before, 1);
    else
      ::unsetenv("QT_QUICK_BACKEND");
    ASSERT_TRUE(zz::app::choose_software_renderer());
    const char* now = std::getenv("QT_QUICK_BACKEND");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now, c.after) << "before: " << (c.before ? c.before : "(absent)");
  }
}
