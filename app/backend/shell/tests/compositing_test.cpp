// Whether the web view composites, by the display's OpenGL renderer and the setting.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "app/backend/shell/compositing.hpp"

namespace ulvo::shell {
namespace {

TEST(Compositing, OnWithAGraphicsCardOffWithASoftwareRasteriserOrNoOpenGl) {
  struct Case {
    std::optional<std::string> renderer;
    const char* setting;
    bool on;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "", false},
      {"softpipe", "", false},
      {"Software Rasterizer", "", false},
      {"Mesa X11 SWRAST", "", false},
      {"LLVMPIPE", "auto", false},
      {"Google SwiftShader", "", false},
      {std::nullopt, "", false},
      {"", "", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "", true},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", "", true},
      {"NVIDIA GeForce GTX 1650/PCIe/SSE2", "", true},
      {"virgl (Intel(R) UHD Graphics 630)", "", true},
      // The setting decides, whatever the renderer.
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "on", true},
      {std::nullopt, "on", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "off", false},
      // Only "on" and "off" are settings.
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "ON", false},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.renderer.value_or("(none)") + " / " + c.setting);
    auto choice = choose_compositing(c.renderer, c.setting);
    EXPECT_EQ(choice.on, c.on);
    EXPECT_FALSE(choice.reason.empty());
    bool setting = std::string_view(c.setting) == "on" || std::string_view(c.setting) == "off";
    if (c.renderer && !c.renderer->empty() && !setting) {
      EXPECT_NE(choice.reason.find(*c.renderer), std::string::npos) << choice.reason;
    }
  }
}

TEST(Compositing, LogLineSaysWhatWasChosenAndWhy) {
  EXPECT_EQ(compositing_log_text(choose_compositing(std::string("llvmpipe (LLVM 15.0.6, 256 bits)"), "")),
            "composition de l'affichage désactivée (rendu OpenGL logiciel « llvmpipe (LLVM 15.0.6, 256 bits) »)");
  EXPECT_EQ(compositing_log_text(choose_compositing(std::nullopt, "on")),
            "composition de l'affichage activée (réglage ULVO_COMPOSITING=on)");
}

// The display's renderer as this machine has it: under Xvfb, Mesa's software one.
TEST(Compositing, ReadsTheDisplaysRendererAndLeavesTheDisplayUsable) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "pas d'affichage";
  auto first = display_gl_renderer();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->empty());
  // A second look gets the same answer: the first left nothing behind that stands in its way.
  EXPECT_EQ(display_gl_renderer(), first);
  WebKitSettings* settings = webkit_settings_new();
  apply_compositing(settings, false);
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  apply_compositing(settings, true);
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  g_object_unref(settings);
}

}  // namespace
}  // namespace ulvo::shell
