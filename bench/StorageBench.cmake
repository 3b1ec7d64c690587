# The registry file's size per card (a whole-process figure, not a Google Benchmark).
add_executable(registry_size_bench ${CMAKE_CURRENT_LIST_DIR}/StorageBench.cpp)
target_link_libraries(registry_size_bench PRIVATE vnr_cardstore vnr::sqlite)
target_include_directories(registry_size_bench PRIVATE ${PROJECT_SOURCE_DIR})
