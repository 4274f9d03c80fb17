// The installed program: each test installs the build with `cmake --install` into a
// private prefix whose name holds characters that desktop entries quote, then checks what a
// desktop and a user meet there: the programs and their links, the desktop entries (read
// by desktop-file-validate and by GIO), the icons (read by GTK's icon theme and by
// gdk-pixbuf), and the installed UlvoWriter, started under its own name with no location
// given in its environment, opening a document through its command channel.
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/backend/install/locate.hpp"
#include "app/backend/launcher/launcher.hpp"
#include "common/environment.hpp"
#include "common/process.hpp"
#include "common/read_file.hpp"
#include "common/testing/temp_dir.hpp"
#include "common/testing/wait.hpp"
#include "common/testing/webdriver.hpp"
#include "common/testing/x11_windows.hpp"
#include "engine/document/tests/fixtures.hpp"

namespace ulvo::packaging {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using apps::AppKind;

// The six programs, with the extensions that each kind lists for its documents (the front
// end's table; the office kind lists none).
struct Program {
  const char* name;
  const char* product;
  const char* kind;
  AppKind app;
  std::vector<std::string> extensions;
};

const std::vector<Program>& programs() {
  static const std::vector<Program> table = {
      {"ulvooffice", "UlvoOffice", "office", AppKind::office, {}},
      {"ulvowriter", "UlvoWriter", "writer", AppKind::writer,
       {"docx", "docm", "doc", "odt", "rtf", "txt", "dotx", "dotm", "ott"}},
      {"ulvosheet", "UlvoSheet", "sheet", AppKind::sheet,
       {"xlsx", "xlsm", "xls", "xlsb", "ods", "csv", "xltx", "xltm", "ots"}},
      {"ulvopresent", "UlvoPresent", "present", AppKind::present,
       {"pptx", "pptm", "ppt", "odp", "ppsx", "potx", "otp"}},
      {"ulvodraw", "UlvoDraw", "draw", AppKind::draw,
       {"odg", "otg", "fodg", "vsdx", "vsd", "vsdm", "vdx", "cdr", "pub", "svg"}},
      {"ulvopdf", "UlvoPDF", "pdf", AppKind::pdf, {"pdf"}},
  };
  return table;
}

constexpr int kThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
constexpr int kIcoSizes[] = {16, 24, 32, 48, 64, 128, 256};

// One installation of the build into a folder named `name`, removed with it.
class Installation {
 public:
  explicit Installation(const std::string& name = "préfixe d'essai") : prefix_(root_.path / name) {
    SpawnOptions options;
    // The default component, named: the build folder's record of this installation is
    // then install_manifest_Unspecified.txt, and the install_manifest.txt of a real
    // installation from this build stays as it was.
    options.argv = {ULVO_CMAKE, "--install", ULVO_BUILD_DIR, "--prefix", prefix_.string(), "--component",
                    "Unspecified"};
    auto run = run_capture(options, {.input = std::nullopt, .time_limit = std::chrono::seconds(300)});
    if (!run) {
      log_ = run.error();
    } else {
      log_ = run->out + run->err;
      ok_ = run->status.success();
    }
  }

  bool ok() const { return ok_; }
  const std::string& log() const { return log_; }
  const fs::path& prefix() const { return prefix_; }
  fs::path bin(const std::string& name) const { return prefix_ / ULVO_INSTALL_BINDIR / name; }
  fs::path program_dir() const { return prefix_ / ULVO_INSTALL_PROGRAM_DIR; }
  fs::path program() const { return program_dir() / "ulvooffice"; }
  fs::path entry(const std::string& name) const {
    return prefix_ / ULVO_INSTALL_DATADIR / "applications" / (name + ".desktop");
  }
  fs::path icons() const { return prefix_ / ULVO_INSTALL_DATADIR / "icons"; }

 private:
  testing::TempDir root_;
  fs::path prefix_;
  std::string log_;
  bool ok_ = false;
};

std::string bytes_of(const fs::path& path) {
  auto bytes = read_file(path.string());
  return bytes ? *bytes : std::string("illisible : ") + bytes.error();
}

// Live processes whose executable is `exe`.
std::set<pid_t> processes_of(const fs::path& exe) {
  std::set<pid_t> pids;
  std::error_code error;
  auto wanted = fs::canonical(exe, error);
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    if (fs::read_symlink(entry.path() / "exe", unreadable) == wanted) pids.insert(std::stoi(name));
  }
  return pids;
}

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};

Rgba pixel(GdkPixbuf* image, int x, int y) {
  const guchar* p = gdk_pixbuf_read_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                    x * gdk_pixbuf_get_n_channels(image);
  return {p[0], p[1], p[2], gdk_pixbuf_get_has_alpha(image) ? p[3] : 255};
}

