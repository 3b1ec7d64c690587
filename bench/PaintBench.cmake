# The pixel screen's paint of the card window, with lines of plain ASCII and
# with Arabic and Hebrew ones that are laid out and shaped.
if(TARGET vnr_pixels)
  add_executable(paint_bench ${CMAKE_CURRENT_LIST_DIR}/PaintBench.cpp)
  target_include_directories(paint_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(paint_bench PRIVATE vnr_pixels benchmark::benchmark)
  vnr_add_resources(paint_bench ${PROJECT_SOURCE_DIR}/res/vnr.rc ${PROJECT_SOURCE_DIR}/res/resource.h)
endif()
