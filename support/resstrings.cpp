#include "support/resstrings.h"

#include <atomic>

const ResourceString SInvalidInteger{65408, "'%s' is not a valid integer value"};
const ResourceString SOverflow{65409, "Floating point overflow"};
const ResourceString SListIndexError{65410, "List index out of bounds (%d)"};
const ResourceString SOperationAborted{65411, "Operation aborted"};
const ResourceString SOSError{65412, "System Error.  Code: %d.\r\n%s"};
const ResourceString SUnkOSError{65413, "A call to an OS function failed"};

namespace {
const ResourceString* const kAll[] = {&SInvalidInteger, &SOverflow,  &SListIndexError,
                                      &SOperationAborted, &SOSError, &SUnkOSError};
std::atomic<ResourceLoader> g_loader{&DefaultResourceLoader};
}  // namespace

AnsiString DefaultResourceLoader(const ResourceString* ref) {
  if (ref == nullptr || ref->Stored == nullptr) return AnsiString();
  return AnsiString(ref->Stored);
}

AnsiString LoadResString(const ResourceString* ref) { return g_loader.load()(ref); }

ResourceLoader SetResourceLoader(ResourceLoader loader) {
  return g_loader.exchange(loader != nullptr ? loader : &DefaultResourceLoader);
}

const ResourceString* const* AllResourceStrings(std::size_t* count) {
  if (count != nullptr) *count = sizeof kAll / sizeof kAll[0];
  return kAll;
}
