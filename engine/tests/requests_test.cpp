// The engine's requests as values: read from request messages as the engine reads them, and
// written as the client sends them.
#include <gtest/gtest.h>

#include <set>

#include "engine/protocol/events.hpp"
#include "engine/protocol/requests.hpp"

namespace ulvo::protocol {
namespace {

using nlohmann::json;

TEST(Requests, ReadWithTheEnginesDefaults) {
  // A number too wide for the field keeps its low 32 bits: 4294967297 is 2^32 + 1 and reads as 1.
  // The other unsuitable values are not errors either: 2.0 is not a whole number and gives 0, a
  // kind that is not a text is absent, and a negative buttons gives 1.
  auto mouse = read_request<requests::mouse>(
      json{{"cmd", "mouse"}, {"x", 4294967297}, {"y", 2.0}, {"kind", 3}, {"buttons", -4}});
  ASSERT_TRUE(mouse);
  EXPECT_EQ(mouse->x, 1);
  EXPECT_EQ(mouse->y, 0);
  EXPECT_EQ(mouse->kind, std::nullopt);
  EXPECT_EQ(mouse->count, 1);
  EXPECT_EQ(mouse->buttons, 1);
  EXPECT_EQ(mouse->mods, 0);

  // The message has no "cmd": the type asked for decides how it is read, not the name inside it.
  auto paint = read_request<requests::paint>(json{{"part", 2}, {"px_w", 256}});
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->part, 2);
  EXPECT_EQ(read_request<requests::paint>(json{{"part", -1}})->part, std::nullopt);
  EXPECT_EQ(read_request<requests::paint>(json{{"part", 1.5}})->part, std::nullopt);
  // 2^63, one more than a signed 64-bit integer holds. Like the negative and the fractional part,
  // it reads as absent and not as part 0.
  EXPECT_EQ(read_request<requests::paint>(json::parse(R"({"part":9223372036854775808})"))->part, std::nullopt);

  auto window = read_request<requests::paint_window>(json{{"scale", 2}});
  // A whole number is accepted where a fractional one is expected, whereas the whole-number fields
  // above refuse 2.0.
  EXPECT_EQ(window->scale, 2.0);
  EXPECT_EQ(read_request<requests::paint_window>(json{{"scale", "2"}})->scale, std::nullopt);

  auto uno = read_request<requests::uno>(json{{"command", ".uno:Bold"}, {"args", nullptr}, {"notify", 1}});
  ASSERT_TRUE(uno);
  // An explicit null is a value and is kept; only a key that is not there leaves args empty. The 1
  // given for notify is not a boolean, so it reads as false.
  EXPECT_EQ(uno->args, json(nullptr));
  EXPECT_FALSE(uno->notify);
  EXPECT_EQ(read_request<requests::uno>(json{{"command", ".uno:Bold"}})->args, std::nullopt);

