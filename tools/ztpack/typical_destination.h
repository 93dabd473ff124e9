// The folder an install most likely lands in, to judge path lengths before
// the package reaches anyone: the installer resolves DefaultDirectory on
// the user's machine, so the folders that differ between machines are
// given typical lengths here.
//
//   %DeskTop%           C:\Users\<user>\Desktop
//   %Program Files%     C:\Program Files (x86)   (the stub is 32-bit)
//   %Temp%              C:\Users\<user>\AppData\Local\Temp
//   %CurrentDirectory%  C:\Users\<user>\Downloads (where installers are run from)
//
// <user> counts as 20 bytes, the longest name of a local account.
#pragma once

#include <stddef.h>

#include <string>

namespace ztpack {

struct Destination {
  std::string shown;  // UTF-8, with <user> for the user name
  size_t length = 0;  // in code page 932 bytes, <user> counted as kTypicalUserNameLength
};

constexpr size_t kTypicalUserNameLength = 20;

// Resolves a DefaultDirectory value as the installer does: a folder token
// counts only at the very start (in any letter case) and the rest is
// appended to it; any other relative value lies below the installer's own
// folder (%CurrentDirectory%); an absolute one stands as it is. False when
// the value has no code page 932 form.
bool TypicalDestination(const std::u32string& default_directory, Destination* destination);

}  // namespace ztpack
