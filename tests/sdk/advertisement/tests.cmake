# The advertisement feed: guarded XML, filters, weighted draw, lookups and the feed thread.
brindle_add_gtest(sdk_advertisement_test
  SOURCES advertisement/filters_test.cpp advertisement/parse_test.cpp
          advertisement/provider_test.cpp
  LIBS larkspire_sdk)
