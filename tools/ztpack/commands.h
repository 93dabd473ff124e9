// The four commands. Each returns the process's exit status and reports
// through console.h; a Failure escaping one is a fatal error for main.
#pragma once

#include <string>

namespace ztpack {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The stub's name beside the packer when --stub is not given.
constexpr char kStubName[] = "ztsetup.exe";

struct BuildOptions {
  std::string source;
  std::string output;
  std::string stub;        // "" for the one beside the packer
  std::string config;      // "" for SOURCE/ZTInstaller.cfg, if there
  std::string attributes;  // "" for none
  std::string icon;        // "" to keep the stub's own
  bool raw_config = false;  // the settings file is already code page 932
  bool strict = false;      // warnings fail the build
  bool quiet = false;       // no summary, no progress bar
  bool compress = false;    // version 2: LZMA blocks; else version 1, stored
  uint32_t dictionary_mib = 8;  // of a version-2 package's LZMA
};

int Build(const BuildOptions& options);
int List(const std::string& installer);
int Verify(const std::string& installer, bool quiet);
int Extract(const std::string& installer, const std::string& folder, bool quiet);

}  // namespace ztpack
