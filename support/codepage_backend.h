#pragma once
// The system's converter behind support/codepage.cpp: glibc's iconv on Linux
// (codepage_posix.cpp), code page 936 through MultiByteToWideChar/WideCharToMultiByte on Windows
// (codepage_win32.cpp). codepage.cpp owns the replacement rules; a backend only converts as far
// as it can.
#include <cstddef>
#include <string>

namespace codepage_backend {

enum Direction { kGbkToUtf16, kGbkToUtf8, kUtf16ToGbk, kUtf8ToGbk };

// Converts in[pos, size) and appends the result to out (UTF-16 as little-endian byte pairs), until
// the end or the first piece it refuses (a sequence GBK does not map, a character GBK lacks, an
// ill-formed or incomplete piece). Returns the input offset where it stopped: size when everything
// converted. *available is false (and nothing is converted) when this system has no converter.
std::size_t ConvertRun(Direction direction, const unsigned char* in, std::size_t size,
                       std::size_t pos, std::string& out, bool* available);

}  // namespace codepage_backend
