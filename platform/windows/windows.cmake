# namefit.exe and namefit-real.exe in <build>/windows, cross-built by Debian's
# mingw-w64 (g++-mingw-w64-x86-64) through mingw.cmake beside this file; the
# same for 32-bit x86 in <build>/windows-i686 when g++-mingw-w64-i686 is there.
# Without the cross compiler the build says so in one line. The benchmarks
# time them under wine beside the Linux programs.
if(NAMEFIT_SANITIZE)
  return()
endif()
set(NAMEFIT_WINDOWS_DIR "")
foreach(triple x86_64-w64-mingw32 i686-w64-mingw32)
  find_program(NAMEFIT_${triple}_CXX ${triple}-g++)
  set(folder ${CMAKE_BINARY_DIR}/windows)
  set(package x86-64)
  if(triple MATCHES "^i686")
    set(folder ${CMAKE_BINARY_DIR}/windows-i686)
    set(package i686)
  endif()
  if(NAMEFIT_${triple}_CXX)
    add_custom_target(namefit_windows_${triple} ALL
      COMMAND sh -c "test -f \"$0/CMakeCache.txt\" || \"$1\" -S \"$2\" -B \"$0\" -G 'Unix Makefiles' -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF -DCMAKE_TOOLCHAIN_FILE=\"$2/platform/windows/mingw.cmake\" -DNAMEFIT_MINGW_TRIPLE=$3 > \"$0.configure.log\" 2>&1 || { cat \"$0.configure.log\"; exit 1; }"
              ${folder} ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR} ${triple}
      COMMAND $(MAKE) -s -C ${folder}
      COMMENT "Windows programs in ${folder}"
      VERBATIM)
    if(triple MATCHES "^x86_64")
      set(NAMEFIT_WINDOWS_DIR ${folder})
    else()
      set(NAMEFIT_WINDOWS_I686_DIR ${folder})
    endif()
  else()
    add_custom_target(namefit_windows_${triple} ALL
      COMMAND echo "Windows programs (${triple}) skipped: they need ${triple}-g++ (Debian package g++-mingw-w64-${package})"
      VERBATIM)
  endif()
endforeach()
