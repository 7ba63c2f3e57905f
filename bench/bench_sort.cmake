add_executable(bench_sort ${CMAKE_CURRENT_LIST_DIR}/bench_sort.cpp)
target_link_libraries(bench_sort PRIVATE kelvor_gui)
