// The bytes this test program holds from operator new at the moment (its own operator new and delete
// count them), for tests that show nothing is left behind.
#pragma once

long long LiveHeapBytes();
