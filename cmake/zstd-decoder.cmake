# zstd for the payloads. update.exe decodes with zstd's own decompression
# sources as Debian ships them (scripts/setup.sh fetches the source package),
# built for size; the native tools and tests link Debian's libzstd-dev.
# Defines zstd_decoder (Windows) or zstd_native (native); both give zstd.h.

# The version whose size and speed were measured; setup.sh fetches this one
# and no other, and writes it into the folder's .debian-version.
set(UPDATER_ZSTD_DEBIAN_VERSION 1.5.4+dfsg2-5)

if(WIN32)
  set(zstd_default_dir ${PROJECT_SOURCE_DIR}/third_party/zstd-1.5.4)
  if(DEFINED ENV{UPDATER_ZSTD_DIR})
    set(zstd_default_dir $ENV{UPDATER_ZSTD_DIR})
  endif()
  set(UPDATER_ZSTD_DIR ${zstd_default_dir} CACHE PATH "zstd's source as scripts/setup.sh fetches it")
  set(zstd_found_version "")
  if(EXISTS ${UPDATER_ZSTD_DIR}/.debian-version)
    file(STRINGS ${UPDATER_ZSTD_DIR}/.debian-version zstd_found_version LIMIT_COUNT 1)
  endif()
  if(NOT zstd_found_version STREQUAL UPDATER_ZSTD_DEBIAN_VERSION)
    message(FATAL_ERROR "zstd's source ${UPDATER_ZSTD_DEBIAN_VERSION}, from which update.exe's "
      "decoder is built, is not in ${UPDATER_ZSTD_DIR} (found: '${zstd_found_version}'): "
      "run scripts/setup.sh")
  endif()

  enable_language(C)
  # Decompression only: the common and decompression halves of the library.
  file(GLOB zstd_decoder_sources CONFIGURE_DEPENDS
    ${UPDATER_ZSTD_DIR}/lib/common/*.c ${UPDATER_ZSTD_DIR}/lib/decompress/*.c)
  add_library(zstd_decoder STATIC ${zstd_decoder_sources})
  # Not our code: its warnings are not ours to turn into errors.
  set_property(TARGET zstd_decoder PROPERTY COMPILE_OPTIONS "")
  # Size before speed: one Huffman decoder, the short sequence decoder, no
  # inlined copies of the hot loops, no error strings, no assembly. Sections
  # of their own would let --gc-sections drop what the updater never calls,
  # but that saves about 1 KB here and, linked into update.exe, drops its
  # delay-load tables (the imports check in check-shipped.sh refuses that):
  # the option is not passed on to the programs that link this.
  target_compile_options(zstd_decoder PRIVATE -Os -ffunction-sections -fdata-sections
    -fno-asynchronous-unwind-tables)
  target_compile_definitions(zstd_decoder PRIVATE ZSTD_STRIP_ERROR_STRINGS HUF_FORCE_DECOMPRESS_X1
    ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT ZSTD_NO_INLINE ZSTD_DISABLE_ASM)
  target_include_directories(zstd_decoder SYSTEM PUBLIC ${UPDATER_ZSTD_DIR}/lib)
else()
  find_path(ZSTD_INCLUDE_DIR zstd.h)
  find_library(ZSTD_LIBRARY zstd)
  if(NOT ZSTD_INCLUDE_DIR OR NOT ZSTD_LIBRARY)
    message(FATAL_ERROR "libzstd-dev is not installed: run scripts/setup.sh")
  endif()
  add_library(zstd_native INTERFACE)
  target_include_directories(zstd_native SYSTEM INTERFACE ${ZSTD_INCLUDE_DIR})
  target_link_libraries(zstd_native INTERFACE ${ZSTD_LIBRARY})
endif()
