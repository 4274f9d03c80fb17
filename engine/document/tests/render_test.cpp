// "paint" and "paint_window" on real documents and a real dialog.
#include <algorithm>

#include "engine/document/png.hpp"
#include "engine/document/tests/lo_support.hpp"

namespace ulvo::engine::doctest {
namespace {

using DocumentRender = LoTest;

using fixtures::kRectLeft;
using fixtures::kRectSize;
using fixtures::kRectTop;

struct Counts {
  std::size_t red = 0, other = 0;
};

// Steps through the buffer four bytes at a time, so a pixel counts as red only when its bytes are
// exactly FF 00 00 FF. A swapped channel order or a blended edge pixel goes to `other`, and an
// incomplete pixel at the end is ignored.
Counts count_red(const std::string& rgba) {
  Counts c;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    // The explicit length 4 is needed because the literal holds zero bytes; without it the string
    // would end after the first byte.
    bool red = rgba.compare(i, 4, std::string("\xFF\x00\x00\xFF", 4)) == 0;
    (red ? c.red : c.other)++;
  }
  return c;
}

TEST_F(DocumentRender, RedRectanglePaintsStraightRgba) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::drawing(dir.path()))), "");
  // A quarter of the side on each edge leaves the middle half of the rectangle, so the tile
  // touches no border and all 65536 pixels must be pure red.
  int inner = kRectSize / 4;
  struct Case {
    const char* name;
    json request;
    std::size_t red;
  } cases[] = {
      {"inside", {{"x", kRectLeft + inner}, {"y", kRectTop + inner}, {"w", 2 * inner}, {"h", 2 * inner}},
       256 * 256},
      {"inside, part 0",
       {{"x", kRectLeft + inner}, {"y", kRectTop + inner}, {"w", 2 * inner}, {"h", 2 * inner},
        {"part", 0}},
       256 * 256},
      {"outside", {{"x", kRectLeft + kRectSize + 300}, {"y", kRectTop}, {"w", 2000}, {"h", 2000}}, 0},
  };
  // Taken by non-const reference because the shared fields are added to each request here.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.request["cmd"] = "paint";
    c.request["px_w"] = 256;
    c.request["px_h"] = 256;
    Message reply = call(*engine, c.request);
    ASSERT_EQ(error_of(reply.value), "");
    EXPECT_EQ(reply.value["px_w"], 256);
    EXPECT_EQ(reply.value["px_h"], 256);
    // Must hold before counting: 256 × 256 pixels of 4 bytes are 262144 bytes, and a short buffer
    // would make the count meaningless.
    ASSERT_EQ(reply.bytes.size(), 256u * 256 * 4);
    EXPECT_EQ(count_red(reply.bytes).red, c.red);
  }
}

TEST_F(DocumentRender, TileSizes) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  struct Case {
    // Held as json so that a case can carry a wrong type, a fraction or null as well as a valid
    // integer.
    json px_w, px_h;  // null: absent
    std::size_t bytes;  // 0: refused
  } cases[] = {
      {0, 256, 0},       {4097, 256, 0},  {2.5, 256, 0},    {nullptr, 256, 0}, {-1, 256, 0},
      {256, 4097, 0},    {"256", 256, 0}, {4096, 1, 16384}, {1, 4096, 16384},  {256, 256, 262144},
      {300, 100, 120000},
  };
  // The document area stays the same and only the pixel size varies. 4096 is accepted on either
  // side and 4097 refused; an accepted tile has width × height × 4 bytes, so 300 × 100 gives
  // 120000.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.px_w.dump() + " x " + c.px_h.dump());
    json request = {{"cmd", "paint"}, {"x", 0}, {"y", 0}, {"w", 3840}, {"h", 3840}};
    if (!c.px_w.is_null()) request["px_w"] = c.px_w;
    if (!c.px_h.is_null()) request["px_h"] = c.px_h;
    Message reply = call(*engine, request);
    if (c.bytes == 0) {
      EXPECT_EQ(error_of(reply.value), "taille de tuile invalide");
      EXPECT_TRUE(reply.bytes.empty());
    } else {
      ASSERT_EQ(error_of(reply.value), "");
      EXPECT_EQ(reply.value["px_w"], c.px_w);
      EXPECT_EQ(reply.value["px_h"], c.px_h);
      EXPECT_EQ(reply.bytes.size(), c.bytes);
    }
  }
}

