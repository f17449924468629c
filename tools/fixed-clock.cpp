// Preloaded by tools/compare-runs: every clock the program reads stands still,
// so two builds given the same data write the same bytes (seed, time stamps
// and computing times included).
#include <sys/time.h>

#include <ctime>

extern "C" {

time_t time(time_t* t) {
  const time_t now = 1700000000;
  if (t) *t = now;
  return now;
}

int gettimeofday(struct timeval* tv, void*) {
  if (tv) {
    tv->tv_sec = 1700000000;
    tv->tv_usec = 123456;
  }
  return 0;
}

clock_t clock() { return 4711; }

}
