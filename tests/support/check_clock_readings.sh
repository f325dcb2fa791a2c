#!/bin/sh
# Tests read the shared clock through testing_support::nowMs/nowTicks (support/TestClock.h),
# so that the mode of simulated pauses sees which readings are the test's. Lists any
# reading of the code's kind in a test's own files and fails when there is one.
cd "$(dirname "$0")/.." || exit 2
found=$(grep -rnE 'Clock::(elapsedMs|tickCount)\(' --include='*.cpp' --include='*.h' . | grep -v '^\./support/')
[ -z "$found" ] && exit 0
echo "Tests read the clock through testing_support::nowMs() or nowTicks():"
echo "$found"
exit 1
