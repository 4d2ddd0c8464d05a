// The code page converter on glibc's iconv. Each thread keeps its own iconv descriptors
// (thread_local), so the conversions are thread-safe.
#include <iconv.h>

#include <cerrno>

#include "support/codepage_backend.h"

namespace codepage_backend {
namespace {

constexpr int kDirections = 4;

struct Descriptors {
  iconv_t cd[kDirections];
  Descriptors() {
    static const char* const kTo[kDirections] = {"UTF-16LE", "UTF-8", "GBK", "GBK"};
    static const char* const kFrom[kDirections] = {"GBK", "GBK", "UTF-16LE", "UTF-8"};
    for (int i = 0; i < kDirections; ++i) cd[i] = iconv_open(kTo[i], kFrom[i]);
  }
  ~Descriptors() {
    for (iconv_t d : cd)
      if (d != reinterpret_cast<iconv_t>(-1)) iconv_close(d);  // NOLINT(performance-no-int-to-ptr)
  }
  Descriptors(const Descriptors&) = delete;
  Descriptors& operator=(const Descriptors&) = delete;
};

iconv_t Descriptor(Direction d) {
  thread_local Descriptors descriptors;
  return descriptors.cd[d];
}

bool Valid(iconv_t cd) {
  // iconv_open's failure value is (iconv_t)-1.
  return cd != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

std::size_t ConvertRun(Direction direction, const unsigned char* in, std::size_t size,
                       std::size_t pos, std::string& out, bool* available) {
  iconv_t cd = Descriptor(direction);
  *available = Valid(cd);
  if (!*available) return pos;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state
  std::size_t used = out.size();
  out.resize(used + (size - pos) * 2 + 16);
  while (pos < size) {
    char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(in + pos));
    std::size_t inLeft = size - pos;
    char* outPtr = out.data() + used;
    std::size_t outLeft = out.size() - used;
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const int err = errno;
    pos = size - inLeft;
    used = out.size() - outLeft;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (err != E2BIG) break;  // EILSEQ (refused) or EINVAL (incomplete at the end)
    out.resize(out.size() * 2);
  }
  out.resize(used);
  return pos;
}

}  // namespace codepage_backend