struct PixbufUnref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

Pixbuf load_image(const fs::path& path) {
  GError* error = nullptr;
  Pixbuf image(gdk_pixbuf_new_from_file(path.c_str(), &error));
  if (error) {
    ADD_FAILURE() << path << " : " << error->message;
    g_error_free(error);
  }
  return image;
}

Pixbuf decode(const std::string& bytes, const char* type) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
  Pixbuf image;
  if (loader && gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
    if (decoded) image.reset(GDK_PIXBUF(g_object_ref(decoded)));
  }
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  if (loader) g_object_unref(loader);
  return image;
}

// An installed icon of `size` pixels is the kind's window icon scaled: transparent in the
// corner outside the rounded square, the square's colour inside its left edge, and (where
// there is room for it) the bar under the letter.
void expect_scaled_icon(GdkPixbuf* icon, int size, const char* kind) {
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(gdk_pixbuf_get_width(icon), size);
  ASSERT_EQ(gdk_pixbuf_get_height(icon), size);
  Pixbuf source = load_image(fs::path(ULVO_WINDOW_ICONS) / (std::string(kind) + ".png"));
  ASSERT_TRUE(source);
  auto near = [](Rgba a, Rgba b) {
    return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6 && std::abs(a.a - b.a) <= 6;
  };
  EXPECT_EQ(pixel(icon, 0, 0).a, 0);
  Rgba square = pixel(source.get(), 102, 512), got = pixel(icon, size / 10, size / 2);
  EXPECT_TRUE(near(got, square)) << got.r << "," << got.g << "," << got.b << "," << got.a;
  if (size >= 64) {
    Rgba bar = pixel(source.get(), 512, 828), got_bar = pixel(icon, size / 2, size * 828 / 1024);
    EXPECT_TRUE(near(got_bar, bar)) << got_bar.r << "," << got_bar.g << "," << got_bar.b;
  }
}

std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

