# The whole-process start-up benchmark of the card program (not a Google
# Benchmark: it times separate processes from start to exit).
add_executable(vnr_startup_bench ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp)
target_link_libraries(vnr_startup_bench PRIVATE vnr_base vnr_registry vnr::sqlite)
target_include_directories(vnr_startup_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(vnr_startup_bench PRIVATE VNR_PROGRAM="$<TARGET_FILE:vnr>")
add_dependencies(vnr_startup_bench vnr)
