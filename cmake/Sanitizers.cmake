# LEDTEST_SANITIZE=address: AddressSanitizer + UndefinedBehaviorSanitizer, stopping at the first report.
# LEDTEST_SANITIZE=thread: ThreadSanitizer.
if(LEDTEST_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(LEDTEST_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT LEDTEST_SANITIZE STREQUAL "")
  message(FATAL_ERROR "LEDTEST_SANITIZE must be empty, 'address' or 'thread'")
endif()
