#pragma once
// Test helper: a small file system of its own (a tmpfs mounted on a fresh folder), to fill
// up or to make read-only, so that saving onto a full or read-only disk can be tried for
// real. Mounting needs root (as CI runs); elsewhere `mounted()` is false and `why()` says
// why, for the test to skip with that message.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ulvo::testing {

class SmallDisk {
 public:
  explicit SmallDisk(std::size_t kib = 1024) {
    std::string templ = "/tmp/ulvo-disk-XXXXXX";
    if (!::mkdtemp(templ.data())) {
      why_ = std::string("mkdtemp : ") + std::strerror(errno);
      return;
    }
    path_ = templ;
    std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = "un petit disque de test demande les droits de root (mount tmpfs : " + std::string(std::strerror(errno)) +
             ")";
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    // Detached: a process that still holds a file there (an engine being killed) must not
    // keep the folder mounted.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes a filler file until the disk refuses more; true when it is full.
  bool fill() {
    int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const std::string block(4096, 'x');
    int error = 0;
    while (error == 0) {
      if (::write(fd, block.data(), block.size()) < 0) error = errno;
    }
    // Whatever is left is smaller than a page: fill it too.
    while (::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
    return error == ENOSPC;
  }
  // Gives the filler's room back.
  void empty() { ::unlink(filler().c_str()); }
  // Makes the whole disk read-only.
  bool make_read_only() {
    return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
  }

 private:
  std::string filler() const { return path_ + "/.remplissage"; }

  std::string path_;
  std::string why_;
  bool mounted_ = false;
};

}  // namespace ulvo::testing
