# Download jobs, the queue and the transfers, over real sockets against the scripted server.
brindle_add_gtest(sdk_transfer_test
  SOURCES transfer_simple_test.cpp transfer_multi_test.cpp transfer_queue_test.cpp
          transfer_reserved_test.cpp transfer_threads_test.cpp
  LIBS larkspire_sdk)
# The reserved-file checks on a file system without birth times, loop-mounted in the isolated
# runner's private mount namespace.
add_test(NAME sdk_transfer_test.WithoutBirthTimes
  COMMAND ${BRINDLE_ISOLATED_RUN} $<TARGET_FILE:sdk_transfer_test>
          --gtest_filter=*WithoutBirthTimes*)
set_tests_properties(sdk_transfer_test.WithoutBirthTimes PROPERTIES TIMEOUT 120)