// The order of the paints matters. The tile without a part is taken first as the reference, then
// part 1 is painted, and the later paint that falls back to the current slide must still match
// part 0. Had painting part 1 switched slides, that comparison and the final "info" check would
// fail.
TEST_F(DocumentRender, PaintsAnyPartWithoutSwitching) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  json loaded = load(*engine, fixtures::presentation(dir.path()));
  ASSERT_EQ(error_of(loaded), "");
  int w = loaded["width"], h = loaded["height"];
  // A null part leaves the field out of the request, which asks for the current part.
  auto paint = [&](json part) {
    json request = {{"cmd", "paint"}, {"px_w", 128}, {"px_h", 72}, {"x", 0}, {"y", 0},
                    {"w", w},         {"h", h}};
    if (!part.is_null()) request["part"] = part;
    Message reply = call(*engine, request);
    EXPECT_EQ(reply.bytes.size(), 128u * 72 * 4);
    return reply.bytes;
  };
  std::string current = paint(nullptr);
  std::string first = paint(0);
  std::string second = paint(1);
  EXPECT_EQ(current, first);
  EXPECT_NE(first, second);
  // A fractional part is no part: the current slide is painted.
  EXPECT_EQ(paint(1.0), first);
  // The default of -1 makes a reply without "part" fail instead of passing as slide 0.
  EXPECT_EQ(ask(*engine, {{"cmd", "info"}}).value("part", -1), 0);
}

// The share of the pixels of two straight RGBA images of one size whose channels all lie
// within `tolerance` of each other.
double matching(const std::string& a, const std::string& b, int tolerance = 8) {
  if (a.size() != b.size() || a.empty()) return 0;
  std::size_t same = 0;
  for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
    bool close = true;
    for (std::size_t c = 0; c < 3; ++c)
      close = close && std::abs(static_cast<unsigned char>(a[i + c]) - static_cast<unsigned char>(b[i + c])) <= tolerance;
    same += close;
  }
  return static_cast<double>(same) / static_cast<double>(a.size() / 4);
}

// The share of the image's pixels in the slides' green.
double green(const std::string& rgba) {
  std::string pixel(reinterpret_cast<const char*>(fixtures::kSlideGreen), 3);
  std::string same;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) same += pixel + '\xFF';
  return matching(rgba, same);
}

json whole_slide(const json& loaded, json part = nullptr) {
  json request = {{"cmd", "paint"}, {"px_w", 280}, {"px_h", 210}, {"x", 0}, {"y", 0},
                  {"w", loaded["width"]}, {"h", loaded["height"]}};
  if (!part.is_null()) request["part"] = part;
  return request;
}

