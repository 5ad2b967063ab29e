# The latest release's date in packaging/changelog.in stands for the time of
# the build wherever one would be recorded (SOURCE_DATE_EPOCH): in the
# compiler's __DATE__ and __TIME__, which the framework keeps, in the manual
# pages and in the package's file dates. So the same commit builds the same
# bytes on any day. Without dpkg-parsechangelog (dpkg-dev) nothing is pinned,
# and no package is made either.
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)

set(QUILLMAR_MAINTAINER "VELMORRA <${QUILLMAR_SUPPORT_EMAIL}>")
set(QUILLMAR_CHANGELOG "${CMAKE_BINARY_DIR}/packaging/changelog")
configure_file("${CMAKE_SOURCE_DIR}/packaging/changelog.in" "${QUILLMAR_CHANGELOG}" @ONLY)

set(QUILLMAR_SOURCE_DATE_EPOCH "")
if(DPKG_PARSECHANGELOG)
    execute_process(COMMAND "${DPKG_PARSECHANGELOG}" -l "${QUILLMAR_CHANGELOG}" -S Timestamp
        OUTPUT_VARIABLE QUILLMAR_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

# Every compilation goes through the compiler cache, with the release's date in
# its environment. The launcher is one program, whose name changes with the
# date so that a new release recompiles: the framework hands the launcher on to
# its own tool's build as a single word.
set(compiler_launcher "${CCACHE_PROGRAM}")
if(QUILLMAR_SOURCE_DATE_EPOCH)
    set(compiler_launcher "${CMAKE_BINARY_DIR}/compile-at-${QUILLMAR_SOURCE_DATE_EPOCH}")
    set(cache_command "")
    if(CCACHE_PROGRAM)
        set(cache_command "'${CCACHE_PROGRAM}' ")
    endif()
    file(WRITE "${compiler_launcher}"
        "#!/bin/sh\nSOURCE_DATE_EPOCH=${QUILLMAR_SOURCE_DATE_EPOCH} exec ${cache_command}\"$@\"\n")
    file(CHMOD "${compiler_launcher}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                  WORLD_READ WORLD_EXECUTE)
endif()
if(compiler_launcher)
    set(CMAKE_C_COMPILER_LAUNCHER "${compiler_launcher}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${compiler_launcher}")
endif()
