#include "core/random.h"

#include <sys/time.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <ostream>
#include <string>

#include "core/cstring.h"
#include "core/plainfile.h"
#include "core/report.h"
#include "core/mathfun.h"

// Subtractive generator: Knuth, The Art of Computer Programming, vol. 2,
// Seminumerical Algorithms (1981), section 3.6.

namespace {

constexpr long kMBig = 1000000000;
constexpr long kMSeed = 161803398;
constexpr int kSeedTooLarge = 181;

// First table value for a seed: (161803398 - |seed|) mod 1e9. A seed of
// larger magnitude would give a negative value and so negative "uniform"
// numbers; it is folded into [0, 1e9) instead. |seed| is taken without
// overflow for the most negative long.
long initial_mj(long seed) {
  const unsigned long m = seed < 0 ? 0UL - static_cast<unsigned long>(seed) : static_cast<unsigned long>(seed);
  if (m <= static_cast<unsigned long>(kMSeed)) return kMSeed - static_cast<long>(m);
  const long r = static_cast<long>((m - static_cast<unsigned long>(kMSeed)) % static_cast<unsigned long>(kMBig));
  return r == 0 ? 0 : kMBig - r;
}

// Next number of the running stream.
double uniform() {
  long one = 1;
  return ran3(&one);
}

// Integer part of a count, kept inside int (an infinite or huge quotient
// gives INT_MAX, not undefined behaviour).
int to_count(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

long clock_now_mix(long l) {
  const long cpu = static_cast<long>(std::clock());
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return clock_mix(static_cast<long>(tv.tv_sec), static_cast<long>(tv.tv_usec), cpu, l);
}

// Seed from the clock, in the form that restarts the stream.
long clock_seed() {
  const long l = clock_offset();
  return restart_seed(clock_now_mix(l), l);
}

}  // namespace

namespace {

// The stream's table and the two positions read next.
constinit Ran3State streamState;

Ran3State& stream() { return streamState; }

// Fills the table from a seed; the next draws read from positions 1 and 32.
void restart_stream(long idum) {
  Ran3State& st = stream();
  long* ma = st.ma;
  st.started = true;
  long mj = initial_mj(idum);
  ma[55] = mj;
  long mk = 1;
  for (int i = 1; i <= 54; ++i) {
    const int ii = (21 * i) % 55;
    ma[ii] = mk;
    mk = mj - mk;
    if (mk < 0) mk += kMBig;
    mj = ma[ii];
  }
  for (int k = 1; k <= 4; ++k) {
    for (int i = 1; i <= 55; ++i) {
      ma[i] -= ma[1 + (i + 30) % 55];
      if (ma[i] < 0) ma[i] += kMBig;
    }
  }
  st.inext = 0;
  st.inextp = 31;
}

}  // namespace

double ran3(long* idum) {
  Ran3State& st = stream();
  if (*idum < 0 || !st.started) {
    restart_stream(*idum);
    *idum = 1;
  }
  return Ran3Draw::step(st.ma, st.inext, st.inextp);
}

Ran3State save_ran3() { return stream(); }

void restore_ran3(const Ran3State& s) { stream() = s; }

Ran3Draw::Ran3Draw() {
  Ran3State& st = stream();
  // A first draw of the process starts the stream as ran3 does.
  if (!st.started) restart_stream(1);
  ma_ = st.ma;
  inext_ = st.inext;
  inextp_ = st.inextp;
}

Ran3Draw::~Ran3Draw() {
  stream().inext = inext_;
  stream().inextp = inextp_;
}

long clock_offset() {
  srandom(1);
  return static_cast<long>(std::rand() % 1000);
}

long clock_mix(long sec, long usec, long cpu, long l) {
  const double x = static_cast<double>(sec % 1000) * static_cast<double>(usec) +
                   static_cast<double>(cpu - l) * static_cast<double>(l);
  return static_cast<long>(x) % (2000000 - l);
}

long restart_seed(long mix, long l) {
  // Only a negative seed restarts the stream; 0 stands for a multiple of the
  // modulus and is replaced by the modulus itself.
  if (mix == 0) return -(2000000 - l);
  return mix < 0 ? mix : -mix;
}

void initialize_ran3(const long& seed) {
  if (seed >= 0) {
    long s = clock_seed();
    const std::string line = "Random number generator initialized with lidum=" + std::to_string(s) + '\n';
    if (_AOS_) *_AOS_ << line;
    // Runs of one folder write it at the same time: each a whole new file.
    replace_run_output("randseed.txt", line, "initialize_ran3()");
    ran3(&s);
  } else if (seed >= -kMSeed) {
    long s = seed;
    ran3(&s);
    if (_AOS_) *_AOS_ << "Random generator initialized with seed=" << seed << '\n';
  } else {
    report(WARNING, my_string("initialize_ran3(const int seed) "), kSeedTooLarge);
    long s = clock_seed();
    ran3(&s);
  }
}

long my_rand() { return clock_now_mix(clock_offset()); }

long rand_long(long* n) {
  // The bound is read before the draw: a first draw on an uninitialised
  // stream sets the seed argument to 1.
  const long bound = *n;
  const double u = ran3(n);
  const long x = static_cast<long>(u * static_cast<double>(bound));
  return x == bound ? x - 1 : x;
}

void bootstrap_index(int* idx, const int& n) {
  for (int i = 0; i < n; ++i) idx[i] = static_cast<int>(uniform() * n);
}

int expdev(const double& p) {
  if (p >= 1.0) return 0;       // success is certain
  if (!(p > 0.0)) return INT_MAX;  // success never comes
  return to_count(std::log(1.0 - uniform()) / std::log(1.0 - p));
}

int geometric(const double& p) {
  if (p < 1e-10 || p == 1.0) return 0;
  return to_count(std::floor(std::log(uniform()) / std::log(p)));
}

double igamma_dev(int ia) {
  if (ia <= 0) return 0.0;
  if (ia <= 5) {
    double x = 1.0;
    for (int j = 1; j <= ia; ++j) x *= uniform();
    return -std::log(x);
  }
  double x = 0.0;
  double e = 0.0;
  do {
    double y = 0.0;
    double am = 0.0;
    double s = 0.0;
    do {
      double w1 = 0.0;
      double w2 = 0.0;
      // w1 = 0 would make the tangent infinite and the deviate infinite.
      do {
        w1 = 2.0 * uniform() - 1.0;
        w2 = 2.0 * uniform() - 1.0;
      } while (w1 * w1 + w2 * w2 > 1.0 || w1 == 0.0);
      y = w2 / w1;
      am = ia - 1;
      s = std::sqrt(2.0 * am + 1.0);
      x = s * y + am;
    } while (x <= 0.0);
    e = (1.0 + y * y) * std::exp(am * std::log(x / am) - s * y);
  } while (uniform() > e);
  return x;
}

// Fractional order by rejection: Ahrens & Dieter, Computing 12 (1974).
double gamma_dev(double a) {
  if (a <= 0.0) return 0.0;
  const int n = static_cast<int>(std::floor(a));
  const double f = a - n;
  const double whole = n > 0 ? igamma_dev(n) : 0.0;
  if (f == 0.0) return whole;
  const double e = 2.718281828459;
  const double b = (f + e) / e;
  double x = 0.0;
  for (;;) {
    const double p = uniform() * b;
    if (p > 1.0) {
      x = -std::log((b - p) / f);
      if (uniform() <= std::pow(x, f - 1.0)) break;
    } else {
      x = std::pow(p, 1.0 / f);
      if (uniform() <= std::exp(-x)) break;
    }
  }
  return whole + x;
}

float poidev(float xm, long* idum) {
  constexpr double kPi = 3.141592654;
  static float sq = 0.0f;
  static float alxm = 0.0f;
  static float g = 0.0f;
  static float oldm = -1.0f;
  float em = 0.0f;
  float t = 0.0f;
  if (xm < 12.0) {
    if (xm != oldm) {
      oldm = xm;
      g = std::exp(static_cast<double>(-xm));
    }
    em = -1;
    t = 1.0;
    do {
      ++em;
      t *= ran3(idum);
    } while (t > g);
  } else {
    if (xm != oldm) {
      oldm = xm;
      sq = std::sqrt(2.0 * xm);
      alxm = std::log(static_cast<double>(xm));
      g = xm * alxm - gammln(xm + 1.0);
    }
    float y = 0.0f;
    do {
      do {
        y = std::tan(kPi * ran3(idum));
        em = sq * y + xm;
      } while (em < 0.0);
      em = std::floor(em);
      t = 0.9 * (1.0 + y * y) * std::exp(em * alxm - gammln(em + 1.0) - g);
    } while (ran3(idum) > t);
  }
  return em;
}
