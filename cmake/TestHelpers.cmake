# ledtest_add_tests(LIBS lib...)
# Every *_test.cpp in the calling folder becomes one GoogleTest executable.
# A file named *_threads_test.cpp is labelled "threaded": the ThreadSanitizer run builds and runs those.
if(NOT TARGET threaded_tests)
  add_custom_target(threaded_tests)
endif()

function(ledtest_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH layer ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${layer}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} test_doubles GTest::gtest GTest::gtest_main
                                            GTest::gmock)
    target_compile_definitions(${target} PRIVATE
      LEDTEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      LEDTEST_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
      LEDTEST_BIN_DIR="${LEDTEST_BIN_DIR}"
      LEDTEST_BUILD_DIR="${CMAKE_BINARY_DIR}")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    ledtest_warnings(${target})
    # One label per test: a list would not survive gtest_discover_tests' property passing. The layer
    # stays visible in the test name prefix.
    set(labels ${layer})
    if(name MATCHES "_threads_test$")
      set(labels threaded)
      add_dependencies(threaded_tests ${target})
    endif()
    gtest_discover_tests(${target}
      TEST_PREFIX "${layer}."
      PROPERTIES LABELS "${labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# ledtest_library_of_prefix(<file name> <out var>): the library that bench/ and fuzz/ programs named
# <prefix>_<name> link: support_ -> support, i18n_ -> i18n, serial_ -> serial, app_ -> app_core,
# window_ -> app_window, ledsim_ -> ledsim_core. The result is empty when that library is not part
# of this build.
function(ledtest_library_of_prefix name out)
  string(REGEX MATCH "^[a-z0-9]+" prefix ${name})
  set(lib ${prefix})
  if(prefix STREQUAL "app")
    set(lib app_core)
  elseif(prefix STREQUAL "window")
    set(lib app_window)
  elseif(prefix STREQUAL "ledsim")
    set(lib ledsim_core)
  endif()
  if(NOT TARGET ${lib})
    set(lib "")
  endif()
  set(${out} ${lib} PARENT_SCOPE)
endfunction()
