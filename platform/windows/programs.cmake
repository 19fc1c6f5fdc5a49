# The Windows programs (included by the top CMakeLists.txt when cross-built):
# namefit.exe and namefit-real.exe, the C and C++ runtimes linked in, so that a
# user copies one file; and, never shipped, namefit-seam.exe (the same program
# with the test seam of tests/windows/ in front) and the helpers of the wine tests.
add_executable(namefit programs/windows.cpp)
target_compile_definitions(namefit PRIVATE NAMEFIT_PROTECTED_MODE)
add_executable(namefit-real programs/windows.cpp)
add_executable(namefit-seam programs/windows.cpp tests/windows/seam.cpp)
target_compile_definitions(namefit-seam PRIVATE NAMEFIT_PROTECTED_MODE)
add_executable(hold-while tests/windows/hold_while.cpp tests/windows/child_process.cpp)
add_executable(terminate-after tests/windows/terminate_after.cpp tests/windows/child_process.cpp)
foreach(helper hold-while terminate-after)
  target_include_directories(${helper} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${helper} PRIVATE shell32)
endforeach()
foreach(program namefit namefit-real namefit-seam hold-while terminate-after)
  target_link_options(${program} PRIVATE -static -s)
endforeach()
foreach(program namefit namefit-real namefit-seam)
  target_link_libraries(${program} PRIVATE namefit_converter)
endforeach()
