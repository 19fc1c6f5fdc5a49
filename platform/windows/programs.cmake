# The Windows programs (included by the top CMakeLists.txt when cross-built):
# namefit.exe and namefit-real.exe, the C and C++ runtimes linked in, so that a
# user copies one file, each with a version resource and a manifest; and, never
# shipped, namefit-seam.exe (the same program with the test seam of
# tests/windows/ in front), the helpers of the wine tests and the bench's
# empty program.
enable_language(RC)
add_executable(namefit programs/windows.cpp platform/windows/byte_search.cpp)
target_compile_definitions(namefit PRIVATE NAMEFIT_PROTECTED_MODE)
add_executable(namefit-real programs/windows.cpp platform/windows/byte_search.cpp)
add_executable(namefit-seam programs/windows.cpp platform/windows/byte_search.cpp tests/windows/seam.cpp)
# Linked as an object of each program and compiled without LTO, so that the
# calls of memchr that LTO's code generation makes come to it, not to msvcrt's.
set_source_files_properties(platform/windows/byte_search.cpp PROPERTIES COMPILE_OPTIONS -fno-lto)
target_compile_definitions(namefit-seam PRIVATE NAMEFIT_PROTECTED_MODE)
add_executable(hold-while tests/windows/hold_while.cpp tests/windows/child_process.cpp)
add_executable(terminate-after tests/windows/terminate_after.cpp tests/windows/child_process.cpp)
add_executable(show-resources tests/windows/show_resources.cpp tests/windows/child_process.cpp)
target_link_libraries(show-resources PRIVATE version)
add_executable(show-security tests/windows/show_security.cpp tests/windows/child_process.cpp)
# wine's own start, for the benchmarks: a program that does nothing, built as these are.
add_executable(empty-program bench/empty_program.cpp)
foreach(helper hold-while terminate-after show-resources show-security)
  target_include_directories(${helper} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${helper} PRIVATE shell32)
endforeach()

# Reproducible bytes: no time stamp in the PE header (nor in the checksum made
# from it); the resources carry none either. The header names the Windows the
# imports need, Vista (6.0, as mingw.cmake's _WIN32_WINNT), so that an older
# one refuses to start a program instead of failing on a missing entry point.
foreach(program namefit namefit-real namefit-seam hold-while terminate-after show-resources show-security
                empty-program)
  target_link_options(${program} PRIVATE -static -s -Wl,--no-insert-timestamp
    -Wl,--major-os-version,6,--minor-os-version,0,--major-subsystem-version,6,--minor-subsystem-version,0)
endforeach()
foreach(program namefit namefit-real namefit-seam)
  target_link_libraries(${program} PRIVATE namefit_converter)
  target_compile_definitions(${program} PRIVATE NAMEFIT_VERSION="${PROJECT_VERSION}")
endforeach()

# The version resource and the manifest: the project's version and
# description, and the copyright line of LICENSE.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE NAMEFIT_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9-]+ " "" NAMEFIT_COMPANY "${NAMEFIT_COPYRIGHT}")
string(REPLACE "." "," NAMEFIT_VERSION_COMMAS "${PROJECT_VERSION}.0")
set(NAMEFIT_VERSION_DOTS "${PROJECT_VERSION}.0")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(NAMEFIT_MANIFEST_PROCESSOR amd64)
else()
  set(NAMEFIT_MANIFEST_PROCESSOR x86)
endif()
foreach(program namefit namefit-real)
  set(NAMEFIT_PROGRAM ${program})
  set(NAMEFIT_FILE ${program}.exe)
  set(NAMEFIT_FILE_DESCRIPTION "NAMEFIT: ${PROJECT_DESCRIPTION}")
  if(program STREQUAL "namefit-real")
    set(NAMEFIT_FILE_DESCRIPTION "NAMEFIT, with the real-mode DOS program's memory: ${PROJECT_DESCRIPTION}")
  endif()
  set(NAMEFIT_MANIFEST ${CMAKE_BINARY_DIR}/${program}.manifest)
  configure_file(platform/windows/program.manifest.in ${NAMEFIT_MANIFEST} @ONLY)
  configure_file(platform/windows/program.rc.in ${CMAKE_BINARY_DIR}/${program}.rc @ONLY)
  target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/${program}.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/${program}.rc PROPERTIES OBJECT_DEPENDS ${NAMEFIT_MANIFEST})
endforeach()
