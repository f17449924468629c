// The one uniform random stream of the process (a subtractive lagged
// generator) and the deviates drawn from it. Every stochastic step of a run
// draws from this stream, so the order of draws fixes every result.
#pragma once

// Next uniform number in [0, 1). A negative *idum restarts the stream from
// that seed and sets *idum to 1; a value of 0 or more continues the stream
// (or starts it, the first time). Callers that only want the next number
// pass a local variable holding 1.
double ran3(long* idum);

// The running stream read in a loop: next() gives in turn the numbers that
// calls of ran3 continuing the stream would; the stream goes on from there
// once the object is gone. One object at a time, and no ran3 call while it
// lives.
class Ran3Draw {
public:
  Ran3Draw();
  ~Ran3Draw();
  Ran3Draw(const Ran3Draw&) = delete;
  Ran3Draw& operator=(const Ran3Draw&) = delete;
  double next() { return step(ma_, inext_, inextp_); }
  // One number of the generator of table ma read at positions inext, inextp.
  static double step(long* ma, int& inext, int& inextp) {
    if (++inext == 56) inext = 1;
    if (++inextp == 56) inextp = 1;
    long mj = ma[inext] - ma[inextp];
    if (mj < 0) mj += 1000000000;
    ma[inext] = mj;
    return static_cast<double>(mj) * 1e-9;
  }

private:
  long* ma_;
  int inext_;
  int inextp_;
};

// A copy of the stream's state: restoring it makes the stream give again the
// numbers it gave after the copy was taken. Not while a Ran3Draw lives.
struct Ran3State {
  long ma[56] = {};
  int inext = 0;
  int inextp = 0;
  bool started = false;
};
Ran3State save_ran3();
void restore_ran3(const Ran3State& state);

// Restarts the stream for a project run. seed >= 0 draws a seed from the
// clock, logs it and writes it to "randseed.txt" (a new file renamed over
// the old one, as runs of one folder write it at once); a seed in
// [-161803398, -1] is used as given; a smaller one is refused (warning 181)
// and replaced silently by a clock seed.
void initialize_ran3(const long& seed);

// Clock-derived number: X mod (2000000 - l), see clock_mix.
long my_rand();

// Uniform integer in [0, *n - 1]; *n serves as the seed argument of ran3.
long rand_long(long* n);

// idx[i] = integer part of U * n for i in [0, n), U from the running stream.
void bootstrap_index(int* idx, const int& n);

// Failures before the first success of trials with success probability p.
int expdev(const double& p);
// Continuations when each continuation has probability p (0 for p < 1e-10 or p = 1).
int geometric(const double& p);
// Gamma(ia, 1) deviate of integer order (0 for ia <= 0).
double igamma_dev(int ia);
// Gamma(a, 1) deviate of real order (0 for a <= 0).
double gamma_dev(double a);
// Poisson deviate of mean xm, single precision, uniforms from ran3(idum).
float poidev(float xm, long* idum);

// Pieces of the clock seed, kept pure so that the seed rule can be checked.
// l: the fixed offset (rand() mod 1000 after srandom(1)).
long clock_offset();
// X mod (2000000 - l), the remainder taking the sign of X, with
// X = (sec mod 1000) * usec + (cpu - l) * l computed in double and truncated.
long clock_mix(long sec, long usec, long cpu, long l);
// The seed the stream restarts from for a clock value `mix`: always
// negative, so that the logged seed reproduces the run.
long restart_seed(long mix, long l);
