/*
 * Gives presentations and drawings a second LibreOfficeKit view. When a step of open fails, the
 * Views returned has no other_, and then keep_user does nothing and elsewhere answers false.
 */
#include "engine/document/views.hpp"

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

namespace ulvo::engine {

Views Views::open(const lok::Document& doc) {
  Views views;
  auto type = doc.fn<&LibreOfficeKitDocumentClass::getDocumentType>();
  if (!type) return views;
  int kind = type(doc.handle());
  if (kind != LOK_DOCTYPE_PRESENTATION && kind != LOK_DOCTYPE_DRAWING) return views;
  // Read before create_view, because a new view can take over as the current one.
  auto user = doc.view();
  if (!user) return views;
  auto other = doc.create_view();
  if (!other) return views;
  views.user_ = *user;
  views.other_ = *other;
  doc.set_view(*user);
  return views;
}

void Views::keep_user(const lok::Document& doc) const {
  if (!other_) return;
  if (doc.view() != user_) doc.set_view(user_);
}

bool Views::elsewhere(const lok::Document& doc, std::int32_t part) const {
  return other_ && doc.part() != part;
}

}  // namespace ulvo::engine
