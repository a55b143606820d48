# Site parsers other than YouTube: pure lookups, and each parser against an imitation of its
# site under the site's real host names (RealHost suites, run through the isolated runner).
foreach(site metacafe xnxx vimeo dailymotion facebook)
  set(dir ${CMAKE_CURRENT_LIST_DIR}/downloader/${site})
  if(EXISTS ${dir}/${site}_test.cpp)
    brindle_add_gtest(sdk_${site}_test
      SOURCES ${dir}/${site}_test.cpp
      LIBS sdk_fake_site)
    target_compile_definitions(sdk_${site}_test PRIVATE FIXTURE_DIR="${dir}/fixtures")
  endif()
endforeach()
# Lookups of the sites on crafted pages.
brindle_add_gtest(sdk_hostile_pages_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloader/hostile_pages_test.cpp
  LIBS larkspire_sdk)