TEST_F(DocumentRender, TheShowPaintsASlideAsTheOfficeExportsIt) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  json loaded = load(*engine, fixtures::placeholder_slides(dir.path()));
  ASSERT_EQ(error_of(loaded), "");
  // The edit view shows the empty placeholders: their texts and dashed frames.
  std::string edited = call(*engine, whole_slide(loaded)).bytes;
  EXPECT_LT(green(edited), 0.98);
  json show = whole_slide(loaded);
  show["show"] = true;
  Message shown = call(*engine, show);
  ASSERT_EQ(error_of(shown.value), "");
  EXPECT_EQ(shown.value["px_w"], 280);
  EXPECT_EQ(shown.value["px_h"], 210);
  ASSERT_EQ(shown.bytes.size(), 280u * 210 * 4);
  EXPECT_GT(green(shown.bytes), 0.99);

  // The office's own image of the current slide at that size.
  std::string target = dir / "diapositive.png";
  json size = {{"PixelWidth", {{"type", "long"}, {"value", "280"}}},
               {"PixelHeight", {{"type", "long"}, {"value", "210"}}}};
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "save"}, {"path", target}, {"format", "png"}, {"filter", size.dump()}})), "");
  auto office = decode_png(fixtures::read_file(target));
  ASSERT_TRUE(office) << office.error();
  EXPECT_GT(matching(shown.bytes, office->rgba), 0.999);

  // Another slide, without leaving the current one: its words on the green.
  show["part"] = 1;
  Message second = call(*engine, show);
  ASSERT_EQ(error_of(second.value), "");
  EXPECT_LT(green(second.bytes), 0.99);
  EXPECT_GT(green(second.bytes), 0.8);
  EXPECT_EQ(ask(*engine, {{"cmd", "info"}}).value("part", -1), 0);
}

TEST_F(DocumentRender, TheShowOfATextFails) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  Message reply = call(*engine, {{"cmd", "paint"}, {"px_w", 100}, {"px_h", 100}, {"show", true}});
  EXPECT_EQ(error_of(reply.value), "rendu de la diapositive impossible : ce document n'a ni diapositives ni pages");
  EXPECT_TRUE(reply.bytes.empty());
}

TEST_F(DocumentRender, OtherSlidesPaintAsTheyAreWhileTextIsEdited) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  json loaded = load(*engine, fixtures::presentation(dir.path()));
  ASSERT_EQ(error_of(loaded), "");
  std::string second = call(*engine, whole_slide(loaded, 1)).bytes;

  // Into the first slide's text box: a double click on its word "Un", which it selects.
  ASSERT_EQ(double_click(*engine, 1417, 1389, "Un"), "Un");
  for (const char* kind : {"input", "up"})
    ASSERT_EQ(error_of(ask(*engine, {{"cmd", "key"}, {"kind", kind}, {"char", 0}, {"code", 1029}})), "");
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "text"}, {"text", " et la suite"}})), "");
  ASSERT_TRUE(wait_callback(*engine, "state_changed", ".uno:ModifiedStatus=true"));

  // The other slide as it is: not the box being edited over it.
  EXPECT_EQ(matching(call(*engine, whole_slide(loaded, 1)).bytes, second, 0), 1.0);
  // And the edit goes on in the same box.
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "text"}, {"text", " encore"}})), "");
  // Read back by selecting to the box's start (Ctrl+Shift+Home): keys and text reach the
  // box in the order sent, while a select-all could overtake the typed text.
  for (const char* kind : {"input", "up"})
    ASSERT_EQ(error_of(ask(*engine, {{"cmd", "key"}, {"kind", kind}, {"char", 0}, {"code", 8192 | 4096 | 1028}})), "");
  EXPECT_EQ(wait_selection(*engine, "Un et la suite encore"), "Un et la suite encore");
  EXPECT_EQ(ask(*engine, {{"cmd", "info"}}).value("part", -1), 0);
}

// Waits for the "window" callback of an action and gives its payload.
json window_event(EngineProcess& engine, std::string_view action) {
  // The action is searched for as raw text in the payload, quotes included, so "close" does not
  // match a longer action name that merely contains it.
  std::string part = "\"action\":\"" + std::string(action) + "\"";
  auto event = wait_callback(engine, "window", part, 60s);
  if (!event) return nullptr;
  // Malformed JSON gives a discarded value instead of an exception. Like the null returned on a
  // timeout, it fails the callers' is_object() check.
  return json::parse(event->value("payload", ""), nullptr, false);
}