  // Not an object: every argument reads its default.
  EXPECT_EQ(read_request<requests::visible_area>(json::array({1, 2}))->w, 0);
}

TEST(Requests, ARequiredTextThatIsAbsentFailsFirst) {
  struct Case {
    json message;
    std::string error;
  };
  // A path of the wrong type is reported as absent, and before anything is said of the password,
  // which is wrong too. An empty path is present and therefore accepted at this stage.
  const Case cases[] = {
      {json{{"cmd", "load"}}, "champ path manquant"},
      {json{{"path", 5}, {"password", 1}}, "champ path manquant"},
      {json{{"path", ""}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.dump());
    auto load = read_request<requests::load>(c.message);
    // Success is turned into an empty text, so an empty expected error means that the request must
    // be read.
    EXPECT_EQ(load ? std::string() : load.error(), c.error);
  }
  EXPECT_EQ(read_request<requests::uno>(json{{"args", json::object()}}).error(), "champ command manquant");
  EXPECT_EQ(read_request<requests::save>(json{{"format", "pdf"}}).error(), "champ path manquant");
}

// A dialog event reaches the office's described dialogs as it is: its window must be a whole
// number and its event a small flat object of texts, or the request fails saying which.
TEST(Requests, DialogEventsAreChecked) {
  const json click = {{"id", "search"}, {"type", "pushbutton"}, {"cmd", "click"}};
  struct Case {
    json message;
    std::string error;
  };
  const std::string window_invalid = "champ window invalide : un numéro de fenêtre entier et positif est attendu";
  // Window 0 and 18446744073709551615, the largest unsigned 64-bit number, both pass; 2.0 is
  // refused although its value is whole. A null window is invalid, not absent, so the two messages
  // differ. In the event, every value must be a text, and "id" and "cmd" must be there, while
  // "type" and "data" may be left out.
  const Case cases[] = {
      {json{{"window", 2}, {"event", click}}, ""},
      {json{{"window", 0}, {"event", {{"id", "__DIALOG__"}, {"cmd", "close"}}}}, ""},
      {json::parse(R"({"window": 18446744073709551615, "event": {"id": "a", "cmd": "b"}})"), ""},
      {json{{"event", click}}, "champ window manquant"},
      {json{{"window", -1}, {"event", click}}, window_invalid},
      {json{{"window", 2.0}, {"event", click}}, window_invalid},
      {json{{"window", "2"}, {"event", click}}, window_invalid},
      {json{{"window", nullptr}, {"event", click}}, window_invalid},
      {json{{"window", 2}}, "champ event manquant"},
      {json{{"window", 2}, {"event", "click"}}, "champ event invalide : un objet est attendu"},
      {json{{"window", 2}, {"event", json::array({click})}}, "champ event invalide : un objet est attendu"},
      {json{{"window", 2}, {"event", {{"id", "matchcase"}, {"cmd", "change"}, {"data", true}}}},
       "champ event invalide : « data » n'est pas un texte"},
      {json{{"window", 2}, {"event", {{"id", "x"}, {"cmd", "click"}, {"data", {{"nested", "1"}}}}}},
       "champ event invalide : « data » n'est pas un texte"},
      {json{{"window", 2}, {"event", {{"cmd", "click"}}}}, "champ event invalide : « id » manque"},
      {json{{"window", 2}, {"event", {{"id", "search"}}}}, "champ event invalide : « cmd » manque"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.dump());
    auto event = read_request<requests::dialog_event>(c.message);
    EXPECT_EQ(event ? std::string() : event.error(), c.error);
    if (event) {
      // The event is kept exactly as received, with nothing added or dropped.
      EXPECT_EQ(event->event, c.message["event"]);
    }
  }

  // The size bound holds for the event as written: just at it passes, one byte more fails.
  json event = {{"id", "searchterm"}, {"type", "combobox"}, {"cmd", "change"}, {"data", ""}};
  // Measured with an empty "data". Each letter 'a' is written as one byte without an escape, so
  // adding the bound minus this size makes the event exactly as long as the bound.
  const std::size_t frame = event.dump().size();
  event["data"] = std::string(max_dialog_event_bytes - frame, 'a');
  EXPECT_TRUE(read_request<requests::dialog_event>(json{{"window", 2}, {"event", event}}));
  event["data"] = std::string(max_dialog_event_bytes - frame + 1, 'a');
  EXPECT_EQ(read_request<requests::dialog_event>(json{{"window", 2}, {"event", event}}).error(),
            "champ event trop long : " + std::to_string(max_dialog_event_bytes + 1) + " octets, au plus " +
                std::to_string(max_dialog_event_bytes));
}

TEST(Requests, MessagesCarryTheNameAndTheArgumentsThatHaveAValue) {
  EXPECT_EQ(request_message(requests::quit{}), json({{"cmd", "quit"}}));
  // An optional without a value leaves its key out, while a plain field is written even when it
  // holds its default, such as ignore_lock false here or "show" below, which the initialiser does
  // not mention.
  EXPECT_EQ(request_message(requests::load{.path = "/d/a.odt", .password = std::nullopt, .ignore_lock = false}),
            json({{"cmd", "load"}, {"path", "/d/a.odt"}, {"ignore_lock", false}}));
  EXPECT_EQ(request_message(requests::load{.path = "/d/a.odt", .password = "s3cret", .ignore_lock = true}),
            json({{"cmd", "load"}, {"path", "/d/a.odt"}, {"password", "s3cret"}, {"ignore_lock", true}}));
  EXPECT_EQ(request_message(requests::paint{.px_w = 256, .px_h = 256, .x = 0, .y = 0, .w = 3840, .h = 3840, .part = 2}),
            json({{"cmd", "paint"}, {"px_w", 256}, {"px_h", 256}, {"x", 0}, {"y", 0}, {"w", 3840}, {"h", 3840},
                  {"part", 2}, {"show", false}}));
  // What is written reads back the same.
  requests::mouse sent{.kind = "down", .x = 10, .y = 20, .mods = 4096, .count = 2, .buttons = 4};
  auto read = read_request<requests::mouse>(request_message(sent));
  ASSERT_TRUE(read);
  // Each field of the mouse request was given a value other than its default, except that none is
  // left out, so a field lost on the way would change the second message.
  EXPECT_EQ(request_message(*read), request_message(sent));
  // The field is char_code because char is a C++ keyword; in the message its key is "char". A code
  // of 0 is still written, the absent kind is not.
  EXPECT_EQ(request_message(requests::window_key{.window = 3, .char_code = 65, .code = 0, .kind = std::nullopt}),
            json({{"cmd", "window_key"}, {"window", 3}, {"char", 65}, {"code", 0}}));
}

// Each event as the engine and the client make it has the keys the list gives it.
TEST(Events, CarryTheKeysOfTheList) {
  // "ready" is made twice, with a version and without, and both forms must fit the same
  // description.
  const std::pair<std::string, nlohmann::json> made[] = {
      {"ready", ready_event("7.4.7.2")},
      {"ready", ready_event(std::nullopt)},
      {"fatal", fatal_event("LibreOffice ne démarre pas")},
      {"callback", callback_event(8, ".uno:Bold=true")},
      {"password_requested", password_requested_event(true)},
      {"engine_exited", engine_exited_event()},
      {"engine_stalled", engine_stalled_event()},
      {"engine_resumed", engine_resumed_event()},
  };
  // A set, so the two "ready" messages count once when compared with the size of the list.
  std::set<std::string> seen;
  for (const auto& [name, message] : made) {
    SCOPED_TRACE(message.dump());
    EXPECT_EQ(event_name(message), name);
    seen.insert(name);
    const EventSpec* spec = nullptr;
    for (const auto& e : event_specs())
      if (e.name == name) spec = &e;
    // Stops the test before the pointer is used if the list does not know the name.
    ASSERT_NE(spec, nullptr);
    // A copy, because the "event" key has to be added to it: the description lists only the fields
    // particular to each event, and the list itself must stay as it is.
    RecordSpec record{spec->name, spec->fields};
    record.fields.push_back({"event", "string", false});
    EXPECT_EQ(record_mismatches(message, record), std::vector<std::string>{});
  }
  // An event added to the list without an example above makes this fail, so the table has to grow
  // with the list.
  EXPECT_EQ(seen.size(), event_specs().size());
  EXPECT_EQ(callback_event(8, "x")["name"], "state_changed");
  EXPECT_EQ(ready_event(std::nullopt)["libreoffice"], nullptr);
  // A reply has no "event" key, and the empty result is how it is told apart from an event.
  EXPECT_EQ(event_name(json{{"id", 1}, {"ok", true}}), std::nullopt);
}

}  // namespace
}  // namespace ulvo::protocol