TEST(InstalledProgram, ProgramsAndLinksLieWhereTheLookupAndTheLauncherFindThem) {
  Installation installed;
  ASSERT_TRUE(installed.ok()) << installed.log();
  const fs::path dir = installed.program_dir();
  ASSERT_TRUE(fs::is_regular_file(installed.program()));
  EXPECT_EQ(::access(installed.program().c_str(), X_OK), 0);

  for (const auto& p : programs()) {
    SCOPED_TRACE(p.name);
    // In bin a link per name, leading to the program.
    EXPECT_TRUE(fs::is_symlink(installed.bin(p.name)));
    EXPECT_EQ(fs::canonical(installed.bin(p.name)), fs::canonical(installed.program()));
    // Beside the program, each kind's own program is a link to it, which the launcher
    // starts for that kind (paths alone, no --app); the office kind is the program itself.
    apps::Launch request{{"/home/u/lettre.odt"}, true};
    auto command = apps::launch_command(installed.program(), p.app, request);
    if (p.app == AppKind::office) {
      EXPECT_EQ(command, (std::vector<std::string>{installed.program().string(), "--app", "office", "--new",
                                                   "/home/u/lettre.odt"}));
    } else {
      EXPECT_EQ(fs::read_symlink(dir / p.name), fs::path("ulvooffice"));
      EXPECT_EQ(command, (std::vector<std::string>{(dir / p.name).string(), "--new", "/home/u/lettre.odt"}));
    }
  }

  // The installation lookup matches the installed layout, whatever the environment says
  // nothing about.
  auto found = install::locate_from(dir, Environment{});
  EXPECT_EQ(found.engine_exe, dir / "ulvo-engine");
  EXPECT_EQ(found.program_dir, dir / "engine" / "program");
  EXPECT_EQ(found.templates_dir, dir / "templates");
  EXPECT_EQ(::access(found.engine_exe.c_str(), X_OK), 0);
  EXPECT_EQ(fs::canonical(found.program_dir), fs::canonical(ULVO_OFFICE_PROGRAM_DIR));
  for (const char* name : {"vierge.docx", "vierge.xlsx", "vierge.pptx", "vierge.odg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(bytes_of(found.templates_dir / name), bytes_of(fs::path(ULVO_BUILT_TEMPLATES) / name));
  }
}

TEST(InstalledProgram, DesktopEntriesPassTheValidatorAndDescribeEachKind) {
  // Characters that Exec escapes inside quotes (CMake itself installs into no path with
  // a backslash, and GIO takes no program whose path holds a "%").
  Installation installed("préfixe \"d'essai\" $HOME `x`");
  ASSERT_TRUE(installed.ok()) << installed.log();
  std::set<std::string> without_type;
  for (const auto& p : programs()) {
    SCOPED_TRACE(p.name);
    const fs::path entry = installed.entry(p.name);
    ASSERT_TRUE(fs::is_regular_file(entry));

    SpawnOptions validate;
    validate.argv = {ULVO_DESKTOP_FILE_VALIDATE, entry.string()};
    auto checked = run_capture(validate, {.input = std::nullopt, .time_limit = std::chrono::seconds(60)});
    ASSERT_TRUE(checked) << checked.error();
    std::string said = checked->out + checked->err;
    EXPECT_TRUE(checked->status.success()) << said;
    EXPECT_EQ(said.find("error"), std::string::npos) << said;
    EXPECT_EQ(said.find("warning"), std::string::npos) << said;

    // GIO reads the entry as a desktop does; it refuses one whose program is missing.
    GDesktopAppInfo* read = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(read, nullptr) << bytes_of(entry);
    GAppInfo* info = G_APP_INFO(read);
    EXPECT_STREQ(g_app_info_get_name(info), p.product);
    const char* comment = g_app_info_get_description(info);
    EXPECT_TRUE(comment && *comment);
    GIcon* icon = g_app_info_get_icon(info);
    ASSERT_TRUE(icon && G_IS_THEMED_ICON(icon));
    EXPECT_STREQ(g_themed_icon_get_names(G_THEMED_ICON(icon))[0], p.name);
    EXPECT_TRUE(g_app_info_supports_files(info));
    EXPECT_FALSE(g_app_info_supports_uris(info));

    // Exec: the program of that name in bin, quoted as the prefix needs, then the files.
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(g_app_info_get_commandline(info), nullptr, &argv, nullptr));
    std::vector<std::string> exec(argv, argv + g_strv_length(argv));
    g_strfreev(argv);
    EXPECT_EQ(exec, (std::vector<std::string>{installed.bin(p.name).string(), "%F"}));

    // The types are exactly those the system gives the kind's extensions.
    std::set<std::string> expected, listed;
    for (const auto& extension : p.extensions) {
      gchar* type = g_content_type_guess(("document." + extension).c_str(), nullptr, 0, nullptr);
      if (g_content_type_is_unknown(type))
        without_type.insert(extension);
      else
        expected.insert(type);
      g_free(type);
    }
    for (const char* const* t = g_app_info_get_supported_types(info); t && *t; ++t) listed.insert(*t);
    EXPECT_EQ(listed, expected);
    g_object_unref(read);
  }
  // The system's type database knows every listed extension but Visio's XML drawings.
  EXPECT_EQ(without_type, std::set<std::string>{"vdx"});
}

TEST(InstalledProgram, IconsComeInEveryThemeSizeAndAsPackagingIcons) {
  Installation installed;
  ASSERT_TRUE(installed.ok()) << installed.log();
  // The hicolor theme as a desktop's icon lookup sees it: the installed folder first, the
  // system's folder for the theme's own description.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkIconTheme* theme = gtk_icon_theme_new();
  const fs::path icons = installed.icons();
  const gchar* path[] = {icons.c_str(), "/usr/share/icons"};
  gtk_icon_theme_set_search_path(theme, path, 2);
  for (const auto& p : programs()) {
    for (int size : kThemeSizes) {
      SCOPED_TRACE(std::string(p.name) + " " + std::to_string(size));
      fs::path file = installed.icons() / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps" /
                      (std::string(p.name) + ".png");
      GtkIconInfo* found = gtk_icon_theme_lookup_icon(theme, p.name, size, static_cast<GtkIconLookupFlags>(0));
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(fs::path(gtk_icon_info_get_filename(found)), file);
      g_object_unref(found);
      Pixbuf icon = load_image(file);
      expect_scaled_icon(icon.get(), size, p.kind);
    }
  }
  g_object_unref(theme);

  const fs::path packaging = installed.program_dir() / "icons";
  Pixbuf png = load_image(packaging / "icon.png");
  expect_scaled_icon(png.get(), 512, "office");

  // The icon file: one 32-bit bitmap per size; each image, alone in an icon file of its
  // own, decodes to the suite's icon at its size.
  std::string ico = bytes_of(packaging / "icon.ico");
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(le(ico, 0, 2), 0u);
  EXPECT_EQ(le(ico, 2, 2), 1u);
  ASSERT_EQ(le(ico, 4, 2), std::size(kIcoSizes));
  ASSERT_GE(ico.size(), 6 + 16 * std::size(kIcoSizes));
  for (std::size_t i = 0; i < std::size(kIcoSizes); ++i) {
    int size = kIcoSizes[i];
    SCOPED_TRACE("icon.ico " + std::to_string(size));
    std::size_t at = 6 + 16 * i;
    EXPECT_EQ(le(ico, at, 1), static_cast<std::uint32_t>(size % 256));
    EXPECT_EQ(le(ico, at + 1, 1), static_cast<std::uint32_t>(size % 256));
    EXPECT_EQ(le(ico, at + 6, 2), 32u);
    std::uint32_t length = le(ico, at + 8, 4), offset = le(ico, at + 12, 4);
    ASSERT_LE(std::uint64_t{offset} + length, ico.size());
    EXPECT_EQ(le(ico, offset + 4, 4), static_cast<std::uint32_t>(size));
    EXPECT_EQ(le(ico, offset + 8, 4), static_cast<std::uint32_t>(2 * size));
    std::string alone = ico.substr(0, 4) + std::string("\x01\x00", 2) + ico.substr(at, 12);
    alone += std::string("\x16\x00\x00\x00", 4) + ico.substr(offset, length);
    Pixbuf image = decode(alone, "ico");
    expect_scaled_icon(image.get(), size, "office");
  }
}

