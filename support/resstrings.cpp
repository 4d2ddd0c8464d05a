/*
 * Defines the runtime's message texts and the one loader through which each is read. The loader
 * pointer is atomic, so a load sees either the old or the new function pointer, never a torn one.
 * FormatResString loads the text first, then scans it once, putting the same argument into every
 * mark it accepts.
 */
#include "support/resstrings.h"

#include <atomic>
#include <string>

const ResourceString SInvalidInteger{65408, "'%s' is not a valid integer value"};
const ResourceString SOverflow{65409, "Floating point overflow"};
const ResourceString SListIndexError{65410, "List index out of bounds (%d)"};
const ResourceString SOperationAborted{65411, "Operation aborted"};
const ResourceString SOSError{65412, "System Error.  Code: %d.\r\n%s"};
const ResourceString SUnkOSError{65413, "A call to an OS function failed"};

namespace {
const ResourceString* const kAll[] = {&SInvalidInteger,   &SOverflow, &SListIndexError,
                                      &SOperationAborted, &SOSError,  &SUnkOSError};
std::atomic<ResourceLoader> g_loader{&DefaultResourceLoader};
}  // namespace

AnsiString DefaultResourceLoader(const ResourceString* ref) {
  if (ref == nullptr || ref->Stored == nullptr) return AnsiString();
  return AnsiString(ref->Stored);
}

AnsiString LoadResString(const ResourceString* ref) { return g_loader.load()(ref); }

ResourceLoader SetResourceLoader(ResourceLoader loader) {
  // A null loader is replaced by the default, so LoadResString never calls through a null pointer.
  return g_loader.exchange(loader != nullptr ? loader : &DefaultResourceLoader);
}

AnsiString FormatResString(const ResourceString* ref, const AnsiString& argument) {
  const AnsiString format = LoadResString(ref);
  AnsiString out;
  out.reserve(format.size() + argument.size());
  const std::size_t n = format.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A "%" as the last byte has nothing after it to convert, so it is copied as it stands.
    if (format[i] != '%' || i + 1 >= n) {
      out.push_back(format[i]);
      continue;
    }
    if (format[i + 1] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // For example, "(%0:d)" with argument "7": j skips "0:", finds "d", appends "7", and i moves
    // to the "d", giving "(7)". "%x" instead keeps its "%", and "x" is copied on the next pass.
    if (j + 1 < n && format[j] == '0' && format[j + 1] == ':') j += 2;  // "%0:s"
    if (j < n && (format[j] == 's' || format[j] == 'd')) {
      out += argument;
      i = j;
      continue;
    }
    out.push_back('%');
  }
  return out;
}

AnsiString FormatResStringInt(const ResourceString* ref, long long argument) {
  return FormatResString(ref, std::to_string(argument));
}

const ResourceString* const* AllResourceStrings(std::size_t* count) {
  if (count != nullptr) *count = sizeof kAll / sizeof kAll[0];
  return kAll;
}
