# The Windows package: `cpack -G ZIP` in the Windows build folder makes ledtest-<version>-win64.zip
# with one folder holding ledsend.exe, the sample models and locale/ (the catalogues), which
# ledsend.exe finds beside itself. The program links its C and C++ runtimes statically: no DLL is
# needed beside it.
if(TARGET ledsend)
  install(TARGETS ledsend RUNTIME DESTINATION ${LEDTEST_INSTALL_APPDIR} COMPONENT ledsend)
endif()
set(CPACK_PACKAGE_NAME "ledtest")
set(CPACK_PACKAGE_VENDOR "The ledtest project")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Test tool for serial-line LED text displays (ledsend)")
set(CPACK_GENERATOR "ZIP")
set(CPACK_SYSTEM_NAME "win64")
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
