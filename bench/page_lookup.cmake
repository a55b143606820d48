# Page lookups on crafted and ordinary pages of one size: the time of each lookup.
add_executable(page_lookup_bench ${CMAKE_CURRENT_LIST_DIR}/page_lookup_bench.cpp)
target_link_libraries(page_lookup_bench PRIVATE larkspire_sdk)
