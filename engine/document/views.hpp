#pragma once
// The views of a presentation or a drawing. Every request acts in the user's view; a second
// view, which nothing edits, paints the parts the user's view does not show and exports the
// slides of the slide show.
//
// Why a second view: a part painted through the user's view is switched to and back in it,
// which paints the text box being edited (with its frame) over the other slide and makes
// LibreOffice invalidate the whole current part, and the image export takes the current
// view's slide. The second view shows its own part, so neither the user's edit nor their
// slide is touched.
//
// LibreOffice gives its focus to a new view a moment after making it, and some of its calls
// make another view current: the user's view is made current again before each request
// (keep_user) and after each use of the other view.
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/lok/lok.hpp"

namespace ulvo::engine {

class Views {
 public:
  // A document with its one view: everything goes to the current view.
  Views() = default;
  // Makes the second view of a presentation or drawing (other documents get none, as does a
  // LibreOffice without views), then makes the current view, the user's, current again.
  static Views open(const lok::Document& doc);

  // A second view is there.
  bool separate() const { return other_.has_value(); }
  // The user's view current again, when another one took its place.
  void keep_user(const lok::Document& doc) const;
  // Part `part` is painted in the second view: the user's view shows another part.
  bool elsewhere(const lok::Document& doc, std::int32_t part) const;

  // Runs `work` with the second view current, then gives the user's view back; `work`'s
  // answer. Only when separate().
  template <class Work>
  decltype(auto) in_other(const lok::Document& doc, Work&& work) const {
    struct Back {
      const Views& views;
      const lok::Document& doc;
      ~Back() { doc.set_view(views.user_); }
    } back{*this, doc};
    doc.set_view(*other_);
    return std::forward<Work>(work)();
  }

 private:
  std::int32_t user_ = 0;
  std::optional<std::int32_t> other_;
};

}  // namespace ulvo::engine
