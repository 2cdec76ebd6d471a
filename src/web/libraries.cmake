# zlib and libpng for the web build, compiled by emcc from Debian's sources: the libraries that the
# command line links, so that the page reads every PNG file exactly as the program does.
# scripts/get_web_libraries.sh unpacks the sources into VARDEL_WEB_SOURCES when they are missing.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "VARDEL_WEB builds with emscripten: emcmake cmake -S . -B build-web -DVARDEL_WEB=ON")
endif()
enable_language(C)
set(VARDEL_WEB_SOURCES "${CMAKE_BINARY_DIR}/debian-sources" CACHE PATH
  "Debian's sources of zlib and libpng, unpacked (zlib/, libpng/)")
set(vardel_zlib "${VARDEL_WEB_SOURCES}/zlib")
set(vardel_libpng "${VARDEL_WEB_SOURCES}/libpng")
if(NOT EXISTS "${vardel_zlib}/inflate.c" OR NOT EXISTS "${vardel_libpng}/png.c")
  message(STATUS "Unpacking Debian's sources of zlib and libpng into ${VARDEL_WEB_SOURCES}")
  execute_process(COMMAND sh "${CMAKE_SOURCE_DIR}/scripts/get_web_libraries.sh" "${VARDEL_WEB_SOURCES}"
    RESULT_VARIABLE vardel_got_sources)
  if(NOT vardel_got_sources EQUAL 0)
    message(FATAL_ERROR "No sources of zlib and libpng in ${VARDEL_WEB_SOURCES}: "
      "scripts/get_web_libraries.sh failed (it needs apt-get and dpkg-dev: scripts/setup.sh --web)")
  endif()
endif()

# The libraries without their gzip files and tests; the linker takes only what reading needs.
add_library(vardel_web_zlib STATIC
  ${vardel_zlib}/adler32.c ${vardel_zlib}/compress.c ${vardel_zlib}/crc32.c
  ${vardel_zlib}/deflate.c ${vardel_zlib}/infback.c ${vardel_zlib}/inffast.c
  ${vardel_zlib}/inflate.c ${vardel_zlib}/inftrees.c ${vardel_zlib}/trees.c
  ${vardel_zlib}/uncompr.c ${vardel_zlib}/zutil.c)
target_include_directories(vardel_web_zlib PUBLIC ${vardel_zlib})

# The configuration that libpng's own builds take when nothing else is asked for.
configure_file(${vardel_libpng}/scripts/pnglibconf.h.prebuilt
  ${CMAKE_BINARY_DIR}/libpng/pnglibconf.h COPYONLY)
add_library(vardel_web_png STATIC
  ${vardel_libpng}/png.c ${vardel_libpng}/pngerror.c ${vardel_libpng}/pngget.c
  ${vardel_libpng}/pngmem.c ${vardel_libpng}/pngread.c ${vardel_libpng}/pngrio.c
  ${vardel_libpng}/pngrtran.c ${vardel_libpng}/pngrutil.c ${vardel_libpng}/pngset.c
  ${vardel_libpng}/pngtrans.c ${vardel_libpng}/pngpread.c ${vardel_libpng}/pngwio.c
  ${vardel_libpng}/pngwrite.c ${vardel_libpng}/pngwtran.c ${vardel_libpng}/pngwutil.c)
target_include_directories(vardel_web_png PUBLIC ${vardel_libpng} ${CMAKE_BINARY_DIR}/libpng)
target_link_libraries(vardel_web_png PUBLIC vardel_web_zlib)
# Their code is theirs: its warnings are not ours to fix.
set_target_properties(vardel_web_zlib vardel_web_png PROPERTIES COMPILE_OPTIONS -w)
add_library(PNG::PNG ALIAS vardel_web_png)
