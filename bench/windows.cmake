# The Windows benchmark program, batch_bench. The tree adds bench/ to native
# builds only, so bench/run.sh gives this file as
# CMAKE_PROJECT_DorvaKess_INCLUDE to its Windows build: the target is then
# made at the end of the top folder, once the libraries it links are there.
# A Windows build that adds bench/ itself gets it from bench/CMakeLists.txt.
function(dk_windows_bench)
  if(WIN32 AND NOT TARGET batch_bench)
    add_executable(batch_bench ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/batch_bench.cpp)
    target_link_libraries(batch_bench PRIVATE appwindows classlib_manifest psapi)
    set_target_properties(batch_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endif()
endfunction()

if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_CURRENT_LIST_DIR)
  dk_windows_bench()
else()
  cmake_language(DEFER CALL dk_windows_bench)
endif()
