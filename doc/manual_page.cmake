# The manual page as an install puts it in place: its FILES and EXAMPLES name
# the folder the sample packet went into under this install's prefix
# (/usr/local/share/doc/namefit for `make install`, /usr/share/doc/namefit
# for the package), gzip -9n (no name, no time: the same bytes each time), and
# namefit-real.1.gz a link to it. Run by the install rules of CMakeLists.txt,
# with NAMEFIT_PAGE (doc/namefit.1), NAMEFIT_DOCDIR and NAMEFIT_MANDIR
# (GNUInstallDirs' DOCDIR and MANDIR, relative to the prefix or absolute).
foreach(folder NAMEFIT_DOCDIR NAMEFIT_MANDIR)
  if(NOT IS_ABSOLUTE "${${folder}}")
    set(${folder} "${CMAKE_INSTALL_PREFIX}/${${folder}}")
  endif()
endforeach()

# The page names /usr/share/doc/namefit; in roff a backslash is \e and a
# minus \-, so that the folder shows as it is typed.
file(READ "${NAMEFIT_PAGE}" page)
string(REPLACE "\\" "\\e" typed "${NAMEFIT_DOCDIR}")
string(REPLACE "-" "\\-" typed "${typed}")
string(REPLACE "/usr/share/doc/namefit" "${typed}" page "${page}")

set(pages "$ENV{DESTDIR}${NAMEFIT_MANDIR}/man1")
message(STATUS "Installing: ${pages}/namefit.1.gz")
file(MAKE_DIRECTORY "${pages}")
file(WRITE "${pages}/namefit.1" "${page}")
execute_process(COMMAND gzip -9nf "${pages}/namefit.1" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip could not compress ${pages}/namefit.1")
endif()
file(CHMOD "${pages}/namefit.1.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)  # as install(FILES)
message(STATUS "Installing: ${pages}/namefit-real.1.gz")
file(CREATE_LINK namefit.1.gz "${pages}/namefit-real.1.gz" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${NAMEFIT_MANDIR}/man1/namefit.1.gz"
     "${NAMEFIT_MANDIR}/man1/namefit-real.1.gz")
