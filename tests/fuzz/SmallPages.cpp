// The fuzz targets run with transparent huge pages off. The code under test asks for them on its
// larger buffers, and a fresh 2 MiB page zeroed for every input cost the table and run targets
// more than the work the input asked for.
#include <sys/prctl.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  return 0;
}
