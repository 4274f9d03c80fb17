#pragma once
// The front end's files as the asset scheme serves them: looked up by path, never read from
// the file system at run time.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gio/gio.h>

namespace ulvo::shell {

// The MIME type served for a path, by its extension (lower-cased); unknown extensions
// are served as application/octet-stream.
std::string mime_for_path(std::string_view path);

class Assets {
 public:
  virtual ~Assets() = default;
  // The bytes of the file at `path` ("/index.html", "/assets/x.js"), or none.
  virtual GBytes* find(std::string_view path) const = 0;  // new reference
};

// Files held in memory, for test pages and tools.
class MemoryAssets : public Assets {
 public:
  void add(std::string path, std::string content);
  GBytes* find(std::string_view path) const override;

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

// Files compiled into the program as a resource bundle, under `prefix` ("/ulvo/ui").
class ResourceAssets : public Assets {
 public:
  explicit ResourceAssets(std::string prefix) : prefix_(std::move(prefix)) {}
  GBytes* find(std::string_view path) const override;

 private:
  std::string prefix_;
};

// Path of a request URI on the asset scheme: "/" becomes "/index.html"; the query and the
// fragment are dropped; percent escapes are decoded. None when the path is not acceptable
// (escapes that decode to NUL, "..", or not starting with "/").
std::optional<std::string> asset_path(std::string_view uri_path);

}  // namespace ulvo::shell
