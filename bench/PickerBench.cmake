# The card picker's whole fill: the card store's pass over the card root and
# the sorted combo box that takes each name, as the picker does them.
add_executable(picker_bench ${CMAKE_CURRENT_LIST_DIR}/PickerBench.cpp)
target_include_directories(picker_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(picker_bench PRIVATE vnr_cardstore vnr_window benchmark::benchmark)
