#include "dos/dos.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <fstream>

namespace korvex::dos {

Date Dos::Today() const {
  if (today_) return *today_;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

Workstation Dos::ThisWorkstation() const {
  Workstation w;
  // Takes the first word of the first file that yields one; if neither does, machine stays empty.
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(file);
    if (in >> w.machine && !w.machine.empty()) break;
  }
  std::array<char, 256> host{};
  // The zero-filled array is one byte longer than the length passed, so the name is ended even
  // when it is cut.
  if (gethostname(host.data(), host.size() - 1) == 0) w.host = host.data();
  const uid_t uid = getuid();
  std::array<char, 4096> buf{};
  passwd entry{};
  passwd* found = nullptr;
  // The entry's strings live in buf, so the name is copied into w.user before returning. A user
  // without an entry is given by number.
  if (getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_name != nullptr)
    w.user = found->pw_name;
  else
    w.user = std::to_string(uid);
  return w;
}

}  // namespace korvex::dos