TEST(InstalledProgram, WriterStartedUnderItsNameOpensADocumentThroughItsChannel) {
  Installation installed;
  ASSERT_TRUE(installed.ok()) << installed.log();
  engine::fixtures::TempDir files;
  std::string document = engine::fixtures::text_document(files.path(), "lettre.fodt");

  // The program the writer's desktop entry starts, with nothing in its environment to say
  // where the engine, LibreOffice or the templates are.
  GDesktopAppInfo* entry = g_desktop_app_info_new_from_filename(installed.entry("ulvowriter").c_str());
  ASSERT_NE(entry, nullptr);
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(entry)), nullptr, &argv, nullptr));
  std::string program = argv[0];
  g_strfreev(argv);
  g_object_unref(entry);

  testing::TempDir home;
  Environment env = current_environment();
  for (const char* name : {"XDG_DATA_HOME", "ULVO_APP", "ULVO_ENGINE_EXE", "ULVO_LO_PROGRAM", "ULVO_TEMPLATES"})
    env_remove(env, name);
  env_set(env, "HOME", home.path.string());
  env_set(env, "ULVO_AUTOMATION", "1");
  const fs::path engine = installed.program_dir() / "ulvo-engine";
  {
    testing::WebDriver driver;
    auto started = driver.start(env);
    ASSERT_TRUE(started) << started.error();
    auto session = driver.create_session(program, {});
    ASSERT_FALSE(driver.session().empty()) << (session ? session->dump() : "");
    driver.session_request("POST", "/timeouts", {{"script", 300000}});

    std::set<pid_t> running = processes_of(installed.program());
    ASSERT_EQ(running.size(), 1u);
    auto window = testing::wait_for_window(*running.begin(), "UlvoWriter", std::chrono::seconds(60));
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(window->has_icon);

    ASSERT_TRUE(driver.wait_for_page());
    EXPECT_EQ(driver.call("app_info"), json({{"json", {{"kind", "writer"}, {"name", "UlvoWriter"}}}}));

    // The engine and LibreOffice are found beside the installed program.
    json opened = driver.call("doc_open", {{"path", document}});
    ASSERT_TRUE(opened.contains("json")) << opened.dump();
    EXPECT_EQ(opened["json"]["type"], "text");
    EXPECT_EQ(opened["json"]["path"], document);
    EXPECT_FALSE(processes_of(engine).empty());
    json described = driver.call("doc_call", {{"doc", opened["json"]["doc"]}, {"req", {{"cmd", "info"}}}});
    EXPECT_EQ(described["json"]["ok"], true) << described.dump();
    EXPECT_EQ(driver.call("doc_close", {{"doc", opened["json"]["doc"]}}), json({{"json", nullptr}}));

    // And the blank templates too.
    json made = driver.call("new_document", {{"kind", "text"}});
    ASSERT_TRUE(made.contains("json") && made["json"].is_string()) << made.dump();
    fs::path copy = made["json"].get<std::string>();
    EXPECT_EQ(bytes_of(copy), bytes_of(installed.program_dir() / "templates" / "vierge.docx"));
    std::error_code ignored;
    fs::remove(copy, ignored);
  }
  // The session's end closed the program, which shut its engines down.
  EXPECT_TRUE(testing::eventually([&] { return processes_of(installed.program()).empty(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(testing::eventually([&] { return processes_of(engine).empty(); }, std::chrono::seconds(60)));
}

}  // namespace
}  // namespace ulvo::packaging