TEST_F(DocumentRender, DialogCreatedPaintedAndClosed) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "uno"}, {"command", ".uno:WordCountDialog"}})), "");
  json created = window_event(*engine, "created");
  ASSERT_TRUE(created.is_object());
  int window = std::stoi(created.value("id", "0"));
  std::string size = created.value("size", "0, 0");
  // The size is text such as "640, 480". The first stoi stops at the comma and gives 640; the
  // second starts just after it, skips the space and gives 480.
  int w = std::stoi(size), h = std::stoi(size.substr(size.find(',') + 1));
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);

  Message painted = call(*engine, {{"cmd", "paint_window"}, {"window", window}, {"x", 0},
                                   {"y", 0}, {"w", w}, {"h", h}, {"scale", 1.5}});
  ASSERT_EQ(error_of(painted.value), "");
  int px_w = painted.value["px_w"], px_h = painted.value["px_h"];
  // The reply gives scaled pixels, rounded to nearest: a width of 401 at 1.5 is 601.5, so 602 is
  // expected.
  EXPECT_EQ(px_w, static_cast<int>(std::lround(w * 1.5)));
  EXPECT_EQ(px_h, static_cast<int>(std::lround(h * 1.5)));
  ASSERT_EQ(painted.bytes.size(), static_cast<std::size_t>(px_w) * px_h * 4);
  // The dialog is drawn opaque.
  std::size_t opaque = 0;
  // Starts at byte 3 and steps by 4, so only the alpha bytes are looked at.
  for (std::size_t i = 3; i < painted.bytes.size(); i += 4) opaque += painted.bytes[i] == '\xFF';
  // Size / 4 is the number of pixels, so more than half of them must be opaque. This leaves room
  // for transparent parts.
  EXPECT_GT(opaque, painted.bytes.size() / 4 / 2);

  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "window_close"}, {"window", window}})), "");
  EXPECT_TRUE(window_event(*engine, "close").is_object());
}

TEST_F(DocumentRender, WindowErrorsAndSizeLimits) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  // LibreOffice's own text follows ours for a window it does not know. Painting one is no
  // error to this LibreOffice: it leaves the image transparent.
  std::string unknown = error_of(ask(*engine, {{"cmd", "window_close"}, {"window", 4242}}));
  const std::string prefix = "fermeture de la fenêtre 4242 : ";
  EXPECT_EQ(unknown.rfind(prefix, 0), 0u) << unknown;
  EXPECT_NE(unknown.find("window not found"), std::string::npos) << unknown;
  // No scale is sent, and the 400 bytes expected below show that the size is then left as it is.
  Message blank = call(*engine, {{"cmd", "paint_window"}, {"window", 4242}, {"w", 10}, {"h", 10}});
  ASSERT_EQ(error_of(blank.value), "");
  EXPECT_EQ(blank.bytes, std::string(10 * 10 * 4, '\0'));

  // At scale 3.0 a side is 12288 pixels and the image about 604 million bytes. At 2.83 a side is
  // about 11592 pixels and the image about 537 million bytes, which makes it the refused case
  // nearest to the limit.
  struct Case {
    json w, h, scale;
  } refused[] = {
      {0, 10, 1.0},
      {10, 4097, 1.0},
      {nullptr, 10, 1.0},
      // Replies beyond the frame limit (width × height × 4 after scaling) could not be read.
      {4096, 4096, 3.0},
      {4096, 4096, 2.83},
      {4096, 4096, 10},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.w.dump() + " x " + c.h.dump() + " at " + c.scale.dump());
    // The unknown window is no obstacle, since painting it succeeded above; a refusal here can
    // only come from the size or scale.
    json request = {{"cmd", "paint_window"}, {"window", 4242}, {"h", c.h}, {"scale", c.scale}};
    if (!c.w.is_null()) request["w"] = c.w;
    EXPECT_EQ(error_of(ask(*engine, request)), "taille de fenêtre invalide");
  }
}

}  // namespace
}  // namespace ulvo::engine::doctest
