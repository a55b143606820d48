# Download jobs, the queue and the transfers, over real sockets against the scripted server.
brindle_add_gtest(sdk_transfer_test
  SOURCES transfer_simple_test.cpp transfer_multi_test.cpp transfer_queue_test.cpp
          transfer_reserved_test.cpp transfer_threads_test.cpp
  LIBS larkspire_sdk)
