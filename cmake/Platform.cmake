# Backend files per target system. A layer's folder holds its portable files, the files that call
# a POSIX or Linux system (named *_posix.cpp or *_linux.cpp, or listed by the layer) and the files
# that call Windows (*_win32.cpp). ledtest_platform_sources(<list variable> [posix files...])
# keeps those of the target system: on Windows it drops *_posix.cpp, *_linux.cpp and the listed
# files, elsewhere *_win32.cpp.
function(ledtest_platform_sources var)
  set(sources ${${var}})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_(posix|linux)\\.cpp$")
    foreach(posix ${ARGN})
      list(FILTER sources EXCLUDE REGEX "/${posix}$")
    endforeach()
  else()
    list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()
