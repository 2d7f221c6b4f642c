# The Windows program update.exe and the libraries its tests share with it.
enable_language(RC)
include(cmake/delay-imports.cmake)

# Everything of the program but its entry point, so the Windows tests can link
# the same code.
add_library(updater_win STATIC
  src/win/window_text.cpp
  src/win/dll_search.cpp
  src/win/file_holders.cpp
  src/win/long_path.cpp
  src/win/system_dlls.cpp
  src/win/sha256.cpp
  src/win/file_view.cpp
  src/win/message_pump.cpp
  src/verify/own_fingerprint.cpp
  src/verify/own_signature.cpp
  src/verify/medium_proof.cpp
  src/app/browse_folder.cpp
  src/app/install_folder_dialog.cpp
  src/registry/install_record.cpp
  src/copy/chunked_copy.cpp
  src/copy/flush_pace.cpp
  src/win/now_ms.cpp
  src/copy/copy_file.cpp
  src/copy/safe_replace.cpp
  src/copy/leftover_temps.cpp
  src/copy/copy_progress.cpp
  src/copy/copy_dialog.cpp
  src/copy/payload_stage.cpp
  src/copy/medium.cpp
  src/preflight/preflight.cpp
  src/versions/game_files.cpp
  src/versions/payload_plan.cpp
  src/versions/game_file_look.cpp
  src/versions/identify_dialog.cpp
  src/commit/stage_folder.cpp
  src/commit/journal_file.cpp
  src/commit/commit_ops.cpp
  src/commit/commit.cpp
)
target_include_directories(updater_win PUBLIC src ${CMAKE_CURRENT_SOURCE_DIR})
# The core calls ShowMessage, so the boxes come after it on the link line,
# and every system DLL but kernel32 comes delay-loaded after them all.
target_link_libraries(updater_win PUBLIC updater_core updater_message_box updater_win_text
  updater_payload ${UPDATER_DELAY_LIBRARIES})
target_compile_options(updater_win PRIVATE ${UPDATER_SHIPPED_OPTIONS})

# Static, so the program runs from the medium with no DLL beside it.
set(UPDATER_WINDOWS_LINK_OPTIONS -static -static-libgcc -static-libstdc++)

add_executable(update WIN32 src/app/win_main.cpp res/update.rc)
target_link_libraries(update PRIVATE updater_win)
set_source_files_properties(src/app/win_main.cpp PROPERTIES COMPILE_OPTIONS
  "${UPDATER_SHIPPED_OPTIONS}")
# Stripped: the static runtime brings its debug information along, which
# would more than double the program on the medium.
# Terminal-server aware, so Remote Desktop does not shim it; ASLR and DEP on.
target_link_options(update PRIVATE ${UPDATER_WINDOWS_LINK_OPTIONS} -mwindows -s
  -Wl,--tsaware,--dynamicbase,--nxcompat)
set_source_files_properties(res/update.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/res/resource.h;${CMAKE_CURRENT_SOURCE_DIR}/res/update.manifest;${CMAKE_CURRENT_SOURCE_DIR}/res/update.ico")

# A test build of the same program that ends itself at a chosen point of the
# commit, as a crash or a power cut would (scripts/wine/run-commit.sh).
add_executable(update_crash WIN32 src/app/win_main.cpp res/update.rc tests/e2e/crash_point.cpp)
target_link_libraries(update_crash PRIVATE updater_win)
target_link_options(update_crash PRIVATE ${UPDATER_WINDOWS_LINK_OPTIONS} -mwindows -s)
