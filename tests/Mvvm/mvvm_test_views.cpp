/*
 * Defines PlainView's destruction counter, starting at zero.
 */
#include "mvvm_test_views.h"

int PlainView::destroyedCount = 0;
