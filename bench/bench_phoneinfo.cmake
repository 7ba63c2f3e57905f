add_executable(bench_phoneinfo ${CMAKE_CURRENT_LIST_DIR}/bench_phoneinfo.cpp)
target_link_libraries(bench_phoneinfo PRIVATE kelvor_core kelvor_sim)
