#ifndef VARNO_TESTS_TESTING_ALLOCATION_COUNT_H_
#define VARNO_TESTS_TESTING_ALLOCATION_COUNT_H_

namespace varno::testing {

// How many times the program has called operator new so far. A test program that calls
// this links the counting replacements of the global operators new and delete.
long AllocationCount();

}  // namespace varno::testing

#endif  // VARNO_TESTS_TESTING_ALLOCATION_COUNT_H_
