// Any bytes as a program file with an embedded catalogue index: the index position is the value
// after the marker when the bytes hold one, else the first 4 bytes as a number below the size.
// Then HasFile and ResolveFile of a few names.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "i18n/assembly.h"

namespace {
// Every input is written to a file: memory-backed when the machine has /dev/shm.
std::filesystem::path ScratchFolder() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

const std::string& ProgramPath() {
  static const std::string path = [] {
    std::string pattern = (ScratchFolder() / "fuzz-index-XXXXXX").string();
    return std::string(::mkdtemp(pattern.data())) + "/program";
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ProgramPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::uint64_t position = FindIndexPosition(path);
  if (position == 0 && size >= 4) {
    const std::uint32_t first =
        data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    position = first % size;
  }
  TAssemblyAnalyzer index;
  index.ReadIndexAt(path, position);
  const std::string folder = index.ProgramFolder();
  for (const std::string& name :
       {std::string("locale/de/LC_MESSAGES/default.mo"), std::string("a"), std::string("")}) {
    index.HasFile(folder + name);
    const TResolvedFile resolved = index.ResolveFile(folder + name);
    if (resolved.Path.empty() && !(folder + name).empty()) __builtin_trap();
  }
  return 0;
}
