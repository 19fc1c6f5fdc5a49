# Toolchain file: Debian's mingw-w64 cross compiler for the Windows programs.
# NAMEFIT_MINGW_TRIPLE picks the processor (x86_64-w64-mingw32 unless given).
set(CMAKE_SYSTEM_NAME Windows)
if(NOT NAMEFIT_MINGW_TRIPLE)
  set(NAMEFIT_MINGW_TRIPLE "$ENV{NAMEFIT_MINGW_TRIPLE}")
endif()
if(NOT NAMEFIT_MINGW_TRIPLE)
  set(NAMEFIT_MINGW_TRIPLE x86_64-w64-mingw32)
endif()
set(ENV{NAMEFIT_MINGW_TRIPLE} ${NAMEFIT_MINGW_TRIPLE})  # for the compiler checks' own runs of this file
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${NAMEFIT_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER ${NAMEFIT_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${NAMEFIT_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${NAMEFIT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Windows Vista (6.0) and later, which brought GetFinalPathNameByHandleW,
# CancelSynchronousIo and SetFileInformationByHandle: the headers declare
# nothing later (programs.cmake writes the same into the PE header).
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0600 -DWIN32_LEAN_AND_MEAN")
