brindle_add_gtest(sdk_script_test SOURCES script_test.cpp LIBS larkspire_sdk)
# A process without a Qt application object; kept apart because the other tests need one.
brindle_add_gtest(sdk_script_noapp_test SOURCES script_noapp_test.cpp LIBS larkspire_sdk)
